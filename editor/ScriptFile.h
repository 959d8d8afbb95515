#pragma once
// A Lumo program's file as the editor reads and writes it, and watches it on disk. Reading: a
// byte-order mark selects UTF-8, UTF-16 little-endian or UTF-16 big-endian, anything else is the
// ANSI code page; the lines (ended by CR LF, LF or a lone CR) come back joined by CR LF, without a
// line end after the last one. Writing: the editor's text in the ANSI code page, without a mark,
// line ends as they stand, replacing the file atomically.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

// The file's bytes as the editor shows them: UTF-8, lines joined by CR LF. Malformed UTF-8 or
// UTF-16 becomes U+FFFD.
std::string DecodeScript(std::string_view Bytes);

// The lines of UTF-8 text joined by CR LF; a line end after the last line adds no line.
std::string JoinLinesCrLf(std::string_view Text);

struct TEncodedScript {
    std::string Bytes;    // the ANSI code page
    bool Lossless = true; // false when a character had to be replaced
};

// The editor's text as the file's bytes.
TEncodedScript EncodeScript(std::string_view Text);

// The file's bytes; raises cv::Exception naming the full path and the system's reason.
std::string ReadScriptFile(const std::string& Path);
// Replaces the file (write beside, flush, rename); raises cv::Exception naming the full path
// and the system's reason, the old file left as it was.
void WriteScriptFile(const std::string& Path, const std::string& Bytes);

// Whether another program changed the file since the editor read or wrote `Known`, its bytes
// then: it holds other bytes now, or it is gone or cannot be read. (The bytes decide: a file
// written again with the same bytes loses nothing when it is replaced.)
bool ScriptFileChanged(const std::string& Path, const std::string& Known);

// How a file's bytes are written: the encoding its byte-order mark names (the ANSI code page
// without one) and the line ends it holds.
enum class TScriptEncoding : uint8_t { se_Ansi, se_Utf8, se_Utf16Le, se_Utf16Be };
enum class TLineEndStyle : uint8_t { ls_None, ls_CrLf, ls_Lf, ls_Cr, ls_Mixed };
struct TScriptFormat {
    TScriptEncoding Encoding = TScriptEncoding::se_Ansi;
    TLineEndStyle LineEnds = TLineEndStyle::ls_None;
    bool operator==(const TScriptFormat&) const = default;
};
TScriptFormat ScriptFormat(std::string_view Bytes);

// What the editor does with its file when it regains the focus, from what the file holds now.
enum class TDiskAction : uint8_t {
    da_None,      // nothing changed, or nothing new to say
    da_Reload,    // changed, and the editor holds no changes of its own: load it again
    da_Ask,       // changed while the editor holds changes: ask whether to load it again
    da_Deleted,   // the file is gone (said once, until it is back)
    da_Unreadable // the file is there but cannot be read (said once, until it can be again)
};

// Remembers the file's bytes as the editor last read or wrote them, and what it already said
// or was told about a change, so that the same change is reported once.
class TScriptFileWatch {
public:
    // The file now holds these bytes as the editor knows them (a load or a save).
    void Known(std::string Bytes);
    const std::string& KnownBytes() const { return FKnown; }
    // `Now`: the file's bytes (nullopt when it cannot be read); `Exists`: whether it is there.
    TDiskAction Look(const std::optional<std::string>& Now, bool Exists, bool Modified);
    // The user kept the editor's text against these bytes on disk: not asked again until the
    // file changes once more.
    void Declined(std::string Bytes);

private:
    std::string FKnown;
    std::optional<std::string> FDeclined;
    bool FSaidDeleted = false;
    bool FSaidUnreadable = false;
};

} // namespace cv
