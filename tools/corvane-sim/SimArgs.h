#pragma once
// What every command of the simulated installation reads from its command line, and where its
// own executable is.
#include <string>

namespace sim {
// The full path of this executable.
std::string SelfPath();
// The sandbox of this run: --sandbox DIR, else VORNIX_SANDBOX.
std::string SandboxOf(int argc, char** argv);
bool HasFlag(int argc, char** argv, const std::string& flag);
std::string OptionValue(int argc, char** argv, const std::string& option,
                        const std::string& fallback = {});
} // namespace sim
