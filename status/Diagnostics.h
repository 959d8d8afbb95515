#pragma once
// The diagnostics bundle: one zip file for support. Its first member, index.txt, says what
// each member is, where it came from, its size, its SHA-256 and when it was read, what was cut
// and what could not be read, and which members are copied as they are on disk (the sender
// reads those before sending). Then the status report, the installation's configuration
// files, the product registry values, the service, the processes, the certificate lists with
// each certificate's public part, the messages and the feed's rows, and the versions of the
// program, the system and Qt. Never a private key or a key container.
//
// Bounds: each file is read in bounded memory, its last FileTailBytes at most; the whole
// bundle stays under BundleLimitBytes; the archive is written straight to a file beside the
// target and never held in memory. Below the folders it reads, no link or junction is
// followed and only regular files are read. A person may cancel: no file is left.
#include "BoundedTask.h"
#include "StatusGatherer.h"
#include "ZipArchive.h"
#include "platform/GuardedFiles.h"
#include "platform/Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace cv {

// What only the Qt side knows.
struct TEnvironmentFacts {
    std::string OperatingSystem;
    std::string QtVersion;
    std::vector<std::string> Screens; // one line each: name, size, position, scale
};

struct TDiagnosticsInput {
    // The per-user settings files the program keeps, by name ("VornixControlPanel", ...).
    std::vector<std::string> SettingsNames;
    // The window's message history as text; without a window, none.
    bool HasWindow = false;
    std::string MessageHistory;
    // The rows the window's feed keeps; without a window, those the status read brings in.
    std::vector<std::string> FeedRows;
    TEnvironmentFacts Environment;
};

struct TMissingItem {
    std::string What; // the member, or the file it would have been made from
    std::string Reason;
};

// One member as it is collected, with what the index says of it.
struct TBundleMember {
    std::string Name; // as wanted; made unique when the bundle is arranged
    std::string Bytes;
    std::string Source; // the file it was read from; empty: made by the program
    uint64_t SourceSize = 0;
    bool Cut = false;      // Bytes hold only the end of the source
    bool Verbatim = false; // copied as it is on disk, nothing looked inside
    bool Whole = false;    // kept whole or left out (a certificate), never cut to fit
    std::string ReadTime;  // when it was read or made, with the UTC offset
};

// Members made from the installation, and what could not be read for them.
struct TCollected {
    std::vector<TBundleMember> Members;
    std::vector<TMissingItem> Missing;
};

// A file of the installation or the user's profile the bundle copies: `Relative` below the
// folder `Root`, which may itself be a link; `Member` is its name in the bundle.
struct TBundleFile {
    std::string Member;
    std::string Root;
    std::string Relative;
    std::string NoRoot;    // why there is no root, when Root is empty
    bool Settings = false; // a per-user settings file, which the window writes
};

// How files are read: ReadFileTail unless a test says otherwise.
using TReadTail = std::function<TFileTail(const std::string& root, const std::string& relative,
                                          uint64_t maxBytes)>;

// The parts, each usable alone.
std::vector<TBundleFile> BundleFiles(IRegistry& registry, ISystemInfo& system,
                                     const std::vector<std::string>& settingsNames);
TCollected CollectFiles(const std::vector<TBundleFile>& files, const TReadTail& read,
                        uint64_t maxBytes);
std::string RegistryText(IRegistry& registry);
TCollected CollectProcesses(std::shared_ptr<IProcessTable> table, const std::string& installFolder);
TCollected CollectCertificates(ICertificateStore& store, ISystemInfo& system);
std::string ServiceText(const TServiceReport& service);
std::string EnvironmentText(const TEnvironmentFacts& facts);
std::string MissingText(const std::vector<TMissingItem>& missing);

// Facts the index opens with.
struct TBundleFacts {
    std::string Created; // with the UTC offset
    std::string Computer;
    std::string Version;
    std::string MadeBy; // "the command line (/Diagnostics)", "the window (Save Diagnostics...)"
    uint64_t FileTailBytes = 0;
    uint64_t LimitBytes = 0;
};

// Puts the bundle in order: index.txt first, then the members in the order given, each name
// made unique ("files/a.par", "files/a-2.par"), and the whole kept under the limit (a member
// that does not fit is cut to its end, or left out when it must stay whole, and the index says
// so). `missing` gains what was left out. The members' bytes are moved, not copied.
std::vector<TZipMember> ArrangeBundle(std::vector<TBundleMember>&& members,
                                      std::vector<TMissingItem>& missing,
                                      const TBundleFacts& facts);

struct TDiagnosticsResult {
    bool Written = false;
    bool Cancelled = false;
    std::string Error; // why the bundle was not written
    std::vector<std::string> Members;
    std::vector<TMissingItem> Missing;
};

struct TDiagnosticsOptions {
    // Collecting the installation's parts stops waiting for one after this long; the bundle
    // then says it is missing.
    int CollectBoundMs = 20000;
    // The write gives up when the target takes nothing for this long (a share that does not
    // answer, a FIFO nobody reads).
    int WriteStallMs = 30000;
    uint64_t FileTailBytes = 4 * 1024 * 1024;
    uint64_t LimitBytes = 64 * 1024 * 1024;
    std::string MadeBy = "the command line (/Diagnostics)";
    TReadTail Read; // ReadFileTail when empty
};

class TDiagnosticsJob {
public:
    // Main thread: starts the status read and the collection at once.
    TDiagnosticsJob(const TPlatform& platform, std::string target, TDiagnosticsInput input,
                    TStatusOptions options = {}, TDiagnosticsOptions diagnostics = {});
    ~TDiagnosticsJob();
    TDiagnosticsJob(const TDiagnosticsJob&) = delete;
    TDiagnosticsJob& operator=(const TDiagnosticsJob&) = delete;

    // Main thread, called again and again while the hand-over runs: true once the bundle is
    // written or has failed.
    bool Step();
    // Main thread: ends the job now, leaving no file (a write stuck in the system removes its
    // file when the system lets it go). False when it came too late: the bundle is already
    // taking the target's place and the job ends as written.
    bool Cancel();
    int Percent() const; // 0 to 100
    const std::string& Stage() const { return FStage; }
    const TDiagnosticsResult& Result() const { return FResult; }
    const std::string& Target() const { return FTarget; }

    // The whole job on the main thread, running the hand-over while it waits.
    static TDiagnosticsResult Run(const TPlatform& platform, const std::string& target,
                                  TDiagnosticsInput input, TStatusOptions options = {},
                                  TDiagnosticsOptions diagnostics = {});

private:
    void StartWriting();
    void Finish(TDiagnosticsResult result, const char* stage);

    TPlatform FPlatform;
    std::string FTarget;
    TDiagnosticsInput FInput;
    TDiagnosticsOptions FOptions;
    std::chrono::steady_clock::time_point FCollectDeadline;
    std::unique_ptr<TStatusJob> FStatus;
    TStatusReport FReport;
    std::vector<std::unique_ptr<TBoundedTask<TCollected>>> FParts;
    std::vector<std::string> FPartNames;
    std::shared_ptr<TWriteControl> FWriteControl;
    std::unique_ptr<TBoundedTask<TDiagnosticsResult>> FWriter;
    uint64_t FWriteEstimate = 1;
    uint64_t FLastProgress = 0;
    std::chrono::steady_clock::time_point FLastProgressAt;
    std::string FStage;
    bool FDone = false;
    TDiagnosticsResult FResult;
};

} // namespace cv
