/*
 * File helpers for POSIX, each turning "\" into "/" through NativePath before its system call.
 * Whole-file replacement writes a temporary beside the target, named by process id and a counter,
 * syncs it and renames it over the target; temporaries of dead processes are removed first.
 * ReadFileTail reads the end of a file below a root one folder at a time with openat, refusing
 * links, ".." and anything but a regular file. TCancellableFile gathers writes in such a
 * temporary, checking its TWriteControl between steps, and on Commit renames it into place or, for
 * a FIFO-like target, streams it in.
 */
#include "platform/FileSystem.h"
#include "platform/GuardedFiles.h"

#include "core/Assert.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cv {

// Only the separator changes: "C:\x" becomes "C:/x", with no other meaning given to a drive
// letter.
std::string NativePath(const std::string& path) {
    std::string p = path;
    for (auto& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileIsReadOnly(const std::string& path) {
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CreateDir(const std::string& path) { return mkdir(NativePath(path).c_str(), 0755) == 0; }

// Trailing slashes are trimmed but a lone "/" is kept; the parent is made first by recursion, so
// "a/b/c" makes "a", then "a/b", then "a/b/c".
bool ForceDirectories(const std::string& path) {
    std::string p = NativePath(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty() || DirectoryExists(p))
        return true;
    auto slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash)))
        return false;
    // EEXIST counts as success, so a folder made by someone else between the check and mkdir does
    // not fail the call.
    return mkdir(p.c_str(), 0755) == 0 || errno == EEXIST;
}

// Reads in 64 KiB chunks until end of file; any read error other than EINTR drops what was read
// and gives nullopt, as a missing file does.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::string ReadFileOrRaise(const std::string& path) {
    auto fail = [&] {
        throw Exception("Cannot read file \"" + path + "\". " + std::strerror(errno));
    };
    int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail();
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, so read's error is kept across it for the message fail
            // builds.
            const int error = errno;
            close(fd);
            errno = error;
            fail();
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

namespace {

// Marks a temporary as belonging to the file before it: "log.txt.tmp-1234-0" is process 1234's
// first temporary of "log.txt".
constexpr const char* TempMark = ".tmp-";

// The file a path names, through any symbolic links (a dangling link's target included):
// replacing the link itself would turn it into a plain file.
std::string ThroughLinks(std::string path) {
    // Bounded at 40 hops so a cycle of links ends; the path reached then is used as it stands.
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        // readlink does not add a terminator, so the buffer keeps room and the length it returns
        // builds the string.
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0)
            return path; // not a link (or unreadable: written as named)
        std::string next(target, static_cast<size_t>(n));
        // A relative target is taken from the link's folder: "/etc/a" pointing at "b" becomes
        // "/etc/b".
        if (next.empty() || next[0] != '/') {
            const auto slash = path.find_last_of('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    return path;
}

// Temporary files of this file whose writer is gone (a crash between create and rename).
void RemoveStaleTemporaries(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + TempMark;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        // strtol stops at the "-" before the counter, so "1234-0" gives 1234; text that is not a
        // number gives 0 and is skipped.
        const pid_t pid = static_cast<pid_t>(std::strtol(rest.c_str(), nullptr, 10));
        if (pid <= 0 || pid == getpid())
            continue;
        // Only ESRCH proves the writer is gone; EPERM means it lives under another user, and its
        // temporary is left alone.
        if (kill(pid, 0) != 0 && errno == ESRCH)
            unlink((folder + (slash == std::string::npos ? "/" : "") + name).c_str());
    }
    closedir(dir);
}

} // namespace

