// The program entry: one command from the command line, or the interactive window.
#include "app/CheckPrevious.h"
#include "app/CommandLine.h"
#include "app/QuickCommand.h"
#include "app/UnattendedCommands.h"
#include "platform/Console.h"
#include "shell/ControlPanelUI.h"
#include "shell/DiagnosticsSaver.h"
#include "shell/ErrorDisplay.h"
#include "shell/Images.h"
#include "shell/ProgramStyle.h"
#include "shell/QtHandOver.h"
#include "status/BoundedTask.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdlib>
#include <thread>
#if VORNIX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// "/Diagnostics" takes the environment from Qt: the versions, and the screens where there is a
// display. No window and no widget; on POSIX without a display, no GUI application either (Qt
// would end the process for want of one).
bool HasDisplay() {
#ifdef _WIN32
    return true;
#else
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
#endif
}

// "/Status" and "/Diagnostics": no window, no widget; each step bounded, and an answer always.
int UnattendedCommand(int& argc, char** argv, const cv::TCommandLine& line) {
    // A Windows GUI program started from a console writes its lines to that console.
    cv::JoinParentConsole();
    cv::TCommandContext context;
    context.Status.LogServicePort = cv::LogServicePortInUse();
    // Once answered the process ends: an item given up on may still run, and no clean-up
    // must run under it.
    context.Answered = [](int status) { std::_Exit(status); };
    int status = 0;
    std::unique_ptr<QGuiApplication> gui;
    if (line.Code == cv::cmdStatus) {
        status = cv::RunStatusCommand(line, context);
    } else {
        status = cv::RunDiagnosticsCommand(line, context, [&] {
            if (HasDisplay())
                gui = std::make_unique<QGuiApplication>(argc, argv);
            cv::TDiagnosticsInput input;
            input.SettingsNames = cv::PerUserSettingsNames();
            input.Environment = cv::CollectEnvironmentFacts();
            return input;
        });
    }
    if (cv::RunningAbandonedTasks() > 0)
        std::_Exit(status);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // The command line as the system holds it: wide text on Windows, so a file name keeps
    // every letter.
    const std::vector<std::string> args = cv::ProgramArguments(argc, argv);
    const cv::TCommandLine line = cv::ParseCommandLine(args);
    if (line.Code == cv::cmdStatus || line.Code == cv::cmdDiagnostics)
        return UnattendedCommand(argc, argv, line);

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

#if VORNIX_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    cv::TPlatform platform = cv::CreatePlatform();
    const uint16_t logServicePort = cv::LogServicePortInUse();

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
            cv::WriteStandardText(cv::TStandardStream::Error, failure + "\n");
            if (platform.System)
                platform.System->DebugOutput(failure);
        };
        if (!form.CanRunAsAdmin())
            return 1;
        if (line.Code != cv::cmdNone) {
            // A Windows GUI program started from a console writes its lines to that console:
            // the one place every command's output is joined to it.
            if (platform.System)
                platform.System->AttachParentConsole();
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
