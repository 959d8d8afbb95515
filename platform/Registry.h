#pragma once
// Local-machine registry keys. Stands for RegOpenKeyExW, RegCreateKeyExW, RegQueryValueExW,
// RegSetValueExW and RegCloseKey on HKEY_LOCAL_MACHINE, in the process's own view or, with
// KEY_WOW64_32KEY or KEY_WOW64_64KEY, the 32-bit or the 64-bit view. Key paths may begin
// with "\".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cv {

// Access rights and views with their Windows values, named apart from windows.h's macros.
namespace winreg {
constexpr uint32_t KeyQueryValue = 0x0001;   // KEY_QUERY_VALUE
constexpr uint32_t KeySetValue = 0x0002;     // KEY_SET_VALUE
constexpr uint32_t KeyCreateSubKey = 0x0004; // KEY_CREATE_SUB_KEY
constexpr uint32_t KeyRead = 0x20019;        // KEY_READ
constexpr uint32_t KeyWrite = 0x20006;       // KEY_WRITE
constexpr uint32_t KeyWow64_64Key = 0x0100;  // KEY_WOW64_64KEY: the 64-bit view
constexpr uint32_t KeyWow64_32Key = 0x0200;  // KEY_WOW64_32KEY: the 32-bit view
} // namespace winreg

class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;
    // A string value; nullopt when it does not exist.
    virtual std::optional<std::string> ReadString(const std::string& valueName) = 0;
    virtual bool WriteString(const std::string& valueName, const std::string& value) = 0;
    virtual bool ValueExists(const std::string& valueName) = 0;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;
    // `access` may name a view (winreg::KeyWow64_32Key or winreg::KeyWow64_64Key); without one the
    // process's own view is used. Null when the key does not exist or access fails.
    virtual std::unique_ptr<IRegistryKey> OpenKey(const std::string& path, uint32_t access) = 0;
    virtual std::unique_ptr<IRegistryKey> CreateKey(const std::string& path, uint32_t access) = 0;
    virtual bool KeyExists(const std::string& path, uint32_t access) = 0;
};

} // namespace cv
