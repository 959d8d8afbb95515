#pragma once
// This process's environment, set and unset the same way on POSIX and on Windows (where the C
// runtime passes a change on to the system's own environment, which Windows calls read).
#include <cstdlib>
#include <string>

namespace cvtest {

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, ""); // an empty value removes the variable there
#else
    unsetenv(name);
#endif
}

// Puts a folder first on the search path for programs started by bare name.
inline void PrependToPath(std::string folder) {
    const char* path = std::getenv("PATH");
#ifdef _WIN32
    for (auto& c : folder)
        if (c == '/')
            c = '\\';
    SetEnv("PATH", folder + ";" + (path ? path : ""));
#else
    SetEnv("PATH", folder + ":" + (path ? path : ""));
#endif
}

} // namespace cvtest
