#pragma once
// This test process as other programs see it, and shell command lines run from tests.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

namespace cvtest {

// The file name of this process's executable, as the process table shows it.
inline std::string OwnExeName() {
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).filename().string();
#else
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
#endif
}

struct TRun {
    int Status = -1;
    std::string Output;
};

// Runs a command line made of the test's own values; standard output captured, standard
// error dropped. Status -1 when the shell could not run or did not exit.
inline TRun Shell(const std::string& command) {
    TRun r;
#ifdef _WIN32
    FILE* p = ::_popen((command + " 2>NUL").c_str(), "r");
#else
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
#endif
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.Output.append(buf, n);
#ifdef _WIN32
    r.Status = ::_pclose(p); // the command interpreter's exit code
#else
    const int status = ::pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return r;
}

} // namespace cvtest