void WriteFileAtomic(const std::string& path, const std::string& bytes) {
    // Shared by all threads of the process, so two writers of one file in the same process never
    // pick the same temporary name.
    static std::atomic<unsigned> counter{0};
    const std::string target = ThroughLinks(NativePath(path));
    RemoveStaleTemporaries(target);
    const std::string temp = target + TempMark + std::to_string(getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    // Every failure after the temporary is made removes it, so a failed write leaves the target
    // and its folder as they were.
    auto fail = [&](const char* what) {
        std::string msg = std::string("Cannot ") + what + " file \"" + path + "\". " +
                          std::strerror(errno);
        unlink(temp.c_str());
        throw Exception(msg);
    };
    struct stat original {};
    const bool exists = stat(target.c_str(), &original) == 0 && S_ISREG(original.st_mode);
    // Readable by the owner only until it has the original's mode.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0)
        fail("create");
    auto failClosing = [&](const char* what) {
        const int error = errno;
        close(fd);
        errno = error;
        fail(what);
    };
    if (exists) {
        // The administrator's permissions stay as they were; so do owner and group when we
        // can set them (as root).
        if (geteuid() == 0 && fchown(fd, original.st_uid, original.st_gid) != 0)
            failClosing("write");
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        if (fchmod(fd, original.st_mode & 07777) != 0)
            failClosing("write");
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failClosing("write");
        done += static_cast<size_t>(n);
    }
    // Contents reach the disk before the name switches, so a crash leaves the old file or the
    // complete new one.
    if (fsync(fd) != 0)
        failClosing("write");
    close(fd);
    // The temporary sits in the target's folder, so rename stays on one file system and replaces
    // the target in one step.
    if (rename(temp.c_str(), target.c_str()) != 0)
        fail("replace");
    // The rename itself reaches the disk with the folder.
    const auto slash = target.find_last_of('/');
    const int dirFd = open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

bool MoveFileTo(const std::string& from, const std::string& to) {
    // Like MoveFileW: never replaces an existing file.
    if (link(NativePath(from).c_str(), NativePath(to).c_str()) != 0)
        return false;
    // If unlink fails the file stays under both names and false is returned.
    return unlink(NativePath(from).c_str()) == 0;
}

bool DeleteFileAt(const std::string& path) { return unlink(NativePath(path).c_str()) == 0; }

// ---------------------------------------------------------------- guarded reading and writing

namespace {

// Each part of a relative path, "\" and "/" alike; empty parts and "." are dropped.
std::vector<std::string> PathParts(const std::string& relative) {
    // "a\\.\\b//c" gives {"a", "b", "c"}; ".." is kept, for ReadFileTail to refuse.
    std::vector<std::string> parts;
    std::string part;
    // The "/" appended to the copy flushes the last part through the same branch.
    for (char c : relative + "/") {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

// S_ISLNK can only match a stat taken with AT_SYMLINK_NOFOLLOW.
std::string KindText(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

// Owns one descriptor and closes it on destruction; not copyable, so it is closed once.
struct TFd {
    int Fd = -1;
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0)
            close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

} // namespace

TFileTail ReadFileTail(const std::string& root, const std::string& relative, uint64_t maxBytes) {
    TFileTail t;
    const std::vector<std::string> parts = PathParts(relative);
    std::string path = NativePath(root);
    // Trailing slashes are trimmed so the joined path has no "//" in it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (const auto& p : parts)
        path += "/" + p;
    t.Path = path;
    auto fail = [&](const std::string& what, int error) {
        t.Missing = error == ENOENT;
        // A folder missing on the way is the file missing: the file is named.
        t.Reason = t.Missing ? "\"" + path + "\" does not exist"
                             : "\"" + what + "\" cannot be read: " + std::strerror(error);
        return t;
    };
    auto skip = [&](const std::string& what, const std::string& kind, bool below) {
        t.Skipped = true;
        t.Reason =
            "\"" + what + "\" is " + kind + (below ? ", which is not followed" : "") + "; not read";
        return t;
    };
    // An empty relative path names the root itself, reported as a folder that cannot be read.
    if (parts.empty())
        return fail(path, EISDIR);
    for (const auto& p : parts)
        if (p == "..") {
            t.Skipped = true;
            t.Reason = "\"" + path + "\" leaves its folder; not read";
            return t;
        }
    // The root as it is named, links and all.
    std::string at = NativePath(root);
    // The root is opened as given, links and all; only the parts below it are checked step by
    // step.
    TFd folder(open(at.empty() ? "." : at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Fd < 0)
        return fail(at, errno);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at += "/" + parts[i];
        const int next =
            openat(folder.Fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st {};
            // ELOOP or ENOTDIR means the part is a link or not a folder; fstatat says which for
            // the message, and `below` is set only for a link.
            if ((error == ELOOP || error == ENOTDIR) &&
                fstatat(folder.Fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                return skip(at, KindText(st.st_mode), S_ISLNK(st.st_mode));
            return fail(at, error);
        }
        // The previous folder is closed before its descriptor is replaced; TFd closes the last
        // one.
        close(folder.Fd);
        folder.Fd = next;
    }
    const std::string& name = parts.back();
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat before {};
    if (fstatat(folder.Fd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(path, errno);
    if (!S_ISREG(before.st_mode))
        return skip(path, KindText(before.st_mode), S_ISLNK(before.st_mode));
    // Without following and without waiting, should it have become a link or a FIFO since.
    TFd file(
        openat(folder.Fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Fd < 0) {
        const int error = errno;
        return error == ELOOP ? skip(path, "a symbolic link", true) : fail(path, error);
    }
    struct stat st {};
    // Checked again on the open descriptor, which is what is read, whatever the name points at
    // now.
    if (fstat(file.Fd, &st) != 0)
        return fail(path, errno);
    if (!S_ISREG(st.st_mode))
        return skip(path, KindText(st.st_mode), false);
    t.Size = static_cast<uint64_t>(st.st_size);
    // With Size 10000 and maxBytes 4096, want is 4096 and from 5904, so the last 4096 bytes are
    // read and Cut is true.
    const uint64_t want = std::min<uint64_t>(t.Size, maxBytes);
    const uint64_t from = t.Size - want;
    t.Bytes.resize(want);
    size_t done = 0;
    while (done < want) {
        const ssize_t n =
            pread(file.Fd, t.Bytes.data() + done, want - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            t.Bytes.clear();
            return fail(path, errno);
        }
        if (n == 0)
            break; // it shrank while being read
        done += static_cast<size_t>(n);
    }
    // Trimmed to what was read when the file shrank midway.
    t.Bytes.resize(done);
    t.Cut = from > 0;
    t.Read = true;
    return t;
}

// ---------------------------------------------------------------- the cancellable file

struct TWriteControl::TThread {};

TWriteControl::TWriteControl() = default;
TWriteControl::~TWriteControl() = default;
// A call stuck in the system on POSIX is not interrupted: the waits this writer makes itself
// (a FIFO's reader, room in it) look at the flag instead, and whoever gives up on a writer
// stuck elsewhere leaves it to finish and clean up.
bool TWriteControl::Cancel() {
    // Only a write still in the sWriting state is switched to sCancelled; asking again after a
    // cancel also gives true, and any other state is left as it is and gives false.
    int writing = sWriting;
    return FState.compare_exchange_strong(writing, sCancelled) || writing == sCancelled;
}
void TWriteControl::EnterCall() {}
void TWriteControl::LeaveCall() {}

struct TCancellableFile::TImpl {
    // Place and Temp are real paths; Target is kept only so messages name what the caller asked
    // for.
    std::string Target; // as given, for messages
    std::string Place;  // the file the target names, through links
    std::string Temp;   // beside it
    std::shared_ptr<TWriteControl> Control;
    // -1 once the temporary is closed, by Commit or Discard.
    int Fd = -1;
    // Set once the content reached the target, by rename or by streaming; the destructor then
    // leaves everything alone.
    bool Committed = false;

    [[noreturn]] void Fail(const char* what, int error) {
        throw Exception(std::string("Cannot ") + what + " file \"" + Target + "\". " +
                        std::strerror(error));
    }
    void CheckCancel() {
        if (Control->Cancelled())
            throw Exception("Writing \"" + Target + "\" was cancelled");
    }
    // Clearing Temp and Fd makes a second call do nothing.
    void Discard() {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
        if (!Temp.empty())
            unlink(Temp.c_str());
        Temp.clear();
    }
    // The finished file into a target that cannot be replaced, waiting for its reader and for
    // room without blocking, so a cancel is seen within a tenth of a second.
    void Stream() {
        int out = -1;
        for (;;) {
            CheckCancel();
            // A FIFO with no reader refuses a non-blocking writer with ENXIO, so the open is
            // retried every 50 ms with a cancel check between tries.
            out = open(Place.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (out >= 0)
                break;
            if (errno != ENXIO && errno != EINTR)
                Fail("write", errno); // no reader yet is ENXIO
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        TFd target(out);
        char buffer[65536];
        off_t at = 0;
        for (;;) {
            CheckCancel();
            // pread takes the temporary from offset `at` whatever its file position, so earlier
            // Seek calls do not matter.
            const ssize_t n = pread(Fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("write", errno);
            if (n == 0)
                break;
            ssize_t done = 0;
            while (done < n) {
                CheckCancel();
                const ssize_t w = write(target.Fd, buffer + done, static_cast<size_t>(n - done));
                // A full FIFO gives EAGAIN; poll waits at most 100 ms for room before the cancel
                // is checked again.
                if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                    pollfd p{target.Fd, POLLOUT, 0};
                    poll(&p, 1, 100);
                    continue;
                }
                if (w < 0)
                    Fail("write", errno);
                done += w;
                Control->AddProgress(static_cast<uint64_t>(w));
            }
            at += n;
        }
    }
};

TCancellableFile::TCancellableFile(const std::string& target,
                                   std::shared_ptr<TWriteControl> control)
    : F(std::make_unique<TImpl>()) {
    static std::atomic<unsigned> counter{0};
    F->Target = target;
    F->Control = std::move(control);
    // A write cancelled before it starts creates no temporary at all.
    F->CheckCancel();
    F->Place = ThroughLinks(NativePath(target));
    // Stale temporaries are looked for beside the file the links lead to, where this temporary is
    // made too.
    RemoveStaleTemporaries(F->Place);
    F->Temp =
        F->Place + TempMark + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // Read-write, as Stream reads the temporary back; 0600 until Commit gives it its final mode.
    F->Fd = open(F->Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (F->Fd < 0) {
        const int error = errno;
        // Cleared before Fail throws, so the destructor's Discard cannot unlink a file of that
        // name made by someone else.
        F->Temp.clear();
        F->Fail("create", error);
    }
}

TCancellableFile::~TCancellableFile() {
    // An uncommitted file is closed and its temporary removed on every path out, a thrown cancel
    // included.
    if (!F->Committed)
        F->Discard();
}

void TCancellableFile::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        F->CheckCancel();
        // In pieces, so a cancel is seen between them.
        const size_t piece = std::min<size_t>(size - done, size_t(1) << 20);
        const ssize_t n = write(F->Fd, p + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            F->Fail("write", errno);
        done += static_cast<size_t>(n);
        F->Control->AddProgress(static_cast<uint64_t>(n));
    }
}

void TCancellableFile::Seek(int64_t offset, int whence) {
    F->CheckCancel();
    // 0 is SEEK_SET, 1 is SEEK_CUR, and any other value SEEK_END.
    const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (lseek(F->Fd, static_cast<off_t>(offset), how) < 0)
        F->Fail("write", errno);
}

int64_t TCancellableFile::Tell() {
    const off_t at = lseek(F->Fd, 0, SEEK_CUR);
    if (at < 0)
        F->Fail("write", errno);
    return static_cast<int64_t>(at);
}

// The temporary is synced before either way of delivering it, so streamed or renamed content comes
// from the disk's copy.
void TCancellableFile::Commit() {
    F->CheckCancel();
    if (fsync(F->Fd) != 0)
        F->Fail("write", errno);
    struct stat original {};
    const bool exists = stat(F->Place.c_str(), &original) == 0;
    // A FIFO, device or socket cannot be replaced by rename; its content is streamed into it and
    // the temporary removed, while a folder fails with EISDIR.
    if (exists && !S_ISREG(original.st_mode)) {
        if (S_ISDIR(original.st_mode))
            F->Fail("write", EISDIR);
        F->Stream();
        F->Discard();
        F->Committed = true;
        return;
    }
    // The administrator's permissions stay as they were; a new file gets the usual ones.
    if (exists) {
        if (geteuid() == 0 && fchown(F->Fd, original.st_uid, original.st_gid) != 0)
            F->Fail("write", errno);
        if (fchmod(F->Fd, original.st_mode & 07777) != 0)
            F->Fail("write", errno);
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once; with a
        // umask of 022 the new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(F->Fd, 0666 & ~mask) != 0)
            F->Fail("write", errno);
    }
    // Closed before the rename, so no descriptor of this writer is open on the file once it is the
    // target.
    close(F->Fd);
    F->Fd = -1;
    // The last moment a cancel keeps the target as it was.
    if (!F->Control->BeginCommit())
        F->CheckCancel();
    if (rename(F->Temp.c_str(), F->Place.c_str()) != 0)
        F->Fail("replace", errno);
    F->Temp.clear();
    F->Committed = true;
    // The folder is synced so the rename itself survives a crash; a failure here is not reported,
    // as the target is already replaced.
    const auto slash = F->Place.find_last_of('/');
    const int dirFd = open(slash == std::string::npos ? "." : F->Place.substr(0, slash + 1).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

} // namespace cv
