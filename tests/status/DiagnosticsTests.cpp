// The diagnostics bundle from a sample installation, opened with Python's own zip reader and
// with the zip library: the members and their index, the public certificates without any
// private key, files that cannot or must not be read (a link out of the installation, a FIFO),
// a file of 100 MB read in bounded memory, the target replaced whole or not at all, and a
// person's cancel while the target does not take the bytes.
#include "status/Diagnostics.h"

#include "ZipReading.h"
#include "core/MainThread.h"
#include "platform/Sha256.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/Sandbox.h"
#include "web/CryptUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace cv;
using namespace cvtest;
namespace fs = std::filesystem;

namespace {

// Wraps the text in single quotes for a POSIX shell and turns each embedded quote into '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s' and reaches the script as one word.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// check_bundle.py's verdict: empty when the bundle holds, else what differs.
std::string CheckBundle(const std::string& zip, const std::vector<std::string>& arguments) {
    // Quotes the script path, the zip path and each argument on its own, so sandbox paths with
    // spaces or quotes stay single arguments.
    std::string command = "python3 " + Quote(CHECK_BUNDLE_SCRIPT) + " " + Quote(zip);
    for (const auto& a : arguments)
        command += " " + Quote(a);
    const TRun r = Shell(command);
    // Only the exit status decides: status 0 gives an empty string whatever the script printed,
    // and any other status carries the script's output so a failed EXPECT_EQ against "" shows what
    // differs.
    return r.Status == 0 ? std::string() : "status " + std::to_string(r.Status) + ": " + r.Output;
}

// Comma-separated with no leading or trailing comma: {"a","b"} gives "a,b", and an empty list
// gives "".
std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : ",") + n;
    return s;
}

// Gives each test a fresh sandbox, platform and options; tests may change Options or Diagnostics
// before calling Make, which passes both to the job.
class DiagnosticsBundle : public ::testing::Test {
protected:
    // Activate runs before CreatePlatform, so the platform is created with the sandbox already
    // active.
    void SetUp() override {
        SetMainThread();
        Sandbox.Activate();
        Platform = CreatePlatform();
        // A free port with no listener: no log service answers, which is why the bundles below
        // report the log feed as missing.
        Options.LogServicePort = FreePort();
        // A short feed read and bound keep each job's wait for the absent log service brief.
        Options.FeedReadMs = 200;
        Options.BoundMs = 1000;
    }

    // Without this call the job finds neither settings file and reports them as "not written yet",
    // as the second test expects.
    void WriteSettingsFiles() const {
        const fs::path folder = Sandbox.Dir() + "/AppData/Roaming/Vekta";
        fs::create_directories(folder);
        std::ofstream(folder / "VornixControlPanel_Settings.xml")
            << "<VornixControlPanel Width=\"921\"/>";
        std::ofstream(folder / "VornixWebSettings_Settings.xml")
            << "<VornixWebSettings Port=\"443\"/>";
    }

    // SettingsNames is set over any given input, so every job looks for the same two settings
    // files. Step is called until it returns true or 60 seconds pass, with CheckSynchronize given
    // 10 ms between steps; a job that runs out of time shows as Percent below 100, and its Result
    // is still returned.
    TDiagnosticsResult Make(const std::string& target, TDiagnosticsInput input = {}) {
        input.SettingsNames = {"VornixControlPanel", "VornixWebSettings"};
        TDiagnosticsJob job(Platform, target, std::move(input), Options, Diagnostics);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.Step() && std::chrono::steady_clock::now() < end)
            CheckSynchronize(std::chrono::milliseconds(10));
        EXPECT_EQ(job.Percent(), 100);
        return job.Result();
    }

    // Every file of the sandbox's key containers.
    std::vector<std::string> KeyFiles() const {
        // Regular files only, as full paths; the first test puts them after --forbid for the check
        // script.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(Sandbox.Dir() + "/crypto"))
            if (e.is_regular_file())
                out.push_back(e.path().string());
        return out;
    }

    // The extension includes its dot, e.g. ".cer". A second match fails the test but the later
    // path is kept; no match returns an empty string.
    static std::string OnlyFileIn(const std::string& folder, const std::string& extension) {
        std::string found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == extension) {
                EXPECT_TRUE(found.empty()) << "more than one " << extension << " in " << folder;
                found = e.path().string();
            }
        return found;
    }

    TSandbox Sandbox;
    TPlatform Platform;
    TStatusOptions Options;
    TDiagnosticsOptions Diagnostics;
};

