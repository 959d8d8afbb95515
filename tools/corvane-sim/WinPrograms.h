#pragma once
// The simulated installation's programs on Windows: corvane-sim-sleeper.exe copied into the
// install folder under the programs' names and started as plain processes, and
// corvane-sim-stub.exe copied where the installation's tools lie.
#include <windows.h>

#include <string>
#include <vector>

namespace sim {

// '\\' for a folder written with backslashes (C:\Site), else '/' (as the tests write them).
char SeparatorOf(const std::string& dir);
// "<sandbox>/Corvane/prog/exec/", joined with the sandbox's separator.
std::string ExecFolder(const std::string& sandbox);
// The file `name` that lies beside this executable.
std::string BesideSelf(const std::string& name);
// Copies `from` to `to` unless `to` exists, making its folders.
bool CopyProgram(const std::string& from, const std::string& to);
// Starts a program detached from this one's console. The process handle (the caller closes
// it), null on failure.
HANDLE StartProgram(const std::vector<std::string>& args, DWORD* processId = nullptr);

// The kernel processes of a running system.
class TKernelProcesses {
public:
    explicit TKernelProcesses(std::string sandbox) : FSandbox(std::move(sandbox)) {}
    ~TKernelProcesses();
    void Start();
    void Stop();
    // Forgets them without ending them (a shutdown that leaves them behind).
    void Abandon();

private:
    std::string FSandbox;
    std::vector<HANDLE> FProcesses;
};

} // namespace sim

// corvane-sim client DIR NAME [--threads N]: starts a client process of the installation,
// detached; prints its id.
int RunClient(int argc, char** argv);
