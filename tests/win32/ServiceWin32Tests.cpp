// TCvService and the service manager backend against the real service control manager,
// with the test service installed as "Corvane".
// The ports come before windows.h (in TestServiceInstall.h): their constants share the names
// of its macros.
#include "platform/win32/Win32ServiceManager.h"
#include "service/ServiceStatus.h"
#include "support/Pump.h"

#include "TestServiceInstall.h"

#include "core/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// windows.h renames OpenService to OpenServiceW; the port method has the plain name.
#undef OpenService

using namespace cv;
using cv::test::TInstalledTestService;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The poll interval given to each TCvService, also used as the unit for short waits such as 5 *
// kPollMs.
constexpr int kPollMs = 100;
// Force's bound; the hung-service tests expect waits close to it, and the failure text gives it as
// "3 s".
constexpr int kForceBoundMs = 3000;

using cvtest::PumpUntil;

class ServiceWin32 : public ::testing::Test {
protected:
    // Marks the suite's thread as the main thread once, so that IsMainThread in the handler can
    // tell it apart.
    static void SetUpTestSuite() { SetMainThread(); }
    void TearDown() override { DiscardPendingCalls(); }

    // A TCvService whose handler records each state it is told about, on the main thread.
    std::unique_ptr<TCvService> MakeService(int forceBoundMs = kForceBoundMs) {
        // The handler counts calls made off the main thread and records Status at each call;
        // FService is set only after construction, so a call made during construction records -1.
        auto service = std::make_unique<TCvService>(
            FManager,
            [this] {
                FOffMainThread += IsMainThread() ? 0 : 1;
                FSeen.push_back(FService ? FService->Status() : -1);
            },
            forceBoundMs, kPollMs);
        FService = service.get();
        return service;
    }

    bool PumpUntilStatus(int32_t state, int timeoutMs = 10000) {
        // Pumps main-thread work until the status matches, 10 s by default.
        return PumpUntil([&] { return FService->Status() == state; }, timeoutMs);
    }

    bool Saw(int32_t state) const {
        for (int32_t s : FSeen)
            if (s == state)
                return true;
        return false;
    }

    // One manager per test, shared by every TCvService that the test creates, fresh ones included.
    std::shared_ptr<TWin32ServiceManager> FManager = std::make_shared<TWin32ServiceManager>();
    TCvService* FService = nullptr;
    std::vector<int32_t> FSeen;
    int FOffMainThread = 0;
};

TEST_F(ServiceWin32, NotInstalledIsUnknownAndUnavailableAndCommandsDoNothing) {
    // The service is removed first, yet the first notification still arrives, with status 0.
    ASSERT_TRUE(cv::test::RemoveCorvaneService());
    auto service = MakeService();
    ASSERT_TRUE(PumpUntil([&] { return !FSeen.empty(); }));
    EXPECT_EQ(service->Status(), 0);
    std::string text;
    service->GetServiceStatusString(text);
    EXPECT_EQ(text, "Unknown");
    service->GetServiceStartTypeString(text);
    EXPECT_EQ(text, "Unavailable");
    EXPECT_FALSE(service->ServiceCanBeStarted());
    const auto start = Clock::now();
    service->Start();
    service->Stop();
    service->Force();
    // With no service there is nothing to wait for, so all three commands return within 1 s.
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_FALSE(service->ChangeServiceStartType(winsvc::StartAuto));
    EXPECT_EQ(service->ServStartType(), TCvService::StartTypeUnavailable);
}

TEST_F(ServiceWin32, FirstPollReportsTheStoppedStateOnTheMainThread) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    std::string text;
    service->GetServiceStartTypeString(text);
    EXPECT_EQ(text, "Manual");
    EXPECT_TRUE(service->ServiceCanBeStarted());
    ASSERT_TRUE(PumpUntil([&] { return !FSeen.empty(); }));
    EXPECT_EQ(FSeen, std::vector<int32_t>{winsvc::StateStopped});
    EXPECT_EQ(FOffMainThread, 0);
    // No change, no further event.
    PumpUntil([] { return false; }, 5 * kPollMs);
    EXPECT_EQ(FSeen.size(), 1u);
}

TEST_F(ServiceWin32, StartAndStopAreSeenByThePoll) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateStopped));
    service->Start();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateRunning));
    EXPECT_TRUE(service->ServiceRunning());
    std::string text;
    service->GetServiceStatusString(text);
    EXPECT_EQ(text, "Running");
    service->Stop();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateStopped));
    EXPECT_FALSE(service->ServiceRunning());
    // The handler saw Running on the way, and the last state it saw is Stopped.
    EXPECT_TRUE(Saw(winsvc::StateRunning));
    EXPECT_EQ(FSeen.back(), int32_t(winsvc::StateStopped));
    EXPECT_EQ(FOffMainThread, 0);
}

