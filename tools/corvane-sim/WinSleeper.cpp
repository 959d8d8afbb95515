// corvane-sim-sleeper.exe: the body of the simulated system's programs on Windows, copied into
// the install folder under the programs' names (cvkernel.exe, ...) so the process list finds
// real processes there. It only waits: with --threads N it runs N threads in all, so thread
// counts differ. Whoever started it ends it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {
DWORD WINAPI Wait(void*) {
    ::Sleep(INFINITE);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    int threads = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
    threads = threads < 1 ? 1 : threads > 64 ? 64 : threads;
    for (int i = 1; i < threads; ++i)
        if (HANDLE h = ::CreateThread(nullptr, 0, Wait, nullptr, 0, nullptr))
            ::CloseHandle(h);
    ::Sleep(INFINITE);
    return 0;
}
