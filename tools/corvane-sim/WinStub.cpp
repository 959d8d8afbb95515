// corvane-sim-stub.exe: the stand-in for the installation's tools on Windows. It appends one
// line to sim\launches.log of the installation it lies in (the nearest folder above it that has
// one): "<its own path> TAB <working folder> TAB <argument> TAB ...", UTF-8, the paths written
// with "/" as the tests write theirs, and ends.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
    if (w.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                          nullptr);
    return s;
}

std::wstring Slashes(std::wstring path) {
    for (auto& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

} // namespace

int main() {
    wchar_t self[MAX_PATH] = {};
    if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 1;
    wchar_t cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring line = Slashes(self) + L'\t' + Slashes(cwd);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i)
        line += std::wstring(L"\t") + argv[i];
    ::LocalFree(argv);
    const std::string bytes = Utf8(line) + "\n";

    std::wstring folder = self;
    for (;;) {
        const size_t slash = folder.find_last_of(L"\\/");
        if (slash == std::wstring::npos)
            return 1;
        folder.resize(slash);
        const std::wstring log = folder + L"\\sim\\launches.log";
        HANDLE file =
            ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD written = 0;
        const BOOL ok =
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
        return ok ? 0 : 1;
    }
}
