// The program entry: one command from the command line, or the interactive window.
#include "app/CheckPrevious.h"
#include "app/CommandLine.h"
#include "app/QuickCommand.h"
#include "shell/ControlPanelUI.h"
#include "shell/DiagnosticsSaver.h"
#include "shell/ErrorDisplay.h"
#include "shell/Images.h"
#include "shell/ProgramStyle.h"
#include "shell/QtHandOver.h"
#include "status/BoundedTask.h"
#include "status/Diagnostics.h"
#include "status/StatusGatherer.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <thread>
#if VORNIX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// What the window and the commands read the log service's feed from.
uint16_t LogServicePortInUse() {
    return cv::SandboxLogServicePort(cv::SandboxFolder(), std::getenv("VORNIX_SANDBOX_LOG_PORT"))
        .value_or(cv::LogServicePort);
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// "/Status": the report on standard output and the verdict as the exit status.
int StatusCommand(const cv::TPlatform& platform, const cv::TCommandLine& line, uint16_t port) {
    cv::TStatusOptions options;
    options.LogServicePort = port;
    const cv::TStatusReport report = cv::TStatusJob::Run(platform, options);
    WriteOut(line.Json ? cv::StatusJson(report) : cv::StatusSummary(report));
    return report.Level;
}

// "/Diagnostics FILE": the bundle; where it went on standard output, a failure on standard
// error.
int DiagnosticsCommand(const cv::TPlatform& platform, const cv::TCommandLine& line, uint16_t port,
                       const std::function<void(const std::string&)>& fail) {
    if (line.File.empty()) {
        fail("Vornix Control Panel /Diagnostics: no file named (/Diagnostics FILE)");
        return 1;
    }
    cv::TStatusOptions options;
    options.LogServicePort = port;
    cv::TDiagnosticsInput input;
    input.SettingsNames = cv::PerUserSettingsNames();
    input.Environment = cv::CollectEnvironmentFacts();
    const cv::TDiagnosticsResult result =
        cv::TDiagnosticsJob::Run(platform, line.File, input, options);
    if (!result.Written) {
        fail("Vornix Control Panel /Diagnostics: " + result.Error);
        return 1;
    }
    std::string text = "Diagnostics saved to " + line.File + "\n";
    for (const auto& m : result.Missing)
        text += "Missing: " + m.What + ": " + m.Reason + "\n";
    WriteOut(text);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#if VORNIX_HAVE_FONTCONFIG
    // The font configuration takes milliseconds to read, and the window's first text waits
    // for it; read on the second processor while the application connects to the display.
    std::thread fontConfiguration([] { FcInit(); });
#endif
    cv::TVornixApplication app(argc, argv);
    // Decoded beside the window's building (plug-ins are only loaded once the application
    // object exists, which knows where they are).
    const cv::images::TStartupPictures pictures;
    cv::TVornixApplication::setApplicationDisplayName(QStringLiteral("Vornix Control Panel"));
    cv::TVornixApplication::setStyle(new cv::TProgramStyle); // before any widget is made
    cv::InstallQtMainThreadWaker();

    std::vector<std::string> args(argv, argv + argc);
    const cv::TCommandLine line = cv::ParseCommandLine(args);
#if VORNIX_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    cv::TPlatform platform = cv::CreatePlatform();
    const uint16_t logServicePort = LogServicePortInUse();

    // The check runs at exit after the window is gone, as the unit's finalisation would. The
    // block is named after the executable itself, so a relative start, another letter case or a
    // link never opens a second window on the same settings.
    std::string self = platform.System ? platform.System->ExecutablePath() : std::string();
    if (self.empty() && !args.empty())
        self = args[0];
    cv::TCheckPrevious previous(platform.Instances, platform.Windows, self);
    int result = 0;
    {
        cv::TForm1::TOptions options;
        options.LogServicePort = logServicePort;
        cv::TForm1 form(platform, options);
        // No window and no box: a script learns the outcome from the exit status, a person
        // from the line on standard error (where the process has one) or the debug output.
        auto fail = [&](const std::string& failure) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::fflush(stderr);
            if (platform.System)
                platform.System->DebugOutput(failure);
        };
        // What a monitoring agent or a support script runs never waits for a person at a box.
        const bool unattended = line.Code == cv::cmdStatus || line.Code == cv::cmdDiagnostics;
        if (unattended && platform.System)
            platform.System->AttachParentConsole();
        if (!form.CanRunAsAdmin(unattended ? std::function<void(const std::string&)>(fail)
                                           : std::function<void(const std::string&)>()))
            return line.Code == cv::cmdStatus ? int(cv::sl_Unknown) : 1;
        if (line.Code != cv::cmdNone) {
            // A Windows GUI program started from a console writes its lines to that console:
            // the one place every command's output is joined to it.
            if (platform.System && !unattended)
                platform.System->AttachParentConsole();
            if (line.Code == cv::cmdStatus || line.Code == cv::cmdDiagnostics) {
                const int status = line.Code == cv::cmdStatus
                                       ? StatusCommand(platform, line, logServicePort)
                                       : DiagnosticsCommand(platform, line, logServicePort, fail);
                // An item given up on may still run; the process ends now rather than run its
                // clean-up under it.
                if (cv::RunningAbandonedTasks() > 0)
                    std::_Exit(status);
                return status;
            }
            cv::TQuickCommand command(line.Code, platform.Services, fail);
            return command.ExitStatus();
        }
        try {
            if (previous.CheckPreviousInstance(form.InstanceHandle(), 1))
                return 0;
        } catch (const std::exception& e) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Vornix Control Panel"),
                            QString::fromUtf8(e.what()), QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText); // a system's error text is never markup
            box.exec();
            return 1;
        }
        form.show();
        result = app.exec();
    }
    previous.Finalize();
    cv::RemoveQtMainThreadWaker();
    return result;
}
