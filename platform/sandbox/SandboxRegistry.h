#pragma once
// The sandbox's local-machine registry: one text file, <sandbox>/registry/HKLM, holding both
// views of a 64-bit Windows. As there, only the SOFTWARE branch differs between the views;
// every other key is shared. winreg::KeyWow64_32Key and winreg::KeyWow64_64Key select a view;
// without either SOFTWARE is the process's own view: the 32-bit one when the sandbox makes the
// process a 32-bit one on 64-bit Windows (the file <sandbox>/wow64), else the 64-bit one. Key
// paths and value names are matched without regard to letter case and keep the case they were
// created with. Every change is a locked read-modify-write (flock on <sandbox>/registry/lock)
// replacing the file atomically, so processes sharing the sandbox never lose each other's
// values. VORNIX_SANDBOX_RIGHTS=user refuses write access, as Windows does to a standard user.
#include "platform/Registry.h"

#include <string>

namespace cv {

class TSandboxRegistry : public IRegistry {
public:
    explicit TSandboxRegistry(std::string sandbox);
    std::unique_ptr<IRegistryKey> OpenKey(const std::string& path, uint32_t access) override;
    std::unique_ptr<IRegistryKey> CreateKey(const std::string& path, uint32_t access) override;
    bool KeyExists(const std::string& path, uint32_t access) override;

    // The registry file and its lock, for tests and the simulated installation.
    static std::string FilePath(const std::string& sandbox);

private:
    std::string FSandbox;
};

} // namespace cv
