// The program's "/Status" and "/Diagnostics" path without its Qt part, a Windows GUI program
// as the program is: the arguments as the system holds them, the console writer, the commands.
#include "app/CommandLine.h"
#include "app/UnattendedCommands.h"
#include "platform/Console.h"

#include <windows.h>

#include <cstdlib>

namespace {

int Run(int argc, char** argv) {
    const cv::TCommandLine line = cv::ParseCommandLine(cv::ProgramArguments(argc, argv));
    cv::JoinParentConsole();
    cv::TCommandContext context;
    context.Status.LogServicePort = cv::LogServicePortInUse();
    context.Answered = [](int status) { std::_Exit(status); };
    if (line.Code == cv::cmdStatus)
        return cv::RunStatusCommand(line, context);
    if (line.Code != cv::cmdDiagnostics)
        return 64;
    const int status = cv::RunDiagnosticsCommand(line, context, [] {
        cv::TDiagnosticsInput input;
        input.SettingsNames = {"VornixControlPanel", "VornixWebSettings"};
        input.Environment.OperatingSystem = "the unattended probe";
        input.Environment.QtVersion = "none";
        return input;
    });
    std::_Exit(status);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return Run(__argc, __argv);
}
