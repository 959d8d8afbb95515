// Files read for the diagnostics bundle (the end of a large file, nothing followed below the
// folder read, nothing but regular files) and the file it is written to (in place only when
// committed, nothing left when given up on, a cancel that ends a write waiting for a FIFO's
// reader), with the platform's SHA-256. Natively and under Wine.
#include "platform/GuardedFiles.h"
#include "platform/Sha256.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace cv;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so one call can write a file several levels below the temp
// folder. The ofstream is a temporary, so it is flushed and closed when the statement ends.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the whole file as raw bytes. If the file cannot be opened, the stream fails and the
// result is empty.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's entries, by name.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorting makes comparisons with an expected vector independent of the directory iteration
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

// Repeats the digits 0 to 9 and cuts them to n characters; for example, Digits(12) is
// "012345678901". Any slice of it therefore shows the offset it starts at.
std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('0' + i % 10);
    return s;
}

// Checks the empty input, a short text, and a million-byte input that spans many hash blocks.
TEST(Sha256, ThePlatformsDigestOfKnownTexts) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ReadFileTail, TheFileOrItsEndAndWhyNot) {
    cvtest::TTempFolder temp;
    const fs::path root = temp.Dir();
    Write(root / "sys" / "small.par", "pool=1\n");
    Write(root / "sys" / "large.log", Digits(5000));
    fs::create_directories(root / "sys" / "folder.lum");

    // The relative path uses backslashes, and the expected Path below names the same file as the
    // native joined path. So backslash separators are mapped onto the platform's own.
    TFileTail t = ReadFileTail(temp.Dir(), "sys\\small.par", 1000);
    EXPECT_TRUE(t.Read);
    EXPECT_EQ(t.Bytes, "pool=1\n");
    EXPECT_EQ(t.Size, 7u);
    EXPECT_FALSE(t.Cut);
    EXPECT_EQ(fs::path(t.Path), root / "sys" / "small.par");

    // Here the folder has a trailing slash and the relative path uses forward slashes. With a
    // limit of 1000 on 5000 bytes, Cut is set, Size stays at the full 5000, and Bytes holds the
    // last 1000, which is Digits(5000) from offset 4000.
    t = ReadFileTail(temp.Dir() + "/", "sys/large.log", 1000);
    EXPECT_TRUE(t.Read);
    EXPECT_TRUE(t.Cut);
    EXPECT_EQ(t.Size, 5000u);
    EXPECT_EQ(t.Bytes, Digits(5000).substr(4000)) << "the end, where the newest lines are";

    // A file that is absent is reported as Missing, not Skipped, and the reason says why it was
    // not read.
    t = ReadFileTail(temp.Dir(), "sys\\none.par", 1000);
    EXPECT_FALSE(t.Read);
    EXPECT_TRUE(t.Missing);
    EXPECT_NE(t.Reason.find("does not exist"), std::string::npos) << t.Reason;
    // Even when an intermediate folder is absent, the reason names the file that was asked for.
    t = ReadFileTail(temp.Dir(), "gone\\none.par", 1000);
    EXPECT_TRUE(t.Missing) << "a folder missing on the way";
    EXPECT_NE(t.Reason.find("none.par\" does not exist"), std::string::npos) << t.Reason;

    // A folder at the requested path exists but is not a regular file, so it is Skipped rather
    // than Missing.
    t = ReadFileTail(temp.Dir(), "sys\\folder.lum", 1000);
    EXPECT_FALSE(t.Read);
    EXPECT_TRUE(t.Skipped);
    EXPECT_NE(t.Reason.find("a folder"), std::string::npos) << t.Reason;

    // The ".." leads back to a file that exists, but any step above the folder read is refused
    // outright.
    t = ReadFileTail(temp.Dir() + "/sys", "..\\sys\\small.par", 1000);
    EXPECT_FALSE(t.Read) << "no climbing out of the folder read";
    EXPECT_TRUE(t.Skipped);
}

