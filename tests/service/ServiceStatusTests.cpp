/*
 * Tests TCvService against a sandboxed service manager: polled state changes reaching the callback
 * through the main-thread hand-over that PumpUntil pumps, the plain and waiting commands,
 * start-type reads and writes, and the texts and constants for states and start types. MakeService
 * wires each service's callback into a TEvents record, which counts calls and logs the status read
 * in each. TFlakyManager wraps the sandbox manager to inject failures into the test thread's own
 * calls while gating the polling thread's start-type calls. The fixture's SetUp sets the main
 * thread before each test body runs.
 */
#include "service/ServiceStatus.h"

#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Pump.h"
#include "support/Sandbox.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

#include <mutex>

#include <condition_variable>

#include <atomic>
#include <chrono>

using namespace cv;
using cvtest::PumpUntil;
using cvtest::TSandbox;

namespace {

// Count grows by one per callback; States holds the status read in each callback, so consecutive
// entries show the sequence of reported states.
struct TEvents {
    int Count = 0;
    std::vector<int32_t> States;
    TCvService* Service = nullptr;
};

// forceBoundMs and pollMs go straight to the TCvService constructor; tests that need a short
// forced-stop bound pass 1500. events is captured by reference, so it must outlive the returned
// service.
std::unique_ptr<TCvService> MakeService(const std::string& sandbox, TEvents& events,
                                        int forceBoundMs = 20000, int pollMs = 100) {
    auto manager = std::make_shared<TSandboxServiceManager>(sandbox);
    auto svc = std::make_unique<TCvService>(
        manager,
        [&events] {
            ++events.Count;
            if (events.Service)
                events.States.push_back(events.Service->Status());
        },
        forceBoundMs, pollMs);
    // Set only after construction: a callback raised before this line increments Count but records
    // no state.
    events.Service = svc.get();
    return svc;
}

// Elapsed milliseconds on the steady clock, for the timing bounds the tests check.
long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
}

} // namespace

class ServiceStatusTest : public ::testing::Test {
protected:
    // Runs before each test body, so every service below is created after the main thread is set.
    void SetUp() override { SetMainThread(); }
};

TEST_F(ServiceStatusTest, FirstPollReportsOnceOnTheMainThread) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    EXPECT_EQ(events.Count, 0) << "state events arrive only through the hand-over";
    // The report arrives only while pumping; the sandbox service is stopped at first.
    ASSERT_TRUE(PumpUntil([&] { return events.Count > 0; }));
    EXPECT_EQ(svc->Status(), int32_t(winsvc::StateStopped));
    // No further change: no further event.
    PumpUntil([] { return false; }, 400);
    EXPECT_EQ(events.Count, 1);
}

TEST_F(ServiceStatusTest, ServiceNotInstalledIsUnknownAndUnavailable) {
    TSandbox sb;
    // Deletes the service from the sandbox before the wrapper first polls it, so its status reads
    // as 0.
    TSandboxServiceManager::DeleteService(sb.Dir(), "Corvane");
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    ASSERT_TRUE(PumpUntil([&] { return events.Count > 0; }));
    EXPECT_EQ(svc->Status(), 0);
    std::string text;
    svc->GetServiceStatusString(text);
    EXPECT_EQ(text, "Unknown");
    svc->GetServiceStartTypeString(text);
    EXPECT_EQ(text, "Unavailable");
    EXPECT_FALSE(svc->ServiceCanBeStarted());
    // Start, Stop and Force on a missing service must each return without waiting out the 20000 ms
    // force bound; all three together take under 500 ms.
    auto start = std::chrono::steady_clock::now();
    svc->Start();
    svc->Stop();
    svc->Force();
    EXPECT_LT(MsSince(start), 500);
    // 2 is the type the start-type test below maps to Automatic; with no service the change fails.
    EXPECT_FALSE(svc->ChangeServiceStartType(2));
}