TEST_F(ServiceWin32, TheProcessIdIsTheRunningServicesAndNoneWhenStopped) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto scm = FManager->Open(winsvc::ManagerConnect);
    ASSERT_TRUE(scm);
    auto handle = scm->OpenService("Corvane", winsvc::AccessQueryStatus);
    ASSERT_TRUE(handle);
    // Starts at 1, so reading back 0 shows that QueryProcessId wrote it.
    uint32_t pid = 1;
    ASSERT_TRUE(handle->QueryProcessId(pid));
    EXPECT_EQ(pid, 0u);
    auto service = MakeService();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateStopped));
    service->Start();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateRunning));
    ASSERT_TRUE(handle->QueryProcessId(pid));
    EXPECT_NE(pid, 0u);
    // The service runs in its own process, not in the test's.
    EXPECT_NE(pid, ::GetCurrentProcessId());
    service->Stop();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateStopped));
    ASSERT_TRUE(handle->QueryProcessId(pid));
    EXPECT_EQ(pid, 0u);
    // Without the right to ask, the manager refuses.
    auto noRights = scm->OpenService("Corvane", winsvc::AccessQueryConfig);
    ASSERT_TRUE(noRights);
    EXPECT_FALSE(noRights->QueryProcessId(pid));
    EXPECT_EQ(FManager->LastError(), ERROR_ACCESS_DENIED_CODE);
}

TEST_F(ServiceWin32, ForceStopsARunningServiceBeforeReturning) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    service->Start();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateRunning));
    const auto start = Clock::now();
    service->Force();
    // Force returns within the bound, and the manager already reports Stopped before the poll
    // catches up.
    EXPECT_LT(Clock::now() - start, milliseconds(kForceBoundMs));
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_STOPPED));
    EXPECT_TRUE(PumpUntilStatus(winsvc::StateStopped));
}

TEST_F(ServiceWin32, ForceOnAStoppedServiceReturnsAtOnce) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    const auto start = Clock::now();
    service->Force();
    // A stopped service needs no waiting, so Force returns within 500 ms.
    EXPECT_LT(Clock::now() - start, milliseconds(500));
}

TEST_F(ServiceWin32, ForceOnAHungServiceEndsAtTheBound) {
    TInstalledTestService installed(/*hung=*/true);
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    service->Start();
    ASSERT_TRUE(PumpUntilStatus(winsvc::StateRunning));
    service->Stop(); // ignored as well
    const auto start = Clock::now();
    service->Force();
    const auto waited = Clock::now() - start;
    // The hung service ignores the stop, so Force waits the full bound (100 ms slack below, 2 s
    // above) and the service is still running when it returns.
    EXPECT_GE(waited, milliseconds(kForceBoundMs - 100));
    EXPECT_LT(waited, milliseconds(kForceBoundMs + 2000));
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_RUNNING));
}

// The command-line commands on the real manager: a restart script leaves the service running,
// and a stop the service ignores fails at the bound.
TEST_F(ServiceWin32, StartAndStopWaitForTheirStateSoARestartLeavesTheServiceRunning) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    // Uses the class's default bound rather than kForceBoundMs.
    auto service = MakeService(TCvService::DefaultForceBoundMs);
    const auto t0 = Clock::now();
    TServiceCommandResult r = service->StartAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_RUNNING));
    const auto t1 = Clock::now();
    r = service->StopAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_STOPPED));
    const auto t2 = Clock::now();
    r = service->StartAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_RUNNING));
    auto ms = [](auto d) { return long(std::chrono::duration_cast<milliseconds>(d).count()); };
    // The timings are printed for information only; nothing checks them.
    std::printf("wine: start %ld ms, stop %ld ms, start %ld ms\n", ms(t1 - t0), ms(t2 - t1),
                ms(Clock::now() - t2));
    // A stop sent while the start is still pending waits for it first.
    ASSERT_TRUE(service->StopAndWait().Reached);
    // Start returns without waiting, so StopAndWait must first wait for the pending start and
    // still end Stopped.
    service->Start();
    r = service->StopAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(TInstalledTestService::State(), DWORD(SERVICE_STOPPED));
}

TEST_F(ServiceWin32, AStopTheServiceIgnoresFailsAtTheBound) {
    TInstalledTestService installed(/*hung=*/true);
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    ASSERT_TRUE(service->StartAndWait().Reached);
    const auto start = Clock::now();
    TServiceCommandResult r = service->StopAndWait();
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(r.Reached);
    // The failure text gives the bound in seconds and the state the service is in.
    EXPECT_EQ(r.Reason, "the service did not reach Stopped within 3 s (it is Running)");
    EXPECT_GE(waited, milliseconds(kForceBoundMs - 100));
    EXPECT_LT(waited, milliseconds(kForceBoundMs + 2000));
}

