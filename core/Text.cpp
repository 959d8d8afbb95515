/*
 * Byte-level string helpers, a strict decimal parser, UTF-8 and UTF-16 conversion, conversion
 * between UTF-8 and a single-byte ANSI code page, and hexadecimal and percent escaping. Every
 * letter-case operation changes ASCII letters only, so a string and its upper-cased copy keep the
 * same length and byte offsets, which ReplaceAllText relies on. NextCodePoint is the one UTF-8
 * reader: Utf8ToUtf16 and the non-Windows Utf8ToAnsi both walk their input through it. AppendUtf8
 * is the one UTF-8 writer, used by Utf16ToUtf8 and AnsiToUtf8. On Windows the ANSI conversions go
 * through UTF-16 and the system calls; elsewhere they use a fixed Windows-1252 table.
 */
#include "Text.h"

#include <cctype>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cv {

// Compares unsigned bytes, so bytes from 0x80 up (parts of UTF-8 sequences) are never trimmed; an
// all-blank input gives an empty string because b stops at e.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = UpperAscii(c);
    return r;
}

// Mirrors UpperCase in the other direction; bytes outside A to Z, including every UTF-8 byte, stay
// as they are.
std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// An empty prefix matches every string.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The size test comes first so that s.size() - suffix.size() cannot wrap; an empty suffix matches
// every string.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// An empty from returns the input unchanged, since find would hit at every position and the loop
// would never advance. Matches are taken left to right without overlap: replacing "aa" in "aaa" by
// "b" finds 0, moves pos to 2, finds nothing more and gives "ba".
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(s);
    std::string r;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        r.append(s.substr(pos, hit - pos));
        r.append(to);
        pos = hit + from.size();
    }
    r.append(s.substr(pos));
    return r;
}

// Searches an upper-cased copy of s for an upper-cased from, but copies the unreplaced pieces from
// the original s. The offsets line up because UpperCase never changes the length. Example: s "Foo
// foo", from "FOO", to "x" gives "x x".
std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(s);
    std::string upper = UpperCase(s), key = UpperCase(from), r;
    size_t pos = 0;
    for (;;) {
        size_t hit = upper.find(key, pos);
        if (hit == std::string::npos)
            break;
        r.append(s.substr(pos, hit - pos));
        r.append(to);
        pos = hit + from.size();
    }
    r.append(s.substr(pos));
    return r;
}

// Every separator closes a part, so the result has one more part than there are separator bytes:
// "a,,b" with "," gives "a", "", "b", and an empty s gives one empty part.
std::vector<std::string> SplitAny(std::string_view s, std::string_view separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (separators.find(s[i]) != std::string_view::npos) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

// The words are matched exactly as given, without trimming, while numbers are trimmed first: " 1 "
// gives true, but " true " fails because the trimmed "true" is not a number.
bool TryTextToBool(std::string_view text, bool& out) {
    if (SameText(text, "true") || SameText(text, "false")) {
        out = SameText(text, "true");
        return true;
    }
    int64_t n = 0;
    if (!TryStrToInt64(Trim(text), n))
        return false;
    out = n != 0;
    return true;
}

// The separator goes only between parts, so an empty vector gives an empty string and a single
// part comes back unchanged.
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r.append(separator);
        r.append(parts[i]);
    }
    return r;
}

// Accumulates the magnitude in an unsigned value against a sign-dependent limit, so
// -9223372036854775808 is accepted while 9223372036854775808 is refused. Empty text, a lone sign,
// blanks and any other non-digit all fail.
bool TryStrToInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return false;
    uint64_t v = 0;
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9')
            return false;
        unsigned d = static_cast<unsigned>(c - '0');
        // Refuses the digit when v * 10 + d would pass limit, tested without overflowing: for a
        // positive number with v = 922337203685477580, digit 7 passes because (limit - 7) / 10
        // equals v, while 8 fails because (limit - 8) / 10 is one less.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // Negating in unsigned arithmetic handles the magnitude 2^63, which has no positive int64_t
    // form; 0 - v then converts to the minimum value.
    out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

