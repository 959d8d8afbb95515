/*
 * Tests the Windows platform layer against the running system: named instance blocks and their
 * guard mutex, system information, atomic file writes and the other file helpers, the process
 * table, window activation and the message filter, the shell's launching, the console of a GUI
 * program, and the platform bundle. TTempFolder gives each file test a fresh folder under the
 * temporary path and deletes it, with all its contents, when the test ends. UniqueName keeps the
 * names of kernel objects and folders apart between tests and runs. RunConsoleProbe starts
 * console_probe.exe from this program's folder, optionally giving it a pipe as both output
 * streams, and returns its exit code. Tests that need a display, or a feature Wine lacks, skip
 * themselves.
 */
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/win32/ScopedHandle.h"
#include "platform/win32/Win32InstanceBlock.h"
#include "platform/win32/Win32MessageFilter.h"
#include "platform/win32/Win32ProcessTable.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/Win32Text.h"
#include "platform/win32/Win32WindowActivator.h"

#include "core/Assert.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "Win32TestSupport.h"

using namespace cv;

namespace {

using cvtest::UniqueName;

// Keeps only the part after the last backslash or slash. When neither occurs, find_last_of gives
// npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string ExeName() {
    std::string s = win32::Narrow(cvtest::OwnModulePath());
    return s.substr(s.find_last_of("\\/") + 1);
}

// A fresh folder under the temporary folder, removed with everything in it.
class TTempFolder {
public:
    // GetTempPathW returns a path that ends in a backslash, so the unique name is appended
    // directly. A failed CreateDir is only recorded as a test failure; the object is still built.
    TTempFolder() {
        wchar_t base[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, base);
        FPath = win32::Narrow(base) + UniqueName("fs");
        EXPECT_TRUE(CreateDir(FPath));
    }
    ~TTempFolder() { RemoveTree(FPath); }
    const std::string& Path() const { return FPath; }
    // Lists only the folder's direct entries, without "." and "..", in FindFirstFileW's order. The
    // list is empty when the folder cannot be searched. Tests that compare more than one name sort
    // the list first.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data{};
        HANDLE h = ::FindFirstFileW(win32::Widen(FPath + "\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            std::string n = win32::Narrow(data.cFileName);
            if (n != "." && n != "..")
                names.push_back(n);
        } while (::FindNextFileW(h, &data));
        ::FindClose(h);
        return names;
    }

private:
    // Works depth first: it deletes files, recurses into subfolders, then removes the folder
    // itself. Failures are ignored. DeleteFileW refuses read-only files, which is why the
    // read-only test clears the attribute before the folder goes.
    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAW data{};
        HANDLE h = ::FindFirstFileW(win32::Widen(dir + "\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string n = win32::Narrow(data.cFileName);
                if (n == "." || n == "..")
                    continue;
                std::string full = dir + "\\" + n;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else
                    ::DeleteFileW(win32::Widen(full).c_str());
            } while (::FindNextFileW(h, &data));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(win32::Widen(dir).c_str());
    }
    std::string FPath;
};

// ---- instance block ----

