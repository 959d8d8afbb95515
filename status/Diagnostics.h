#pragma once
// The diagnostics bundle: one zip file for support holding the status report, the
// installation's configuration files as they are on disk, the product registry values, the
// service, the processes, the certificate lists with each certificate's public part, the
// messages and the feed's rows, and the versions of the program, the system and Qt. Never a
// private key, a key container or a password: the bundle is sent to other people. A file that
// cannot be read is named in "missing.txt" with the reason, and the bundle is still written.
#include "BoundedTask.h"
#include "StatusGatherer.h"
#include "ZipArchive.h"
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

// Members made from the installation, and what could not be read for them.
struct TCollected {
    std::vector<TZipMember> Members;
    std::vector<TMissingItem> Missing;
};

// The parts, each usable alone. Files are read with `read`, which raises with the reason.
using TReadFile = std::function<std::string(const std::string& path)>;
TCollected CollectFiles(IRegistry& registry, ISystemInfo& system, const TReadFile& read,
                        const std::vector<std::string>& settingsNames);
std::string RegistryText(IRegistry& registry);
TCollected CollectProcesses(std::shared_ptr<IProcessTable> table, const std::string& installFolder);
TCollected CollectCertificates(ICertificateStore& store, ISystemInfo& system);
std::string ServiceText(const TServiceReport& service);
std::string EnvironmentText(const TEnvironmentFacts& facts);
std::string MissingText(const std::vector<TMissingItem>& missing);

struct TDiagnosticsResult {
    bool Written = false;
    std::string Error; // why the bundle was not written
    std::vector<std::string> Members;
    std::vector<TMissingItem> Missing;
};

class TDiagnosticsJob {
public:
    // Collecting the installation's parts stops waiting for one after this long; the bundle
    // then says it is missing.
    static constexpr int CollectBoundMs = 20000;

    // Main thread: starts the status read and the collection at once.
    TDiagnosticsJob(const TPlatform& platform, std::string target, TDiagnosticsInput input,
                    TStatusOptions options = {}, TReadFile read = {});
    ~TDiagnosticsJob();
    TDiagnosticsJob(const TDiagnosticsJob&) = delete;
    TDiagnosticsJob& operator=(const TDiagnosticsJob&) = delete;

    // Main thread, called again and again while the hand-over runs: true once the bundle is
    // written or has failed.
    bool Step();
    int Percent() const; // 0 to 100
    const std::string& Stage() const { return FStage; }
    const TDiagnosticsResult& Result() const { return FResult; }
    const std::string& Target() const { return FTarget; }

    // The whole job on the main thread, running the hand-over while it waits.
    static TDiagnosticsResult Run(const TPlatform& platform, const std::string& target,
                                  TDiagnosticsInput input, TStatusOptions options = {});

private:
    void StartWriting();

    std::string FTarget;
    TDiagnosticsInput FInput;
    std::chrono::steady_clock::time_point FCollectDeadline;
    std::unique_ptr<TStatusJob> FStatus;
    TStatusReport FReport;
    std::vector<std::unique_ptr<TBoundedTask<TCollected>>> FParts;
    std::vector<std::string> FPartNames;
    std::unique_ptr<TBoundedTask<TDiagnosticsResult>> FWriter;
    std::string FStage;
    int FPercent = 0;
    bool FDone = false;
    TDiagnosticsResult FResult;
};

} // namespace cv
