#pragma once
// The texts the script editor shows around the text: the file's name in the header, the status
// line's parts, and the line number Go to Line reads.
#include "editor/ScriptFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace cv {

// The file's name: what follows the last "\" or "/" of the path.
std::string FileNameOf(std::string_view Path);

// "Line 12, Column 5" (both counted from 1).
std::string CaretPositionText(int Line, int Column);
// "7 characters selected", "1 character selected"; empty without a selection.
std::string SelectionLengthText(int Characters);
// The code page by its usual name: "Windows-1252", "UTF-8", else "Code page 932".
std::string CodePageText(int CodePage);
// The line ends a file holds: "CR LF", "LF", "CR", "Mixed line ends"; a file without any gets
// the editor's, "CR LF".
std::string LineEndText(TLineEndStyle Style);
// The encoding a file was read in: "UTF-8", "UTF-16 LE", "UTF-16 BE", or the code page's
// name (CodePageText) for the ANSI code page.
std::string EncodingText(TScriptEncoding Encoding, int AnsiCodePage);
// What Replace All did: "Replaced 3 occurrences", "Replaced 1 occurrence", or that it found none.
std::string ReplacedCountText(int Count);

// The line Go to Line goes to: a whole number from 1 to LineCount, blanks around it allowed.
std::optional<int> ParseLineNumber(std::string_view Text, int LineCount);

} // namespace cv
