// What every command of the simulated installation reads from its command line.
#include "SimArgs.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace sim {

std::string SelfPath() {
    char buf[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("corvane-sim");
}

bool HasFlag(int argc, char** argv, const std::string& flag) {
    for (int i = 1; i < argc; ++i)
        if (flag == argv[i])
            return true;
    return false;
}

std::string OptionValue(int argc, char** argv, const std::string& option,
                        const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (option == argv[i])
            return argv[i + 1];
    return fallback;
}

std::string SandboxOf(int argc, char** argv) {
    std::string s = OptionValue(argc, argv, "--sandbox");
    if (s.empty())
        if (const char* e = std::getenv("VORNIX_SANDBOX"))
            s = e;
    return s;
}

} // namespace sim
