// The sandbox of the Windows build: a fresh installation per test, made by the Windows
// corvane-sim's `init` on the system's own registry and service manager (in the throw-away Wine
// prefix the tests run in), torn down with every process the test started from it.
//
// Windows has no folder of its own for this, so the sandbox lends the installation what the
// Linux sandbox keeps inside its folder: WINDIR points at DIR/Windows and the user's roaming
// AppData folder (the shell folder of the registry) at DIR/AppData/Roaming while it is active.
#include "Sandbox.h"

#include "core/Text.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

using cv::win32::Narrow;
using cv::win32::Widen;

namespace cvtest {

namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::string Slashes(std::string path) {
    for (auto& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string Backslashes(std::string path) {
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The AppData shell folder as it was before the first sandbox moved it.
struct TSavedShellFolder {
    bool Saved = false;
    bool Existed = false;
    std::wstring Value;
};
TSavedShellFolder gSavedAppData;

void SetAppDataFolder(const std::wstring* folder) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (!gSavedAppData.Saved) {
        wchar_t value[MAX_PATH * 2] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        gSavedAppData.Existed =
            ::RegQueryValueExW(key, L"AppData", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                               &size) == ERROR_SUCCESS;
        gSavedAppData.Value = value;
        gSavedAppData.Saved = true;
    }
    const std::wstring& v = folder ? *folder : gSavedAppData.Value;
    if (folder || gSavedAppData.Existed)
        ::RegSetValueExW(key, L"AppData", 0, REG_EXPAND_SZ,
                         reinterpret_cast<const BYTE*>(v.c_str()),
                         static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    else
        ::RegDeleteValueW(key, L"AppData");
    ::RegCloseKey(key);
}

// Ends the "Corvane" service whatever it was told (control 201 ends even a hung one), and its
// process if it does not end.
void EndService() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return;
    SC_HANDLE service =
        ::OpenServiceW(manager, L"Corvane", SERVICE_QUERY_STATUS | SERVICE_USER_DEFINED_CONTROL);
    if (service) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        auto query = [&] {
            return ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                          reinterpret_cast<BYTE*>(&status), sizeof status,
                                          &needed) != FALSE;
        };
        if (query() && status.dwCurrentState != SERVICE_STOPPED) {
            SERVICE_STATUS ignored{};
            ::ControlService(service, 201, &ignored);
            for (int i = 0; i < 100 && query() && status.dwCurrentState != SERVICE_STOPPED; ++i)
                ::Sleep(50);
            if (query() && status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId) {
                if (HANDLE p =
                        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId)) {
                    ::TerminateProcess(p, 1);
                    ::WaitForSingleObject(p, 5000);
                    ::CloseHandle(p);
                }
            }
        }
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
}

// Every process whose executable lies in the folder: the system's programs, the clients, also
// those a stopped service left behind.
void EndProcessesFrom(const std::string& folder) {
    const std::string prefix = cv::LowerCase(Slashes(folder)) + "/";
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<HANDLE> ending;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        HANDLE p =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                          FALSE, entry.th32ProcessID);
        if (!p)
            continue;
        wchar_t image[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        if (::QueryFullProcessImageNameW(p, 0, image, &size) &&
            cv::LowerCase(Slashes(Narrow(std::wstring_view(image, size)))).rfind(prefix, 0) == 0 &&
            ::TerminateProcess(p, 1)) {
            ending.push_back(p);
            continue;
        }
        ::CloseHandle(p);
    }
    ::CloseHandle(snapshot);
    for (HANDLE p : ending) {
        ::WaitForSingleObject(p, 5000);
        ::CloseHandle(p);
    }
}

} // namespace

