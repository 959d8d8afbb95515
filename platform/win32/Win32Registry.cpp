/*
 * Opens, creates and tests keys under HKEY_LOCAL_MACHINE and reads and writes their string values,
 * converting between UTF-8 and the wide strings the registry calls take. SubKey strips leading
 * backslashes from each path before any call. OpenKey and CreateKey wrap the opened key in
 * TWin32RegistryKey, which owns the HKEY and closes it when destroyed, and return nullptr on
 * failure. Reads accept only REG_SZ and REG_EXPAND_SZ and give no value for any other type or
 * error.
 */
#include "Win32Registry.h"

#include "Win32Text.h"

#include <windows.h>

#include <string>

namespace cv {

namespace {

// The Windows calls take a key path relative to the root, without a leading "\".
std::wstring SubKey(const std::string& path) {
    // An empty path, or one of backslashes only, gives an empty subkey, which names the root key
    // itself.
    size_t start = path.find_first_not_of('\\');
    return win32::Widen(start == std::string::npos ? std::string_view()
                                                   : std::string_view(path).substr(start));
}

class TWin32RegistryKey : public IRegistryKey {
public:
    explicit TWin32RegistryKey(HKEY key) : FKey(key) {}
    ~TWin32RegistryKey() override { ::RegCloseKey(FKey); }
    // Copying is deleted so each HKEY is closed exactly once.
    TWin32RegistryKey(const TWin32RegistryKey&) = delete;
    TWin32RegistryKey& operator=(const TWin32RegistryKey&) = delete;

    std::optional<std::string> ReadString(const std::string& valueName) override {
        const std::wstring name = win32::Widen(valueName);
        // The value may grow between the size query and the read; try again then.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD type = 0, size = 0;
            LONG rc = ::RegQueryValueExW(FKey, name.c_str(), nullptr, &type, nullptr, &size);
            if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
                return std::nullopt;
            // Example: a size of 10 bytes gives 5 + 1 = 6 characters, so the read offers 12 bytes;
            // a value that grew by one character since the query still fits.
            std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            rc = ::RegQueryValueExW(FKey, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &got);
            // Only a value that outgrew the buffer is retried; after four such tries the result is
            // empty.
            if (rc == ERROR_MORE_DATA)
                continue;
            if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
                return std::nullopt;
            // The stored data need not end with a terminator, or may hold several.
            size_t n = got / sizeof(wchar_t);
            size_t end = 0;
            // Example: stored data "ab", zero, "cd" gives n = 5 and end = 2, so "ab" is returned;
            // data without any zero is taken whole.
            while (end < n && data[end] != L'\0')
                ++end;
            return win32::Narrow(std::wstring_view(data.data(), end));
        }
        return std::nullopt;
    }

    bool WriteString(const std::string& valueName, const std::string& value) override {
        const std::wstring name = win32::Widen(valueName);
        const std::wstring data = win32::Widen(value);
        // The byte count includes the terminating zero, as REG_SZ data expects.
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(FKey, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                bytes) == ERROR_SUCCESS;
    }

    bool ValueExists(const std::string& valueName) override {
        const std::wstring name = win32::Widen(valueName);
        return ::RegQueryValueExW(FKey, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }

private:
    HKEY FKey;
};

} // namespace

std::unique_ptr<IRegistryKey> TWin32Registry::OpenKey(const std::string& path, uint32_t access) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SubKey(path).c_str(), 0, access, &key) != ERROR_SUCCESS)
        return {};
    return std::make_unique<TWin32RegistryKey>(key);
}

std::unique_ptr<IRegistryKey> TWin32Registry::CreateKey(const std::string& path, uint32_t access) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, SubKey(path).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return {};
    return std::make_unique<TWin32RegistryKey>(key);
}

bool TWin32Registry::KeyExists(const std::string& path, uint32_t access) {
    // Only the view is taken from the caller's mask: a key that exists but refuses reading
    // still exists.
    const REGSAM view = access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    HKEY key = nullptr;
    LONG rc =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SubKey(path).c_str(), 0, KEY_QUERY_VALUE | view, &key);
    if (rc == ERROR_SUCCESS)
        ::RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED;
}

} // namespace cv
