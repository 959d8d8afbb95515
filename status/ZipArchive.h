#pragma once
// A zip archive written member after member into a file that may be given up on.
#include "platform/GuardedFiles.h"

#include <string>
#include <vector>

namespace cv {

struct TZipMember {
    std::string Name; // "folder/file", UTF-8; unique
    std::string Bytes;
};

// Compresses the members in their order into `out` and commits it: the archive is never held
// in memory, only the members are. Raises cv::Exception with the reason (the file's, the zip
// library's, or that the writing was cancelled); the file beside the target is then gone.
void WriteZipArchive(TCancellableFile& out, const std::vector<TZipMember>& members);

} // namespace cv
