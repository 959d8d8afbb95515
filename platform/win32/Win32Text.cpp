/*
 * Converts between UTF-8 and the wide strings of the Win32 calls, turns system error codes into
 * text, and joins arguments into one command line that the C runtime splits back into the same
 * arguments.
 */
#include "Win32Text.h"

#include "core/Text.h"

namespace cv::win32 {

std::wstring Widen(std::string_view utf8) {
    std::u16string w = Utf8ToUtf16(utf8);
    return std::wstring(w.begin(), w.end());
}

std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string SystemErrorText(uint32_t code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the pointer's address
    // goes in the buffer's place and LocalFree releases it; n is the length without the
    // terminating null.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n && buffer)
        text.assign(buffer, n);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "System error " + std::to_string(code);
    return Narrow(text);
}

std::wstring CommandLineOf(const std::vector<std::string>& args) {
    std::wstring line;
    for (const auto& arg : args) {
        if (!line.empty())
            line += L' ';
        const std::wstring a = Widen(arg);
        // An empty argument is quoted too, or it would vanish from the line.
        if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
            line += a;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and before the closing one.
        line += L'"';
        size_t backslashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // A run of backslashes before a quote is doubled and one more escapes the quote, so
            // a\"b is written as a\\\"b.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

} // namespace cv::win32