// Members the sample installation alone yields; each test adds what it creates (missing.txt,
// settings, certificate members) or erases what it breaks.
const std::vector<std::string> InstallationMembers = {"index.txt",
                                                      "status.json",
                                                      "environment.txt",
                                                      "service.txt",
                                                      "files/kernel_params.par",
                                                      "files/product.xml",
                                                      "files/kernel_setup.lum",
                                                      "files/stop_sequence.lum",
                                                      "registry.txt",
                                                      "processes.txt",
                                                      "certificates.txt",
                                                      "messages.txt",
                                                      "feed.txt"};

// A default certificate creates key files in the sandbox; the bundle must name them nowhere yet
// carry the public certificates byte for byte, with index.txt as its first member.
TEST_F(DiagnosticsBundle, HoldsWhatSupportNeedsAndNoPrivateKey) {
    WriteSettingsFiles();
    // A default certificate: its private key lies in the machine's key container.
    TCryptUtils crypt(*Platform.Certificates, *Platform.System);
    const std::string serial = crypt.CreateDefaultCertificate("pc1.plant.local");
    // An empty serial means no certificate was made, and the member names below would then be
    // wrong.
    ASSERT_FALSE(serial.empty());
    const std::vector<std::string> keys = KeyFiles();
    ASSERT_FALSE(keys.empty());

    TDiagnosticsInput input;
    input.HasWindow = true;
    input.MessageHistory = "2025-06-15 12:00:00\tError\t4711\tDisk full";
    input.FeedRows = {"2025-06-15 12:00:01.000\tINFO\tKernel\tSYS\t\tSystem started"};
    input.Environment = {"Test OS 1", "6.4.2", {"screen-1, 1280x1024 at 0,0, scale 1.5, 144 dpi"}};
    const std::string zip = Sandbox.Dir() + "/out/bundle.zip";
    fs::create_directories(Sandbox.Dir() + "/out");
    const TDiagnosticsResult result = Make(zip, input);
    ASSERT_TRUE(result.Written) << result.Error;
    // Only the log feed may be missing, because both settings files were written and the
    // certificate exists.
    ASSERT_EQ(result.Missing.size(), 1u) << result.Missing.front().What;
    EXPECT_EQ(result.Missing[0].What, "log feed") << "no log service runs here";

    std::vector<std::string> members = InstallationMembers;
    members.push_back("missing.txt");
    members.push_back("settings/VornixControlPanel_Settings.xml");
    members.push_back("settings/VornixWebSettings_Settings.xml");
    // The default certificate is expected in both the My and the Root store, each as <serial>.cer.
    members.push_back("certificates/My/" + serial + ".cer");
    members.push_back("certificates/Root/" + serial + ".cer");
    // The count guards against extra members the script's name list might not catch.
    EXPECT_EQ(result.Members.size(), members.size());
    std::vector<std::string> arguments = {"--members", Join(members), "--first", "index.txt",
                                          "--forbid"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    // Each --same pair ties a member to a file on disk: the certificate members to the only .cer
    // in each store folder, and the parameter member to the installation's own file.
    const std::string certificates = Sandbox.Dir() + "/certificates/LocalMachine/";
    arguments.insert(
        arguments.end(),
        {"--same", "certificates/My/" + serial + ".cer=" + OnlyFileIn(certificates + "My", ".cer"),
         "certificates/Root/" + serial + ".cer=" + OnlyFileIn(certificates + "Root", ".cer"),
         "files/kernel_params.par=" + Sandbox.Dir() + "/Corvane/sys/active/sys_/kernel_params.par",
         "--contains", "messages.txt=Disk full", "feed.txt=System started",
         "environment.txt=Operating system: Test OS 1", "environment.txt=scale 1.5",
         "service.txt=State: Stopped (1)", "certificates.txt=Private key linked: yes",
         "certificates.txt=Serial: " + serial,
         "registry.txt=[\\SOFTWARE\\Vekta\\Products\\VORNIX] 32-bit view",
         "status.json=\"status_text\": \"CRITICAL\"",
         "index.txt=Made by: the command line (/Diagnostics)",
         "index.txt=  settings/VornixWebSettings_Settings.xml  (" + Sandbox.Dir() +
             "/AppData/Roaming/Vekta/VornixWebSettings_Settings.xml)",
         "--missing", "log feed: the log service cannot be reached at localhost:"});
    // An empty verdict means the script found every member, content and missing entry as asked.
    EXPECT_EQ(CheckBundle(zip, arguments), "");
}

TEST_F(DiagnosticsBundle, AFileThatCannotBeReadIsNamedWithItsReasonAndTheBundleIsStillWritten) {
    // The parameter file is a folder now; the settings files were never written.
    const std::string parameters = Sandbox.Dir() + "/Corvane/sys/active/sys_/kernel_params.par";
    // The file is replaced by a folder at the same path, so the job finds something there that it
    // must not read.
    fs::remove(parameters);
    fs::create_directory(parameters);
    const std::string zip = Sandbox.Dir() + "/bundle.zip";
    const TDiagnosticsResult result = Make(zip);
    ASSERT_TRUE(result.Written) << result.Error;
    // Four items are missing here, and the parameter folder is the third of them.
    ASSERT_EQ(result.Missing.size(), 4u);
    EXPECT_EQ(result.Missing[2].What, "files/kernel_params.par");

    std::vector<std::string> members = InstallationMembers;
    // The folder yields no member, so its name leaves the expected list, while missing.txt joins
    // it.
    members.erase(std::find(members.begin(), members.end(), "files/kernel_params.par"));
    members.push_back("missing.txt");
    // Said as it is: a settings file the window has not written yet, with the path as the
    // system names it.
    const std::string settings = Sandbox.Dir() + "/AppData/Roaming/Vekta/";
    // The reasons must name the path as the system gives it, and index.txt must list the unread
    // settings file under "Not read:".
    EXPECT_EQ(CheckBundle(zip, {"--members", Join(members), "--missing",
                                "files/kernel_params.par: skipped: \"" + parameters +
                                    "\" is a folder; not read",
                                "settings/VornixControlPanel_Settings.xml: not written yet: \"" +
                                    settings + "VornixControlPanel_Settings.xml\" does not exist",
                                "log feed: the log service cannot be reached at localhost:",
                                "--contains", "messages.txt=The command line shows no messages",
                                "index.txt=Not read:\n  settings/VornixControlPanel_Settings.xml: "
                                "not written yet"}),
              "");
}

TEST_F(DiagnosticsBundle, TheTargetIsReplacedWholeOrNotAtAll) {
    const std::string folder = Sandbox.Dir() + "/out";
    fs::create_directories(folder);
    const std::string zip = folder + "/bundle.zip";
    // An older file at the target must be replaced, not appended to or kept.
    std::ofstream(zip) << "an older file in the way";
    TDiagnosticsResult result = Make(zip);
    ASSERT_TRUE(result.Written) << result.Error;
    EXPECT_EQ(CheckBundle(zip, {}), "");
    // Only bundle.zip remains in the folder, so no temporary file is left beside the target after
    // a successful write.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename(), "bundle.zip") << "nothing is left beside it";

    // A target inside a folder that does not exist: the write fails, the error names the path, and
    // the folder is not created.
    const std::string nowhere = Sandbox.Dir() + "/no-such-folder/bundle.zip";
    result = Make(nowhere);
    EXPECT_FALSE(result.Written);
    EXPECT_NE(result.Error.find(nowhere), std::string::npos) << result.Error;
    EXPECT_FALSE(fs::exists(Sandbox.Dir() + "/no-such-folder"));
}

// 1048576 bytes, so 4 MB is 4194304 and 100 MB is 104857600, the figures the index lines below
// must show.
constexpr uint64_t MB = 1024 * 1024;

// Bytes that do not compress, the same every run.
std::string Noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(random());
    return s;
}

