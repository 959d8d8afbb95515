/*
 * Tests a sandbox service manager that behaves like the Windows service control manager, working
 * over a sandbox directory. The tests open the manager and a service with chosen access rights,
 * then start, stop and query the service. After each refusal they read the Windows error code from
 * LastError. Two managers on the same directory see one shared service state, and a service
 * process killed from outside is reported as stopped. Start and stop finish some time after the
 * call returns, so the tests poll for the state they expect.
 */
#include "platform/sandbox/SandboxServiceManager.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace cv;
using cvtest::TSandbox;

namespace {

// Polls every 20 ms until the service reports the wanted state, and returns false if the timeout
// (5 s by default) runs out first. A query that fails counts as not yet there, not as an error.
bool WaitForState(IServiceHandle& s, uint32_t state, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    TServiceStatusInfo st;
    while (std::chrono::steady_clock::now() < end) {
        if (s.QueryStatus(st) && st.CurrentState == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

// Each refusal is arranged before the step that would succeed. Stop is tried before any start,
// start is tried while the service is disabled, and a second start is tried while the first is
// still running. LastError is read right after each refused call.
TEST(SandboxServiceManager, RefusesAsWindowsDoes) {
    TSandbox sb;
    TSandboxServiceManager manager(sb.Dir());
    auto scm = manager.Open(winsvc::ManagerConnect);
    ASSERT_TRUE(scm);

    EXPECT_FALSE(scm->OpenService("Nonexistent", winsvc::AccessQueryStatus));
    EXPECT_EQ(manager.LastError(), ERROR_SERVICE_DOES_NOT_EXIST_CODE);

    auto svc = scm->OpenService("Corvane", winsvc::AccessAll);
    ASSERT_TRUE(svc);
    TServiceStatusInfo st;
    EXPECT_FALSE(svc->Control(winsvc::ControlStop, st));
    EXPECT_EQ(manager.LastError(), ERROR_SERVICE_NOT_ACTIVE_CODE);

    ASSERT_TRUE(svc->ChangeStartType(winsvc::StartDisabled));
    EXPECT_FALSE(svc->Start());
    EXPECT_EQ(manager.LastError(), ERROR_SERVICE_DISABLED_CODE);
    ASSERT_TRUE(svc->ChangeStartType(winsvc::StartDemand));

    ASSERT_TRUE(svc->Start());
    EXPECT_FALSE(svc->Start());
    EXPECT_EQ(manager.LastError(), ERROR_SERVICE_ALREADY_RUNNING_CODE);
    ASSERT_TRUE(WaitForState(*svc, winsvc::StateRunning));

    // A handle without the right is refused, whatever the state.
    auto queryOnly = scm->OpenService("Corvane", winsvc::AccessQueryStatus);
    ASSERT_TRUE(queryOnly);
    EXPECT_FALSE(queryOnly->Control(winsvc::ControlStop, st));
    EXPECT_EQ(manager.LastError(), ERROR_ACCESS_DENIED_CODE);

    ASSERT_TRUE(svc->Control(winsvc::ControlStop, st));
    EXPECT_TRUE(WaitForState(*svc, winsvc::StateStopped));
}

TEST(SandboxServiceManager, StandardUserRightsAreMissingRights) {
    TSandbox sb;
    // Set before the manager is made and removed at the end, so later tests run with the default
    // rights.
    setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
    TSandboxServiceManager manager(sb.Dir());
    EXPECT_FALSE(manager.Open(winsvc::ManagerAllAccess));
    EXPECT_EQ(manager.LastError(), ERROR_ACCESS_DENIED_CODE);
    auto scm = manager.Open(winsvc::ManagerConnect);
    ASSERT_TRUE(scm);
    EXPECT_TRUE(scm->OpenService("Corvane", winsvc::AccessQueryStatus));
    EXPECT_FALSE(scm->OpenService("Corvane", winsvc::AccessStart));
    unsetenv("VORNIX_SANDBOX_RIGHTS");
}

TEST(SandboxServiceManager, StateIsSharedAndADeadServiceProcessIsStopped) {
    TSandbox sb;
    // Two managers on one sandbox directory, each with its own handle, so a start through one must
    // be seen through the other.
    TSandboxServiceManager a(sb.Dir()), b(sb.Dir());
    auto sa = a.Open(winsvc::ManagerConnect)->OpenService("Corvane", winsvc::AccessAll);
    auto sb2 = b.Open(winsvc::ManagerConnect)->OpenService("Corvane", winsvc::AccessQueryStatus);
    ASSERT_TRUE(sa && sb2);
    ASSERT_TRUE(sa->Start());
    ASSERT_TRUE(WaitForState(*sb2, winsvc::StateRunning));
    // Read straight from the sandbox directory, with no handle, and then compared with what a
    // query-only handle reports.
    int pid = TSandboxServiceManager::ServiceProcessId(sb.Dir(), "Corvane");
    ASSERT_GT(pid, 0);
    uint32_t seen = 0;
    ASSERT_TRUE(sb2->QueryProcessId(seen));
    EXPECT_EQ(seen, static_cast<uint32_t>(pid)) << "the process any handle sees";
    // SIGKILL skips any orderly stop, so the stopped state below can only come from the manager
    // noticing that the process is gone.
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitForState(*sb2, winsvc::StateStopped));
    ASSERT_TRUE(sb2->QueryProcessId(seen));
    // A stopped service reports process id 0, and the query itself still succeeds.
    EXPECT_EQ(seen, 0u);
    auto startOnly = a.Open(winsvc::ManagerConnect)->OpenService("Corvane", winsvc::AccessStart);
    // A handle opened with start rights only is refused the process-id query.
    EXPECT_FALSE(startOnly->QueryProcessId(seen));
    EXPECT_EQ(a.LastError(), ERROR_ACCESS_DENIED_CODE);
}