// Parses as 64-bit first, so a value such as 3000000000 fails the range test instead of wrapping.
bool TryStrToInt(std::string_view s, int32_t& out) {
    int64_t v = 0;
    if (!TryStrToInt64(s, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::string IntToStr(int64_t v) {
    return std::to_string(v);
}

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (kept as their C1 controls).
const char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Picks the shortest form by the value's size: U+00E9 is below 0x800, giving 0xC0 | 0x03 = 0xC3
// and 0x80 | 0x29 = 0xA9. Values from 0x10000 up take four bytes; the callers here pass values no
// larger than 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point; malformed sequences yield U+FFFD and consume one byte. What UTF-8
// rejects is malformed: C0, C1 and F5 to FF lead nothing, and overlong forms, surrogates and
// values past U+10FFFF are refused after decoding.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    // Requires i < s.size(); the callers' loops guarantee it.
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // A stray continuation byte (0x80 to 0xBF) as lead also gets length 0 and decodes as U+FFFD.
    int len = b0 >= 0xC2 && b0 <= 0xDF   ? 2
              : b0 >= 0xE0 && b0 <= 0xEF ? 3
              : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                         : 0;
    // A sequence cut off by the end of s fails as a whole and only its lead byte is consumed; the
    // bytes after it are then read one at a time, each continuation byte giving its own U+FFFD.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = b0 & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by len; entries 0 and 1 are never read. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

// A UTF-8 sequence of n bytes yields at most n UTF-16 units, so reserving the byte count is
// enough. Example: U+1F600 minus 0x10000 is 0xF600, giving units 0xD83D and 0xDE00.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// A high surrogate followed by a low one joins into one code point; any other surrogate, alone or
// out of order, becomes U+FFFD. Reserving the unit count is only a lower bound, as one unit may
// need up to three bytes.
std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

#ifdef _WIN32
// The system's current ANSI code page, the same one the conversions below reach through CP_ACP.
int AnsiCodePage() {
    return static_cast<int>(GetACP());
}

// Converts through UTF-16, first asking for the output size with a null buffer, then filling a
// string of exactly that size. Empty text returns at once, so the system calls never see a zero
// length.
std::string Utf8ToAnsi(std::string_view utf8) {
    std::u16string w = Utf8ToUtf16(utf8);
    if (w.empty())
        return {};
    auto wp = reinterpret_cast<const wchar_t*>(w.data());
    // No best fit: a character the code page lacks becomes "?", not a look-alike letter (an
    // omega an "O") that would change a name in a script without a trace.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wp, static_cast<int>(w.size()),
                                nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wp, static_cast<int>(w.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The same two-call pattern in the other direction, then UTF-16 to UTF-8 through Utf16ToUtf8.
std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty())
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                        reinterpret_cast<wchar_t*>(w.data()), n);
    return Utf16ToUtf8(w);
}
#else
// Matches the fixed Windows-1252 table that the conversions below use.
int AnsiCodePage() {
    return 1252;
}

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252. Others are
// looked up in the 0x80 to 0x9F table, where a zero slot matches its own C1 code point; anything
// else, including U+FFFD from malformed input, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (Cp1252High[k] == cp || (Cp1252High[k] == 0 && cp == char32_t(0x80 + k)))
                mapped = static_cast<char>(0x80 + k);
        out.push_back(mapped);
    }
    return out;
}

// Each byte maps to exactly one code point: table slots replace 0x80 to 0x9F, zero slots keep the
// byte's own value, and all other bytes keep their value.
std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : char32_t(b));
        else
            AppendUtf8(out, b);
    }
    return out;
}
#endif

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Example: bytes 0x0A 0xFF give "0AFF"; a size of 0 gives an empty string.
std::string HexText(const uint8_t* bytes, size_t size) {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        s.push_back(hex[bytes[i] >> 4]);
        s.push_back(hex[bytes[i] & 15]);
    }
    return s;
}

// Escapes '%' itself so that PercentUnescape can tell escapes from text; bytes from 0x80 up pass
// through unchanged, keeping UTF-8 sequences intact. Example: with specials "=", "a=b%" becomes
// "a%3Db%25", and a tab becomes "%09".
std::string PercentEscape(std::string_view s, std::string_view specials) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '%' || specials.find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A '%' is decoded only with two hex digits after it; otherwise it is copied as is, so "%4G" and a
// trailing "%4" stay unchanged. Digits of either case decode, so "%3d" gives '='.
std::string PercentUnescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 &&
            HexDigitValue(s[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace cv
