// A Windows GUI program, as the control panel is, for the console tests.
//   console_probe          attaches to the console that started it (TWin32SystemInfo), writes
//                          ProbeLine to standard error and exits with 1 when it attached, else 0
//   console_probe --host   makes a console of its own, starts `console_probe` in it without
//                          handing it any stream, and exits with 1 when the probe's line is
//                          then on that console's screen, else 0
#include "platform/win32/Win32SystemInfo.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const wchar_t* ProbeLine = L"console probe: the failure line";

int Probe() {
    cv::TWin32SystemInfo system;
    const bool attached = system.AttachParentConsole();
    std::fprintf(stderr, "%ls\n", ProbeLine);
    std::fflush(stderr);
    return attached ? 1 : 0;
}

int Host() {
    if (!::AllocConsole())
        return 0;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return 0;
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &info))
        return 0;
    std::wstring text(static_cast<size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0},
                                  &read);
    return text.find(ProbeLine) != std::wstring::npos ? 1 : 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    return commandLine && std::strstr(commandLine, "--host") ? Host() : Probe();
}
