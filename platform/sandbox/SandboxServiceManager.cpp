/*
 * Simulates a service control manager with one folder per service in the sandbox. Each folder
 * holds a config file (start type and a tab-separated command), a state file read and written
 * through sandbox_service, and a controls file that queues control codes one per line. Open checks
 * the manager rights, and OpenService checks the service rights and that config exists. Each
 * TSandboxService method then checks its own access bit and works under the service's TLock.
 * Failures set a thread-local code that LastError returns. The static RegisterService,
 * DeleteService and ServiceProcessId work on the folders directly, without rights checks.
 */
#include "SandboxServiceManager.h"

#include "SandboxServiceHost.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/posix/PosixSpawn.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

// Read by Spawn to copy the starter's environment.
extern char** environ;

namespace cv {

namespace {

// Kept per thread, so each thread's LastError reports its own last failure; successful calls leave
// the code unchanged.
thread_local uint32_t tLastError = 0;

// Returns false so that callers can write "return Fail(code);".
bool Fail(uint32_t code) {
    tLastError = code;
    return false;
}

// Same rule as the registry's: only the exact value "user" makes a standard user.
bool IsAdministrator() {
    const char* rights = std::getenv("VORNIX_SANDBOX_RIGHTS");
    return !(rights && std::string(rights) == "user");
}

// What a standard user may ask for: connect, enumerate, lock status, read control.
constexpr uint32_t UserManagerRights = 0x0001 | 0x0004 | 0x0010 | 0x20000;
// Query config and status, enumerate dependents, interrogate, user controls, read control.
constexpr uint32_t UserServiceRights = 0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0100 | 0x20000;

// StartType stays demand start when the config has no valid StartType line.
struct TConfig {
    uint32_t StartType = winsvc::StartDemand;
    std::vector<std::string> Command;
};

// Returns false only when config cannot be read, which callers report as a service that does not
// exist. Unknown lines are ignored, and a StartType that does not parse keeps the default. The
// offsets 10 and 8 are the lengths of "StartType=" and "Command=". The command is split on tabs,
// so arguments may contain spaces.
bool ReadConfig(const std::string& folder, TConfig& c) {
    auto text = ReadFileBytes(folder + "/config");
    if (!text)
        return false;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (StartsWith(line, "StartType=")) {
            int32_t v = 0;
            if (TryStrToInt(line.substr(10), v))
                c.StartType = static_cast<uint32_t>(v);
        } else if (StartsWith(line, "Command=")) {
            c.Command = SplitAny(line.substr(8), "\t");
        }
    }
    return true;
}

void WriteConfig(const std::string& folder, const TConfig& c) {
    WriteFileAtomic(folder + "/config", "StartType=" + std::to_string(c.StartType) +
                                            "\nCommand=" + Join(c.Command, "\t") + "\n");
}

// The state as the manager reports it: a service whose process has gone is stopped.
TSandboxServiceState CurrentState(const std::string& folder) {
    // An unreadable state file yields a default-constructed state.
    TSandboxServiceState s;
    if (!sandbox_service::ReadState(folder, s))
        return {};
    // A state that is not stopped but whose process is gone is written back as stopped, with
    // checkpoint, wait hint and pid at zero, so later readers see it stopped too. Every caller
    // holds the service lock while this writes.
    if (s.State != winsvc::StateStopped && !sandbox_service::ProcessAlive(s.Pid)) {
        s = {winsvc::StateStopped, 0, 0, 0};
        sandbox_service::WriteState(folder, s);
    }
    return s;
}

// The service runs detached from its starter and is reaped by init, so a dead service is
// never mistaken for a live zombie. It runs in its own folder of the sandbox (a Windows
// service does not inherit its starter's working folder either), so everything of a sandbox
// can be found by its folders.
int Spawn(const std::vector<std::string>& command, const std::string& sandbox,
          const std::string& folder, const std::string& logFile) {
    TDetachedStart start;
    // command[0] must exist; Start refuses an empty command before calling here.
    start.Program = command[0];
    start.Folder = folder;
    start.Arguments.assign(command.begin() + 1, command.end());
    // Every VORNIX_SANDBOX entry is dropped and one for this sandbox is added, so the child sees
    // exactly one, naming this sandbox even if the starter ran in another.
    for (char** e = environ; e && *e; ++e)
        if (!StartsWith(*e, "VORNIX_SANDBOX="))
            start.Environment.emplace_back(*e);
    start.Environment.push_back("VORNIX_SANDBOX=" + sandbox);
    start.OutputFile = logFile;
    return StartDetached(start);
}

// The access mask is fixed when the service is opened. Each method tests its bit before anything
// else, so a missing right gives access denied even for a deleted service.
class TSandboxService : public IServiceHandle {
public:
    TSandboxService(std::string sandbox, std::string name, uint32_t access)
        : FSandbox(std::move(sandbox)), FName(std::move(name)),
          FFolder(sandbox_service::Folder(FSandbox, FName)), FAccess(access) {}