#ifndef _WIN32
// Below the folder read nothing is followed; the folder itself may be a link.
TEST(ReadFileTail, LinksBelowTheFolderAreNotFollowedAndOnlyRegularFilesAreRead) {
    cvtest::TTempFolder temp;
    const fs::path outside = fs::path(temp.Dir()) / "outside";
    const fs::path install = fs::path(temp.Dir()) / "volume" / "Corvane";
    Write(outside / "secret.key", "PRIVATE");
    Write(install / "sys" / "kernel_params.par", "pool=1\n");
    // A file link inside the installation points at the secret outside it.
    fs::create_symlink(outside / "secret.key", install / "sys" / "link.par");
    // A folder link inside the installation points at the outside folder, so a path through it
    // would reach the secret.
    fs::create_directory_symlink(outside, install / "linked");
    // Opening a FIFO for reading would block until a writer appears, which is why each case below
    // is timed.
    ASSERT_EQ(mkfifo((install / "sys" / "pipe.lum").c_str(), 0600), 0);
    // The installation on another volume, reached through a link.
    fs::create_directory_symlink(install, fs::path(temp.Dir()) / "Corvane");
    const std::string root = temp.Dir() + "/Corvane";

    struct TCase {
        const char* Relative;
        bool Read;
        const char* Reason;
    } cases[] = {
        {"sys\\kernel_params.par", true, ""},
        {"sys\\link.par", false, "is a symbolic link, which is not followed"},
        {"linked\\secret.key", false, "is a symbolic link, which is not followed"},
        {"sys\\pipe.lum", false, "is a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Relative);
        const auto start = std::chrono::steady_clock::now();
        const TFileTail t = ReadFileTail(root, c.Relative, 1000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
            << "a FIFO is never opened to wait for a writer";
        EXPECT_EQ(t.Read, c.Read);
        EXPECT_EQ(t.Skipped, !c.Read);
        EXPECT_NE(t.Reason.find(c.Reason), std::string::npos) << t.Reason;
        // No case, refused or not, may return any of the outside file's contents.
        EXPECT_EQ(t.Bytes.find("PRIVATE"), std::string::npos);
    }
}
#endif

#ifdef _WIN32
// Windows: a symbolic link below the folder read is a reparse point, and is refused; the folder
// itself is followed.
TEST(ReadFileTail, ReparsePointsBelowTheFolderAreRefused) {
    cvtest::TTempFolder temp;
    const fs::path outside = fs::path(temp.Dir()) / "outside";
    const fs::path install = fs::path(temp.Dir()) / "Corvane";
    Write(outside / "secret.key", "PRIVATE");
    Write(install / "sys" / "kernel_params.par", "pool=1\n");
    const DWORD unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // If either link cannot be created here, for example without the needed privilege, the test is
    // skipped rather than failed.
    if (!::CreateSymbolicLinkW((install / "sys" / "link.par").wstring().c_str(),
                               (outside / "secret.key").wstring().c_str(), unprivileged) ||
        !::CreateSymbolicLinkW((install / "linked").wstring().c_str(), outside.wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged))
        GTEST_SKIP() << "no symbolic links here (error " << ::GetLastError() << ")";
    // Wine 8 says yes and makes nothing.
    for (const fs::path& link : {install / "sys" / "link.par", install / "linked"}) {
        // Creation can report success without making anything, so each link is confirmed to exist
        // as a reparse point before it is relied on.
        const DWORD attributes = ::GetFileAttributesW(link.wstring().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            GTEST_SKIP() << "CreateSymbolicLinkW made no link here";
    }
    struct TCase {
        const char* Relative;
        bool Read;
    } cases[] = {
        {"sys\\kernel_params.par", true}, {"sys\\link.par", false}, {"linked\\secret.key", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Relative);
        // Unlike the POSIX test, the root here is a real folder. Only entries below it are links.
        const TFileTail t = ReadFileTail(install.string(), c.Relative, 1000);
        EXPECT_EQ(t.Read, c.Read);
        if (!c.Read) {
            EXPECT_TRUE(t.Skipped);
            EXPECT_NE(
                t.Reason.find("a link or a junction (a reparse point), which is not followed"),
                std::string::npos)
                << t.Reason;
        }
        EXPECT_EQ(t.Bytes.find("PRIVATE"), std::string::npos);
    }
}
#endif

TEST(CancellableFile, TakesTheTargetsPlaceOnlyWhenCommitted) {
    cvtest::TTempFolder temp;
    const fs::path target = fs::path(temp.Dir()) / "bundle.zip";
    Write(target, "the older file");
    {
        // The bytes go somewhere other than the target, so the target keeps its old contents until
        // Commit.
        TCancellableFile file(target.string(), std::make_shared<TWriteControl>());
        file.Write("0123456789", 10);
        EXPECT_EQ(Read(target), "the older file") << "nobody sees it half-written";
        // Given up without a commit.
    }
    // Destroying the file without a commit leaves no temporary entry behind in the folder.
    EXPECT_EQ(Entries(temp.Dir()), std::vector<std::string>{"bundle.zip"});
    EXPECT_EQ(Read(target), "the older file");

    auto control = std::make_shared<TWriteControl>();
    {
        TCancellableFile file(target.string(), control);
        file.Write("0123456789", 10);
        EXPECT_EQ(file.Tell(), 10);
        // An origin of 0 counts from the start and 2 from the end. Tracing the writes:
        // "0123456789", then "ab" over offsets 2 and 3, then "!" appended at the end, gives
        // "01ab456789!".
        file.Seek(2, 0);
        file.Write("ab", 2);
        file.Seek(0, 2);
        file.Write("!", 1);
        file.Commit();
    }
    EXPECT_EQ(Read(target), "01ab456789!");
    EXPECT_EQ(Entries(temp.Dir()), std::vector<std::string>{"bundle.zip"});
    // Progress counts every byte written, 10 + 2 + 1 = 13, not the final file size of 11.
    EXPECT_EQ(control->Progress(), 13u);
    // Once Commit has put the file in the target's place, Cancel reports false.
    EXPECT_FALSE(control->Cancel()) << "too late once it took the target's place";
}

TEST(CancellableFile, ACancelEndsTheWritingAndLeavesTheTargetAsItWas) {
    cvtest::TTempFolder temp;
    const fs::path target = fs::path(temp.Dir()) / "bundle.zip";
    Write(target, "the older file");
    auto control = std::make_shared<TWriteControl>();
    TCancellableFile file(target.string(), control);
    file.Write("0123", 4);
    // Cancel is called from another thread and returns true because nothing has been committed
    // yet.
    std::thread other([&] { EXPECT_TRUE(control->Cancel()); });
    other.join();
    EXPECT_TRUE(control->Cancelled());
    // Every write after the cancel throws, with "was cancelled" in the message.
    try {
        file.Write("4567", 4);
        ADD_FAILURE() << "a write after the cancel";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("was cancelled"), std::string::npos) << e.what();
    }
    // Commit after a cancel also throws, and the target is left with its old contents.
    EXPECT_THROW(file.Commit(), std::exception);
    EXPECT_EQ(Read(target), "the older file");
}

TEST(CancellableFile, AFolderThatDoesNotExistSaysWhy) {
    cvtest::TTempFolder temp;
    const std::string target = temp.Dir() + "/none/bundle.zip";
    try {
        // The constructor throws when the folder is absent, and the message carries the full
        // target path.
        TCancellableFile file(target, std::make_shared<TWriteControl>());
        ADD_FAILURE() << "made in a folder that does not exist";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
    // A failed construction creates no folders on the way.
    EXPECT_FALSE(fs::exists(temp.Dir() + "/none"));
}

#ifndef _WIN32
// A FIFO cannot be replaced: it takes the bytes once a reader is there. Without one the commit
// waits, and a cancel ends the wait.
TEST(CancellableFile, AFifoTargetTakesTheBytesAndACancelEndsTheWaitForItsReader) {
    cvtest::TTempFolder temp;
    const std::string fifo = temp.Dir() + "/bundle.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto control = std::make_shared<TWriteControl>();
    std::string received;
    // Opening for reading blocks until the writer side opens. The thread then reads until end of
    // file, which comes when the writer closes.
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            received.append(buf, size_t(n));
        close(fd);
    });
    {
        TCancellableFile file(fifo, control);
        file.Write(Digits(200000).data(), 200000);
        // For a FIFO, the commit delivers the bytes into the FIFO instead of replacing it.
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, Digits(200000));
    // The FIFO is still the only entry, so no temporary file is left over.
    EXPECT_EQ(Entries(temp.Dir()), std::vector<std::string>{"bundle.zip"});

    control = std::make_shared<TWriteControl>();
    std::chrono::steady_clock::time_point cancelled;
    // The cancel comes 300 ms into a commit that has no reader to write to.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelled = std::chrono::steady_clock::now();
        control->Cancel();
    });
    {
        TCancellableFile file(fifo, control);
        file.Write("PK", 2);
        // With nobody reading, Commit waits for a reader until the cancel ends the wait, and then
        // throws.
        EXPECT_THROW(file.Commit(), std::exception) << "nobody reads";
    }
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    // The commit must end within 500 ms of the cancel.
    EXPECT_LT(ended - cancelled, std::chrono::milliseconds(500)) << "the cancel ends the wait";
    EXPECT_EQ(Entries(temp.Dir()), std::vector<std::string>{"bundle.zip"});
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    // The FIFO was neither replaced nor removed.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the FIFO";
}
#endif

} // namespace
