#include "CommandLine.h"

namespace cv {

namespace {

uint8_t SwitchCode(const std::string& a) {
    if (a == "/Start")
        return cmdStart;
    if (a == "/Stop")
        return cmdStop;
    if (a == "/Status")
        return cmdStatus;
    if (a == "/Diagnostics")
        return cmdDiagnostics;
    return cmdNone;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    // From the program path on, as the system passes them.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "/Json") {
            line.Json = true;
            continue;
        }
        const uint8_t code = SwitchCode(a);
        if (code == cmdNone)
            continue;
        line.Code = code;
        line.File.clear();
        // The file is the next argument, taken out of the scan, unless that is a switch too:
        // "/Diagnostics /Stop" names no file and stops.
        if (code == cmdDiagnostics && i + 1 < args.size() && SwitchCode(args[i + 1]) == cmdNone &&
            args[i + 1] != "/Json")
            line.File = args[++i];
    }
    return line;
}

std::optional<uint16_t> SandboxLogServicePort(const std::string& sandbox, const char* variable) {
    if (sandbox.empty() || !variable || !*variable)
        return std::nullopt;
    uint32_t port = 0;
    for (const char* c = variable; *c; ++c) {
        if (*c < '0' || *c > '9' || port > 65535)
            return std::nullopt;
        port = port * 10 + uint32_t(*c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return uint16_t(port);
}

uint8_t ScanCommandLine(const std::vector<std::string>& args) {
    return ParseCommandLine(args).Code;
}

} // namespace cv
