#include "ZipArchive.h"

#include "core/Assert.h"

#include <zip.h>

#include <memory>

namespace cv {

namespace {

struct TSourceRelease {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using TSource = std::unique_ptr<zip_source_t, TSourceRelease>;

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
    throw Exception(what + ": " + reason);
}

// The text of an error of our own, which is released here.
std::string TakeErrorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

std::string ZipArchiveBytes(const std::vector<TZipMember>& members) {
    const std::string making = "Cannot make the zip archive";
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into this buffer source, kept past zip_close to be read.
    TSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        Fail(making, TakeErrorText(error));
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive)
        Fail(making, TakeErrorText(error));
    zip_error_fini(&error);
    zip_source_keep(buffer.get()); // the archive owns one reference, we keep ours
    auto discard = [&](const std::string& what) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        Fail(what, reason);
    };
    for (const auto& m : members) {
        // The member's bytes stay in `members` until the archive is closed.
        zip_source_t* data = zip_source_buffer(archive, m.Bytes.data(), m.Bytes.size(), 0);
        if (!data)
            discard("Cannot add \"" + m.Name + "\" to the zip archive");
        if (zip_file_add(archive, m.Name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(data);
            discard("Cannot add \"" + m.Name + "\" to the zip archive");
        }
    }
    if (zip_close(archive) < 0)
        discard("Cannot write the zip archive");

    const std::string reading = "Cannot read the zip archive back";
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        zip_source_open(buffer.get()) < 0)
        Fail(reading, zip_error_strerror(zip_source_error(buffer.get())));
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t n = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size)
        Fail(reading, zip_error_strerror(zip_source_error(buffer.get())));
    return bytes;
}

} // namespace cv
