#pragma once
// Gathers the status report: the service, the process counts and the web server's settings
// each on a thread of its own, the log feed on the main thread (its data source hands its
// batches over there, as the window's does), all within one bound.
#include "BoundedTask.h"
#include "StatusReport.h"
#include "notify/SocketDataSource.h"
#include "platform/Platform.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace cv {

struct TStatusOptions {
    uint16_t LogServicePort = LogServicePort;
    // Every item that has not answered this long after the start is given up on, so the
    // whole command ends within three seconds.
    int BoundMs = 2600;
    // Status batches are read this long at most; less once the applications and the system
    // information have been quiet for FeedSettleMs.
    int FeedReadMs = 2000;
    int FeedSettleMs = 300;
    // Local time for the certificate's validity; the system clock when empty.
    std::function<TDateTime()> Clock;
};

// A process table that notes whether a snapshot failed: the process list takes a failed
// snapshot for an empty one, and the report must tell the two apart.
class TSnapshotWatch : public IProcessTable {
public:
    explicit TSnapshotWatch(std::shared_ptr<IProcessTable> table);
    bool Snapshot(std::vector<TSnapshotEntry>& out) override;
    std::unique_ptr<IProcessHandle> Open(uint32_t processId, uint32_t access) override {
        return FTable->Open(processId, access);
    }
    std::string FileVersion(const std::string& path) override { return FTable->FileVersion(path); }
    uint32_t CurrentProcessId() override { return FTable->CurrentProcessId(); }
    void EnableDebugPrivilege() override { FTable->EnableDebugPrivilege(); }
    uint32_t LastError() const override { return FTable->LastError(); }

    bool Failed() const { return FFailed; }
    std::string FailureText() const;

private:
    std::shared_ptr<IProcessTable> FTable;
    bool FFailed = false;
    uint32_t FError = 0;
};

// The single items, each usable alone.
TServiceReport ReadServiceReport(IServiceManager& manager);
TProcessCountReport ReadProcessCounts(std::shared_ptr<IProcessTable> table,
                                      const std::string& installFolder);
// `now` is local time.
TWebReport ReadWebReport(IRegistry& registry, ICertificateStore& store, ISystemInfo& system,
                         TDateTime now);

// The log feed read the way the window reads it: a data source of its own that connects to
// the log service and keeps what the batches bring. Lives on the main thread, whose hand-over
// must run meanwhile.
class TFeedProbe {
public:
    TFeedProbe(std::shared_ptr<ITcpClient> tcp, std::shared_ptr<ISystemInfo> system, uint16_t port,
               int readMs, int settleMs);
    // Stops the data source's reader and waits for it.
    ~TFeedProbe();
    TFeedProbe(const TFeedProbe&) = delete;
    TFeedProbe& operator=(const TFeedProbe&) = delete;

    // The reading time is over, or every application has reported its state, the system
    // information is in and neither has changed for the settle time.
    bool Finished() const;
    TFeedReport Report() const;

private:
    using TClock = std::chrono::steady_clock;
    void StatusUpdate(const std::string& key, const std::string& value);

    std::unique_ptr<TSocketDataSource> FSource;
    uint16_t FPort;
    TClock::time_point FEnd;
    TClock::duration FSettle;
    TClock::time_point FLastChange;
    bool FConnected = false;
    bool FSysInfoReceived = false;
    std::set<int32_t> FStateReported; // applications whose "AS" key was accepted
    std::set<std::string> FSysInfoKeys;
};

class TStatusJob {
public:
    // Main thread: starts every item at once.
    TStatusJob(const TPlatform& platform, TStatusOptions options = {});
    ~TStatusJob();
    TStatusJob(const TStatusJob&) = delete;
    TStatusJob& operator=(const TStatusJob&) = delete;

    // Main thread, called again and again while the hand-over runs: true once every item has
    // answered or the bound has passed.
    bool Step();
    // Items answered so far, of ItemCount.
    int Answered() const;
    static constexpr int ItemCount = 4;
    // After Step said true: the report, evaluated; items that did not answer say so.
    TStatusReport TakeReport();

    // The whole job on the main thread, running the hand-over while it waits.
    static TStatusReport Run(const TPlatform& platform, TStatusOptions options = {});

private:
    TStatusOptions FOptions;
    std::chrono::steady_clock::time_point FDeadline;
    std::unique_ptr<TBoundedTask<TServiceReport>> FService;
    std::unique_ptr<TBoundedTask<TProcessCountReport>> FProcesses;
    std::unique_ptr<TBoundedTask<TWebReport>> FWeb;
    std::unique_ptr<TFeedProbe> FFeed;
};

} // namespace cv
