// VornixControlPanel.com, the console companion. The command prompt finds it before
// VornixControlPanel.exe and, unlike a window program, waits for it: "/Status" (with "/Json")
// runs here, in the console, with the program's own code, and its verdict is the exit status.
// Any other command line starts VornixControlPanel.exe beside it through the shell (which asks
// for elevation as that program's manifest does) with the arguments exactly as typed, and
// waits for it when it carries a command, returning its exit status.
#include "app/CommandLine.h"
#include "app/UnattendedCommands.h"
#include "platform/Console.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& line) {
    cv::WriteStandardText(cv::TStandardStream::Error, "Vornix Control Panel: " + line + "\n");
}

// The command line after the program's own name, as the system has it: quotes, spaces and
// all. The name ends at its closing quote, or at the first space or tab when unquoted, as
// CommandLineToArgvW reads it.
std::wstring ArgumentsAsTyped() {
    const wchar_t* p = ::GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

std::wstring ProgramBeside() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (n == 0)
            return L"VornixControlPanel.exe";
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const auto slash = self.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) +
           L"VornixControlPanel.exe";
}

int StartProgram(bool wait) {
    const std::wstring program = ProgramBeside();
    const std::wstring arguments = ArgumentsAsTyped();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = program.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        const DWORD code = ::GetLastError();
        Say(code == ERROR_CANCELLED ? std::string("the start was cancelled")
                                    : "cannot start " + cv::win32::Narrow(program) + ": " +
                                          cv::win32::SystemErrorText(code));
        return 1;
    }
    if (!info.hProcess)
        return 0;
    DWORD status = 0;
    if (wait) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        if (!::GetExitCodeProcess(info.hProcess, &status))
            status = 1;
    }
    ::CloseHandle(info.hProcess);
    return int(status);
}

} // namespace

int main(int argc, char** argv) {
    const cv::TCommandLine line = cv::ParseCommandLine(cv::ProgramArguments(argc, argv));
    if (line.Code == cv::cmdStatus) {
        cv::TCommandContext context;
        context.Status.LogServicePort = cv::LogServicePortInUse();
        // Once answered the process ends: an item given up on may still run.
        context.Answered = [](int status) { std::_Exit(status); };
        return cv::RunStatusCommand(line, context);
    }
    // A command is waited for; the window alone is not.
    return StartProgram(line.Code != cv::cmdNone);
}