TEST_F(ServiceStatusTest, StartAndStopAreSeenThroughPolling) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    ASSERT_TRUE(PumpUntil([&] { return events.Count > 0; }));
    EXPECT_TRUE(svc->ServiceCanBeStarted());
    svc->Start();
    ASSERT_TRUE(PumpUntil([&] { return svc->ServiceRunning(); }));
    std::string text;
    svc->GetServiceStatusString(text);
    EXPECT_EQ(text, "Running");

    svc->Stop();
    // Stop returns before the state changes, so the cached status stays Running until a later poll
    // reads the new one.
    EXPECT_TRUE(svc->ServiceRunning()) << "Stop does not wait; the next poll sees the change";
    ASSERT_TRUE(PumpUntil([&] { return svc->Status() == int32_t(winsvc::StateStopped); }));
    // Every state the poll saw was reported, in order, without repeats.
    ASSERT_FALSE(events.States.empty());
    EXPECT_EQ(events.States.back(), int32_t(winsvc::StateStopped));
    // Consecutive entries differ, so a poll that reads an unchanged state raises no event.
    for (size_t i = 1; i < events.States.size(); ++i)
        EXPECT_NE(events.States[i], events.States[i - 1]);
    // The Running state the start reached must appear somewhere in the recorded history.
    EXPECT_NE(std::find(events.States.begin(), events.States.end(), int32_t(winsvc::StateRunning)),
              events.States.end());
}

