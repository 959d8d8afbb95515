// Gathering the status: the log feed read as the window reads it, an item that never answers
// given up on at the bound, and the web server's certificate as the settings name it.
#include "status/StatusGatherer.h"

#include "config/CvRegistry.h"
#include "core/MainThread.h"
#include "notify/LoopbackServer.h"
#include "platform/posix/PosixProcessTable.h"
#include "platform/posix/PosixTcpClient.h"
#include "platform/sandbox/SandboxCertificateStore.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Loopback.h"
#include "support/TempFolder.h"
#include "web/CertTestSupport.h"
#include "web/CryptUtils.h"
#include "web/WebServerSettings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

using namespace cv;
using namespace cvtest;
using namespace std::chrono_literals;
using feedtest::FrameOf;
namespace feed = corvane::feed;

namespace {

// Adds one status update for each pair, key and value, in the order given.
feed::NotifyMessage Status(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    feed::NotifyMessage m;
    for (const auto& [k, v] : pairs) {
        auto* u = m.add_status_updates();
        u->set_key(k);
        u->mutable_status_update()->set_value(v);
    }
    return m;
}

// Runs the hand-over until `done` or `ms` have passed.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    // done is checked before the deadline, so a condition already true returns true without
    // pumping; false means ms passed first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        CheckSynchronize(10ms);
    }
    return true;
}

TEST(FeedProbe, WaitsForEveryApplicationsStateThenStopsEarly) {
    SetMainThread();
    feedtest::TLoopbackServer server;
    // 10000 ms is the reading time and 200 ms the settle time, as the test's own comments show.
    TFeedProbe probe(std::make_shared<TPosixTcpClient>(), std::make_shared<TRecordingSystemInfo>(),
                     server.Port(), 10000, 200);
    // WaitForClient is polled with 1 ms inside PumpUntil, so the probe's connection work can run
    // between polls.
    ASSERT_TRUE(PumpUntil([&] { return server.WaitForClient(1, 1ms); }, 5000));
    // The second application has a name but no state yet.
    ASSERT_TRUE(server.Send(FrameOf(Status({{"SYS.INFO.PACKAGE", "Corvane Pro 9.4"},
                                            {"SYS.INFO.SYSTEMID", " CV-1 "},
                                            {"SYS.APL.1.MAIN.AN", "Main station"},
                                            {"SYS.APL.1.MAIN.AS", "hot"},
                                            {"SYS.APL.2.SCADA.AN", "Scada"},
                                            {"SYS.APL.3.X.AS", "LUKEWARM"}}))));
    // The third entry has only a state, and "LUKEWARM" is no known state, so only two applications
    // appear. The lowercase "hot" is still taken as hot.
    ASSERT_TRUE(PumpUntil([&] { return probe.Report().Applications.size() == 2; }, 5000));
    // For 600 ms, three times the settle time, the probe keeps reading.
    EXPECT_FALSE(PumpUntil([&] { return probe.Finished(); }, 600))
        << "an application without its state keeps the feed being read";
    TFeedReport f = probe.Report();
    EXPECT_TRUE(f.Connected);
    EXPECT_TRUE(f.SysInfoReceived);
    // The value " CV-1 " is read with its spaces trimmed.
    EXPECT_EQ(f.SysInfo.SystemID, "CV-1");
    // Keys are kept without their "SYS.INFO." prefix.
    EXPECT_EQ(f.SysInfoKeys, (std::set<std::string>{"PACKAGE", "SYSTEMID"}))
        << "what was sent, so the rest is unknown";
    ASSERT_EQ(f.Applications.size(), 2u) << "a state off the list makes no application";
    EXPECT_TRUE(f.Applications[0].StateReported);
    EXPECT_EQ(f.Applications[0].State, as_Hot);
    EXPECT_FALSE(f.Applications[1].StateReported);

    ASSERT_TRUE(server.Send(FrameOf(Status({{"SYS.APL.2.SCADA.AS", "WARM"}}))));
    // Well before the ten seconds of reading: once quiet for the settle time.
    EXPECT_TRUE(PumpUntil([&] { return probe.Finished(); }, 5000));
    f = probe.Report();
    EXPECT_TRUE(f.Applications[1].StateReported);
    // The name comes from the key's segment ("SCADA"), not from the AN value "Scada".
    EXPECT_EQ(f.Applications[1].Name, "SCADA");
    EXPECT_EQ(f.Applications[1].State, as_Warm);
    ASSERT_FALSE(f.Rows.empty());
    // The first row records the connection itself.
    EXPECT_NE(f.Rows.front().find("Vornix Log Service connected"), std::string::npos);
}

