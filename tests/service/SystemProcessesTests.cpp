// The process list on the simulated system's real processes: kernel processes started by the
// sandbox's service (as "corvane" when the tests run as root), client processes started from
// the install folder, and a process outside it that must be left alone.
#include "service/CvProcessList.h"
#include "service/ServiceStatus.h"

#include "core/Text.h"

#include "platform/posix/PosixProcessTable.h"
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Pump.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cv;
using cvtest::TSandbox;

namespace {

// StartSystem waits until exactly this many kernel processes are counted.
constexpr int KernelProgramCount = 3; // cvkernel, cvscheduler, cvhistorian

// Checks done every 25 ms until it holds or ms elapse; it is checked again after each sleep, so a
// success on the last round still counts.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// Kernel processes run as "corvane" only when the service runs as root.
bool KernelAsServiceAccount() {
    return geteuid() == 0 && getpwnam("corvane") != nullptr;
}

// Opens a fresh manager and then the Corvane service with the given access on each call; returns
// null if either open fails.
std::unique_ptr<IServiceHandle> OpenCorvane(const TSandbox& sb, uint32_t access) {
    TSandboxServiceManager manager(sb.Dir());
    auto scm = manager.Open(winsvc::ManagerConnect);
    return scm ? scm->OpenService("Corvane", access) : nullptr;
}

// The service's current state, or 0 when it cannot be opened or queried.
uint32_t ServiceState(const TSandbox& sb) {
    TServiceStatusInfo status;
    auto service = OpenCorvane(sb, winsvc::AccessQueryStatus);
    return service && service->QueryStatus(status) ? status.CurrentState : 0;
}

// "corvane-sim client": a client process from the install folder; returns its pid.
pid_t StartClient(const TSandbox& sb, const std::string& name, int threads) {
    // The client prints its pid on stdout; the first integer read is returned, or -1 when the
    // command cannot run or prints no number.
    const std::string command = TSandbox::SimPath() + " client '" + sb.Dir() + "' " + name +
                                " --threads " + std::to_string(threads);
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    int pid = -1;
    if (std::fscanf(out, "%d", &pid) != 1)
        pid = -1;
    pclose(out);
    return pid;
}

// Reads the state letter after the parenthesized name in /proc/PID/stat; a missing file or a
// zombie ('Z') counts as not alive, so a killed but unreaped child is treated as gone.
bool Alive(pid_t pid) {
    char state = 0;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    int ignored = std::fscanf(f, "%*d (%*[^)]) %c", &state);
    (void)ignored;
    std::fclose(f);
    return state != 0 && state != 'Z';
}

// Each test builds its sandbox and list through Make; the list watches processes under the
// sandbox's Corvane folder, and Updates counts the list's count-update callbacks.
struct SystemProcessesTest : ::testing::Test {
    std::unique_ptr<TSandbox> Sandbox;
    std::unique_ptr<TCvProcessList> List;
    int Updates = 0;

    void Make(const std::vector<std::string>& initArgs = {}) {
        Sandbox = std::make_unique<TSandbox>(initArgs);
        List = std::make_unique<TCvProcessList>(std::make_shared<TPosixProcessTable>(),
                                                Sandbox->Dir() + "/Corvane/");
        List->SetOnProcessCountsUpdate([this] { ++Updates; });
    }

    int Total() const {
        // Kernel plus client processes, so the sum is the same whichever account the kernel
        // programs run under.
        return List->Processes().KernelProcesses + List->Processes().ScadaProcesses;
    }

    // Starts the service and waits until its kernel processes are counted.
    void StartSystem() {
        auto service = OpenCorvane(*Sandbox, winsvc::AccessStart | winsvc::AccessQueryStatus);
        ASSERT_TRUE(service && service->Start());
        // Refreshes each round and stops only when the service reports Running and every kernel
        // process is counted.
        ASSERT_TRUE(WaitUntil([&] {
            List->Refresh();
            return ServiceState(*Sandbox) == winsvc::StateRunning && Total() == KernelProgramCount;
        })) << "counted "
            << Total();
    }