    bool Start() override {
        if (!(FAccess & winsvc::AccessStart))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        // The lock covers reading config and state as well as spawning, so two concurrent Starts
        // cannot both see the service stopped and launch twice.
        sandbox_service::TLock lock(FFolder);
        TConfig config;
        if (!ReadConfig(FFolder, config))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        if (config.StartType == winsvc::StartDisabled)
            return Fail(ERROR_SERVICE_DISABLED_CODE);
        // CurrentState turns a dead process into stopped, so a service whose process has ended can
        // be started again.
        if (CurrentState(FFolder).State != winsvc::StateStopped)
            return Fail(ERROR_SERVICE_ALREADY_RUNNING_CODE);
        if (config.Command.empty() || config.Command[0].empty())
            return Fail(2);
        // The queue is emptied before the spawn, so the new process never sees codes queued for an
        // earlier run.
        WriteFileAtomic(FFolder + "/controls", "");
        int pid = Spawn(config.Command, FSandbox, FFolder, FFolder + "/service.log");
        if (pid <= 0)
            return Fail(ERROR_SERVICE_REQUEST_TIMEOUT_CODE);
        // The service is recorded as start pending, with checkpoint 0, wait hint 2000 and the
        // child's pid; Start returns without waiting for the service to run.
        sandbox_service::WriteState(FFolder, {winsvc::StateStartPending, 0, 2000, pid});
        return true;
    }

    bool Control(uint32_t code, TServiceStatusInfo& status) override {
        // Stop needs AccessStop, codes 128 to 255 need AccessUserDefinedControl, and any other
        // code needs bit 0x0080. For example, code 200 is a user-defined control.
        uint32_t needed = code == winsvc::ControlStop    ? winsvc::AccessStop
                          : (code >= 128 && code <= 255) ? winsvc::AccessUserDefinedControl
                                                         : 0x0080;
        if (!(FAccess & needed))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        sandbox_service::TLock lock(FFolder);
        if (!FileExists(FFolder + "/config"))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        auto s = CurrentState(FFolder);
        // status is filled before the state checks, so a refused control still reports the current
        // state.
        status = {s.State, s.CheckPoint, s.WaitHint};
        if (s.State == winsvc::StateStopped)
            return Fail(ERROR_SERVICE_NOT_ACTIVE_CODE);
        if (s.State == winsvc::StateStartPending || s.State == winsvc::StateStopPending)
            return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL_CODE);
        // The code is appended to the queue, with a missing file counting as empty: a queue of
        // "200\n" followed by code 130 becomes "200\n130\n".
        std::string queued = ReadFileBytes(FFolder + "/controls").value_or("");
        WriteFileAtomic(FFolder + "/controls", queued + std::to_string(code) + "\n");
        return true;
    }

    bool QueryStatus(TServiceStatusInfo& status) override {
        if (!(FAccess & winsvc::AccessQueryStatus))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        sandbox_service::TLock lock(FFolder);
        if (!FileExists(FFolder + "/config"))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        auto s = CurrentState(FFolder);
        status = {s.State, s.CheckPoint, s.WaitHint};
        return true;
    }

    bool QueryProcessId(uint32_t& processId) override {
        processId = 0;
        if (!(FAccess & winsvc::AccessQueryStatus))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        sandbox_service::TLock lock(FFolder);
        if (!FileExists(FFolder + "/config"))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        auto s = CurrentState(FFolder);
        // A pid is reported only while the service is not stopped.
        processId = s.State == winsvc::StateStopped ? 0 : static_cast<uint32_t>(s.Pid);
        return true;
    }

    bool QueryStartType(uint32_t& startType) override {
        if (!(FAccess & winsvc::AccessQueryConfig))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        sandbox_service::TLock lock(FFolder);
        TConfig config;
        if (!ReadConfig(FFolder, config))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        startType = config.StartType;
        return true;
    }

