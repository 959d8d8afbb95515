/*
 * Writes UTF-8 text to the standard output or error stream and rebuilds the program's arguments
 * from the wide command line. A stream's handle comes from GetStdHandle or, when that handle is
 * missing or of unknown type, from the console screen buffer opened once; nullptr means there is
 * nowhere to write. Text bound for a console is widened and written with WriteConsoleW in pieces,
 * while a file or pipe gets the UTF-8 bytes unchanged through WriteFile.
 */
#include "platform/Console.h"

#include "Win32Text.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace cv {

// Ignores argv unless the wide command line cannot be split; each wide argument goes through
// win32::Narrow, and the array is released with LocalFree as CommandLineToArgvW requires.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) {
        // Not expected; the narrow form is still better than nothing.
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        args.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

namespace {

bool Usable(HANDLE h) {
    return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// A GUI program attached to its parent's console has no standard handles of its own: its
// text goes to the console's screen buffer, opened once.
HANDLE AttachedConsoleScreen() {
    static const HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    return screen;
}

HANDLE StreamHandle(TStandardStream stream) {
    HANDLE h =
        ::GetStdHandle(stream == TStandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (Usable(h))
        return h;
    h = AttachedConsoleScreen();
    return Usable(h) ? h : nullptr;
}

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return ::GetConsoleMode(h, &mode) != FALSE;
}

bool WriteWide(HANDLE h, const std::wstring& text) {
    // In pieces: older consoles refuse one large write; a piece never ends inside a pair of
    // surrogates.
    constexpr size_t Piece = 8192;
    size_t done = 0;
    while (done < text.size()) {
        size_t n = std::min(Piece, text.size() - done);
        // Example: with 9000 characters and a high surrogate at index 8191, the first piece
        // shrinks to 8191, so the pair goes out whole in the next one; the last piece is never
        // shortened.
        if (done + n < text.size() && text[done + n - 1] >= 0xD800 && text[done + n - 1] <= 0xDBFF)
            --n;
        DWORD written = 0;
        if (!::WriteConsoleW(h, text.data() + done, static_cast<DWORD>(n), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool WriteBytes(HANDLE h, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, n, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool JoinParentConsole() {
    if (Usable(::GetStdHandle(STD_OUTPUT_HANDLE)) && Usable(::GetStdHandle(STD_ERROR_HANDLE)))
        return false;
    return ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

bool StandardStreamIsConsole(TStandardStream stream) {
    HANDLE h = StreamHandle(stream);
    return h && IsConsole(h);
}

bool WriteStandardText(TStandardStream stream, std::string_view utf8) {
    HANDLE h = StreamHandle(stream);
    if (!h)
        return false;
    if (IsConsole(h))
        return WriteWide(h, win32::Widen(utf8));
    return WriteBytes(h, utf8);
}

} // namespace cv
