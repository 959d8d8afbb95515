/*
 * Gives each test a fresh temporary folder that the simulator's `init` fills as an installation,
 * and removes it again with every process started from it. The constructor makes the folder with
 * mkdtemp and runs `init` through Run, which spawns a program with this process's environment plus
 * extra entries and waits for it to exit. The destructor kills the service's process group, then
 * any process whose executable lies in the folder, then deletes the folder. Activate points
 * VORNIX_SANDBOX at the folder, and ServiceConfig and RegistrySnapshot read files the simulator
 * keeps there.
 */
#include "Sandbox.h"

#include "platform/FileSystem.h"
#include "platform/sandbox/SandboxServiceManager.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that Run can copy this process's environment into the child's.
extern char** environ;

namespace cvtest {

// The simulator's path is fixed at build time by the CORVANE_SIM_PATH macro.
std::string TSandbox::SimPath() { return CORVANE_SIM_PATH; }

int TSandbox::Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& errorFile) {
    // posix_spawn takes non-const pointers, hence the cast; the pointers stay valid only as long
    // as the caller's strings do.
    std::vector<char*> a;
    for (auto& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    // The extra entries are appended, not merged, so a name already set appears twice in the
    // child's environment.
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        envStrings.emplace_back(*e);
    for (auto& e : env)
        envStrings.push_back(e);
    std::vector<char*> envp;
    // envp points into envStrings, so envStrings must live until posix_spawn has returned.
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // Their chatter would only clutter the test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error stays inherited unless a file is named for it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // a[0] is taken as a path and not searched for on PATH.
    int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn reports -1, the same as a child ended by a signal.
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TSandbox::TSandbox(const std::vector<std::string>& initArgs) {
    // mkdtemp replaces the Xs in place, so tmpl then holds the folder's name.
    char tmpl[] = "/tmp/vornix-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    FDir = tmpl;
    std::vector<std::string> argv = {SimPath(), "init", FDir};
    argv.insert(argv.end(), initArgs.begin(), initArgs.end());
    if (Run(argv) != 0)
        throw std::runtime_error("corvane-sim init failed");
}

namespace {

// Every process whose executable lies in the folder: the simulated system's programs, also
// those a killed service left behind.
void KillProcessesFrom(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Incremented with an error code: a destructor must not throw when /proc changes meanwhile.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        // Processes that exited meanwhile or whose link cannot be read are skipped.
        const std::string exe = fs::read_symlink(it->path() / "exe", linkError).string();
        // Matching on the folder plus "/" keeps a sibling such as /tmp/vornix-test-abc2 from
        // matching /tmp/vornix-test-abc.
        if (!linkError && exe.compare(0, folder.size() + 1, folder + "/") == 0)
            kill(std::stoi(name), SIGKILL);
    }
}

} // namespace

TSandbox::~TSandbox() {
    int pid = cv::TSandboxServiceManager::ServiceProcessId(FDir, "Corvane");
    if (pid > 0) {
        kill(-pid, SIGKILL); // the service leads its own process group, with its children
        kill(pid, SIGKILL);
    }
    // The sweep also catches processes that did not stay in the service's group.
    KillProcessesFrom(FDir);
    std::error_code ec;
    // The error code keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(FDir, ec);
}

// The last argument overwrites any value set before.
void TSandbox::Activate() const { setenv("VORNIX_SANDBOX", FDir.c_str(), 1); }

std::string TSandbox::ServiceConfig() const {
    // A missing file gives "", the same as an empty one.
    return cv::ReadFileBytes(FDir + "/services/Corvane/config").value_or("");
}

std::string TSandbox::RegistrySnapshot() const {
    return cv::ReadFileBytes(FDir + "/registry/HKLM").value_or("");
}

} // namespace cvtest
