#include "ZipArchive.h"

#include "core/Assert.h"

#include <zip.h>

#include <cerrno>

namespace cv {

namespace {

// The archive's own source: libzip writes the archive through it, seeking back to finish each
// member's header, and commits at the end. It never reads an archive back.
struct TOutput {
    TCancellableFile* File = nullptr;
    zip_error_t Error;
    std::string Failure; // what the file raised, the reason the archive failed
};

zip_int64_t OutputCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* out = static_cast<TOutput*>(userdata);
    try {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // No archive there yet: a new one is made.
            zip_error_set(&out->Error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&out->Error, data, length);
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_REMOVE:
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            return 0; // the file beside the target goes with its object
        case ZIP_SOURCE_WRITE:
            out->File->Write(data, static_cast<size_t>(length));
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &out->Error);
            if (!args)
                return -1;
            out->File->Seek(args->offset, args->whence);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return out->File->Tell();
        case ZIP_SOURCE_COMMIT_WRITE:
            out->File->Commit();
            return 0;
        default:
            zip_error_set(&out->Error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (const std::exception& e) {
        out->Failure = e.what();
        zip_error_set(&out->Error, ZIP_ER_WRITE, 0);
        return -1;
    }
}

} // namespace

void WriteZipArchive(TCancellableFile& file, const std::vector<TZipMember>& members) {
    const std::string making = "Cannot make the zip archive";
    TOutput out;
    out.File = &file;
    zip_error_init(&out.Error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(OutputCallback, &out, &error);
    if (!source) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_error_fini(&out.Error);
        throw Exception(making + ": " + reason);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        const std::string reason = out.Failure.empty() ? zip_error_strerror(&error) : out.Failure;
        zip_source_free(source);
        zip_error_fini(&error);
        zip_error_fini(&out.Error);
        throw Exception(making + ": " + reason);
    }
    zip_error_fini(&error);
    // The archive owns the source from here on.
    // The file's own failure names the target and the system's reason (or the cancel).
    auto fail = [&](const std::string& what) {
        const std::string text =
            out.Failure.empty() ? what + ": " + zip_strerror(archive) : out.Failure;
        zip_discard(archive);
        zip_error_fini(&out.Error);
        throw Exception(text);
    };
    for (const auto& m : members) {
        // The member's bytes stay in `members` until the archive is closed.
        zip_source_t* data = zip_source_buffer(archive, m.Bytes.data(), m.Bytes.size(), 0);
        if (!data)
            fail("Cannot add \"" + m.Name + "\" to the zip archive");
        // Names are unique: a second member of one name is a fault, never a silent overwrite.
        if (zip_file_add(archive, m.Name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            fail("Cannot add \"" + m.Name + "\" to the zip archive");
        }
    }
    if (zip_close(archive) < 0)
        fail("Cannot write the zip archive");
    zip_error_fini(&out.Error);
}

} // namespace cv