TEST_F(ServiceStatusTest, StartTypeChangesRoundTripAndAlwaysRaiseTheEvent) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    ASSERT_TRUE(PumpUntil([&] { return events.Count > 0; }));
    // Each case gives the requested type, whether the change succeeds, the start-type text
    // afterwards and whether a start is then possible. The failing types 0, 1 and 7 keep the last
    // successful one, Manual, so the text stays Manual.
    struct {
        int32_t type;
        bool ok;
        const char* text;
        bool canStart;
    } cases[] = {
        {2, true, "Automatic", true}, {4, true, "Disabled", false}, {3, true, "Manual", true},
        {0, false, "Manual", true},   {1, false, "Manual", true},   {7, false, "Manual", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Nothing is pumped between this count and the check, so the one extra event comes from
        // the change call itself, not from a poll.
        int before = events.Count;
        EXPECT_EQ(svc->ChangeServiceStartType(c.type), c.ok);
        EXPECT_EQ(events.Count, before + 1) << "raised directly, once, success or not";
        std::string text;
        svc->GetServiceStartTypeString(text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(svc->ServiceCanBeStarted(), c.canStart);
    }
    // Another process sees the stored start type.
    TEvents other;
    // A new wrapper on the same sandbox reads 3, the type of the last successful change, so the
    // change was stored in the sandbox and not only in the first object.
    auto second = MakeService(sb.Dir(), other);
    EXPECT_EQ(second->ServStartType(), 3);
}

namespace {

// The sandbox's manager, but the next `FailNext` start-type calls of the test's own thread fail
// with `FailWith`, as Wine's manager answers ERROR_INVALID_HANDLE now and then under concurrent
// callers. The polling thread reads the start type too: its calls pass through, once let, so
// they neither take the failures meant for the test nor overwrite what it checks.
class TFlakyManager : public IServiceManager {
public:
    // The wrapped sandbox manager does the real work; this class only decides, per thread, whether
    // a call fails before reaching it.
    explicit TFlakyManager(const std::string& sandbox)
        : FInner(std::make_shared<TSandboxServiceManager>(sandbox)) {}

    // Holds the other threads' start-type calls until LetOthers.
    void HoldOthers() {
        std::lock_guard lock(FGateMutex);
        FHeld = true;
    }
    void LetOthers() {
        {
            std::lock_guard lock(FGateMutex);
            FHeld = false;
        }
        // Notifies after the lock is released, so woken threads can take FGateMutex at once.
        FGate.notify_all();
    }

    // Wraps each opened manager handle, so the service handles it opens send their calls through
    // this manager's failure rules.
    std::unique_ptr<IServiceManagerHandle> Open(uint32_t access) override {
        auto inner = FInner->Open(access);
        if (!inner)
            return {};
        return std::make_unique<TManagerHandle>(std::move(inner), *this);
    }
    uint32_t LastError() const override {
        // On the test's thread a nonzero injected error wins; after a real success Succeeded
        // resets it to 0 and the inner manager's error shows. Other threads always see the inner
        // error.
        return OwnThread() && FError ? FError.load() : FInner->LastError();
    }

    // Start-type calls on the owner thread still to fail before reaching the inner handle; each
    // failure takes one off.
    std::atomic<int> FailNext{0};
    uint32_t FailWith = ERROR_INVALID_HANDLE_CODE;
    // Status queries of the test's own thread: the first `QueriesPass` answer, the next
    // `QueriesFail` fail with ERROR_INVALID_HANDLE.
    std::atomic<int> QueriesPass{0};
    std::atomic<int> QueriesFail{0};

private:
    // FOwner is captured when the manager is constructed, so the owner is the thread that made it.
    bool OwnThread() const { return std::this_thread::get_id() == FOwner; }
    // Non-owner threads block while FHeld is true; the predicate form re-checks after spurious
    // wakeups.
    void WaitUnlessOwn() {
        if (OwnThread())
            return;
        std::unique_lock lock(FGateMutex);
        FGate.wait(lock, [this] { return !FHeld; });
    }
    // Spends QueriesPass first, letting queries through, then QueriesFail, failing them. With pass
    // 1 and fail 6, the owner's first query succeeds, the next six fail as invalid handles and
    // later ones pass. Queries from other threads never fail here.
    bool FailStatusQuery() {
        if (!OwnThread())
            return false;
        if (QueriesPass.load() > 0) {
            --QueriesPass;
            return false;
        }
        if (QueriesFail.load() <= 0)
            return false;
        --QueriesFail;
        FError = ERROR_INVALID_HANDLE_CODE;
        return true;
    }
    // Other threads first wait at the gate and then always pass; owner calls fail while FailNext
    // is positive, setting FError to FailWith.
    bool Fail() {
        WaitUnlessOwn();
        if (!OwnThread() || FailNext.load() <= 0)
            return false;
        --FailNext;
        FError = FailWith;
        return true;
    }

    // Forwards Start and Control untouched; status and start-type calls go through the owner's
    // failure rules first.
    class THandle : public IServiceHandle {
    public:
        THandle(std::unique_ptr<IServiceHandle> inner, TFlakyManager& owner)
            : FInner(std::move(inner)), FOwner(owner) {}
        bool Start() override { return FInner->Start(); }
        bool Control(uint32_t code, TServiceStatusInfo& status) override {
            return FInner->Control(code, status);
        }
        bool QueryStatus(TServiceStatusInfo& status) override {
            // An injected failure skips the inner query entirely; otherwise the inner result goes
            // through Succeeded, which clears the owner's injected error on success.
            return !FOwner.FailStatusQuery() && FOwner.Succeeded(FInner->QueryStatus(status));
        }
        bool QueryStartType(uint32_t& startType) override {
            return !FOwner.Fail() && FOwner.Succeeded(FInner->QueryStartType(startType));
        }
        bool ChangeStartType(uint32_t startType) override {
            return !FOwner.Fail() && FOwner.Succeeded(FInner->ChangeStartType(startType));
        }

    private:
        std::unique_ptr<IServiceHandle> FInner;
        TFlakyManager& FOwner;
    };

    class TManagerHandle : public IServiceManagerHandle {
    public:
        TManagerHandle(std::unique_ptr<IServiceManagerHandle> inner, TFlakyManager& owner)
            : FInner(std::move(inner)), FOwner(owner) {}
        std::unique_ptr<IServiceHandle> OpenService(const std::string& name,
                                                    uint32_t access) override {
            auto inner = FInner->OpenService(name, access);
            if (!inner)
                return {};
            return std::make_unique<THandle>(std::move(inner), FOwner);
        }

    private:
        std::unique_ptr<IServiceManagerHandle> FInner;
        TFlakyManager& FOwner;
    };

    // Clears the owner thread's injected error after a real success, so LastError falls back to
    // the inner manager.
    bool Succeeded(bool ok) {
        if (ok && OwnThread())
            FError = 0;
        return ok;
    }

    std::shared_ptr<TSandboxServiceManager> FInner;
    const std::thread::id FOwner = std::this_thread::get_id();
    std::atomic<uint32_t> FError{0};
    std::mutex FGateMutex;
    std::condition_variable FGate;
    // Guarded by FGateMutex; read by the wait predicate in WaitUnlessOwn.
    bool FHeld = false;
};

} // namespace

// A handle the manager calls invalid is asked once more on a new one; any other failure, or a
// second invalid handle, is the answer.
TEST_F(ServiceStatusTest, StartTypeCallsAskOnceMoreWhenTheManagerCallsTheHandleInvalid) {
    TSandbox sb;
    auto manager = std::make_shared<TFlakyManager>(sb.Dir());
    // One invalid handle is followed by a retry that succeeds; two invalid handles fail both
    // attempts; access denied is not retried, so its single failure is the answer. In every case
    // FailNext ends at 0.
    struct {
        int FailNext;
        uint32_t FailWith;
        bool Read;
    } const cases[] = {
        {1, ERROR_INVALID_HANDLE_CODE, true},
        {2, ERROR_INVALID_HANDLE_CODE, false},
        {1, ERROR_ACCESS_DENIED_CODE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.FailNext << " x " << c.FailWith);
        manager->FailWith = c.FailWith;
        manager->FailNext = c.FailNext;
        // Holds the polling thread's start-type calls, so its reads can neither take FailNext nor
        // change the value checked.
        manager->HoldOthers();
        // The start-type reads on this thread, in the constructor or in ServStartType, are the
        // ones that meet the injected failures.
        TCvService svc(manager, {}, 20000, 100);
        EXPECT_EQ(svc.ServStartType(),
                  c.Read ? int32_t(winsvc::StartDemand) : TCvService::StartTypeUnavailable);
        EXPECT_EQ(manager->FailNext.load(), 0) << "never asked more than twice";

        // Rearms the same failures for the write path, which must follow the same retry rule.
        manager->FailNext = c.FailNext;
        EXPECT_EQ(svc.ChangeServiceStartType(winsvc::StartDemand), c.Read);
        EXPECT_EQ(manager->FailNext.load(), 0);
        manager->LetOthers(); // the polling thread goes on, and can be stopped
    }
}

// Within a wait, handles the manager calls invalid again and again are no answer yet: the wait
// goes on to the state, or to its bound with the state last read.
TEST_F(ServiceStatusTest, AWaitOutlastsHandlesTheManagerCallsInvalid) {
    TSandbox sb;
    auto manager = std::make_shared<TFlakyManager>(sb.Dir());
    TCvService svc(manager, {}, 20000, 100);
    manager->QueriesPass = 1; // the command's own first look at the state
    manager->QueriesFail = 6; // three rounds of the wait, each with a fresh handle too
    const TServiceCommandResult r = svc.StartAndWait();
    // Reached although six queries failed: invalid handles during the wait do not end it.
    EXPECT_TRUE(r.Reached) << r.Reason;
    // All six injected failures were used, so the wait really met them.
    EXPECT_EQ(manager->QueriesFail.load(), 0);
    EXPECT_TRUE(svc.StopAndWait().Reached);
}

// Only exact, case-sensitive texts map to constants; anything else, including a trailing space or
// Unavailable, gives 0. StartTypeText gives empty text for 0 and 1 and Unavailable for 5, and
// status codes 0 to 7 index the state texts in order.
TEST(ServiceStartType, TextsAndConstants) {
    struct {
        const char* text;
        int32_t constant;
    } constants[] = {{"Automatic", 2}, {"Manual", 3},      {"Disabled", 4}, {"automatic", 0},
                     {"DISABLED", 0},  {"Unavailable", 0}, {"", 0},         {"Manual ", 0}};
    for (auto& c : constants)
        EXPECT_EQ(TCvService::GetServiceStartTypeConstant(c.text), c.constant) << c.text;
    EXPECT_EQ(TCvService::StartTypeText(0), "");
    EXPECT_EQ(TCvService::StartTypeText(1), "");
    EXPECT_EQ(TCvService::StartTypeText(5), "Unavailable");
    const char* states[] = {"Unknown", "Stopped",          "Start Pending", "Stop Pending",
                            "Running", "Continue Pending", "Pause Pending", "Paused"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TCvService::StatusText(i), states[i]);
}

TEST_F(ServiceStatusTest, ForceOnAStoppedServiceReturnsAtOnce) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    auto start = std::chrono::steady_clock::now();
    // The sandbox service starts stopped, so Force must return in under 300 ms instead of waiting
    // for a stop.
    svc->Force();
    EXPECT_LT(MsSince(start), 300);
}