    bool ChangeStartType(uint32_t startType) override {
        if (!(FAccess & winsvc::AccessChangeConfig))
            return Fail(ERROR_ACCESS_DENIED_CODE);
        // Boot and system start are for drivers only.
        if (startType < winsvc::StartAuto || startType > winsvc::StartDisabled)
            return Fail(ERROR_INVALID_PARAMETER_CODE);
        sandbox_service::TLock lock(FFolder);
        TConfig config;
        if (!ReadConfig(FFolder, config))
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
        // Only the start type changes; the command is written back as it was read.
        config.StartType = startType;
        WriteConfig(FFolder, config);
        return true;
    }

private:
    std::string FSandbox, FName, FFolder;
    uint32_t FAccess;
};

class TSandboxManagerHandle : public IServiceManagerHandle {
public:
    explicit TSandboxManagerHandle(std::string sandbox) : FSandbox(std::move(sandbox)) {}
    std::unique_ptr<IServiceHandle> OpenService(const std::string& name, uint32_t access) override {
        // For a standard user, any bit outside UserServiceRights refuses the open, even when
        // combined with allowed bits; an administrator may ask for any rights.
        if (!IsAdministrator() && (access & ~UserServiceRights)) {
            Fail(ERROR_ACCESS_DENIED_CODE);
            return {};
        }
        // Service names are not case-sensitive on Windows; the sandbox keeps one spelling.
        if (!FileExists(sandbox_service::Folder(FSandbox, name) + "/config")) {
            // Existence rests on the config file alone, so after DeleteService the folder may
            // remain while the service counts as missing.
            Fail(ERROR_SERVICE_DOES_NOT_EXIST_CODE);
            return {};
        }
        return std::make_unique<TSandboxService>(FSandbox, name, access);
    }

private:
    std::string FSandbox;
};

} // namespace

TSandboxServiceManager::TSandboxServiceManager(std::string sandbox)
    : FSandbox(std::move(sandbox)) {}

std::unique_ptr<IServiceManagerHandle> TSandboxServiceManager::Open(uint32_t access) {
    // A service manager that does not answer, for the callers' bounds: every call waits while
    // the flag file is there (a test takes it away to let them go).
    if (!FSandbox.empty())
        while (FileExists(FSandbox + "/" + HungManagerFlag))
            usleep(50 * 1000);
    // An empty or missing sandbox folder is reported as access denied. This check runs after the
    // wait for the hang flag has ended.
    if (FSandbox.empty() || !DirectoryExists(FSandbox)) {
        Fail(ERROR_ACCESS_DENIED_CODE);
        return {};
    }
    // For a standard user, any bit outside UserManagerRights refuses the whole open.
    if (!IsAdministrator() && (access & ~UserManagerRights)) {
        Fail(ERROR_ACCESS_DENIED_CODE);
        return {};
    }
    return std::make_unique<TSandboxManagerHandle>(FSandbox);
}

uint32_t TSandboxServiceManager::LastError() const {
    return tLastError;
}

bool TSandboxServiceManager::RegisterService(const std::string& sandbox, const std::string& name,
                                             uint32_t startType,
                                             const std::vector<std::string>& command) {
    const std::string folder = sandbox_service::Folder(sandbox, name);
    if (!ForceDirectories(folder))
        return false;
    sandbox_service::TLock lock(folder);
    // Writes the config, a stopped state and an empty control queue under the lock, so registering
    // an existing name resets its state and queue as well.
    WriteConfig(folder, {startType, command});
    sandbox_service::WriteState(folder, {winsvc::StateStopped, 0, 0, 0});
    WriteFileAtomic(folder + "/controls", "");
    return true;
}

bool TSandboxServiceManager::DeleteService(const std::string& sandbox, const std::string& name) {
    const std::string folder = sandbox_service::Folder(sandbox, name);
    sandbox_service::TLock lock(folder);
    // Only config is removed; the state, the controls and the log stay. The result is
    // DeleteFileAt's.
    return DeleteFileAt(folder + "/config");
}

// Returns 0 for a stopped service, which includes one whose process has ended, because
// CurrentState rewrites that state as stopped.
int TSandboxServiceManager::ServiceProcessId(const std::string& sandbox, const std::string& name) {
    const std::string folder = sandbox_service::Folder(sandbox, name);
    sandbox_service::TLock lock(folder);
    auto s = CurrentState(folder);
    return s.State == winsvc::StateStopped ? 0 : s.Pid;
}

} // namespace cv
