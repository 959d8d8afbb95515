// corvane-sim init DIR: a new sandbox holding a sample installation.
#include "SimInit.h"
#include "SimArgs.h"
#include "SimEvents.h"
#include "SimInstall.h"
#include "SimProduct.h"
#include "SimScripts.h"

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/sandbox/SandboxCertificateStore.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

std::string ShellQuote(const std::string& s) {
    // Wraps s in single quotes for sh; each quote inside becomes '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A stand-in for one of the installation's tools: it appends one line to sim/launches.log,
// "<its own path> TAB <working folder> TAB <argument> TAB ...", and ends. The path tells
// copies of one name apart (System32 or Sysnative).
bool WriteStub(const std::string& path, const std::string& name, const std::string& sandbox) {
    // The tab comes from printf because sh quoting has no \t escape; the line is appended with >>,
    // so records from earlier runs stay in the log.
    std::string script = "#!/bin/sh\n"
                         "# Stand-in for " +
                         name +
                         " in the simulated installation: records how it was started.\n"
                         "tab=$(printf '\\t')\n"
                         "line=" +
                         ShellQuote(path) +
                         "\"${tab}$(pwd)\"\n"
                         "for a in \"$@\"; do line=\"${line}${tab}${a}\"; done\n"
                         "printf '%s\\n' \"$line\" >> " +
                         ShellQuote(sandbox + "/sim/launches.log") + "\n";
    // The parent folder is created before the write, and chmod 0755 makes the script executable;
    // the return value reflects only chmod's result.
    auto slash = path.find_last_of('/');
    cv::ForceDirectories(path.substr(0, slash));
    cv::WriteFileAtomic(path, script);
    return chmod(path.c_str(), 0755) == 0;
}

} // namespace

int RunInit(int argc, char** argv) {
    // argv[1] is the folder; a missing folder or one starting with '-' is a usage error.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "corvane-sim init: missing folder\n");
        return 2;
    }
    std::string dir = argv[1];
    // realpath fails while the folder does not exist, so it is created and resolved again; the
    // absolute path is what goes into the service command, the registry and the recording scripts.
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) {
        if (!cv::ForceDirectories(dir)) {
            std::fprintf(stderr, "corvane-sim init: cannot create %s\n", dir.c_str());
            return 1;
        }
        real = realpath(dir.c_str(), nullptr);
    }
    dir = real;
    std::free(real);

    // These folders are created whether or not they exist already.
    for (const char* sub : {"/AppData/Roaming", "/Windows/System32", "/Windows/Sysnative",
                            "/services", "/sim", "/bin", "/registry"})
        cv::ForceDirectories(dir + sub);

    // The service is registered to run this same executable with the service command, so starting
    // it in the sandbox runs the simulated service; --hung is passed on to it.
    std::vector<std::string> command = {sim::SelfPath(), "service", "--name", "Corvane"};
    if (sim::HasFlag(argc, argv, "--hung"))
        command.push_back("--hung");
    // The start type defaults to 3, the Windows demand-start value; text that is not a number
    // gives 0 through atoi.
    int startType = std::atoi(sim::OptionValue(argc, argv, "--start-type", "3").c_str());
    if (!cv::TSandboxServiceManager::RegisterService(dir, "Corvane",
                                                     static_cast<uint32_t>(startType), command)) {
        std::fprintf(stderr, "corvane-sim init: cannot register the service in %s\n", dir.c_str());
        return 1;
    }

    // By default the warden executable goes into its own folder outside the installation;
    // --warden-in-install puts it under prog/utils/security, and --no-warden leaves it out.
    const bool warden = !sim::HasFlag(argc, argv, "--no-warden");
    const bool wardenInInstall = sim::HasFlag(argc, argv, "--warden-in-install");
    try {
        // A 32-bit program on 64-bit Windows, unless told otherwise.
        if (!sim::HasFlag(argc, argv, "--no-wow64"))
            cv::WriteFileAtomic(dir + "/wow64", "");

        const std::string install = dir + "/Corvane/";
        cv::ForceDirectories(install + "sys/active/sys_");
        cv::ForceDirectories(install + "prog/exec");
        cv::ForceDirectories(install + "prog/utils/security");
        cv::ForceDirectories(dir + "/CorvanePro/Services/Resources");
        cv::WriteFileAtomic(install + "sys/active/sys_/kernel_params.par", sim::KernelParams());
        cv::WriteFileAtomic(install + "sys/active/sys_/kernel_setup.lum", KernelSetupScript());
        cv::WriteFileAtomic(install + "prog/exec/stop_sequence.lum", StopSequenceScript());
        sim::RegisterEventPublishers(dir);
        cv::WriteFileAtomic(dir + "/CorvanePro/Services/Resources/product.xml", sim::ProductXml());
        // An existing log is kept, so launches recorded before a second init survive.
        if (!cv::FileExists(dir + "/sim/launches.log"))
            cv::WriteFileAtomic(dir + "/sim/launches.log", "");

        bool ok = true;
        // ok gathers each result with &=, so every remaining script is still written after one
        // fails.
        for (const char* tool : {"pwchange.exe", "cfgwizard.exe", "sysreport.exe"})
            ok &= WriteStub(install + "prog/exec/" + tool, tool, dir);
        // Started without a folder: found on the search path (the demo puts DIR/bin there).
        ok &= WriteStub(dir + "/bin/appsetup.exe", "appsetup.exe", dir);
        ok &= WriteStub(dir + "/bin/Notify.exe", "Notify.exe", dir);
        ok &= WriteStub(dir + "/Windows/System32/cmd.exe", "cmd.exe", dir);
        ok &= WriteStub(dir + "/Windows/Sysnative/cmd.exe", "cmd.exe", dir);
        if (warden && !wardenInInstall)
            ok &= WriteStub(dir + "/Warden/Vekta.Warden/Vekta.Warden.exe", "Vekta.Warden.exe", dir);
        if (warden && wardenInInstall)
            ok &= WriteStub(install + "prog/utils/security/Vekta.Warden.exe", "Vekta.Warden.exe",
                            dir);

        // The installer writes as an administrator whatever rights the sandbox grants later.
        unsetenv("VORNIX_SANDBOX_RIGHTS");
        cv::TSandboxRegistry registry(dir);
        // --registry-64 chooses the 64-bit registry view; without it the keys go to the 32-bit
        // view.
        const uint32_t view = sim::HasFlag(argc, argv, "--registry-64")
                                  ? cv::winreg::KeyWow64_64Key
                                  : cv::winreg::KeyWow64_32Key;
        // The last argument decides whether a key pointing at DIR/Warden is written, which matches
        // the case where the warden script went outside the installation.
        ok &= sim::WriteProductKeys(registry, view, dir, '/', warden && !wardenInInstall);
        // The computer's certificate stores, empty until a certificate is made.
        cv::TSandboxCertificateStore certificates(dir);
        // Only a null store counts as a failure here.
        ok &= certificates.OpenSystemStore("My") != nullptr;
        ok &= certificates.OpenSystemStore("Root") != nullptr;
        if (!ok) {
            std::fprintf(stderr, "corvane-sim init: cannot write the installation in %s\n",
                         dir.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-sim init: %s\n", e.what());
        return 1;
    }
    // The resolved absolute path is the only line on stdout, so a script can capture it.
    std::printf("%s\n", dir.c_str());
    return 0;
}