TEST_F(ServiceStatusTest, ForceWaitsUntilStoppedAndEndsAtTheBoundWhenHung) {
    struct {
        bool hung;
        long long minMs, maxMs;
    } cases[] = {{false, 0, 3000}, {true, 1400, 4000}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.hung ? "hung" : "normal");
        TSandbox sb(c.hung ? std::vector<std::string>{"--hung"} : std::vector<std::string>{});
        TEvents events;
        auto svc = MakeService(sb.Dir(), events, 1500);
        svc->Start();
        ASSERT_TRUE(PumpUntil([&] { return svc->ServiceRunning(); }));
        auto start = std::chrono::steady_clock::now();
        svc->Force();
        auto took = MsSince(start);
        EXPECT_GE(took, c.minMs);
        EXPECT_LT(took, c.maxMs);
        std::string text;
        svc->GetServiceStatusString(text);
        // A hung service is still Running when Force gives up.
        EXPECT_EQ(text, c.hung ? "Running" : "Stopped");
    }
}

// The command-line commands wait for the state they ask for: a restart script that stops and
// then starts finds the system running, whichever pending state each command meets.
TEST_F(ServiceStatusTest, StartAndStopWaitForTheirStateAndLetAnOppositeChangeSettleFirst) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    // Reads the cached status text; each command returns with the cache already showing its target
    // state.
    auto stateNow = [&] {
        std::string text;
        svc->GetServiceStatusString(text);
        return text;
    };
    TServiceCommandResult r = svc->StartAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(stateNow(), "Running") << "running when the command returns";
    EXPECT_TRUE(svc->StartAndWait().Reached) << "already running counts as reached";

    r = svc->StopAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(stateNow(), "Stopped");
    EXPECT_TRUE(svc->StopAndWait().Reached) << "already stopped counts as reached";

    // A stop while the start is still pending, and a start while the stop is still pending.
    svc->Start();
    // Start returns at once, leaving Start Pending for the stop below to meet.
    EXPECT_EQ(stateNow(), "Start Pending");
    r = svc->StopAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(stateNow(), "Stopped");
    ASSERT_TRUE(svc->StartAndWait().Reached);
    svc->Stop();
    // Waits until the stop is seen as pending, so the start below meets Stop Pending rather than
    // Stopped.
    ASSERT_TRUE(PumpUntil([&] { return stateNow() == "Stop Pending"; }, 3000));
    r = svc->StartAndWait();
    EXPECT_TRUE(r.Reached) << r.Reason;
    EXPECT_EQ(stateNow(), "Running");
    EXPECT_TRUE(svc->StopAndWait().Reached);
}

