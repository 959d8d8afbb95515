/*
 * Puts the simulated programs in place and starts them as plain processes. Paths are joined with
 * the sandbox's own separator, and CopyProgram copies the stub or sleeper only where no file
 * exists yet. TKernelProcesses copies the sleeper under each kernel program's name, starts it with
 * that program's thread count, and keeps the handles until Stop ends the processes or Abandon lets
 * them run on. RunClient does the same for one named client and prints its process id.
 */
#include "WinPrograms.h"

#include "SimArgs.h"
#include "SimInstall.h"

#include "platform/FileSystem.h"
#include "platform/win32/Win32Text.h"

#include <cstdio>
#include <cstdlib>

using cv::win32::Widen;

namespace sim {

char SeparatorOf(const std::string& dir) {
    // One backslash anywhere picks '\\', so "C:\Site" gives '\\' and "/tmp/site" gives '/'.
    return dir.find('\\') != std::string::npos ? '\\' : '/';
}

std::string ExecFolder(const std::string& sandbox) {
    const std::string s(1, SeparatorOf(sandbox));
    return sandbox + s + "Corvane" + s + "prog" + s + "exec" + s;
}

std::string BesideSelf(const std::string& name) {
    const std::string self = SelfPath();
    // With no separator, npos + 1 wraps to 0 and the name alone is returned.
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

bool CopyProgram(const std::string& from, const std::string& to) {
    // An existing file counts as success, so a repeated init or start reuses the earlier copy.
    if (cv::FileExists(to))
        return true;
    const size_t slash = to.find_last_of("\\/");
    if (slash != std::string::npos)
        cv::ForceDirectories(to.substr(0, slash));
    return ::CopyFileW(Widen(from).c_str(), Widen(to).c_str(), TRUE) != FALSE;
}

HANDLE StartProgram(const std::vector<std::string>& args, DWORD* processId) {
    std::wstring line = cv::win32::CommandLineOf(args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command-line buffer, hence the non-const string.
    if (!::CreateProcessW(Widen(args.front()).c_str(), line.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    if (processId)
        *processId = pi.dwProcessId;
    return pi.hProcess;
}

TKernelProcesses::~TKernelProcesses() {
    for (HANDLE h : FProcesses)
        ::CloseHandle(h);
}

void TKernelProcesses::Start() {
    for (const auto& program : KernelPrograms) {
        const std::string path = ExecFolder(FSandbox) + program.Name;
        // A program that cannot be put in place is skipped; the rest still start.
        if (!CopyProgram(BesideSelf("corvane-sim-sleeper.exe"), path))
            continue;
        if (HANDLE h = StartProgram({path, "--threads", std::to_string(program.Threads)}))
            FProcesses.push_back(h);
    }
}

void TKernelProcesses::Stop() {
    for (HANDLE h : FProcesses) {
        ::TerminateProcess(h, 1);
        ::WaitForSingleObject(h, 5000);
        ::CloseHandle(h);
    }
    FProcesses.clear();
}

void TKernelProcesses::Abandon() {
    for (HANDLE h : FProcesses)
        ::CloseHandle(h);
    // With the list cleared, a later Stop or the destructor ends nothing.
    FProcesses.clear();
}

} // namespace sim

int RunClient(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "corvane-sim client: DIR NAME needed\n");
        return 2;
    }
    const std::string path = sim::ExecFolder(argv[1]) + argv[2];
    if (!sim::CopyProgram(sim::BesideSelf("corvane-sim-sleeper.exe"), path)) {
        std::fprintf(stderr, "corvane-sim client: cannot put %s in place\n", path.c_str());
        return 1;
    }
    DWORD pid = 0;
    HANDLE h = sim::StartProgram(
        {path, "--threads", sim::OptionValue(argc, argv, "--threads", "1")}, &pid);
    if (!h) {
        std::fprintf(stderr, "corvane-sim client: cannot start %s\n", path.c_str());
        return 1;
    }
    ::CloseHandle(h);
    std::printf("%lu\n", static_cast<unsigned long>(pid));
    return 0;
}
