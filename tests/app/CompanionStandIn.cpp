// Stands in for VornixControlPanel.exe beside a copy of the console companion: writes the
// arguments it was given, one a line as UTF-8, to standin-args.txt beside itself, waits the
// milliseconds VORNIX_STANDIN_SLEEP names, and exits with VORNIX_STANDIN_EXIT (7 unless told).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

int main() {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string text;
    for (int i = 1; args && i < count; ++i) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size_t(n > 0 ? n - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, args[i], -1, arg.data(), n, nullptr, nullptr);
        text += arg + "\n";
    }
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring file = self;
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"standin-args.txt";
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
        ::CloseHandle(h);
    }
    if (const char* sleep = std::getenv("VORNIX_STANDIN_SLEEP"))
        ::Sleep(DWORD(std::atoi(sleep)));
    const char* exit = std::getenv("VORNIX_STANDIN_EXIT");
    return exit ? std::atoi(exit) : 7;
}