TEST(FeedProbe, NobodyListeningReadsUntilTheTimeIsOver) {
    SetMainThread();
    TFeedProbe probe(std::make_shared<TPosixTcpClient>(), std::make_shared<TRecordingSystemInfo>(),
                     FreePort(), 300, 100);
    EXPECT_FALSE(probe.Finished());
    EXPECT_TRUE(PumpUntil([&] { return probe.Finished(); }, 5000));
    const TFeedReport f = probe.Report();
    EXPECT_FALSE(f.Connected);
    // Even without a connection the report names the host it tried.
    EXPECT_EQ(f.Host, "localhost");
    EXPECT_TRUE(f.Applications.empty());
}

// A service manager whose every call blocks until the test lets it go.
class THangingServices : public IServiceManager {
public:
    // Marks itself entered, wakes any waiter, then blocks until Release; the predicate makes a
    // spurious wakeup wait again. It then returns no handle.
    std::unique_ptr<IServiceManagerHandle> Open(uint32_t) override {
        std::unique_lock l(FLock);
        FEntered = true;
        FChanged.notify_all();
        FChanged.wait(l, [&] { return FReleased; });
        return nullptr;
    }
    // ERROR_ACCESS_DENIED_CODE is the code the service reader reports after a failed Open.
    uint32_t LastError() const override { return ERROR_ACCESS_DENIED_CODE; }
    // Sets the flag under the lock, so a waiter cannot miss it between its check and its wait.
    void Release() {
        std::lock_guard l(FLock);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FEntered = false;
    bool FReleased = false;
};

TEST(StatusJob, AnItemThatNeverAnswersIsGivenUpOnAtTheBound) {
    SetMainThread();
    TTempFolder temp;
    auto services = std::make_shared<THangingServices>();
    TPlatform p;
    p.Services = services;
    p.Registry = std::make_shared<TSandboxRegistry>(temp.Dir());
    p.Certificates = std::make_shared<TSandboxCertificateStore>(temp.Dir());
    p.System = std::make_shared<TRecordingSystemInfo>();
    p.Processes = std::make_shared<TPosixProcessTable>();
    p.Tcp = std::make_shared<TPosixTcpClient>();
    TStatusOptions options;
    // 400 ms is the bound the service item must hit; the other items answer within it.
    options.BoundMs = 400;
    options.FeedReadMs = 200;
    options.LogServicePort = FreePort();
    const int before = RunningAbandonedTasks();

    const TStatusReport r = TStatusJob::Run(p, options);
    EXPECT_FALSE(r.Service.Read);
    EXPECT_TRUE(r.Service.Installed) << "not knowing is not \"not installed\"";
    EXPECT_EQ(r.Service.Error, "no answer within 400 ms");
    EXPECT_EQ(r.Level, sl_Unknown);
    EXPECT_TRUE(r.Processes.Read) << "the other items answered meanwhile";
    EXPECT_TRUE(r.Web.Read);
    EXPECT_EQ(r.Version, ProgramVersion());
    // The blocked Open call still holds its task after the job returned.
    EXPECT_EQ(RunningAbandonedTasks(), before + 1) << "the hanging call still runs";

    // Without this the thread would stay blocked in Open for good.
    services->Release();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (RunningAbandonedTasks() != before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(RunningAbandonedTasks(), before) << "and ends by itself once let go";
}

// A process table whose snapshot fails.
class TNoSnapshot : public TPosixProcessTable {
public:
    bool Snapshot(std::vector<TSnapshotEntry>&) override { return false; }
    uint32_t LastError() const override { return ERROR_ACCESS_DENIED_CODE; }
};

TEST(StatusJob, ProcessCountsNotReadAreNotZero) {
    // A failed snapshot gives Read false and an error, not counts of zero.
    TProcessCountReport r = ReadProcessCounts(std::make_shared<TNoSnapshot>(), "/opt/Corvane/");
    EXPECT_FALSE(r.Read);
    EXPECT_EQ(r.Error, "the processes cannot be listed: access is denied (error 5)");
    // A folder that matches no process: Read is true and both counts are zero, which differs from
    // not read.
    r = ReadProcessCounts(std::make_shared<TPosixProcessTable>(), "/opt/none/");
    EXPECT_TRUE(r.Read);
    EXPECT_EQ(r.Kernel + r.Client, 0);
}

TEST(StatusJob, TheServiceAsTheManagerReportsIt) {
    TTempFolder temp;
    // Not installed: the manager opens, the service does not exist.
    TSandboxServiceManager manager(temp.Dir());
    TServiceReport r = ReadServiceReport(manager);
    EXPECT_FALSE(r.Installed);
    EXPECT_FALSE(r.Read);
    EXPECT_EQ(r.Error, "the service cannot be opened: the service does not exist (error 1060)");
    // Installed and stopped, with its start type.
    ASSERT_TRUE(TSandboxServiceManager::RegisterService(temp.Dir(), "Corvane",
                                                        winsvc::StartDisabled, {"/bin/true"}));
    r = ReadServiceReport(manager);
    EXPECT_TRUE(r.Installed);
    EXPECT_TRUE(r.Read);
    EXPECT_EQ(r.State, winsvc::StateStopped);
    EXPECT_EQ(r.StartType, int32_t(winsvc::StartDisabled));
    EXPECT_EQ(r.ProcessId, 0u);
    // A manager that refuses: the state is not known, and the service is not called missing.
    TSandboxServiceManager gone(temp.Dir() + "/nothing-here");
    r = ReadServiceReport(gone);
    EXPECT_TRUE(r.Installed);
    EXPECT_FALSE(r.Read);
    EXPECT_EQ(r.Error, "the service manager cannot be opened: access is denied (error 5)");
}

// The web server's settings and its certificate in a sandbox's registry and "My" store.
class WebReport : public ::testing::Test {
protected:
    // The product key is created first, then each value is written into it.
    void SetValues(std::initializer_list<std::pair<std::string, std::string>> values) {
        Registry.CreateKey(std::string(ProductsKey) + WebUIProduct, winreg::KeyWrite);
        for (const auto& [name, value] : values)
            WriteProductValue(Registry, WebUIProduct, name, value);
    }
    // A server certificate valid from `fromSeconds` to `toSeconds` around now, in "My", its
    // private key in a container of its own unless told otherwise.
    std::string AddCertificate(uint8_t serial, long fromSeconds, long toSeconds,
                               bool withKey = true) {
        TTestCertSpec spec;
        spec.CommonName = "pc1";
        spec.Title = "default";
        spec.Serial = {serial};
        spec.NotBeforeSeconds = fromSeconds;
        spec.NotAfterSeconds = toSeconds;
        spec.HasUsageExtension = true;
        spec.UsageExtension = {szOID_PKIX_KP_SERVER_AUTH};
        auto key = MakeTestKey();
        auto cert = Store.CreateFromEncoded(MakeCertificateDer(spec, key.get()));
        // The container is named after the serial in decimal, e.g. 0x11 gives "web-17". The
        // certificate points at it even when withKey is false, so it then names a key that is not
        // there.
        const std::string container = "web-" + std::to_string(serial);
        TKeyProvInfo info{container, "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                          wincrypt::AtSignature};
        cert->SetKeyProvInfo(&info);
        if (withKey)
            PutKey(Temp.Dir(), container, key.get());
        EXPECT_TRUE(Store.OpenSystemStore("My")->Add(*cert));
        return SerialNumberText({serial});
    }
    // Now() is the time against which validity and days left are judged.
    TWebReport Read() { return ReadWebReport(Registry, Store, System, Now()); }

    // Temp is declared first, so it exists when Registry and Store are built from its Dir.
    TTempFolder Temp;
    TSandboxRegistry Registry{Temp.Dir()};
    TSandboxCertificateStore Store{Temp.Dir()};
    TRecordingSystemInfo System;
};

TEST_F(WebReport, TheSelectedCertificatesValidity) {
    constexpr long Day = 86400;
    struct TCase {
        const char* What;
        long From, To;
        TCertificateState State;
        int32_t DaysLeft;
    };
    // Days left are whole days: 10 days and an hour count as 10, 400 days and an hour as 400, and
    // a certificate that has ended counts 0.
    const TCase cases[] = {
        {"ends in 10 days and an hour", -Day, 10 * Day + 3600, cs_Valid, 10},
        {"ends in 400 days", -Day, 400 * Day + 3600, cs_Valid, 400},
        {"ended an hour ago", -10 * Day, -3600, cs_Expired, 0},
        {"starts in 2 days", 2 * Day, 30 * Day, cs_NotYetValid, 29},
    };
    // Pre-incremented, so the first case gets 0x11 and each case adds a new certificate that the
    // rewritten serial then selects.
    uint8_t serial = 0x10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string s = AddCertificate(++serial, c.From, c.To);
        SetValues({{"Encrypted", "True"}, {"CertificateSerial", s}});
        const TWebReport w = Read();
        ASSERT_TRUE(w.Read);
        EXPECT_TRUE(w.UseHTTPS);
        EXPECT_EQ(w.Certificate.Serial, s);
        EXPECT_TRUE(w.Certificate.Found);
        EXPECT_EQ(w.Certificate.Subject, "pc1, default");
        EXPECT_EQ(w.Certificate.State, c.State);
        EXPECT_EQ(w.Certificate.DaysLeft, c.DaysLeft);
        EXPECT_TRUE(w.Certificate.HasNotAfter);
        EXPECT_GE(w.Certificate.NotAfter.Year, 2024);
    }
}

TEST_F(WebReport, ACertificateWithoutItsPrivateKeyIsNotTheOneServed) {
    // Added with false, so no key is written for the container the certificate names.
    const std::string s = AddCertificate(0x30, -86400, 400 * 86400, false);
    SetValues({{"Encrypted", "True"}, {"CertificateSerial", s}});
    const TWebReport w = Read();
    EXPECT_EQ(w.Certificate.Serial, s);
    EXPECT_FALSE(w.Certificate.Found);
    EXPECT_EQ(w.Certificate.Problem, "has no usable private key");
}

// Without administrator rights the machine's key is out of reach: whether the web server can
// use the certificate is not known, which is not the same as "no usable private key".
TEST_F(WebReport, AKeyOutOfThisAccountsReachLeavesTheCertificateUnknown) {
    const std::string s = AddCertificate(0x31, -86400, 400 * 86400);
    SetValues({{"Encrypted", "True"}, {"CertificateSerial", s}});
    // The variable is set only for the first Read and removed before the checks, so the second
    // Read below runs without it and finds the certificate.
    setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
    const TWebReport w = Read();
    unsetenv("VORNIX_SANDBOX_RIGHTS");
    EXPECT_TRUE(w.Read);
    EXPECT_FALSE(w.Certificate.Found);
    EXPECT_TRUE(w.Certificate.KeyUnreadable);
    EXPECT_EQ(w.Certificate.Problem, "has a private key this account may not read");
    EXPECT_TRUE(Read().Certificate.Found) << "an administrator reads it";
}

TEST_F(WebReport, SettingsAsTheWebServerTakesThem) {
    // "False" turns HTTPS off, but the lowercase "false" for ForwardHTTP leaves the redirect on.
    // The host name is taken from the origin URL without its port, and the serial names a
    // certificate that is not in the store.
    SetValues({{"Port", "8443"},
               {"Encrypted", "False"},
               {"ForwardHTTP", "false"},
               {"WebOriginsURL", "http://web.plant:8443"},
               {"LocalhostUseOnly", "True"},
               {"CertificateSerial", "0BADC0DE"}});
    TWebReport w = Read();
    EXPECT_EQ(w.Port, 8443);
    EXPECT_FALSE(w.UseHTTPS);
    EXPECT_TRUE(w.Redirect) << "only \"False\" turns it off";
    EXPECT_TRUE(w.LocalOnly);
    EXPECT_EQ(w.HostName, "web.plant");
    EXPECT_EQ(w.Certificate.Serial, "0BADC0DE");
    EXPECT_FALSE(w.Certificate.Found);
    EXPECT_EQ(w.Certificate.Problem, "is not in the certificate store");

    // The key is created again before values are written, as SetValues does.
    Registry.CreateKey(std::string(ProductsKey) + WebUIProduct, winreg::KeyWrite);
    WriteProductValue(Registry, WebUIProduct, "CertificateSerial", "");
    WriteProductValue(Registry, WebUIProduct, "WebOriginsURL", "");
    w = Read();
    EXPECT_TRUE(w.Certificate.Serial.empty());
    // With an empty serial and origin, the host name falls back to the computer's name.
    EXPECT_EQ(w.HostName, "pc1.plant.local") << "the computer's name without an origin";
}

} // namespace
