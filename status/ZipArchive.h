#pragma once
// A zip archive made in memory from named members, compressed.
#include <string>
#include <vector>

namespace cv {

struct TZipMember {
    std::string Name; // "folder/file", UTF-8
    std::string Bytes;
};

// The archive's bytes; raises cv::Exception with the zip library's message on failure.
std::string ZipArchiveBytes(const std::vector<TZipMember>& members);

} // namespace cv