    // The counts a running system's kernel processes give.
    void ExpectKernelCounts(int kernel, int clients) {
        if (KernelAsServiceAccount()) {
            EXPECT_EQ(List->Processes().KernelProcesses, kernel);
            EXPECT_EQ(List->Processes().ScadaProcesses, clients);
        } else {
            // Run as the current user, the kernel programs count as client processes.
            EXPECT_EQ(List->Processes().KernelProcesses, 0);
            EXPECT_EQ(List->Processes().ScadaProcesses, kernel + clients);
        }
    }
};

// A process outside the install folder, which nothing here may count or end.
class TOutsider {
public:
    // Spawns the sleeper from the sim binary's folder, which is not the sandbox's install folder;
    // FPid stays -1 if spawning fails.
    TOutsider() {
        std::string sim = TSandbox::SimPath();
        FPath = sim.substr(0, sim.find_last_of('/') + 1) + "corvane-sim-sleeper";
        char* argv[] = {FPath.data(), nullptr};
        if (posix_spawn(&FPid, FPath.c_str(), nullptr, nullptr, argv, environ) != 0)
            FPid = -1;
    }
    // Kills and reaps the child, so its pid names no live process once the object is gone.
    ~TOutsider() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }

private:
    std::string FPath;
    pid_t FPid = -1;
};

} // namespace

TEST_F(SystemProcessesTest, RunningSystemIsCountedGroupedByAccountAndSortedByStart) {
    Make();
    TOutsider outsider;
    ASSERT_GT(outsider.Pid(), 0);
    StartSystem();
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a later start than the kernel's
    const pid_t client = StartClient(*Sandbox, "hmi.exe", 2);
    ASSERT_GT(client, 0);

    // countActive keeps the counts but no records, so Count stays 0.
    List->SetActive(countActive);
    ExpectKernelCounts(KernelProgramCount, 1);
    EXPECT_EQ(List->Processes().Count(), 0);

    // fullActive fills the records; the reference below keeps reading them across later refreshes.
    List->SetActive(fullActive);
    const auto& records = List->Processes().Records();
    // The client's second thread may still be on its way.
    ASSERT_TRUE(WaitUntil([&] {
        List->Refresh();
        return records.size() == size_t(KernelProgramCount + 1) && records.back().ThreadCount == 2;
    })) << records.size();
    // Records are in start order, which is why the client, started last, must be the final entry.
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_LE(records[i - 1].StartFiletime, records[i].StartFiletime) << i;
    EXPECT_EQ(records.back().ProcessID, uint32_t(client)) << "the client started last";
    EXPECT_EQ(records.back().Name, "hmi.exe");
    EXPECT_EQ(records.back().ThreadCount, 2u);
    for (const auto& r : records) {
        EXPECT_NE(r.ProcessID, uint32_t(outsider.Pid()));
        EXPECT_EQ(r.Version, "") << "no version resources here";
        EXPECT_GT(r.StartDateTime, 0.0);
    }

    const auto groups = BuildProcessListGroups(records);
    // Each group header ends in a backslash and an account name, checked against this user.
    const std::string me = getpwuid(geteuid())->pw_name;
    if (KernelAsServiceAccount()) {
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_TRUE(EndsWith(groups[0].Header, "\\corvane")) << groups[0].Header;
        EXPECT_EQ(groups[0].Items.size(), size_t(KernelProgramCount));
        EXPECT_TRUE(EndsWith(groups[1].Header, "\\" + me)) << groups[1].Header;
        ASSERT_EQ(groups[1].Items.size(), 1u);
        EXPECT_EQ(groups[1].Items[0].Caption, "hmi.exe");
    } else {
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_TRUE(EndsWith(groups[0].Header, "\\" + me)) << groups[0].Header;
    }
}

TEST_F(SystemProcessesTest, KillProcessEndsOneAndAnInvalidPidEndsNothing) {
    Make();
    StartSystem();
    const pid_t client = StartClient(*Sandbox, "hmi.exe", 1);
    ASSERT_GT(client, 0);
    List->SetActive(fullActive);
    ASSERT_EQ(Total(), KernelProgramCount + 1);

    // Spawned, then killed and reaped at once: its pid names no running process now.
    pid_t gone = 0;
    {
        TOutsider shortLived;
        gone = shortLived.Pid();
    }
    // None of these pids is a running process under the install folder, so each termination fails.
    for (uint32_t pid : {0u, uint32_t(gone), 0xFFFFFFF0u})
        EXPECT_FALSE(List->TerminateProcess(pid)) << pid;
    // The test's own process runs outside the install folder, so it is refused too.
    EXPECT_FALSE(List->TerminateProcess(uint32_t(getpid())));
    List->Refresh();
    EXPECT_EQ(Total(), KernelProgramCount + 1) << "nothing ended";

    EXPECT_TRUE(List->TerminateProcess(uint32_t(client)));
    EXPECT_TRUE(WaitUntil([&] { return !Alive(client); }));
    List->Refresh();
    EXPECT_EQ(Total(), KernelProgramCount);
}