TEST_F(ServiceWin32, StartTypeChangesRoundTripThroughTheManager) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    struct {
        const char* Text;
        bool CanBeStarted;
    } const cases[] = {{"Automatic", true}, {"Disabled", false}, {"Manual", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const size_t events = FSeen.size();
        EXPECT_TRUE(
            service->ChangeServiceStartType(TCvService::GetServiceStartTypeConstant(c.Text)));
        // The start-type change raises the notification synchronously: the count grows without any
        // pumping.
        EXPECT_EQ(FSeen.size(), events + 1); // raised on this thread, directly
        std::string text;
        service->GetServiceStartTypeString(text);
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(service->ServiceCanBeStarted(), c.CanBeStarted);
        // A new object reads the start type from the manager.
        TCvService fresh(FManager, {}, kForceBoundMs, kPollMs);
        fresh.GetServiceStartTypeString(text);
        EXPECT_EQ(text, c.Text);
    }
}

TEST_F(ServiceWin32, OutOfRangeStartTypeChangesNothingButStillNotifiesOnce) {
    TInstalledTestService installed(false, SERVICE_AUTO_START);
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    // Each of these values is rejected, each still raises exactly one notification, and the
    // installed automatic start type stays both here and in a fresh object.
    for (int32_t type : {0, 1, 5, -1}) {
        SCOPED_TRACE(type);
        const size_t events = FSeen.size();
        EXPECT_FALSE(service->ChangeServiceStartType(type));
        EXPECT_EQ(FSeen.size(), events + 1);
        EXPECT_EQ(service->ServStartType(), int32_t(winsvc::StartAuto));
    }
    TCvService fresh(FManager, {}, kForceBoundMs, kPollMs);
    EXPECT_EQ(fresh.ServStartType(), int32_t(winsvc::StartAuto));
}

TEST_F(ServiceWin32, DisabledServiceDoesNotStart) {
    TInstalledTestService installed(false, SERVICE_DISABLED);
    CV_REQUIRE_TEST_SERVICE(installed);
    auto service = MakeService();
    EXPECT_FALSE(service->ServiceCanBeStarted());
    service->Start();
    // Start has no effect on a disabled service; after five polls the status is still Stopped.
    PumpUntil([] { return false; }, 5 * kPollMs);
    EXPECT_EQ(service->Status(), int32_t(winsvc::StateStopped));
}

// The backend's refusals carry Windows' codes, which the sandbox's manager mirrors.
TEST_F(ServiceWin32, ManagerRefusalsReportTheWindowsErrorCodes) {
    TInstalledTestService installed;
    CV_REQUIRE_TEST_SERVICE(installed);
    auto scm = FManager->Open(winsvc::ManagerConnect);
    ASSERT_TRUE(scm);
    EXPECT_FALSE(scm->OpenService("NoSuchVornixService", winsvc::AccessQueryStatus));
    EXPECT_EQ(FManager->LastError(), ERROR_SERVICE_DOES_NOT_EXIST_CODE);

    auto service = scm->OpenService("Corvane", winsvc::AccessAll);
    ASSERT_TRUE(service);
    TServiceStatusInfo status;
    EXPECT_FALSE(service->Control(winsvc::ControlStop, status));
    // Stopping a service that is not running fails with not active.
    EXPECT_EQ(FManager->LastError(), ERROR_SERVICE_NOT_ACTIVE_CODE);

    ASSERT_TRUE(service->Start());
    // Waits at the manager until the service runs, so the second Start meets an already-running
    // service.
    ASSERT_TRUE(TInstalledTestService::WaitForState(SERVICE_RUNNING, 10000));
    EXPECT_FALSE(service->Start());
    EXPECT_EQ(FManager->LastError(), ERROR_SERVICE_ALREADY_RUNNING_CODE);

    // Kept per thread: another thread's failure does not overwrite this one's code.
    std::thread other([&] {
        auto m = FManager->Open(winsvc::ManagerConnect);
        if (m)
            m->OpenService("NoSuchVornixService", winsvc::AccessQueryStatus);
    });
    other.join();
    EXPECT_EQ(FManager->LastError(), ERROR_SERVICE_ALREADY_RUNNING_CODE);

    auto limited = scm->OpenService("Corvane", winsvc::AccessQueryStatus);
    ASSERT_TRUE(limited);
    // A status-only handle may not send control requests.
    EXPECT_FALSE(limited->Control(winsvc::ControlStop, status));
    EXPECT_EQ(FManager->LastError(), ERROR_ACCESS_DENIED_CODE);

    uint32_t startType = 0;
    auto config = scm->OpenService("Corvane", winsvc::AccessQueryConfig);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->QueryStartType(startType));
    // The test service is installed to start on demand.
    EXPECT_EQ(startType, winsvc::StartDemand);
}

} // namespace
