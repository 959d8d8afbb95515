/*
 * Gives Windows implementations of the platform's file functions in three groups: plain queries
 * and whole-file reads and writes, a guarded tail reader that will not follow links below a root,
 * and a cancellable file that writes into a temporary file beside its target. WriteFileAtomic and
 * the cancellable file share one scheme: stale temporaries of dead processes are removed, a
 * uniquely named temporary is written and flushed, and it then replaces the target with
 * ReplaceFileW or MoveFileExW. A TWriteControl shared with another thread records which thread is
 * inside a system call, so Cancel can abort a blocked call, and each later step checks the
 * cancelled state.
 */
#include "platform/FileSystem.h"
#include "platform/GuardedFiles.h"

#include "ScopedHandle.h"
#include "Win32Text.h"
#include "core/Assert.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace cv {
namespace {

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesW(win32::Widen(path).c_str());
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Builds the message from the given error code, so callers must read GetLastError before any
// cleanup call can overwrite it.
[[noreturn]] void RaiseWriteError(const std::string& path, DWORD code) {
    throw Exception("Cannot write file \"" + path + "\": " + win32::SystemErrorText(code));
}

// Unique among this process's writers; the process id separates processes.
std::string TempNameBeside(const std::string& path) {
    // One counter for the whole process, so two writers of the same path get different names;
    // process 1234 writing "a.txt" first gets "a.txt.~1234_0.tmp".
    static std::atomic<unsigned> counter{0};
    return path + ".~" + std::to_string(::GetCurrentProcessId()) + "_" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

bool ProcessIsGone(DWORD pid) {
    win32::THandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // Only ERROR_INVALID_PARAMETER counts as no such process; any other failure, such as access
    // denied, counts the process as alive and its file is kept.
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A zero timeout only polls: a process handle is signalled once the process has exited.
    return ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
}

// Temporary files of this file whose writer is gone (a crash between create and rename).
void RemoveStaleTemporaries(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    // The folder keeps its trailing separator, because cFileName holds a bare name that must be
    // joined back onto it.
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + ".~";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(win32::Widen(path + ".~*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = win32::Narrow(found.cFileName);
        // Only names that begin with the exact prefix have a pid right after it, so anything else
        // the wildcard returned is passed over.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // strtoul stops at the '_', so "a.txt.~1234_0.tmp" yields 1234; a name with no digits
        // yields 0 and is left alone.
        const DWORD pid = std::strtoul(name.c_str() + prefix.size(), nullptr, 10);
        // Temporaries of this process are skipped because another writer in this process may still
        // be using one.
        if (pid != 0 && pid != ::GetCurrentProcessId() && ProcessIsGone(pid))
            ::DeleteFileW(win32::Widen(folder + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a DWORD count, so each call writes at most 1 GiB; a 3 GiB buffer takes
        // three calls.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        // A zero-byte write is treated as failure; otherwise the loop would never advance.
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

std::string NativePath(const std::string& path) {
    return path;
}

bool FileExists(const std::string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileIsReadOnly(const std::string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
           (a & FILE_ATTRIBUTE_READONLY);
}

bool CreateDir(const std::string& path) {
    return ::CreateDirectoryW(win32::Widen(path).c_str(), nullptr) != FALSE;
}

bool ForceDirectories(const std::string& path) {
    std::string dir = path;
    // Trailing separators are trimmed but one character is always kept, so "C:\a\b\" becomes
    // "C:\a\b" and "\" stays "\".
    while (dir.size() > 1 && IsSeparator(dir.back()))
        dir.pop_back();
    if (dir.empty())
        return false;
    if (DirectoryExists(dir))
        return true;
    size_t cut = dir.find_last_of("\\/");
    // With cut at 0, as in "\a", there is no parent to create. For "C:\a\b" the recursion creates
    // "C:\a" and stops at "C:".
    if (cut != std::string::npos && cut > 0) {
        std::string parent = dir.substr(0, cut);
        // "C:" alone is a drive, not a folder to create.
        if (!(parent.size() == 2 && parent[1] == ':') && !ForceDirectories(parent))
            return false;
    }
    // If creation fails but the folder now exists, for example because another process made it in
    // between, this still succeeds.
    return CreateDir(dir) || DirectoryExists(dir);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    // Sharing write and delete lets the file be read while another process writes, replaces or
    // removes it.
    win32::TFileHandle file(::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0)
        return std::nullopt;
    // The buffer has the size seen when the file was opened; bytes added afterwards are not read.
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file.Get(), bytes.data() + done, chunk, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break; // shrank while we read
        done += read;
    }
    // If the file shrank, a zero-length read ends the loop early and the result is cut to the
    // bytes actually read.
    bytes.resize(done);
    return bytes;
}

// Reads the whole file the same way as ReadFileBytes, but throws with the system's error text
// instead of returning nothing.
std::string ReadFileOrRaise(const std::string& path) {
    auto fail = [&](DWORD code) {
        throw Exception("Cannot read file \"" + path + "\": " + win32::SystemErrorText(code));
    };
    win32::TFileHandle file(::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        fail(::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size))
        fail(::GetLastError());
    // A negative size is clamped to zero, which gives an empty result.
    std::string bytes(static_cast<size_t>(std::max<LONGLONG>(size.QuadPart, 0)), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file.Get(), bytes.data() + done, chunk, &read, nullptr))
            fail(::GetLastError());
        if (read == 0)
            break; // shrank while we read
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

void WriteFileAtomic(const std::string& path, const std::string& bytes) {
    // Stale temporaries are cleared first so that crashed writers do not leave them piling up
    // beside the target.
    RemoveStaleTemporaries(path);
    const std::string temp = TempNameBeside(path);
    const std::wstring wideTemp = win32::Widen(temp);
    const std::wstring widePath = win32::Widen(path);
    {
        // The temporary is opened with no sharing and CREATE_ALWAYS, and the name is unique, so no
        // one else can write into it before the rename.
        win32::TFileHandle file(::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            RaiseWriteError(path, ::GetLastError());
        // Flushing before the rename makes the data durable before the new name can point to it.
        if (!WriteAll(file.Get(), bytes) || !::FlushFileBuffers(file.Get())) {
            DWORD code = ::GetLastError();
            // The handle must be closed before the delete, because the temporary was opened
            // without sharing.
            file.Reset();
            ::DeleteFileW(wideTemp.c_str());
            RaiseWriteError(path, code);
        }
    }
    // Replacing keeps the original's security descriptor, attributes and identity, which a
    // rename over it would not.
    if (FileExists(path)) {
        if (::ReplaceFileW(widePath.c_str(), wideTemp.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return;
        const DWORD code = ::GetLastError();
        // With these two the original is gone or left aside and the new content is still in
        // the temporary file: a plain move finishes the job. Otherwise the original is intact.
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            ::DeleteFileW(wideTemp.c_str());
            RaiseWriteError(path, code);
        }
    }
    // Reached when there is no target yet, or when ReplaceFileW left the new content in the
    // temporary; MOVEFILE_WRITE_THROUGH returns only after the move is on disk.
    if (!::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = ::GetLastError();
        ::DeleteFileW(wideTemp.c_str());
        RaiseWriteError(path, code);
    }
}

bool MoveFileTo(const std::string& from, const std::string& to) {
    return ::MoveFileW(win32::Widen(from).c_str(), win32::Widen(to).c_str()) != FALSE;
}

bool DeleteFileAt(const std::string& path) {
    return ::DeleteFileW(win32::Widen(path).c_str()) != FALSE;
}

// ---------------------------------------------------------------- guarded reading and writing

namespace {

// Each part of a relative path, "\" and "/" alike; empty parts and "." are dropped.
std::vector<std::string> PathParts(const std::string& relative) {
    std::vector<std::string> parts;
    std::string part;
    // The appended separator flushes the last part. "a/./b\\c" gives {"a","b","c"}, while ".." is
    // kept so that the caller can refuse it.
    for (char c : relative + "\\") {
        if (!IsSeparator(c)) {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

bool IsMissingCode(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Opened without following a reparse point, and held open (deletion not shared) while the walk
// goes on, so a folder seen is the folder used.
win32::TFileHandle OpenNoFollow(const std::string& path, DWORD access, DWORD flags) {
    // Deletion is not shared, so while the handle is open the entry cannot be removed and swapped
    // for a link.
    return win32::TFileHandle(
        ::CreateFileW(win32::Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

} // namespace

// Builds root plus parts joined with backslashes, refuses "..", opens every folder below the root
// without following it and keeps it open, then reads at most maxBytes from the end of the file.
// The result says whether the bytes were read, skipped with a reason, or failed, and it records
// Missing.
TFileTail ReadFileTail(const std::string& root, const std::string& relative, uint64_t maxBytes) {
    TFileTail t;
    const std::vector<std::string> parts = PathParts(relative);
    std::string path = root;
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    for (const auto& p : parts)
        path += "\\" + p;
    t.Path = path;
    auto fail = [&](const std::string& what, DWORD code) {
        t.Missing = IsMissingCode(code);
        // A folder missing on the way is the file missing: the file is named.
        t.Reason = t.Missing ? "\"" + path + "\" does not exist"
                             : "\"" + what + "\" cannot be read: " + win32::SystemErrorText(code);
        return t;
    };
    auto skip = [&](const std::string& what, const std::string& kind, bool below) {
        t.Skipped = true;
        t.Reason =
            "\"" + what + "\" is " + kind + (below ? ", which is not followed" : "") + "; not read";
        return t;
    };
    // An empty relative path, such as "" or "./", names the root folder itself, so it fails as
    // "not a file".
    if (parts.empty())
        return fail(path, ERROR_DIRECTORY);
    // Any ".." part is refused before anything is opened, whatever its position in the path.
    for (const auto& p : parts)
        if (p == "..") {
            t.Skipped = true;
            t.Reason = "\"" + path + "\" leaves its folder; not read";
            return t;
        }
    std::string at = root;
    while (at.size() > 1 && IsSeparator(at.back()))
        at.pop_back();
    // The folders on the way; the root itself may be a link and is followed.
    std::vector<win32::TFileHandle> held;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at += "\\" + parts[i];
        win32::TFileHandle folder =
            OpenNoFollow(at, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
        if (!folder)
            return fail(at, ::GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(folder.Get(), &info))
            return fail(at, ::GetLastError());
        // Because of FILE_FLAG_OPEN_REPARSE_POINT the handle is on the link itself, so its
        // attributes show the reparse point rather than the target's.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return skip(at, "a link or a junction (a reparse point)", true);
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(at, ERROR_DIRECTORY);
        held.push_back(std::move(folder));
    }
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that a folder at this path can be
    // reported as skipped rather than as a failed open.
    win32::TFileHandle file =
        OpenNoFollow(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file)
        return fail(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info))
        return fail(path, ::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return skip(path, "a link or a junction (a reparse point)", true);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return skip(path, "a folder", false);
    // Pipes and character devices are refused even though the open succeeded.
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
        return skip(path, "not a regular file", false);
    t.Size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const uint64_t want = std::min<uint64_t>(t.Size, maxBytes);
    // Size 10 with maxBytes 4 gives want 4 and from 6: the last four bytes are read and Cut is
    // set.
    const uint64_t from = t.Size - want;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(from);
    if (from > 0 && !::SetFilePointerEx(file.Get(), to, nullptr, FILE_BEGIN))
        return fail(path, ::GetLastError());
    t.Bytes.resize(static_cast<size_t>(want));
    size_t done = 0;
    while (done < want) {
        // Reads go in chunks of at most 1 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(want - done, 1u << 20));
        DWORD read = 0;
        if (!::ReadFile(file.Get(), t.Bytes.data() + done, chunk, &read, nullptr)) {
            t.Bytes.clear();
            return fail(path, ::GetLastError());
        }
        if (read == 0)
            break; // it shrank while being read
        done += read;
    }
    // A file that shrank during the read leaves fewer bytes than want, and Bytes is cut to match.
    t.Bytes.resize(done);
    t.Cut = from > 0;
    t.Read = true;
    return t;
}

// ---------------------------------------------------------------- the cancellable file

struct TWriteControl::TThread {
    std::mutex Lock;
    // This is a real thread handle obtained through DuplicateHandle. The pseudo-handle from
    // GetCurrentThread would name the cancelling thread when used there.
    HANDLE Writer = nullptr; // the thread inside a call, while it is
};

TWriteControl::TWriteControl() : FThread(std::make_unique<TThread>()) {}

TWriteControl::~TWriteControl() {
    if (FThread->Writer)
        ::CloseHandle(FThread->Writer);
}

bool TWriteControl::Cancel() {
    int writing = sWriting;
    // Only a change from writing to cancelled goes on. A second Cancel returns true without doing
    // anything, and any other state gives false.
    if (!FState.compare_exchange_strong(writing, sCancelled))
        return writing == sCancelled;
    // The lock keeps LeaveCall from closing Writer between the check and CancelSynchronousIo.
    std::lock_guard g(FThread->Lock);
    // A write stuck on a share that does not answer ends with ERROR_OPERATION_ABORTED.
    if (FThread->Writer)
        ::CancelSynchronousIo(FThread->Writer);
    return true;
}

void TWriteControl::EnterCall() {
    HANDLE self = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    std::lock_guard g(FThread->Lock);
    if (FThread->Writer)
        ::CloseHandle(FThread->Writer);
    FThread->Writer = self;
}

void TWriteControl::LeaveCall() {
    std::lock_guard g(FThread->Lock);
    if (FThread->Writer)
        ::CloseHandle(FThread->Writer);
    FThread->Writer = nullptr;
}

struct TCancellableFile::TImpl {
    std::string Target;
    std::string Temp;
    std::shared_ptr<TWriteControl> Control;
    win32::TFileHandle File;
    bool Committed = false;

    // A cancelled call typically fails with ERROR_OPERATION_ABORTED, so cancellation is reported
    // ahead of the system code.
    [[noreturn]] void Fail(DWORD code) {
        if (Control->Cancelled())
            throw Exception("Writing \"" + Target + "\" was cancelled");
        RaiseWriteError(Target, code);
    }
    void CheckCancel() {
        if (Control->Cancelled())
            throw Exception("Writing \"" + Target + "\" was cancelled");
    }
    void Discard() {
        // The handle is closed before the delete because the temporary was opened without sharing.
        File.Reset();
        if (!Temp.empty())
            ::DeleteFileW(win32::Widen(Temp).c_str());
        Temp.clear();
    }
    // Every call into the system may be the one a share never answers.
    template <class TCall> auto Call(TCall call) {
        // Writer is recorded for the duration of the call so that Cancel can abort it.
        Control->EnterCall();
        auto result = call();
        // The code is read right after the call and restored after LeaveCall, whose CloseHandle
        // could overwrite it; callers then read the call's own error.
        const DWORD code = ::GetLastError();
        Control->LeaveCall();
        ::SetLastError(code);
        return result;
    }
    // A device or a pipe ("\\.\pipe\...") cannot be replaced: it takes the finished bytes.
    bool TargetIsDevice() const { return Target.rfind("\\\\.\\", 0) == 0; }
    // Copies the finished temporary into the existing device from its beginning, checking for
    // cancellation before every read and every write.
    void Stream() {
        CheckCancel();
        win32::TFileHandle out(Call([&] {
            // OPEN_EXISTING: a device is only opened, never created.
            return ::CreateFileW(win32::Widen(Target).c_str(), GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        if (!out)
            Fail(::GetLastError());
        LARGE_INTEGER start{};
        // Writes left the file pointer at the end of the temporary, so it is moved back to the
        // beginning before copying.
        if (!::SetFilePointerEx(File.Get(), start, nullptr, FILE_BEGIN))
            Fail(::GetLastError());
        char buffer[65536];
        for (;;) {
            CheckCancel();
            DWORD read = 0;
            if (!Call(
                    [&] { return ::ReadFile(File.Get(), buffer, sizeof buffer, &read, nullptr); }))
                Fail(::GetLastError());
            if (read == 0)
                break;
            DWORD done = 0;
            while (done < read) {
                CheckCancel();
                DWORD written = 0;
                if (!Call([&] {
                        return ::WriteFile(out.Get(), buffer + done, read - done, &written,
                                           nullptr);
                    }))
                    Fail(::GetLastError());
                done += written;
                Control->AddProgress(written);
            }
        }
    }
};

// Checks for cancellation before touching the disk, then creates the temporary beside the target.
// Temp is set only after the create succeeds, so Discard never deletes a file this object did not
// make.
TCancellableFile::TCancellableFile(const std::string& target,
                                   std::shared_ptr<TWriteControl> control)
    : F(std::make_unique<TImpl>()) {
    F->Target = target;
    F->Control = std::move(control);
    F->CheckCancel();
    RemoveStaleTemporaries(target);
    const std::string temp = TempNameBeside(target);
    // CREATE_NEW fails instead of truncating if the name already exists.
    F->File.Reset(F->Call([&] {
        return ::CreateFileW(win32::Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (!F->File)
        F->Fail(::GetLastError());
    F->Temp = temp;
}

// An uncommitted file leaves no trace: its temporary is closed and deleted.
TCancellableFile::~TCancellableFile() {
    if (!F->Committed)
        F->Discard();
}

void TCancellableFile::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        F->CheckCancel();
        // Each piece is at most 1 MiB, so cancellation is checked at least once per MiB; 3 MiB
        // takes three pieces.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, size_t(1) << 20));
        DWORD written = 0;
        // A zero-byte write is also treated as failure, which keeps the loop from spinning.
        if (!F->Call(
                [&] { return ::WriteFile(F->File.Get(), p + done, piece, &written, nullptr); }) ||
            written == 0)
            F->Fail(::GetLastError());
        done += written;
        F->Control->AddProgress(written);
    }
}

void TCancellableFile::Seek(int64_t offset, int whence) {
    F->CheckCancel();
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    // whence 0 and 1 map to FILE_BEGIN and FILE_CURRENT; every other value is taken as FILE_END.
    const DWORD how = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(F->File.Get(), to, nullptr, how))
        F->Fail(::GetLastError());
}

int64_t TCancellableFile::Tell() {
    LARGE_INTEGER zero{}, at{};
    // A move of zero from the current position reports the position without changing it.
    if (!::SetFilePointerEx(F->File.Get(), zero, &at, FILE_CURRENT))
        F->Fail(::GetLastError());
    return at.QuadPart;
}

// Flushes the temporary, then either streams it into a device target or swaps it in place of the
// target. Once it succeeds, the destructor deletes nothing.
void TCancellableFile::Commit() {
    F->CheckCancel();
    if (!F->Call([&] { return ::FlushFileBuffers(F->File.Get()); }))
        F->Fail(::GetLastError());
    if (F->TargetIsDevice()) {
        F->Stream();
        F->Discard();
        F->Committed = true;
        return;
    }
    // The temporary has to be closed first: it was opened without sharing, so the replace or move
    // would fail while the handle is open.
    F->File.Reset();
    // The last moment a cancel keeps the target as it was.
    if (!F->Control->BeginCommit())
        F->CheckCancel();
    const std::wstring widePath = win32::Widen(F->Target);
    const std::wstring wideTemp = win32::Widen(F->Temp);
    // Replacing keeps the original's security descriptor and attributes (as WriteFileAtomic).
    if (FileExists(F->Target)) {
        if (F->Call([&] {
                return ::ReplaceFileW(widePath.c_str(), wideTemp.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
            })) {
            // ReplaceFileW has consumed the temporary, so Temp is cleared and there is nothing
            // left to delete.
            F->Temp.clear();
            F->Committed = true;
            return;
        }
        const DWORD code = ::GetLastError();
        // Except for the two codes left after a partial replace, the original target is intact and
        // the temporary is deleted later by the destructor.
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            F->Fail(code);
    }
    if (!F->Call([&] {
            return ::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }))
        F->Fail(::GetLastError());
    F->Temp.clear();
    F->Committed = true;
}

} // namespace cv
