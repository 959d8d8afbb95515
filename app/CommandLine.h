#pragma once
// The command line: "/Start" gives 1, "/Stop" gives 2, "/Status" 3 and "/Diagnostics FILE" 4,
// compared exactly; the last one on the line wins; every other argument is ignored. 0 means
// the interactive window. "/Json" anywhere on the line makes "/Status" print JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cv {

constexpr uint8_t cmdNone = 0;
constexpr uint8_t cmdStart = 1;
constexpr uint8_t cmdStop = 2;
constexpr uint8_t cmdStatus = 3;
constexpr uint8_t cmdDiagnostics = 4;

struct TCommandLine {
    uint8_t Code = cmdNone;
    bool Json = false;
    // The argument after the last "/Diagnostics"; empty when it has none (the line ends there,
    // or a switch follows it).
    std::string File;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The log service's port in a sandbox, where tests and demos run their own log service on a
// free port: the value of VORNIX_SANDBOX_LOG_PORT (`variable`, null when unset) when a sandbox
// is in use and it is a port. Outside a sandbox the program always uses the system's port.
std::optional<uint16_t> SandboxLogServicePort(const std::string& sandbox, const char* variable);
uint8_t ScanCommandLine(const std::vector<std::string>& args);

} // namespace cv
