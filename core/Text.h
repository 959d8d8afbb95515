#pragma once
// Text helpers over UTF-8 std::string. Letter-case helpers touch ASCII letters only, which is
// what every key, command and name comparison of the program needs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// Removes leading and trailing blanks and control characters (bytes up to 0x20).
std::string Trim(std::string_view s);
// An ASCII letter in upper case; every other byte as it is.
constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal ignoring the case of ASCII letters. Inline: the Lumo scanner asks it per token.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool StartsWithText(std::string_view s, std::string_view prefix); // ignoring letter case
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> SplitAny(std::string_view s, std::string_view separators);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// "true"/"false" in any letter case, or a decimal number (true when not zero); the number may
// have blanks around it. False for anything else.
bool TryTextToBool(std::string_view text, bool& out);

// Decimal integers: an optional sign and digits, nothing else. False on overflow.
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
std::string IntToStr(int64_t v);

// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// Two upper-case hexadecimal digits per byte, in order.
std::string HexText(const uint8_t* bytes, size_t size);
// Line-based files of the sandbox: control characters, '%' and the given separators are
// written as %XX; reading turns every well-formed %XX back (anything else stays as it is).
std::string PercentEscape(std::string_view s, std::string_view specials);
std::string PercentUnescape(std::string_view s);

// UTF-8 <-> the ANSI code page of files the program writes (Windows-1252; on Windows the
// system's). Characters the code page lacks become '?'.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
// The number of that code page (1252 outside Windows).
int AnsiCodePage();

// One code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// The code point of UTF-8 text at `i`, moving `i` past it; a malformed sequence yields U+FFFD
// and moves one byte on.
char32_t NextCodePoint(std::string_view s, size_t& i);

// UTF-8 <-> UTF-16 for the Windows wide-character calls. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace cv