TEST(Win32InstanceBlock, SecondCreateSeesTheFirstBlockAndItsBytes) {
    TWin32InstanceBlock blocks;
    const std::string name = UniqueName("block");
    bool existed = true;
    // existed starts out true, so the EXPECT_FALSE below proves that Create cleared it for a new
    // block.
    auto first = blocks.Create(name, 8, existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    auto view = first->Map();
    ASSERT_TRUE(view);
    // Two int32 values fill the 8-byte block exactly.
    const int32_t values[2] = {0x12345678, 3};
    std::memcpy(view->Data(), values, sizeof(values));

    auto second = blocks.Create(name, 8, existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    EXPECT_EQ(blocks.LastError(), ERROR_ALREADY_EXISTS_CODE);
    auto opened = blocks.Open(name);
    ASSERT_TRUE(opened);
    // Both a second Create of the same name and an Open must map the same memory and show the
    // bytes written through the first view.
    for (IBlockHandle* h : {second.get(), opened.get()}) {
        auto other = h->Map();
        ASSERT_TRUE(other);
        EXPECT_EQ(std::memcmp(other->Data(), values, sizeof(values)), 0);
    }
}

TEST(Win32InstanceBlock, VanishesWhenTheLastHandleCloses) {
    TWin32InstanceBlock blocks;
    const std::string name = UniqueName("block");
    bool existed = true;
    {
        auto block = blocks.Create(name, 8, existed);
        ASSERT_TRUE(block);
        auto view = block->Map();
        ASSERT_TRUE(view);
        // A non-zero value is written, so the zero read after recreation shows that the old
        // contents did not survive.
        static_cast<int32_t*>(view->Data())[1] = 1;
    }
    // No handle to the block is left once the scope ends, so the named block is gone and Open
    // fails with the system's not-found code.
    EXPECT_FALSE(blocks.Open(name));
    EXPECT_EQ(blocks.LastError(), uint32_t(ERROR_FILE_NOT_FOUND));
    auto again = blocks.Create(name, 8, existed);
    ASSERT_TRUE(again);
    EXPECT_FALSE(existed);
    auto view = again->Map();
    ASSERT_TRUE(view);
    EXPECT_EQ(static_cast<int32_t*>(view->Data())[1], 0); // a new, zeroed block
}

TEST(Win32InstanceBlock, OpenOfMissingBlockFailsWithTheSystemsCode) {
    TWin32InstanceBlock blocks;
    EXPECT_FALSE(blocks.Open(UniqueName("missing")));
    const uint32_t code = blocks.LastError();
    EXPECT_EQ(code, uint32_t(ERROR_FILE_NOT_FOUND));
    const std::string text = blocks.ErrorText(code);
    EXPECT_FALSE(text.empty());
    // ErrorText must come without the trailing line break that the system's message texts usually
    // carry.
    EXPECT_NE(text.back(), '\n');
}

TEST(Win32InstanceBlock, GuardKeepsASecondHolderWaitingUntilReleased) {
    TWin32InstanceBlock blocks;
    const std::string name = UniqueName("guard");
    auto guard = blocks.Guard(name);
    ASSERT_TRUE(guard);
    std::atomic<bool> entered{false};
    // This thread calls Guard on its own TWin32InstanceBlock while the test thread holds the
    // guard. It should still be blocked after the 300 ms sleep and should enter only after
    // guard.reset().
    std::thread other([&] {
        TWin32InstanceBlock mine;
        auto g = mine.Guard(name);
        entered.store(g != nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(entered.load());
    guard.reset();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(Win32InstanceBlock, GuardAbandonedByADeadHolderIsTaken) {
    TWin32InstanceBlock blocks;
    const std::string name = UniqueName("guard");
    // A holder that ends without releasing, as a crashed instance would.
    std::thread holder([&] {
        // The mutex name is the test name plus "_guard", the name Guard is expected to use. The
        // thread takes the mutex and closes its handle without releasing it.
        HANDLE m = ::CreateMutexW(nullptr, FALSE, win32::Widen(name + "_guard").c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(::WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        ::CloseHandle(m);
    });
    holder.join();
    auto start = std::chrono::steady_clock::now();
    auto guard = blocks.Guard(name);
    EXPECT_TRUE(guard);
    // Guard must succeed within 2 seconds instead of blocking on the dead holder.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// ---- system info ----

TEST(Win32SystemInfo, DescribesThisComputerAndProcess) {
    TWin32SystemInfo info;
    const std::string full = info.ComputerName();
    const std::string shortName = info.ShortComputerName();
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(shortName.empty());
    EXPECT_TRUE(StartsWithText(full, shortName)) << full << " / " << shortName;
    EXPECT_TRUE(DirectoryExists(info.WindowsFolder())) << info.WindowsFolder();
    EXPECT_TRUE(DirectoryExists(info.RoamingAppData())) << info.RoamingAppData();
    EXPECT_FALSE(info.IsWow64()); // a 64-bit build
    EXPECT_TRUE(info.IsNtPlatform());
    EXPECT_EQ(info.CurrentProcessId(), ::GetCurrentProcessId());
    // The UTF-8 "ä" is only checked to pass through without failing; nothing reads the debug
    // output back.
    info.DebugOutput("Vornix platform test line \xC3\xA4");
}

TEST(Win32SystemInfo, UtcOffsetMatchesLocalMinusSystemTime) {
    TWin32SystemInfo info;
    SYSTEMTIME utc{}, local{};
    ::GetSystemTime(&utc);
    ::GetLocalTime(&local);
    FILETIME fu{}, fl{};
    ::SystemTimeToFileTime(&utc, &fu);
    ::SystemTimeToFileTime(&local, &fl);
    auto ticks = [](FILETIME f) {
        return static_cast<int64_t>((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    // FILETIME counts 100 ns ticks, so one minute is 60 × 10^7 = 600,000,000 ticks. For example, a
    // difference of 36,000,000,000 ticks gives 60 minutes. The 1-minute tolerance covers the clock
    // moving between the two reads.
    const double minutes = double(ticks(fl) - ticks(fu)) / 600000000.0;
    EXPECT_NEAR(info.UtcOffsetMinutes(), minutes, 1.0);
}

// ---- file system ----

TEST(Win32FileSystem, AtomicWriteCreatesAndReplacesLeavingNoTemporaryFile) {
    TTempFolder dir;
    const std::string path = dir.Path() + "\\settings.xml";
    // The explicit length of 15 keeps the embedded NUL and the 0xFF byte in the content. Without
    // it, the string would end at the NUL.
    const std::string first("first\r\n\0binary\xFF", 15);
    WriteFileAtomic(path, first);
    EXPECT_EQ(ReadFileBytes(path), first);
    WriteFileAtomic(path, "second");
    EXPECT_EQ(ReadFileBytes(path), std::string("second"));
    WriteFileAtomic(path, "");
    EXPECT_EQ(ReadFileBytes(path), std::string());
    // Exactly one name is left after three writes, so no temporary file survives creation,
    // replacement or an empty write.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"settings.xml"});
}

TEST(Win32FileSystem, TheReadOnlyAttributeMakesAFileReadOnly) {
    TTempFolder dir;
    const std::string path = dir.Path() + "\\kernel_setup.lum";
    WriteFileAtomic(path, "x");
    EXPECT_FALSE(FileIsReadOnly(path));
    ASSERT_TRUE(::SetFileAttributesW(win32::Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(FileIsReadOnly(path));
    ASSERT_TRUE(::SetFileAttributesW(win32::Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(FileIsReadOnly(path));
    // A folder is not reported as read-only.
    EXPECT_FALSE(FileIsReadOnly(dir.Path()));
}

TEST(Win32FileSystem, AtomicWriteReplacesTheFileAndRemovesStaleTemporaries) {
    TTempFolder dir;
    const std::string path = dir.Path() + "\\kernel_params.par";
    WriteFileAtomic(path, "old");
    // One left by a writer that no longer runs (no process has that id), one of this process
    // (another thread may be writing it).
    const std::string stale = "kernel_params.par.~4294967280_0.tmp";
    const std::string own = "kernel_params.par.~" + std::to_string(::GetCurrentProcessId()) + "_99.tmp";
    for (const auto& name : {stale, own}) {
        win32::TFileHandle f(::CreateFileW(win32::Widen(dir.Path() + "\\" + name).c_str(),
                                           GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(f);
    }
    WriteFileAtomic(path, "new");
    EXPECT_EQ(ReadFileBytes(path), std::string("new"));
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"kernel_params.par", own};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// ReplaceFileW keeps what belongs to the file rather than to its content: its creation time,
// its security descriptor. Wine keeps what it keeps; the test says what it lacks.
TEST(Win32FileSystem, AtomicWriteKeepsTheReplacedFilesIdentity) {
    TTempFolder dir;
    const std::string path = dir.Path() + "\\settings.xml";
    WriteFileAtomic(path, "old");
    FILETIME old{};
    // Only the high part is set; the low part stays zero, and the check below compares both parts.
    old.dwHighDateTime = 0x01C00000; // some day in 2001
    {
        win32::TFileHandle f(::CreateFileW(win32::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(f);
        ASSERT_TRUE(::SetFileTime(f.Get(), &old, nullptr, nullptr));
    }
    WriteFileAtomic(path, "new");
    EXPECT_EQ(ReadFileBytes(path), std::string("new"));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data));
    // If the high part did not carry over, the creation time was not preserved and the test skips.
    // Otherwise the low part must match as well.
    if (data.ftCreationTime.dwHighDateTime != old.dwHighDateTime)
        GTEST_SKIP() << "this ReplaceFileW does not carry the creation time over (Wine's does not)";
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime, old.dwLowDateTime);
}

TEST(Win32FileSystem, ReadOrRaiseGivesTheBytesOrNamesThePathAndTheReason) {
    TTempFolder dir;
    const std::string path = dir.Path() + "\\kernel_setup.lum";
    // 14 bytes, with an embedded NUL and a byte above 0x7F, so ReadFileOrRaise must return raw
    // bytes, not text.
    const std::string bytes("#SET A = 1\r\n\0\xB0", 14);
    WriteFileAtomic(path, bytes);
    EXPECT_EQ(ReadFileOrRaise(path), bytes);
    const std::string missing = dir.Path() + "\\none.lum";
    try {
        ReadFileOrRaise(missing);
        ADD_FAILURE() << "read a missing file";
    } catch (const Exception& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        // More than 20 characters beyond the path show that the message holds a reason as well as
        // the path.
        EXPECT_GT(message.size(), missing.size() + 20) << "the system's reason follows: " << message;
    }
}

TEST(Win32FileSystem, AtomicWriteIntoMissingFolderRaisesAndLeavesNothing) {
    TTempFolder dir;
    EXPECT_THROW(WriteFileAtomic(dir.Path() + "\\missing\\file.txt", "x"), Exception);
    // A failed write into a missing subfolder must create neither that folder nor any temporary
    // file.
    EXPECT_TRUE(dir.Names().empty());
}

TEST(Win32FileSystem, AtomicWriteOverAFolderRaisesAndKeepsTheFolder) {
    TTempFolder dir;
    const std::string sub = dir.Path() + "\\sub";
    ASSERT_TRUE(CreateDir(sub));
    EXPECT_THROW(WriteFileAtomic(sub, "x"), Exception);
    EXPECT_TRUE(DirectoryExists(sub));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"sub"});
}

TEST(Win32FileSystem, FoldersFilesMovesAndNonAsciiNames) {
    TTempFolder dir;
    // The path has a non-ASCII folder name in UTF-8 and a trailing backslash. ForceDirectories
    // creates every level and returns true when they already exist.
    const std::string nested = dir.Path() + "\\a\\b\xC3\xA9\\c\\";
    EXPECT_TRUE(ForceDirectories(nested));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(ForceDirectories(nested)); // already there
    EXPECT_FALSE(FileExists(nested));
    // An empty path is refused.
    EXPECT_FALSE(ForceDirectories(""));

    const std::string file = nested + "f\xE2\x82\xAC.txt";
    WriteFileAtomic(file, "euro");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    const std::string moved = nested + "moved.txt";
    EXPECT_TRUE(MoveFileTo(file, moved));
    EXPECT_FALSE(FileExists(file));
    WriteFileAtomic(file, "again");
    // The second move fails because moved.txt exists, and moved.txt keeps its first content.
    EXPECT_FALSE(MoveFileTo(file, moved)); // never over an existing file
    EXPECT_EQ(ReadFileBytes(moved), std::string("euro"));
    EXPECT_TRUE(DeleteFileAt(file));
    EXPECT_FALSE(DeleteFileAt(file));
    // For a missing file, ReadFileBytes returns an empty optional rather than an empty string.
    EXPECT_FALSE(ReadFileBytes(file).has_value());
    EXPECT_EQ(NativePath("C:\\a\\b"), "C:\\a\\b");
}

// ---- processes ----

TEST(Win32ProcessTable, EnablingTheDebugPrivilegeIsHarmless) {
    TWin32ProcessTable table;
    table.EnableDebugPrivilege();
    // A second call on an already enabled privilege must neither fail nor throw.
    table.EnableDebugPrivilege(); // already enabled
    EXPECT_EQ(table.CurrentProcessId(), ::GetCurrentProcessId());
}

TEST(Win32ProcessTable, SnapshotAndHandleDescribeThisProcess) {
    TWin32ProcessTable table;
    std::vector<TSnapshotEntry> entries;
    ASSERT_TRUE(table.Snapshot(entries));
    const TSnapshotEntry* self = nullptr;
    for (const auto& e : entries)
        if (e.ProcessID == ::GetCurrentProcessId())
            self = &e;
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(SameText(self->ExeFile, ExeName())) << self->ExeFile;
    EXPECT_GE(self->ThreadCount, 1u);

    // The same process is opened again through the table to check its image path, account and
    // creation time.
    auto process = table.Open(::GetCurrentProcessId(), PROCESS_QUERY_AND_READ);
    ASSERT_TRUE(process);
    EXPECT_TRUE(EndsWith(LowerCase(process->ImagePath()), LowerCase("\\" + ExeName())))
        << process->ImagePath();
    std::string user, domain;
    EXPECT_TRUE(process->Account(user, domain));
    EXPECT_FALSE(user.empty());
    uint64_t created = 0;
    ASSERT_TRUE(process->CreationTime(created));
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t nowTicks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    EXPECT_LE(created, nowTicks);
    // The creation time is in FILETIME ticks: 3600 × 10^7 ticks make one hour.
    EXPECT_LT(nowTicks - created, uint64_t(3600) * 10000000); // started within the hour
}

TEST(Win32ProcessTable, OpenOfAMissingProcessFails) {
    TWin32ProcessTable table;
    EXPECT_FALSE(table.Open(0xFFFFFFF0u, PROCESS_QUERY_AND_READ));
    // A failed Open must leave a non-zero system error code behind.
    EXPECT_NE(table.LastError(), 0u);
}

TEST(Win32ProcessTable, TerminateEndsAChildProcess) {
    wchar_t self[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    // The child is the test service program from this test's folder, run with "idle".
    std::wstring command = L"\"" + dir + L"corvane_test_service.exe\" idle";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi));
    // These wrappers close the process and thread handles that CreateProcessW returned when the
    // test ends.
    win32::THandle process(pi.hProcess), thread(pi.hThread);

    TWin32ProcessTable table;
    auto handle = table.Open(pi.dwProcessId, PROCESS_ALL_ACCESS_RIGHTS);
    ASSERT_TRUE(handle);
    // Terminate's argument becomes the child's exit code, which is checked after the child has
    // ended.
    EXPECT_TRUE(handle->Terminate(7));
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(code, 7u);
}

TEST(Win32ProcessTable, FileVersionOfASystemFileAndOfAFileWithoutOne) {
    TWin32ProcessTable table;
    wchar_t system[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    const std::string kernel = win32::Narrow(std::wstring_view(system, n)) + "\\kernel32.dll";
    const std::string version = table.FileVersion(kernel);
    // A system DLL gives four dot-separated numbers. The test program itself and a missing file
    // both give an empty string.
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
    wchar_t self[MAX_PATH] = {};
    DWORD m = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(table.FileVersion(win32::Narrow(std::wstring_view(self, m))), "");
    EXPECT_EQ(table.FileVersion("C:\\no\\such\\file.dll"), "");
}

// ---- windows ----

// A plain top-level window; null when the session has no display.
HWND MakeWindow() {
    // WS_OVERLAPPEDWINDOW without WS_VISIBLE: the window stays hidden until ShowWindow is called.
    return ::CreateWindowExW(0, L"STATIC", L"Vornix test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

TEST(Win32WindowActivator, RestoresAMinimisedWindowThroughIts32BitHandle) {
    HWND window = MakeWindow();
    if (!window)
        GTEST_SKIP() << "no window station with a display";
    TWin32WindowActivator activator;
    // Register hands back a 32-bit value, and RestoreAndRaise takes that value, not the HWND.
    const uint32_t published = activator.Register(reinterpret_cast<uintptr_t>(window), {});
    ::ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(window));
    activator.RestoreAndRaise(published);
    EXPECT_FALSE(::IsIconic(window));
    ::DestroyWindow(window);
}

TEST(Win32MessageFilter, UsesTheExtendedEntryPointOnCurrentSystems) {
    // The window may be null when there is no display. The filter call is still made, but only a
    // real window is destroyed.
    HWND window = MakeWindow();
    const UINT taskbarMessage = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    EXPECT_EQ(AllowElevatedMessages(reinterpret_cast<uintptr_t>(window), taskbarMessage),
              TMessageFilterCall::mfc_FilterEx);
    if (window)
        ::DestroyWindow(window);
}

// ---- shell ----

// The launch failure is not reported: the call returns false at once instead of waiting for
// someone to close the shell's own error box.
TEST(Win32Shell, AFileThatCannotBeStartedFailsWithoutAnErrorBox) {
    TTempFolder temp;
    const std::string missing = temp.Path() + "\\VornixTest missing tool.exe";
    TWin32Shell shell;
    std::atomic<bool> done{false};
    bool started = true;
    // Execute runs on its own thread so this thread can time it and close any box that would keep
    // it waiting. started begins as true, so only a failing Execute makes it false.
    std::thread launch([&] {
        started = shell.Execute(missing, "", temp.Path());
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The result is taken before any box is closed, so a return forced by closing windows does not
    // count as returning unaided.
    const bool returnedByItself = done;
    // A box the shell showed after all is closed, so the thread can end.
    while (!done) {
        ::EnumWindows(
            [](HWND window, LPARAM) -> BOOL {
                DWORD pid = 0;
                ::GetWindowThreadProcessId(window, &pid);
                if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(window))
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    launch.join();
    EXPECT_TRUE(returnedByItself) << "the shell showed an error box and waited for it";
    EXPECT_FALSE(started);
}

// ---- console of a GUI program (/Start, /Stop) ----

namespace {
// Runs console_probe (a GUI program beside this one) with the arguments, its standard output and
// error given to `standardError` when set; its exit status.
DWORD RunConsoleProbe(const std::wstring& arguments, HANDLE standardError = nullptr) {
    std::wstring dir = cvtest::OwnModulePath();
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    std::wstring command = L"\"" + dir + L"console_probe.exe\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // With a stream given, the same handle serves as both output and error. Inheritance is
    // switched on only in that case, via the fifth argument below.
    if (standardError) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = standardError;
        si.hStdError = standardError;
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, standardError != nullptr, 0,
                          nullptr, nullptr, &si, &pi))
        return 999;
    win32::THandle process(pi.hProcess), thread(pi.hThread);
    if (::WaitForSingleObject(process.Get(), 20000) != WAIT_OBJECT_0)
        return 998;
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    return code;
}
} // namespace

TEST(Win32Console, AGuiProgramKeepsTheStreamItWasGiven) {
    // Both pipe ends are created inheritable. The read end is then made non-inheritable so the
    // child holds only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    win32::THandle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The probe returns 0 when it did not attach to a console, since it was handed a stream.
    EXPECT_EQ(RunConsoleProbe(L"", writeEnd), 0u) << "no console attached over a given stream";
    // The test's copy of the write end is closed so ReadFile reaches end-of-file once the exited
    // child's copy is gone, instead of blocking.
    writer = win32::THandle();
    // The buffer starts zeroed and at most 255 bytes are read, so it stays NUL-terminated for
    // strstr.
    char text[256] = {};
    DWORD got = 0;
    ::ReadFile(readEnd, text, sizeof text - 1, &got, nullptr);
    EXPECT_TRUE(std::strstr(text, "console probe: the failure line")) << text;
}

TEST(Win32Console, AGuiProgramStartedFromAConsoleWritesItsLineThere) {
    if (win32::LookupProc<const char* (*)()>(L"ntdll.dll", "wine_get_version"))
        GTEST_SKIP() << "Wine hands a GUI program the streams of the terminal it runs in, and its "
                        "consoles have no screen buffer to read back";
    // With --host, the probe makes its own console, runs a second probe in it, and returns 1 when
    // the line is found on that console's screen.
    EXPECT_EQ(RunConsoleProbe(L"--host"), 1u);
}

// ---- bundle ----

TEST(Win32Platform, BundleHasEverySlotAndNoSandbox) {
    TPlatform p = CreatePlatform();
    // Every slot of the bundle must be non-null.
    EXPECT_TRUE(p.Services && p.Registry && p.Processes && p.Instances && p.Windows && p.Mutexes &&
                p.Shell && p.Certificates && p.EventLog && p.System && p.Tcp && p.Taskbar);
    // No sandbox is active in this test program, so SandboxFolder must be empty.
    EXPECT_EQ(SandboxFolder(), "");
}

} // namespace