TEST_F(ServiceStatusTest, CommandsThatCannotReachTheirStateSayWhy) {
    {
        SCOPED_TRACE("hung");
        TSandbox sb({"--hung"});
        TEvents events;
        auto svc = MakeService(sb.Dir(), events, 1500);
        ASSERT_TRUE(svc->StartAndWait().Reached);
        const auto start = std::chrono::steady_clock::now();
        TServiceCommandResult r = svc->StopAndWait();
        // With the 1500 ms bound the stop gives up after at least 1400 ms, and the reason writes
        // the bound as 2 s and names the last state read.
        EXPECT_GE(MsSince(start), 1400);
        EXPECT_LT(MsSince(start), 4000);
        EXPECT_FALSE(r.Reached);
        EXPECT_EQ(r.Reason, "the service did not reach Stopped within 2 s (it is Running)");
    }
    {
        SCOPED_TRACE("disabled");
        // Start type 4 is Disabled by the start-type texts, so the start is refused instead of
        // waited for.
        TSandbox sb({"--start-type", "4"});
        TEvents events;
        auto svc = MakeService(sb.Dir(), events, 1500);
        TServiceCommandResult r = svc->StartAndWait();
        EXPECT_FALSE(r.Reached);
        EXPECT_EQ(r.Reason, "the start was refused: the service is disabled (error 1058)");
    }
    {
        SCOPED_TRACE("not installed");
        // An empty folder holds no installed service, so opening it fails with the does-not-exist
        // error.
        cvtest::TTempFolder empty;
        TEvents events;
        auto svc = MakeService(empty.Dir(), events, 1500);
        TServiceCommandResult r = svc->StartAndWait();
        EXPECT_FALSE(r.Reached);
        EXPECT_EQ(r.Reason, "the service \"Corvane\" cannot be opened: the service does not exist "
                            "(error 1060)");
    }
    {
        SCOPED_TRACE("no rights");
        TSandbox sb;
        // Unset right after the stop returns, so the restricted rights do not reach later cases or
        // tests.
        setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
        TEvents events;
        auto svc = MakeService(sb.Dir(), events, 1500);
        TServiceCommandResult r = svc->StopAndWait();
        unsetenv("VORNIX_SANDBOX_RIGHTS");
        EXPECT_FALSE(r.Reached);
        EXPECT_EQ(r.Reason, "the service \"Corvane\" cannot be opened: access is denied (error 5)");
    }
}

