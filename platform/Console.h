#pragma once
// The program's arguments and its text on standard output and standard error, the same for
// the program and its console companion. Stands for CommandLineToArgvW(GetCommandLineW()),
// GetStdHandle, GetConsoleMode, WriteConsoleW, WriteFile and, for a GUI program attached to
// its parent's console without streams of its own, CreateFileW("CONOUT$"). Elsewhere: argv as
// given and write(2).
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The arguments as UTF-8, the program's path first. Windows fills `argv` in the ANSI code
// page, which loses every letter outside it; the command line itself is wide text.
std::vector<std::string> ProgramArguments(int argc, char** argv);

enum class TStandardStream { Output, Error };

// Writes UTF-8 text whole: to a console as wide text (a console shows the letters, whatever
// its code page), to a pipe or a file as the UTF-8 bytes. False when the stream is missing
// or a write failed; nothing is buffered, so a process may end right after.
bool WriteStandardText(TStandardStream stream, std::string_view utf8);

// Whether the stream is a console (where WriteStandardText writes wide text).
bool StandardStreamIsConsole(TStandardStream stream);

// A Windows GUI program started from a console has no streams of its own: this attaches it
// to the console of the process that started it (AttachConsole(ATTACH_PARENT_PROCESS)) unless
// it was given both streams (a pipe, a file). True when it did. Elsewhere: false.
bool JoinParentConsole();

} // namespace cv
