#pragma once
// What an installer leaves that is the same in the sandbox and on Windows: the parameter file's
// text and the product keys.
#include "platform/Registry.h"

#include <cstdint>
#include <string>

namespace sim {

struct TKernelProgram {
    const char* Name;
    int Threads;
};

// The programs a running system keeps going, each with its own thread count.
constexpr TKernelProgram KernelPrograms[] = {
    {"cvkernel.exe", 4},
    {"cvscheduler.exe", 2},
    {"cvhistorian.exe", 3},
};

// The parameter file as an installer leaves it: comments, commented-out lines, blank lines.
std::string KernelParams();

// The product keys of an installation whose folders are joined to `dir` with `sep`, in one
// registry view. The Warden key only for a Warden outside the install folder.
bool WriteProductKeys(cv::IRegistry& registry, uint32_t view, const std::string& dir, char sep,
                      bool wardenOutside);

} // namespace sim
