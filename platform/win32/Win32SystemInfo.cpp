#include "Win32SystemInfo.h"

#include "Win32Text.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>

namespace cv {

std::string TWin32SystemInfo::ComputerName() {
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, nullptr, &size);
    if (size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, name.data(), &size))
        return {};
    name.resize(size);
    return win32::Narrow(name);
}

std::string TWin32SystemInfo::ShortComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size))
        return {};
    return win32::Narrow(std::wstring_view(name, size));
}

bool TWin32SystemInfo::IsWow64() {
    // Looked up at run time: older systems have no such entry point.
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64Process = win32::LookupProc<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    if (!isWow64Process || !isWow64Process(::GetCurrentProcess(), &wow64))
        return false;
    return wow64 != FALSE;
}

std::string TWin32SystemInfo::WindowsFolder() {
    DWORD size = ::GetEnvironmentVariableW(L"WINDIR", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    DWORD n = ::GetEnvironmentVariableW(L"WINDIR", value.data(), size);
    if (n == 0 || n >= size)
        return {};
    value.resize(n);
    return win32::Narrow(value);
}

std::string TWin32SystemInfo::RoamingAppData() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return win32::Narrow(path);
}

void TWin32SystemInfo::DebugOutput(const std::string& line) {
    ::OutputDebugStringW(win32::Widen(line).c_str());
}

int TWin32SystemInfo::UtcOffsetMinutes() {
    TIME_ZONE_INFORMATION tz{};
    DWORD id = ::GetTimeZoneInformation(&tz);
    // Bias is minutes to add to local time to get UTC, so east is negative there.
    LONG bias = tz.Bias;
    if (id == TIME_ZONE_ID_DAYLIGHT)
        bias += tz.DaylightBias;
    else if (id == TIME_ZONE_ID_STANDARD)
        bias += tz.StandardBias;
    return -static_cast<int>(bias);
}

bool TWin32SystemInfo::IsNtPlatform() {
    // RtlGetVersion tells the truth whatever the manifest claims, and is not deprecated as
    // GetVersionExW is; ntdll.dll is in every process.
    using TRtlGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    auto rtlGetVersion = win32::LookupProc<TRtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!rtlGetVersion || rtlGetVersion(&info) != 0)
        return true; // a 64-bit program runs only on the NT family
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint32_t TWin32SystemInfo::CurrentProcessId() {
    return ::GetCurrentProcessId();
}

uint32_t TWin32SystemInfo::CurrentThreadId() {
    return ::GetCurrentThreadId();
}

std::string TWin32SystemInfo::ExecutablePath() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (n == 0)
            return {};
        if (n < module.size()) {
            module.resize(n);
            break;
        }
        module.resize(module.size() * 2);
    }
    // The file system's own spelling: a short name or another letter case given at the start
    // names the same file, and so the same path.
    HANDLE file =
        ::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return win32::Narrow(module);
    std::wstring canonical(MAX_PATH, L'\0');
    DWORD n =
        ::GetFinalPathNameByHandleW(file, canonical.data(), static_cast<DWORD>(canonical.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= canonical.size()) {
        canonical.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(file, canonical.data(),
                                        static_cast<DWORD>(canonical.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(file);
    if (n == 0 || n >= canonical.size())
        return win32::Narrow(module);
    canonical.resize(n);
    // "\\?\C:\..." and "\\?\UNC\server\..." back to their usual forms.
    if (canonical.rfind(L"\\\\?\\UNC\\", 0) == 0)
        canonical = L"\\\\" + canonical.substr(8);
    else if (canonical.rfind(L"\\\\?\\", 0) == 0)
        canonical = canonical.substr(4);
    return win32::Narrow(canonical);
}

bool TWin32SystemInfo::EnterComApartment() {
    // S_FALSE (already in this apartment, as Qt puts its GUI thread) also wants its
    // CoUninitialize; a thread in the other kind of apartment gets none.
    return SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void TWin32SystemInfo::LeaveComApartment() {
    ::CoUninitialize();
}

bool TWin32SystemInfo::AttachParentConsole() {
    // A stream the parent gave the program (a file, a pipe, its own console) stays as it is.
    auto given = [](DWORD which) {
        HANDLE h = ::GetStdHandle(which);
        return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
    };
    const bool output = given(STD_OUTPUT_HANDLE);
    const bool errors = given(STD_ERROR_HANDLE);
    if (output && errors)
        return false;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return false; // started from the desktop or a program without a console
    bool attached = false;
    if (!output && std::freopen("CONOUT$", "w", stdout))
        attached = true;
    if (!errors && std::freopen("CONOUT$", "w", stderr)) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        attached = true;
    }
    return attached;
}

} // namespace cv