std::string TSandbox::SimPath() {
    // corvane-sim.exe lies beside every test program of this build.
    wchar_t self[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = Narrow(std::wstring_view(self, n));
    return path.substr(0, path.find_last_of("\\/") + 1) + "corvane-sim.exe";
}

int TSandbox::Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& errorFile) {
    // The environment block: this process's own with the given "NAME=value" entries.
    std::wstring block;
    if (!env.empty()) {
        wchar_t* own = ::GetEnvironmentStringsW();
        for (const wchar_t* e = own; e && *e; e += wcslen(e) + 1)
            block.append(e).push_back(L'\0');
        ::FreeEnvironmentStringsW(own);
        for (const auto& e : env)
            block.append(Widen(e)).push_back(L'\0');
        block.push_back(L'\0');
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Their chatter would only clutter the test's output.
    HANDLE out = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    HANDLE err = errorFile.empty()
                     ? out
                     : ::CreateFileW(Widen(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring line = cv::win32::CommandLineOf(argv);
    const BOOL started = ::CreateProcessW(
        Widen(argv.front()).c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT, block.empty() ? nullptr : block.data(), nullptr, &si, &pi);
    if (err != out && err != INVALID_HANDLE_VALUE)
        ::CloseHandle(err);
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    if (!started)
        return -1;
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = static_cast<DWORD>(-1);
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

TSandbox::TSandbox(const std::vector<std::string>& initArgs) {
    // No mkdtemp here: a random name in the user's temporary folder, made only if new. Written
    // with "/" as the tests join their paths; Windows takes either.
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, temp);
    wchar_t full[MAX_PATH] = {};
    if (n == 0 || ::GetLongPathNameW(temp, full, MAX_PATH) == 0)
        throw std::runtime_error("no temporary folder");
    std::string base = Slashes(Narrow(full));
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && FDir.empty(); ++attempt) {
        const std::string dir = base + "/vornix-test-" + std::to_string(random() % 1000000000);
        if (::CreateDirectoryW(Widen(dir).c_str(), nullptr))
            FDir = dir;
    }
    if (FDir.empty())
        throw std::runtime_error("no temporary folder could be made");
    std::vector<std::string> argv = {SimPath(), "init", FDir};
    argv.insert(argv.end(), initArgs.begin(), initArgs.end());
    const std::string errors = FDir + "/init-errors.txt";
    if (Run(argv, {}, errors) != 0) {
        std::ifstream in(std::filesystem::u8path(errors));
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(FDir), ec);
        throw std::runtime_error("corvane-sim init failed: " + why);
    }
    ::DeleteFileW(Widen(errors).c_str());
}

TSandbox::~TSandbox() {
    EndService();
    EndProcessesFrom(FDir);
    if (FActive) {
        SetAppDataFolder(nullptr);
        ::SetEnvironmentVariableW(L"WINDIR", FSavedWindir.empty() ? nullptr : FSavedWindir.c_str());
    }
    // A process just ended may hold its files a moment longer.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(FDir), ec);
        if (!ec)
            break;
        ::Sleep(100);
    }
}

void TSandbox::Activate() const {
    if (!FActive) {
        wchar_t windir[MAX_PATH] = {};
        const DWORD n = ::GetEnvironmentVariableW(L"WINDIR", windir, MAX_PATH);
        FSavedWindir.assign(windir, n < MAX_PATH ? n : 0);
        FActive = true;
    }
    ::SetEnvironmentVariableW(L"WINDIR", Widen(Backslashes(FDir + "/Windows")).c_str());
    const std::wstring appData = Widen(Backslashes(FDir + "/AppData/Roaming"));
    SetAppDataFolder(&appData);
}

std::string TSandbox::ServiceConfig() const {
    std::string out;
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service =
        manager ? ::OpenServiceW(manager, L"Corvane", SERVICE_QUERY_CONFIG) : nullptr;
    if (service) {
        DWORD needed = 0;
        ::QueryServiceConfigW(service, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (needed && ::QueryServiceConfigW(service, config, needed, &needed))
            out = "StartType=" + std::to_string(config->dwStartType) +
                  "\nBinary=" + Narrow(config->lpBinaryPathName) + "\n";
        ::CloseServiceHandle(service);
    }
    if (manager)
        ::CloseServiceHandle(manager);
    return out;
}

namespace {

// Every value below the key, one "path\name=value" line each, sub-keys after values.
void DumpKey(HKEY parent, const std::wstring& path, REGSAM view, std::string& out) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        BYTE data[4096];
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        std::wstring value;
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            value.assign(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        out += Narrow(path + L"\\" + name) + "=" + Narrow(value) + "\n";
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        if (::RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, nameSize);
    }
    ::RegCloseKey(key);
    for (const auto& sub : subkeys)
        DumpKey(parent, path + L"\\" + sub, view, out);
}

} // namespace

std::string TSandbox::RegistrySnapshot() const {
    std::string out = "[32-bit]\n";
    DumpKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vekta", KEY_WOW64_32KEY, out);
    out += "[64-bit]\n";
    DumpKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vekta", KEY_WOW64_64KEY, out);
    return out;
}

} // namespace cvtest
