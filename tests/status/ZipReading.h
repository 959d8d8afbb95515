#pragma once
// A bundle read back with the zip library, member by member, in the archive's order.
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace cvtest {

struct TZipContents {
    std::string Error; // why it could not be read; empty when it was
    std::vector<std::pair<std::string, std::string>> Members; // name and bytes, in order

    const std::string* Find(const std::string& name) const {
        for (const auto& [n, bytes] : Members)
            if (n == name)
                return &bytes;
        return nullptr;
    }
};

// Opened with the library's consistency check, every member read whole and its checksum
// verified as the library reads it.
inline TZipContents ReadZip(const std::string& path) {
    TZipContents z;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        z.Error = "the zip library cannot open it (error " + std::to_string(error) + ")";
        return z;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_NAME)) {
            z.Error = "member " + std::to_string(i) + ": " + zip_strerror(archive);
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            z.Error = std::string(stat.name) + ": " + zip_strerror(archive);
            break;
        }
        std::string bytes(size_t(stat.size), '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        const bool whole = read == zip_int64_t(stat.size) && zip_fclose(file) == 0;
        if (!whole) {
            z.Error = std::string(stat.name) + ": a short read or a bad checksum";
            break;
        }
        z.Members.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    return z;
}

} // namespace cvtest
