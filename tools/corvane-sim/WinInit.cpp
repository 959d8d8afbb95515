// corvane-sim init DIR on Windows: a sample installation in DIR as the sandbox's init writes
// it, but registered with the system itself: the product keys in the registry, the "Corvane"
// service with the service manager (its process is `corvane-sim service`). Tools are copies of
// corvane-sim-stub.exe, which records how it was started in DIR\sim\launches.log.
//
// Options: --hung, --start-type 2|3|4, --no-warden, --warden-in-install as in the sandbox;
// --registry-64 writes the product keys in the 64-bit view only, --both-views in both (the
// default is the 32-bit view, where a 32-bit installer writes them); keys of an earlier
// installation in the other view are removed.
#include "SimArgs.h"
#include "SimInit.h"
#include "SimInstall.h"
#include "SimProduct.h"
#include "SimScripts.h"
#include "WinPrograms.h"

#include "platform/FileSystem.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

using cv::win32::Widen;

namespace {

// The "Corvane" service runs `corvane-sim service` for this installation. An existing one is
// stopped and pointed here instead of deleted: the service manager may keep a deleted service
// until every handle to it is closed, and a new one of the same name cannot be made meanwhile.
bool RegisterService(const std::string& dir, DWORD startType, bool hung) {
    std::vector<std::string> command = {sim::SelfPath(), "service", "--sandbox", dir};
    if (hung)
        command.push_back("--hung");
    const std::wstring binary = cv::win32::CommandLineOf(command);
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    bool ok = false;
    SC_HANDLE service = ::OpenServiceW(manager, L"Corvane", SERVICE_ALL_ACCESS);
    if (service) {
        SERVICE_STATUS status{};
        if (::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
            // 201 ends the service even when it was made to hang.
            ::ControlService(service, 201, &status);
            for (int i = 0; i < 100 && ::QueryServiceStatus(service, &status) &&
                            status.dwCurrentState != SERVICE_STOPPED;
                 ++i)
                ::Sleep(50);
        }
        ok = ::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                    binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    L"Corvane") != FALSE;
    } else {
        service = ::CreateServiceW(manager, L"Corvane", L"Corvane", SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL,
                                   binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ok = service != nullptr;
    }
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return ok;
}

// The product keys of an earlier installation in one view: a new installation has keys only in
// the views it was made for, as a fresh sandbox has.
void RemoveProductKeys(REGSAM view) {
    HKEY vekta = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vekta", 0, KEY_ALL_ACCESS | view, &vekta) !=
        ERROR_SUCCESS)
        return;
    ::RegDeleteTreeW(vekta, L"Products");
    ::RegCloseKey(vekta);
}

} // namespace

int RunInit(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "corvane-sim init: missing folder\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 3 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    const std::string s(1, sim::SeparatorOf(dir));
    const std::string install = dir + s + "Corvane" + s;
    const bool warden = !sim::HasFlag(argc, argv, "--no-warden");
    const bool wardenInInstall = sim::HasFlag(argc, argv, "--warden-in-install");
    try {
        for (const std::string& sub :
             {"AppData" + s + "Roaming", "Windows" + s + "System32", "Windows" + s + "Sysnative",
              std::string("sim"), std::string("bin")})
            cv::ForceDirectories(dir + s + sub);
        const std::string active = install + "sys" + s + "active" + s + "sys_" + s;
        const std::string exec = sim::ExecFolder(dir);
        cv::ForceDirectories(active);
        cv::ForceDirectories(exec);
        cv::ForceDirectories(install + "prog" + s + "utils" + s + "security");
        const std::string resources = dir + s + "CorvanePro" + s + "Services" + s + "Resources";
        cv::ForceDirectories(resources);
        cv::WriteFileAtomic(active + "kernel_params.par", sim::KernelParams());
        cv::WriteFileAtomic(active + "kernel_setup.lum", KernelSetupScript());
        cv::WriteFileAtomic(exec + "stop_sequence.lum", StopSequenceScript());
        cv::WriteFileAtomic(resources + s + "product.xml", sim::ProductXml());
        const std::string launches = dir + s + "sim" + s + "launches.log";
        if (!cv::FileExists(launches))
            cv::WriteFileAtomic(launches, "");

        const std::string stub = sim::BesideSelf("corvane-sim-stub.exe");
        bool ok = true;
        for (const char* tool : {"pwchange.exe", "cfgwizard.exe", "sysreport.exe"})
            ok &= sim::CopyProgram(stub, exec + tool);
        // Started without a folder: found on the search path (put DIR\bin there).
        ok &= sim::CopyProgram(stub, dir + s + "bin" + s + "appsetup.exe");
        ok &= sim::CopyProgram(stub, dir + s + "bin" + s + "Notify.exe");
        // The console, for a WINDIR pointed at DIR\Windows.
        for (const char* folder : {"System32", "Sysnative"})
            ok &= sim::CopyProgram(stub, dir + s + "Windows" + s + folder + s + "cmd.exe");
        if (warden && !wardenInInstall)
            ok &= sim::CopyProgram(stub, dir + s + "Warden" + s + "Vekta.Warden" + s +
                                             "Vekta.Warden.exe");
        if (warden && wardenInInstall)
            ok &= sim::CopyProgram(stub, install + "prog" + s + "utils" + s + "security" + s +
                                             "Vekta.Warden.exe");

        cv::TWin32Registry registry;
        const bool only64 = sim::HasFlag(argc, argv, "--registry-64");
        const bool both = sim::HasFlag(argc, argv, "--both-views");
        RemoveProductKeys(KEY_WOW64_32KEY);
        RemoveProductKeys(KEY_WOW64_64KEY);
        if (!only64 || both)
            ok &= sim::WriteProductKeys(registry, cv::winreg::KeyWow64_32Key, dir, s[0],
                                        warden && !wardenInInstall);
        if (only64 || both)
            ok &= sim::WriteProductKeys(registry, cv::winreg::KeyWow64_64Key, dir, s[0],
                                        warden && !wardenInInstall);
        if (!ok) {
            std::fprintf(stderr, "corvane-sim init: cannot write the installation in %s\n",
                         dir.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-sim init: %s\n", e.what());
        return 1;
    }
    const DWORD startType =
        static_cast<DWORD>(std::atoi(sim::OptionValue(argc, argv, "--start-type", "3").c_str()));
    if (!RegisterService(dir, startType, sim::HasFlag(argc, argv, "--hung"))) {
        std::fprintf(stderr, "corvane-sim init: cannot register the service (error %lu)\n",
                     static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    std::printf("%s\n", dir.c_str());
    return 0;
}
