#pragma once
// A fresh sandbox per test, made by the simulated installation's own `init`, and torn down
// with every process the test started in it. On Windows (under Wine) the installation is
// registered with the system's own registry and service manager (SandboxWin32.cpp).
#include <string>
#include <vector>

namespace cvtest {

class TSandbox {
public:
    // Extra arguments go to `corvane-sim init` (for example "--hung").
    explicit TSandbox(const std::vector<std::string>& initArgs = {});
    ~TSandbox();
    TSandbox(const TSandbox&) = delete;
    TSandbox& operator=(const TSandbox&) = delete;

    const std::string& Dir() const { return FDir; }
    // Sets VORNIX_SANDBOX for this process and the processes it starts. On Windows: points
    // WINDIR and the roaming AppData folder into the sandbox until it is destroyed.
    void Activate() const;
    // Runs a command line to its end; returns its exit status. Standard error goes to
    // `errorFile` when one is named.
    static int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   const std::string& errorFile = {});
    static std::string SimPath();

    // What a test compares to tell that nothing was written: the "Corvane" service's
    // configuration ("StartType=N" among its lines) and the product keys with their values.
    std::string ServiceConfig() const;
    std::string RegistrySnapshot() const;

private:
    std::string FDir;
#ifdef _WIN32
    mutable bool FActive = false;
    mutable std::wstring FSavedWindir;
#endif
};

} // namespace cvtest
