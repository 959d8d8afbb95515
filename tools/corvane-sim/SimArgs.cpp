// What every command of the simulated installation reads from its command line.
#include "SimArgs.h"

#include <climits>
#include <cstdlib>
#ifdef _WIN32
#include "platform/win32/Win32Text.h"

#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sim {

std::string SelfPath() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // A count of MAX_PATH means the path may have been cut short, so that case is treated like a
    // failure and the bare program name is returned instead.
    return n > 0 && n < MAX_PATH ? cv::win32::Narrow(std::wstring_view(buf, n))
                                 : std::string("corvane-sim.exe");
#else
    char buf[PATH_MAX] = {};
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // result of -1 or 0 gives the bare program name.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("corvane-sim");
#endif
}

bool HasFlag(int argc, char** argv, const std::string& flag) {
    for (int i = 1; i < argc; ++i)
        if (flag == argv[i])
            return true;
    return false;
}

std::string OptionValue(int argc, char** argv, const std::string& option,
                        const std::string& fallback) {
    // The loop stops one short of the end so argv[i + 1] always exists; an option given last with
    // no value yields the fallback, and the first occurrence wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (option == argv[i])
            return argv[i + 1];
    return fallback;
}

std::string SandboxOf(int argc, char** argv) {
    // An empty --sandbox value counts as absent, so the environment variable is consulted next; an
    // empty result means neither was set.
    std::string s = OptionValue(argc, argv, "--sandbox");
    if (s.empty())
        if (const char* e = std::getenv("VORNIX_SANDBOX"))
            s = e;
    return s;
}

} // namespace sim
