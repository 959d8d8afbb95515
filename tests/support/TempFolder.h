#pragma once
// A fresh temporary folder per test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace cvtest {

class TTempFolder {
public:
    TTempFolder() {
#ifdef _WIN32
        // No mkdtemp here: a random name in the user's temporary folder, made only if new.
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && FDir.empty(); ++attempt) {
            const std::filesystem::path dir = base / ("vornix-test-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(dir, ec))
                FDir = dir.string();
        }
        if (FDir.empty())
            throw std::runtime_error("no temporary folder could be made");
#else
        char tmpl[] = "/tmp/vornix-test-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp failed");
        FDir = tmpl;
#endif
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Dir() const {
        return FDir;
    }

private:
    std::string FDir;
};

} // namespace cvtest
