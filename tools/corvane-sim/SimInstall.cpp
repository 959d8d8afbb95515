/*
 * Produces the content that RunInit writes into the sample installation: the kernel parameter file
 * text and the product keys in the registry. CrLf joins lines with Windows line ends, and WriteKey
 * creates one key under the products path and fills it with string values. WriteProductKeys
 * combines several WriteKey calls into one result.
 */
#include "SimInstall.h"

#include <utility>
#include <vector>

namespace sim {

namespace {

// Every line, the last included, ends in \r\n, so a final empty string yields a blank last line.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines)
        s += l + "\r\n";
    return s;
}

bool WriteKey(cv::IRegistry& registry, uint32_t view, const std::string& product,
              const std::vector<std::pair<std::string, std::string>>& values) {
    // The view bit is combined with the access mask to choose the 32- or 64-bit registry view; a
    // null key or any failed write returns false at once, and values written before it stay.
    auto key = registry.CreateKey(std::string("\\SOFTWARE\\Vekta\\Products\\") + product,
                                  cv::winreg::KeyWrite | cv::winreg::KeyQueryValue | view);
    if (!key)
        return false;
    for (auto& [name, value] : values)
        if (!key->WriteString(name, value))
            return false;
    return true;
}

} // namespace

std::string KernelParams() {
    // Lines starting with ';' are comments in this format, so the two commented-out settings take
    // no effect.
    return CrLf({
        ";==============================================================================",
        "; Corvane kernel parameters",
        "; Read by the Corvane service when it starts. Sizes in MB.",
        ";==============================================================================",
        "",
        "[KERNEL]",
        "; Global memory pool shared by all applications (256 - 2560)",
        "MEMORY_POOL_SIZE = 512            ; set by installer",
        "",
        "; Largest private memory pool of one application (128 - 512)",
        ";MAX_PRIVATE_MEMORY_POOL_SIZE = 128",
        "MAX_PRIVATE_MEMORY_POOL_SIZE = 256",
        "",
        "; Scheduler",
        "SCHEDULER_TICK_MS = 10",
        "WATCHDOG_TIMEOUT = 30             ; seconds",
        ";TRACE_LEVEL = 2",
        "",
    });
}

bool WriteProductKeys(cv::IRegistry& registry, uint32_t view, const std::string& dir, char sep,
                      bool wardenOutside) {
    // sep sets the path separator; with '/' each Path becomes DIR, a separator, the folder name
    // and a trailing separator.
    const std::string s(1, sep);
    // The &= chain still writes the remaining keys after one fails, and the result is false if any
    // write failed.
    bool ok = WriteKey(registry, view, "VORNIX", {{"Path", dir + s + "Corvane" + s}});
    if (wardenOutside)
        ok &= WriteKey(registry, view, "Corvane Pro\\Warden", {{"Path", dir + s + "Warden" + s}});
    ok &= WriteKey(registry, view, "Corvane Pro\\Services", {{"Path", dir + s + "CorvanePro" + s}});
    // Every value is stored as a string, including the port number and the True and False flags.
    ok &= WriteKey(registry, view, "Corvane Pro\\WebUI",
                   {{"Port", "443"},
                    {"Encrypted", "True"},
                    {"CertificateName", ""},
                    {"CertificateSerial", ""},
                    {"ForwardHTTP", "True"},
                    {"WebOriginsURL", ""},
                    {"WebOriginsWs", ""},
                    {"LocalhostUseOnly", "False"}});
    return ok;
}

} // namespace sim
