/*
 * Console helpers for POSIX: arguments are taken as given, there is no parent console to join, and
 * text goes straight to descriptors 1 and 2.
 */
#include "platform/Console.h"

#include <cerrno>
#include <unistd.h>

namespace cv {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool JoinParentConsole() {
    return false;
}

bool StandardStreamIsConsole(TStandardStream stream) {
    return isatty(stream == TStandardStream::Output ? 1 : 2) == 1;
}

bool WriteStandardText(TStandardStream stream, std::string_view utf8) {
    const int fd = stream == TStandardStream::Output ? 1 : 2;
    size_t done = 0;
    // write may take part of the text, so it loops; EINTR retries, and an error or a zero-byte
    // write gives false.
    while (done < utf8.size()) {
        const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace cv
