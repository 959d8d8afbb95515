/*
 * Converts a Lumo program file's bytes to and from the editor's text, and judges what changed on
 * disk. Reading picks the decoding from a leading byte-order mark, brings every path to UTF-8,
 * then rejoins the lines with CR LF. Writing converts to the ANSI code page and flags whether the
 * round trip is exact. ScriptFormat reports the mark and line-end kinds without changing the text.
 * TScriptFileWatch must be given the bytes by Known after each load or save before Look compares
 * against them.
 */
#include "ScriptFile.h"

#include "core/Text.h"
#include "editor/LumoDocument.h"
#include "platform/FileSystem.h"

namespace cv {

namespace {

// Pairs bytes into code units in the given order: "41 00" little-endian and "00 41" big-endian
// both give 0x0041.
std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    if (i < bytes.size())
        units.push_back(u'\uFFFD'); // half a code unit at the end
    return units;
}

} // namespace

std::string JoinLinesCrLf(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 16);
    for (size_t i = 0; i < Text.size();) {
        const int end = LineEndLength(Text, i);
        if (end == 0) {
            out.push_back(Text[i++]);
            continue;
        }
        i += static_cast<size_t>(end);
        // For "a\nb\n", the first LF becomes CR LF but the final LF reaches the end and is
        // dropped, giving "a\r\nb".
        if (i < Text.size()) // a line end after the last line opens no line
            out += "\r\n";
    }
    return out;
}

std::string DecodeScript(std::string_view Bytes) {
    std::string utf8;
    // The marks are tested in this order, and each is cut off before decoding, so no mark reaches
    // the editor.
    if (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF")
        // Through UTF-16 and back, so malformed sequences become U+FFFD.
        utf8 = Utf16ToUtf8(Utf8ToUtf16(Bytes.substr(3)));
    else if (Bytes.size() >= 2 && Bytes.substr(0, 2) == "\xFF\xFE")
        utf8 = Utf16ToUtf8(Utf16Units(Bytes.substr(2), false));
    else if (Bytes.size() >= 2 && Bytes.substr(0, 2) == "\xFE\xFF")
        utf8 = Utf16ToUtf8(Utf16Units(Bytes.substr(2), true));
    else
        utf8 = AnsiToUtf8(Bytes);
    return JoinLinesCrLf(utf8);
}

TEncodedScript EncodeScript(std::string_view Text) {
    TEncodedScript result;
    result.Bytes = Utf8ToAnsi(Text);
    // The code page's default character, or a look-alike a conversion put in, loses what was
    // there: only a text that comes back unchanged is written as it is.
    result.Lossless = AnsiToUtf8(result.Bytes) == Text;
    return result;
}

std::string ReadScriptFile(const std::string& Path) {
    return ReadFileOrRaise(Path);
}

void WriteScriptFile(const std::string& Path, const std::string& Bytes) {
    WriteFileAtomic(Path, Bytes);
}

bool ScriptFileChanged(const std::string& Path, const std::string& Known) {
    const std::optional<std::string> now = ReadFileBytes(Path);
    // A file that cannot be read counts as changed.
    return !now || *now != Known;
}

} // namespace cv

namespace cv {

TScriptFormat ScriptFormat(std::string_view Bytes) {
    TScriptFormat format;
    std::string decoded;
    std::string_view text = Bytes;
    // A UTF-8 mark leaves the bytes as the text to scan, because its line ends are single bytes.
    // UTF-16 is decoded first, because its line ends are two bytes wide.
    if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        format.Encoding = TScriptEncoding::se_Utf8;
    } else if (Bytes.substr(0, 2) == "\xFF\xFE" || Bytes.substr(0, 2) == "\xFE\xFF") {
        const bool bigEndian = Bytes[0] == '\xFE';
        format.Encoding = bigEndian ? TScriptEncoding::se_Utf16Be : TScriptEncoding::se_Utf16Le;
        decoded = Utf16ToUtf8(Utf16Units(Bytes.substr(2), bigEndian));
        text = decoded;
    }
    bool crLf = false, lf = false, cr = false;
    for (size_t i = 0; i < text.size();) {
        const int end = LineEndLength(text, i);
        if (end == 0) {
            ++i;
            continue;
        }
        (end == 2 ? crLf : text[i] == '\n' ? lf : cr) = true;
        i += static_cast<size_t>(end);
    }
    // A file holding both CR LF and LF counts two kinds and gives ls_Mixed; one with no line end
    // gives ls_None.
    const int kinds = int(crLf) + int(lf) + int(cr);
    format.LineEnds = kinds > 1 ? TLineEndStyle::ls_Mixed
                      : crLf    ? TLineEndStyle::ls_CrLf
                      : lf      ? TLineEndStyle::ls_Lf
                      : cr      ? TLineEndStyle::ls_Cr
                                : TLineEndStyle::ls_None;
    return format;
}

void TScriptFileWatch::Known(std::string Bytes) {
    FKnown = std::move(Bytes);
    // New known bytes drop the declined bytes and both "said" flags, so any later change is
    // reported afresh.
    FDeclined.reset();
    FSaidDeleted = FSaidUnreadable = false;
}

TDiskAction TScriptFileWatch::Look(const std::optional<std::string>& Now, bool Exists,
                                   bool Modified) {
    if (!Now) {
        // Gone, or there and unreadable: each said once until the file can be read again.
        bool& said = Exists ? FSaidUnreadable : FSaidDeleted;
        if (said)
            return TDiskAction::da_None;
        said = true;
        return Exists ? TDiskAction::da_Unreadable : TDiskAction::da_Deleted;
    }
    // A readable file clears both flags, so a later deletion or read failure is reported again.
    FSaidDeleted = FSaidUnreadable = false;
    if (*Now == FKnown || (FDeclined && *Now == *FDeclined))
        return TDiskAction::da_None;
    return Modified ? TDiskAction::da_Ask : TDiskAction::da_Reload;
}

void TScriptFileWatch::Declined(std::string Bytes) {
    FDeclined = std::move(Bytes);
}

} // namespace cv