// The service died and left its kernel processes: Force Stop ends them although the process
// panel was never shown.
TEST_F(SystemProcessesTest, ForceStopOnAStoppedServiceEndsTheKernelProcessesLeftBehind) {
    Make();
    TOutsider outsider;
    StartSystem();
    // Killing the service's own process leaves its kernel processes running while the service
    // reads as stopped.
    const int servicePid = TSandboxServiceManager::ServiceProcessId(Sandbox->Dir(), "Corvane");
    ASSERT_GT(servicePid, 0);
    kill(servicePid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return ServiceState(*Sandbox) == winsvc::StateStopped; }));

    List->SetActive(countActive);
    ExpectKernelCounts(KernelProgramCount, 0);
    ASSERT_EQ(List->Processes().Count(), 0);

    const int updates = Updates;
    // Ends each leftover kernel process and returns how many, raising exactly one count update
    // without switching the list out of count mode.
    EXPECT_EQ(List->TerminateAllSystemProcesses(), KernelProgramCount);
    EXPECT_EQ(Updates, updates + 1);
    EXPECT_EQ(List->Active(), countActive);
    EXPECT_EQ(List->Processes().Count(), 0);
    EXPECT_TRUE(WaitUntil([&] {
        List->Refresh();
        return Total() == 0;
    }));
    EXPECT_TRUE(Alive(outsider.Pid())) << "a process outside the installation is left alone";
}

// A hung service ignores the forced shutdown; once Force gives up waiting, the kernel
// processes are still there for the process list to end.
TEST_F(SystemProcessesTest, ForceStopOfAHungServiceLeavesTheKernelProcessesToEnd) {
    // Called directly, since this fixture does not call SetMainThread in a SetUp.
    SetMainThread();
    Make({"--hung"});
    StartSystem();
    {
        auto manager = std::make_shared<TSandboxServiceManager>(Sandbox->Dir());
        // A 400 ms bound keeps Force short; the hung service stays Running.
        TCvService service(manager, {}, 400, 100);
        service.Force();
    }
    // The service object is already gone, so the hand-overs it queued are dropped instead of
    // pumped.
    DiscardPendingCalls();
    EXPECT_EQ(ServiceState(*Sandbox), winsvc::StateRunning);
    List->Refresh();
    ASSERT_EQ(Total(), KernelProgramCount) << "the service kept its processes";

    EXPECT_EQ(List->TerminateAllSystemProcesses(), KernelProgramCount);
    EXPECT_TRUE(WaitUntil([&] {
        List->Refresh();
        return Total() == 0;
    }));
}

// The simulated system ends its processes with every ordinary shutdown.
TEST_F(SystemProcessesTest, StopAndForcedShutdownEndTheKernelProcesses) {
    // The stop control and a second control code; after each, once the service reads as stopped,
    // no kernel process may remain.
    for (uint32_t code : {winsvc::ControlStop, 200u}) {
        Make();
        StartSystem();
        TServiceStatusInfo status;
        ASSERT_TRUE(OpenCorvane(*Sandbox, winsvc::AccessAll)->Control(code, status)) << code;
        ASSERT_TRUE(WaitUntil([&] { return ServiceState(*Sandbox) == winsvc::StateStopped; }))
            << code;
        List->Refresh();
        EXPECT_EQ(Total(), 0) << code;
        // Ends this round's sandbox before the next round's Make builds a fresh one.
        Sandbox.reset();
    }
}

TEST_F(SystemProcessesTest, AShutdownThatLeavesKernelProcessesBehindIsCounted) {
    Make();
    StartSystem();
    // Creating this flag file makes the simulated stop leave the kernel processes behind, which
    // the counts below must then show.
    FILE* flag = std::fopen((Sandbox->Dir() + "/sim/leave-kernel").c_str(), "w");
    ASSERT_TRUE(flag);
    std::fclose(flag);
    TServiceStatusInfo status;
    ASSERT_TRUE(OpenCorvane(*Sandbox, winsvc::AccessAll)->Control(winsvc::ControlStop, status));
    ASSERT_TRUE(WaitUntil([&] { return ServiceState(*Sandbox) == winsvc::StateStopped; }));
    List->Refresh();
    ExpectKernelCounts(KernelProgramCount, 0);
}
