/*
 * String helpers that build the editor's header name, status line parts and Go to Line number,
 * with no Qt or editor state.
 */
#include "EditorTexts.h"

#include "core/Text.h"

namespace cv {

std::string FileNameOf(std::string_view Path) {
    // Either separator counts, so "C:\dir/x.lua" gives "x.lua". A path with no separator is
    // returned whole, and one ending in a separator gives an empty name.
    const size_t slash = Path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

std::string CaretPositionText(int Line, int Column) {
    return "Line " + std::to_string(Line) + ", Column " + std::to_string(Column);
}

std::string SelectionLengthText(int Characters) {
    if (Characters <= 0)
        return {};
    return std::to_string(Characters) + (Characters == 1 ? " character" : " characters") +
           " selected";
}

std::string CodePageText(int CodePage) {
    if (CodePage == 65001)
        return "UTF-8";
    // 65001 is matched first. 874 and 1250 to 1258 take the "Windows-" prefix, so 1252 gives
    // "Windows-1252"; 932 gives "Code page 932".
    if (CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258))
        return "Windows-" + std::to_string(CodePage);
    return "Code page " + std::to_string(CodePage);
}

std::string LineEndText(TLineEndStyle Style) {
    switch (Style) {
    case TLineEndStyle::ls_Lf:
        return "LF";
    case TLineEndStyle::ls_Cr:
        return "CR";
    case TLineEndStyle::ls_Mixed:
        return "Mixed line ends";
    // Every style not listed above falls to "CR LF".
    default:
        return "CR LF";
    }
}

std::string EncodingText(TScriptEncoding Encoding, int AnsiCodePage) {
    switch (Encoding) {
    case TScriptEncoding::se_Utf8:
        return "UTF-8";
    case TScriptEncoding::se_Utf16Le:
        return "UTF-16 LE";
    case TScriptEncoding::se_Utf16Be:
        return "UTF-16 BE";
    default:
        return CodePageText(AnsiCodePage);
    }
}

std::string ReplacedCountText(int Count) {
    if (Count <= 0)
        return "Nothing replaced: no match found";
    return "Replaced " + std::to_string(Count) + (Count == 1 ? " occurrence" : " occurrences");
}

std::optional<int> ParseLineNumber(std::string_view Text, int LineCount) {
    const std::string trimmed = Trim(Text);
    // Only digits may remain after trimming, so signs, inner blanks and "3.0" are rejected before
    // any conversion.
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int32_t line = 0;
    // For example, "  12 " with LineCount 10 trims to "12" and converts to 12, which exceeds 10,
    // so the result is nullopt.
    if (!TryStrToInt(trimmed, line) || line < 1 || line > LineCount)
        return std::nullopt;
    return line;
}

} // namespace cv
