#pragma once
// Files read for other people's eyes, and a file written that a person or a bound may give up
// on. Stands for, on Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT (and
// FILE_FLAG_BACKUP_SEMANTICS for folders), GetFileInformationByHandle, GetFileType,
// SetFilePointerEx, ReadFile, WriteFile, FlushFileBuffers, ReplaceFileW, MoveFileExW,
// CancelSynchronousIo; on POSIX: openat with O_NOFOLLOW (folders with O_DIRECTORY), fstat,
// pread, and for a FIFO target non-blocking open and write with poll. Paths are given as the
// units build them ("\" or "/"); implemented beside the other file calls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace cv {

struct TFileTail {
    std::string Path;     // the file as the system names it
    bool Read = false;    // Bytes holds the file (or its end)
    bool Missing = false; // it does not exist
    bool Skipped = false; // not read on purpose: a link, a junction, not a regular file
    std::string Reason;   // when not read: why, naming the path
    uint64_t Size = 0;    // the file's size when it was opened
    std::string Bytes;    // its last `maxBytes` bytes, or all of it
    bool Cut = false;     // Bytes holds only the end
};

// Reads the file `relative` below the folder `root`. The root may itself be a link (an
// installation on another volume is common); below it nothing is followed: each folder on the
// way and the file itself are opened without following a symbolic link, and on Windows a
// reparse point (a symbolic link, a junction, a mount point) is refused. Anything that is not
// a regular file is not read, and neither is a path that climbs out with "..". Reads at most
// `maxBytes`: the end of the file, where a log's newest lines are.
TFileTail ReadFileTail(const std::string& root, const std::string& relative, uint64_t maxBytes);

// What the thread writing a TCancellableFile and the thread that may give up on it share.
class TWriteControl {
public:
    TWriteControl();
    ~TWriteControl();
    TWriteControl(const TWriteControl&) = delete;
    TWriteControl& operator=(const TWriteControl&) = delete;

    // Any thread: the writer's current call (where the system can end it: Windows ends a call
    // stuck on a network share) and every later one fail. False once the finished file is
    // being put in the target's place: then it is too late, and the file will be there.
    bool Cancel();
    bool Cancelled() const { return FState.load() == sCancelled; }
    // Bytes the system has taken so far, beside the target and then into it.
    uint64_t Progress() const { return FProgress.load(); }

    // The writer's side.
    void AddProgress(uint64_t bytes) { FProgress.fetch_add(bytes); }
    // Brackets the writing thread's calls into the system, so Cancel knows whom to interrupt.
    void EnterCall();
    void LeaveCall();
    // The point of no return, just before the file takes the target's place: false when a
    // cancel came first.
    bool BeginCommit() {
        int writing = sWriting;
        return FState.compare_exchange_strong(writing, sCommitting);
    }

private:
    static constexpr int sWriting = 0, sCancelled = 1, sCommitting = 2;
    std::atomic<int> FState{sWriting};
    std::atomic<uint64_t> FProgress{0};
    struct TThread;
    std::unique_ptr<TThread> FThread;
};

// A file written beside `target` that takes the target's place when committed (replacing it
// as WriteFileAtomic does), so a reader never sees half of it. A target that exists and is not
// a regular file (a FIFO, a device) cannot be replaced: at Commit it receives the finished
// file's bytes, and the file beside goes. Without Commit, or when any call fails, the file
// beside is removed. Every call raises cv::Exception naming the target and the system's
// reason, or "cancelled" once the control says so.
class TCancellableFile {
public:
    TCancellableFile(const std::string& target, std::shared_ptr<TWriteControl> control);
    ~TCancellableFile();
    TCancellableFile(const TCancellableFile&) = delete;
    TCancellableFile& operator=(const TCancellableFile&) = delete;

    void Write(const void* data, size_t size);
    // `whence`: 0 from the start, 1 from the position, 2 from the end (as SEEK_SET ...).
    void Seek(int64_t offset, int whence);
    int64_t Tell();
    void Commit();

    struct TImpl;

private:
    std::unique_ptr<TImpl> F;
};

} // namespace cv