// Another tool changes the start type, or installs the service meanwhile: the next polls show it.
TEST_F(ServiceStatusTest, TheStartTypeIsReadWithEveryPoll) {
    TSandbox sb;
    TEvents events;
    auto svc = MakeService(sb.Dir(), events);
    ASSERT_TRUE(PumpUntil([&] { return events.Count > 0; }));
    ASSERT_EQ(svc->ServStartType(), int32_t(winsvc::StartDemand));
    const int before = events.Count;
    {
        // A second wrapper on the same sandbox changes the type as another tool would; the scope
        // ends it before the first wrapper's polls are checked.
        TCvService other(std::make_shared<TSandboxServiceManager>(sb.Dir()));
        ASSERT_TRUE(other.ChangeServiceStartType(winsvc::StartDisabled));
    }
    ASSERT_TRUE(PumpUntil([&] { return svc->ServStartType() == int32_t(winsvc::StartDisabled); }));
    // The poll that reads the new type also raises the event.
    EXPECT_TRUE(PumpUntil([&] { return events.Count > before; })) << "the panel is told";
}

// A forced shutdown the service ignores: the wait ends at the bound with the reason, or at
// once when the caller gives up, and nothing is sent after that.
TEST_F(ServiceStatusTest, ForceAndWaitSaysWhyAndGivesUpWhenAsked) {
    TSandbox sb({"--hung"});
    TEvents events;
    auto svc = MakeService(sb.Dir(), events, 1500);
    ASSERT_TRUE(svc->StartAndWait().Reached);
    TServiceCommandResult r = svc->ForceAndWait();
    EXPECT_FALSE(r.Reached);
    // Failure tells the time-out apart from a cancel; State holds the last state read.
    EXPECT_EQ(r.Failure, TServiceCommandResult::cf_TimedOut);
    EXPECT_EQ(r.State, int32_t(winsvc::StateRunning));
    EXPECT_EQ(r.Reason, "the service did not reach Stopped within 2 s (it is Running)");

    // A 60000 ms bound, so only the cancel flag can end this wait quickly. It reuses events, whose
    // Service now points to this new wrapper.
    auto longer = MakeService(sb.Dir(), events, 60000);
    std::atomic<bool> cancel{false};
    // Sets the flag after 200 ms, while ForceAndWait is already waiting.
    std::thread giveUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    r = longer->ForceAndWait(&cancel); // were the cancel not heard, this would take a minute
    giveUp.join();
    EXPECT_EQ(r.Failure, TServiceCommandResult::cf_Cancelled);
    // The flag is still true from the previous wait, so this one reports a cancel at once.
    r = longer->StopAndWait(&cancel); // given up before it began: ends at once
    EXPECT_EQ(r.Failure, TServiceCommandResult::cf_Cancelled);
}