// Sorted, so the result can be compared with an exact list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ru_maxrss is a peak (kilobytes on Linux) and never falls, so a later value minus an earlier one
// is how far the peak rose in between.
long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file of `size` bytes whose last `tail.size()` bytes are `tail` (the rest a hole).
void WriteLargeFile(const std::string& path, uint64_t size, const std::string& tail) {
    // Removing first means a link or FIFO already at the path is not opened for writing.
    fs::remove(path);
    { std::ofstream(path, std::ios::binary); }
    // The file is created empty in its own scope and closed, then extended to size minus
    // tail.size() with zeros (a hole on most file systems), then the tail is appended: for 100 MB
    // with a 5 MB tail, 95 MB of hole and 5 MB of noise. The tail must not be longer than size.
    fs::resize_file(path, size - tail.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

TEST_F(DiagnosticsBundle, ReadsTheEndOfALargeFileAndNothingButTheInstallationsRegularFiles) {
    WriteSettingsFiles();
    const std::string install = Sandbox.Dir() + "/Corvane/";
    // A parameter file of 100 MB: only its last 4 MB go into the bundle.
    const std::string parameters = install + "sys/active/sys_/kernel_params.par";
    // A 5 MB tail is longer than the 4 MB kept, so the kept bytes are all noise; a cut that
    // started one byte early or late would fail the exact comparison below.
    const std::string tail = Noise(5 * MB, 7);
    WriteLargeFile(parameters, 100 * MB, tail);
    // A script that is a link out of the installation, and one that is a FIFO.
    const std::string outside = Sandbox.Dir() + "/outside/secret.txt";
    fs::create_directories(Sandbox.Dir() + "/outside");
    // Text outside the installation; no member may contain it, which shows the link below is never
    // followed.
    std::ofstream(outside) << "TOP SECRET: the site's password";
    const std::string setup = install + "sys/active/sys_/kernel_setup.lum";
    fs::remove(setup);
    fs::create_symlink(outside, setup);
    const std::string stop = install + "prog/exec/stop_sequence.lum";
    fs::remove(stop);
    // Opening a FIFO for reading blocks until a writer comes, so the job must skip it without
    // opening it.
    ASSERT_EQ(mkfifo(stop.c_str(), 0600), 0);

    // The peak before the job, so only growth during the job is measured.
    const long before = PeakResidentKilobytes();
    const std::string zip = Sandbox.Dir() + "/bundle.zip";
    const TDiagnosticsResult result = Make(zip);
    const long grown = PeakResidentKilobytes() - before;
    ASSERT_TRUE(result.Written) << result.Error;
    // 48 * 1024 KB is 48 MB, well under the 100 MB file.
    EXPECT_LT(grown, 48 * 1024) << "KB: the file of 100 MB is never read whole";
    EXPECT_LT(fs::file_size(zip), 64 * MB);

    const TZipContents bundle = ReadZip(zip);
    ASSERT_EQ(bundle.Error, "");
    ASSERT_FALSE(bundle.Members.empty());
    // index.txt must come first.
    EXPECT_EQ(bundle.Members.front().first, "index.txt");
    const std::string& index = bundle.Members.front().second;
    const std::string* kept = bundle.Find("files/kernel_params.par");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(*kept == tail.substr(tail.size() - 4 * MB)) << "the last 4 MB, exactly";
    EXPECT_FALSE(bundle.Find("files/kernel_setup.lum"));
    EXPECT_FALSE(bundle.Find("files/stop_sequence.lum"));
    for (const auto& [name, bytes] : bundle.Members) {
        EXPECT_EQ(bytes.find("TOP SECRET"), std::string::npos) << name;
        if (name == "index.txt")
            continue;
        // Each member's SHA-256 in the index is the member's own.
        const std::regex entry("\\d+\\. " + std::regex_replace(name, std::regex("[.]"), "\\.") +
                               "\n(   .*\n)*?   sha256: " + Sha256Hex(bytes) + "\n");
        EXPECT_TRUE(std::regex_search(index, entry)) << name << "\n" << index;
    }
    // The index shows the source size (104857600), the kept size (4194304) and that the cut took
    // the last 4194304 bytes, followed by the reasons the link and the FIFO were skipped.
    for (const std::string& line :
         {"   source: " + parameters +
              " (104857600 bytes)\n   size: 4194304 bytes\n   cut: "
              "yes, the last 4194304 bytes of the file",
          "  files/kernel_setup.lum: skipped: \"" + setup +
              "\" is a symbolic link, which is not followed; not read\n",
          "  files/stop_sequence.lum: skipped: \"" + stop + "\" is a FIFO; not read\n"})
        EXPECT_NE(index.find(line), std::string::npos) << line << "\n" << index;
}

// Cancel while the target takes nothing (a FIFO nobody reads, as a share that does not
// answer): the job ends at once, and no file is left.
TEST_F(DiagnosticsBundle, CancelWhileTheTargetTakesNothingEndsTheJobAndLeavesNoFile) {
    const std::string folder = Sandbox.Dir() + "/out";
    fs::create_directories(folder);
    const std::string fifo = folder + "/bundle.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The count before the job, so the check below asks only that this job's writer has ended.
    const int abandoned = RunningAbandonedTasks();
    TDiagnosticsInput input;
    // Set by hand because this test drives the job itself instead of calling Make.
    input.SettingsNames = {"VornixControlPanel", "VornixWebSettings"};
    TDiagnosticsJob job(Platform, fifo, input, Options, Diagnostics);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // rfind at position 0 tests for the prefix "Writing". Every step before that stage must return
    // false, since the job is not done yet.
    while (job.Stage().rfind("Writing", 0) != 0 && std::chrono::steady_clock::now() < end)
        ASSERT_FALSE(job.Step()) << job.Result().Error;
    ASSERT_EQ(job.Stage(), "Writing " + fifo);
    // The archive is complete beside the FIFO and waits for a reader.
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(job.Step());
        CheckSynchronize(std::chrono::milliseconds(10));
    }

    const auto start = std::chrono::steady_clock::now();
    // Cancel must be accepted, and the very next Step must end the job within 100 ms, although the
    // writer is still blocked.
    EXPECT_TRUE(job.Cancel());
    EXPECT_TRUE(job.Step());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
        << "at once";
    EXPECT_TRUE(job.Result().Cancelled);
    EXPECT_FALSE(job.Result().Written);
    EXPECT_EQ(job.Stage(), "Cancelled");
    EXPECT_EQ(job.Percent(), 100);
    // The writer lets go of what it wrote beside the target.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (RunningAbandonedTasks() != abandoned && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RunningAbandonedTasks(), abandoned);
    // Only the FIFO remains, and stat shows it is still a FIFO, not replaced by a regular file.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"bundle.zip"});
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Without a person to cancel (the command line), a target that takes nothing for the bound
// ends the write.
TEST_F(DiagnosticsBundle, ATargetThatTakesNothingForTheBoundFailsTheWrite) {
    const std::string fifo = Sandbox.Dir() + "/bundle.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With a 400 ms stall limit the write must fail on its own; the error text names the same 400
    // ms.
    Diagnostics.WriteStallMs = 400;
    const auto start = std::chrono::steady_clock::now();
    const TDiagnosticsResult result = Make(fifo);
    EXPECT_FALSE(result.Written);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(result.Error, "Cannot write file \"" + fifo + "\": it took no data for 400 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waits until no abandoned task runs, compared with zero rather than with a count taken
    // before.
    while (RunningAbandonedTasks() > 0 && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only names containing "bundle.zip.tmp" count; the FIFO named bundle.zip is expected to stay.
    for (const auto& e : fs::directory_iterator(Sandbox.Dir()))
        EXPECT_EQ(e.path().filename().string().find("bundle.zip.tmp"), std::string::npos)
            << e.path();
}

// Two files of one name from different folders: both in the bundle under names of their own,
// as the zip library reads it back.
TEST_F(DiagnosticsBundle, TwoFilesOfOneNameAreBothKept) {
    // Two folders with the same relative file and different contents, so each member can be told
    // apart by its bytes.
    const std::string a = Sandbox.Dir() + "/A", b = Sandbox.Dir() + "/B";
    fs::create_directories(a + "/Resources");
    fs::create_directories(b + "/Resources");
    std::ofstream(a + "/Resources/product.xml") << "<tasks site=\"A\"/>";
    std::ofstream(b + "/Resources/product.xml") << "<tasks site=\"B\"/>";
    const std::vector<TBundleFile> files = {
        {"files/product.xml", a, "Resources\\product.xml", "", false},
        {"files/product.xml", b, "Resources\\product.xml", "", false}};
    // Both files must be collected, although their member names are the same.
    TCollected collected = CollectFiles(files, ReadFileTail, 4 * MB);
    ASSERT_EQ(collected.Members.size(), 2u);
    std::vector<TMissingItem> missing;
    TBundleFacts facts{"2025-06-19T10:15:32+02:00", "pc1", "1.0.0", "a test", 4 * MB, 64 * MB};
    // The arranged list starts with the index, so three members come back: the index and the two
    // files.
    const std::vector<TZipMember> zip = ArrangeBundle(std::move(collected.Members), missing, facts);
    const std::string target = Sandbox.Dir() + "/bundle.zip";
    {
        TCancellableFile file(target, std::make_shared<TWriteControl>());
        WriteZipArchive(file, zip);
    }
    const TZipContents bundle = ReadZip(target);
    ASSERT_EQ(bundle.Error, "");
    ASSERT_EQ(bundle.Members.size(), 3u);
    EXPECT_EQ(bundle.Members[1].first, "files/product.xml");
    EXPECT_EQ(bundle.Members[1].second, "<tasks site=\"A\"/>");
    // The second file gets "-2" before its extension: product.xml becomes product-2.xml, and the
    // index ties that name to the B folder's file.
    EXPECT_EQ(bundle.Members[2].first, "files/product-2.xml");
    EXPECT_EQ(bundle.Members[2].second, "<tasks site=\"B\"/>");
    EXPECT_NE(
        bundle.Members[0].second.find("files/product-2.xml  (" + b + "/Resources/product.xml)"),
        std::string::npos)
        << bundle.Members[0].second;
}

// A write that fails half-way (here: the file size the process may write) leaves nothing.
TEST_F(DiagnosticsBundle, AWriteThatFailsHalfWayLeavesNoFile) {
    // Size equals the tail, so the 5 MB are all noise and the bundle cannot fit under the 1 MB
    // limit below.
    WriteLargeFile(Sandbox.Dir() + "/Corvane/sys/active/sys_/kernel_params.par", 5 * MB,
                   Noise(5 * MB, 11));
    const std::string folder = Sandbox.Dir() + "/out";
    fs::create_directories(folder);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Writes past 1 MB fail for this process. With SIGXFSZ ignored they fail with EFBIG ("File too
    // large") instead of ending the process.
    small.rlim_cur = 1 * MB;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TDiagnosticsResult result = Make(folder + "/bundle.zip");
    // The limit and the signal are restored before the checks, so later writes in this process are
    // not cut.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(result.Written);
    EXPECT_NE(result.Error.find("File too large"), std::string::npos) << result.Error;
    // An empty folder means neither a partial target nor a temporary file was left.
    EXPECT_TRUE(Entries(folder).empty()) << Entries(folder).front();
}

} // namespace
