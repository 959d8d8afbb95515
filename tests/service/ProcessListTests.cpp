// The process list's rules over a process table whose answers each test decides.
#include "service/CvProcessList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

using namespace cv;

namespace {

// One process as the fake table reports it. Each Fails flag makes the matching call fail:
// OpenFails makes Open return no handle, AccountFails makes Account return false, and TimeFails
// makes CreationTime return false while still writing Created.
struct TFakeProcess {
    uint32_t Pid = 0;
    std::string Exe;
    std::string Path;
    // Default account of a process that is not the kernel's. The domain is copied into records and
    // group headers.
    std::string User = "operator";
    std::string Domain = "PLANT";
    uint64_t Created = 0;
    uint32_t Threads = 1;
    std::string Version;
    bool OpenFails = false;
    bool AccountFails = false;
    bool TimeFails = false;
    bool WillNotDie = false; // ended, but still there when waited for
};

// A process table that serves Procs and records what the list asks of it. It keeps every Open with
// its pid and access, every terminated pid and every wait timeout, so tests can check the calls as
// well as the results.
class TFakeTable : public IProcessTable {
public:
    std::vector<TFakeProcess> Procs;
    bool SnapshotFails = false;
    // The id CurrentProcessId returns; a Procs entry with this pid stands for the list's own
    // process.
    uint32_t Self = 4242;
    std::vector<uint32_t> Terminated;
    // One entry per WaitForExit call, in call order, holding the timeout that call was given.
    std::vector<int> WaitTimeouts;
    std::vector<std::pair<uint32_t, uint32_t>> Opens; // pid, access

    bool Snapshot(std::vector<TSnapshotEntry>& out) override {
        // Cleared first, so a failed snapshot leaves the caller with no entries rather than stale
        // ones.
        out.clear();
        if (SnapshotFails)
            return false;
        for (auto& p : Procs)
            out.push_back({p.Pid, p.Threads, p.Exe});
        return true;
    }

    std::unique_ptr<IProcessHandle> Open(uint32_t pid, uint32_t access) override {
        // Recorded before the lookup, so opens that fail are counted too.
        Opens.emplace_back(pid, access);
        for (auto& p : Procs)
            if (p.Pid == pid && !p.OpenFails)
                return std::make_unique<THandle>(*this, p);
        return {};
    }

    // Found by full image path, so a process whose path was changed after listing gets no version;
    // an empty string means none was found.
    std::string FileVersion(const std::string& path) override {
        for (auto& p : Procs)
            if (p.Path == path)
                return p.Version;
        return {};
    }
    uint32_t CurrentProcessId() override { return Self; }
    void EnableDebugPrivilege() override {}
    // A fixed code, so a test can check that an EOSError carries the table's last error.
    uint32_t LastError() const override { return 31; }

private:
    // Holds a copy of one process and a reference back to the table. The reference is used to
    // record terminations and waits and to remove the process once it has ended, so the table must
    // outlive every handle.
    class THandle : public IProcessHandle {
    public:
        THandle(TFakeTable& table, TFakeProcess p) : FTable(table), FProc(std::move(p)) {}
        std::string ImagePath() override { return FProc.Path; }
        bool Account(std::string& user, std::string& domain) override {
            if (FProc.AccountFails)
                return false;
            user = FProc.User;
            domain = FProc.Domain;
            return true;
        }
        bool CreationTime(uint64_t& t) override {
            t = FProc.Created;
            return !FProc.TimeFails;
        }
        // Only records the pid; the process stays in Procs until WaitForExit removes it.
        bool Terminate(uint32_t) override {
            FTable.Terminated.push_back(FProc.Pid);
            return true;
        }
        // A process that ends leaves the table; one that will not die takes the whole wait.
        bool WaitForExit(int timeoutMs) override {
            // Recorded before either branch, so a process that will not die still shows how much
            // of the wait it was offered.
            FTable.WaitTimeouts.push_back(timeoutMs);
            if (FProc.WillNotDie) {
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
                return false;
            }
            auto& procs = FTable.Procs;
            // Every entry with this pid is removed, so the next snapshot no longer lists it.
            procs.erase(std::remove_if(procs.begin(), procs.end(),
                                       [&](const TFakeProcess& p) { return p.Pid == FProc.Pid; }),
                        procs.end());
            return true;
        }

    private:
        TFakeTable& FTable;
        TFakeProcess FProc;
    };
};

// Builds a record with only the fields these tests compare; every other field keeps its default.
TCvProcessRec Rec(const std::string& name, uint64_t start, const std::string& user = "",
                  const std::string& domain = "", uint32_t pid = 0, uint32_t threads = 0,
                  const std::string& version = "") {
    TCvProcessRec r;
    r.Name = name;
    r.StartFiletime = start;
    r.UserName = user;
    r.Domain = domain;
    r.ProcessID = pid;
    r.ThreadCount = threads;
    r.Version = version;
    return r;
}

// The install folder Make uses by default; Proc's default folder lies under it, so processes made
// with that folder count as system ones.
constexpr const char* Install = "C:\\Corvane\\";
// FILETIME counts 100 ns ticks, so one second is 10,000,000 ticks.
constexpr uint64_t Second = 10000000ull;
constexpr uint64_t T0 = 133000000000000000ull; // some day in 2022

// The image path is folder plus exe name. The thread count pid % 7 + 1 is never zero and differs
// between nearby pids; pid 30 gets 30 % 7 + 1 = 3.
TFakeProcess Proc(uint32_t pid, const std::string& exe, const std::string& user, uint64_t created,
                  const std::string& folder = "C:\\Corvane\\prog\\exec\\") {
    TFakeProcess p;
    p.Pid = pid;
    p.Exe = exe;
    p.Path = folder + exe;
    p.User = user;
    p.Created = created;
    p.Threads = pid % 7 + 1;
    return p;
}

// Each Make builds a new list over the same Table. Updates and Intervals keep counting across
// lists, so a test that calls Make in a loop must compare against the count taken before its step.
struct TListFixture : ::testing::Test {
    std::shared_ptr<TFakeTable> Table = std::make_shared<TFakeTable>();
    std::unique_ptr<TCvProcessList> List;
    int Updates = 0;
    std::vector<int> Intervals;

    TCvProcessList& Make(const std::string& install = Install) {
        List = std::make_unique<TCvProcessList>(Table, install);
        List->SetOnProcessCountsUpdate([this] { ++Updates; });
        List->SetOnTimerChange([this](int ms) { Intervals.push_back(ms); });
        return *List;
    }

    // The listed records' ids in list order, which after a full refresh is start order.
    std::vector<uint32_t> Pids() const {
        std::vector<uint32_t> v;
        for (auto& r : List->Processes().Records())
            v.push_back(r.ProcessID);
        return v;
    }
};

} // namespace

// ---- which processes belong to the system

struct TPathCase {
    const char* Install;
    const char* Path;
    bool System;
};

// Shows two rules. The install folder matches as a leading folder, ignoring case and the kind of
// slash, and CorvaneX does not match the Corvane folder. A fixed product folder text counts
// wherever it appears in the path, even with an empty install folder, but only in its exact case.
TEST(ProcessListRules, SystemPathTable) {
    const TPathCase cases[] = {
        {"C:\\Corvane\\", "C:\\Corvane\\prog\\exec\\cvkernel.exe", true},
        {"C:\\Corvane\\", "c:\\corvane\\PROG\\cvkernel.exe", true}, // folder ignores case
        {"C:\\Corvane\\", "D:\\Corvane\\cvkernel.exe", false},
        {"C:\\Corvane\\", "", false},
        {"C:\\Corvane\\", "D:\\Vekta\\Corvane Pro\\Services\\web.exe", true},
        {"C:\\Corvane\\", "D:\\vekta\\corvane pro\\Services\\web.exe", false}, // text keeps case
        {"", "C:\\Corvane\\cvkernel.exe", false}, // an empty folder matches nothing
        {"", "C:\\Program Files\\Vekta\\Corvane Pro\\x.exe", true},
        // POSIX paths meet the same rules once "/" reads as "\".
        {"/tmp/sb/Corvane/", "/tmp/sb/Corvane/prog/exec/cvkernel.exe", true},
        {"/tmp/sb/Corvane/", "/tmp/sb/CorvaneX/cvkernel.exe", false},
        {"/tmp/sb/Corvane/", "/opt/Vekta/Corvane Pro/bin/web", true},
        {"C:\\Corvane\\", "C:/Corvane/prog/exec/cvkernel.exe", true},
    };
    // One table serves every case; it is given no processes.
    auto table = std::make_shared<TFakeTable>();
    for (const auto& c : cases) {
        TCvProcessList list(table, c.Install);
        EXPECT_EQ(list.IsSystemPath(c.Path), c.System) << c.Install << " | " << c.Path;
    }
}

TEST(ProcessListRules, KernelAccountIgnoresCase) {
    // Only the exact account name, in any case, counts; a longer or shorter name does not.
    for (const char* user : {"Corvane", "corvane", "CORVANE"})
        EXPECT_TRUE(TCvProcessList::IsKernelAccount(user)) << user;
    for (const char* user : {"", "Corvane2", "Corvan", "operator", "Administrator"})
        EXPECT_FALSE(TCvProcessList::IsKernelAccount(user)) << user;
}

// ---- TProcesses

TEST(Processes, IndexOutsideTheListRaisesIndexOutOfBounds) {
    TProcesses p;
    p.Add({});
    p.Add({});
    // With two records the valid indexes are 0 and 1. Both reading and deleting must throw for -1,
    // 2 and 3, and a failed Delete must remove nothing, so the count stays 2.
    for (int index : {-1, 2, 3}) {
        try {
            p.GetProcessRec(index);
            ADD_FAILURE() << "no exception for index " << index;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Index out of bounds");
        }
        EXPECT_THROW(p.Delete(index), Exception);
    }
    EXPECT_NO_THROW(p.GetProcessRec(1));
    EXPECT_EQ(p.Count(), 2);
}

TEST(Processes, SortIsByStartEarliestFirstKeepingTiesInOrder) {
    TProcesses p;
    p.Add(Rec("c", 30));
    p.Add(Rec("a1", 10));
    p.Add(Rec("b", 20));
    p.Add(Rec("a2", 10));
    // Sorts by start only; a1 and a2 share start 10 and must keep the order in which they were
    // added.
    p.Sort();
    std::string order;
    for (auto& r : p.Records())
        order += r.Name + " ";
    EXPECT_EQ(order, "a1 a2 b c ");
}

TEST(Processes, ClearResetsCountsAndRecords) {
    TProcesses p;
    p.KernelProcesses = 2;
    p.ScadaProcesses = 3;
    p.Add({});
    p.Clear();
    EXPECT_EQ(p.KernelProcesses, 0);
    EXPECT_EQ(p.ScadaProcesses, 0);
    EXPECT_EQ(p.Count(), 0);
}

// ---- Refresh

TEST_F(TListFixture, RefreshCountsKernelAndClientProcessesOfTheSystemOnly) {
    // Process 13 runs from outside the install folder and is not counted. Of the three inside it,
    // the two kernel-account processes (account case ignored) are kernel processes and hmi.exe is
    // the one client process.
    Table->Procs = {
        Proc(10, "cvkernel.exe", "Corvane", T0),
        Proc(11, "cvscheduler.exe", "corvane", T0),
        Proc(12, "hmi.exe", "operator", T0),
        Proc(13, "notepad.exe", "operator", T0, "C:\\Windows\\"),
    };
    auto& list = Make();
    list.Refresh();
    EXPECT_EQ(list.Processes().KernelProcesses, 2);
    EXPECT_EQ(list.Processes().ScadaProcesses, 1);
    // A bare Refresh outside fullActive only counts, so no records are kept.
    EXPECT_EQ(list.Processes().Count(), 0) << "records only in fullActive";
    EXPECT_EQ(Updates, 1);
    // Counting opens each process with query-and-read rights only.
    for (auto& [pid, access] : Table->Opens)
        EXPECT_EQ(access, PROCESS_QUERY_AND_READ) << pid;
}

TEST_F(TListFixture, ProcessesThatCannotBeReadAreNeitherCountedNorListed) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0), Proc(11, "b.exe", "Corvane", T0),
                    Proc(12, "c.exe", "Corvane", T0), Proc(13, "d.exe", "Corvane", T0)};
    // Three ways a process drops out: it cannot be opened, it has an empty image path (which is no
    // system path), or its account cannot be read. Only 13 is left, for one kernel process and one
    // record.
    Table->Procs[0].OpenFails = true;
    Table->Procs[1].Path.clear();
    Table->Procs[2].AccountFails = true;
    auto& list = Make();
    list.SetActive(fullActive);
    EXPECT_EQ(list.Processes().KernelProcesses, 1);
    EXPECT_EQ(Pids(), std::vector<uint32_t>{13});
}

TEST_F(TListFixture, FullRefreshFillsRecordsSortedByStart) {
    // Given out of start order, so the sorted list must read 10, 20, 30.
    Table->Procs = {
        Proc(30, "cvhistorian.exe", "Corvane", T0 + 3 * Second),
        Proc(10, "cvkernel.exe", "Corvane", T0 + 1 * Second),
        Proc(20, "hmi.exe", "operator", T0 + 2 * Second),
    };
    Table->Procs[0].Version = "7.1.0.12";
    auto& list = Make();
    list.SetActive(fullActive);
    ASSERT_EQ(Pids(), (std::vector<uint32_t>{10, 20, 30}));
    // Index 2 is the latest start, pid 30, whose version comes from FileVersion on its image path.
    const TCvProcessRec r = list.Processes().GetProcessRec(2);
    EXPECT_EQ(r.Name, "cvhistorian.exe");
    EXPECT_EQ(r.Version, "7.1.0.12");
    EXPECT_EQ(r.UserName, "Corvane");
    EXPECT_EQ(r.Domain, "PLANT");
    EXPECT_EQ(r.StartFiletime, T0 + 3 * Second);
    EXPECT_EQ(r.StartDateTime, FileTimeToLocalDateTime(T0 + 3 * Second));
    // 30 % 7 + 1 = 3.
    EXPECT_EQ(r.ThreadCount, 30u % 7 + 1);
    EXPECT_THROW(list.Processes().GetProcessRec(list.Processes().Count()), Exception);
}

TEST_F(TListFixture, AFailingCreationTimeRaisesAndReportsNoCounts) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0)};
    Table->Procs[0].TimeFails = true;
    auto& list = Make();
    // Counting does not ask for the creation time, so TimeFails has no effect here.
    list.Refresh(); // counts only: the time is not asked for
    EXPECT_EQ(Updates, 1);
    try {
        // The full refresh reads the time, fails and raises EOSError with the table's LastError of
        // 31. No counts are reported, so Updates stays at 1.
        list.SetActive(fullActive);
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 31u);
    }
    EXPECT_EQ(Updates, 1);
}

TEST_F(TListFixture, NoSnapshotGivesZeroCounts) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0)};
    auto& list = Make();
    list.Refresh();
    ASSERT_EQ(list.Processes().KernelProcesses, 1);
    // A failed snapshot sets the counts back to zero rather than keeping the last ones, and that
    // result is still reported.
    Table->SnapshotFails = true;
    list.Refresh();
    EXPECT_EQ(list.Processes().KernelProcesses, 0);
    EXPECT_EQ(Updates, 2);
}

TEST_F(TListFixture, ModesSetTheTimerAndKeepRecordsOnlyInFullActive) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0)};
    auto& list = Make();
    EXPECT_EQ(Intervals, std::vector<int>{0}) << "created with the timer off";
    list.TimerTick();
    EXPECT_EQ(Updates, 0) << "a tick with the timer off does nothing";

    // Entering countActive refreshes at once (Updates 1) and sets a 5000 ms timer. Entering
    // fullActive refreshes again (2) and sets 1000 ms. The tick makes 3, and going back to
    // countActive makes 4 and clears the records.
    list.SetActive(countActive);
    EXPECT_EQ(Updates, 1) << "refreshed at once";
    EXPECT_EQ(list.TimerInterval(), 5000);
    list.SetActive(fullActive);
    EXPECT_EQ(list.TimerInterval(), 1000);
    EXPECT_EQ(list.Processes().Count(), 1);
    list.TimerTick();
    EXPECT_EQ(Updates, 3);
    list.SetActive(countActive);
    EXPECT_EQ(list.Processes().Count(), 0) << "the records go with the next refresh";
    // notActive only turns the timer off, so Intervals ends with 0 and no fifth update is
    // reported.
    list.SetActive(notActive);
    EXPECT_EQ(Updates, 4) << "notActive does not refresh";
    EXPECT_EQ(Intervals, (std::vector<int>{0, 5000, 1000, 5000, 0}));
}

// ---- ending processes

TEST_F(TListFixture, TheOwnProcessIsNeverEnded) {
    // The list's own process is listed like any other, but ending it is refused one by one and
    // skipped by TerminateAllProcesses, so only pid 10 is ended.
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0), Proc(Table->Self, "panel.exe", "admin", T0)};
    auto& list = Make();
    list.SetActive(fullActive);
    ASSERT_EQ(list.Processes().Count(), 2);
    EXPECT_FALSE(list.TerminateProcess(Table->Self));
    EXPECT_EQ(list.TerminateAllProcesses(), 1);
    EXPECT_EQ(Table->Terminated, std::vector<uint32_t>{10});
}

TEST_F(TListFixture, EndingAProcessThatCannotBeOpenedDoesNothing) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0)};
    Table->Procs[0].OpenFails = true;
    auto& list = Make();
    // Pids 0 and 99999 are not in the table, and pid 10 cannot be opened; none of them is ended.
    for (uint32_t pid : {0u, 10u, 99999u})
        EXPECT_FALSE(list.TerminateProcess(pid)) << pid;
    EXPECT_TRUE(Table->Terminated.empty());
}

TEST_F(TListFixture, TerminatingOpensWithAllAccess) {
    Table->Procs = {Proc(10, "a.exe", "Corvane", T0)};
    auto& list = Make();
    // Cleared because a test must see only the opens made for ending.
    Table->Opens.clear();
    EXPECT_TRUE(list.TerminateProcess(10));
    ASSERT_EQ(Table->Opens.size(), 1u);
    EXPECT_EQ(Table->Opens[0].second, PROCESS_ALL_ACCESS_RIGHTS);
}

TEST_F(TListFixture, TerminateAllSystemProcessesEndsThemOutsideFullActiveToo) {
    for (TActiveType mode : {notActive, countActive, fullActive}) {
        // Process 30 starts first but lies outside the install folder, so it is not ended. The two
        // system processes end in start order, 10 at T0+1 s before 20 at T0+2 s, whatever the
        // mode.
        Table->Procs = {Proc(20, "hmi.exe", "operator", T0 + 2 * Second),
                        Proc(10, "cvkernel.exe", "Corvane", T0 + 1 * Second),
                        Proc(30, "other.exe", "operator", T0, "C:\\Windows\\")};
        Table->Terminated.clear();
        // A new list in each pass; Procs is reset because the previous pass's waits removed the
        // ended processes.
        auto& list = Make();
        list.SetActive(mode);
        const int updatesBefore = Updates;
        EXPECT_EQ(list.TerminateAllSystemProcesses(), 2) << int(mode);
        EXPECT_EQ(Table->Terminated, (std::vector<uint32_t>{10, 20})) << "in start order";
        EXPECT_EQ(list.Active(), mode);
        // The refresh after the wait keeps the mode, and finds nothing left because each
        // WaitForExit removed its process.
        EXPECT_EQ(list.Processes().Count(), 0) << "the refresh after the wait finds them gone";
        EXPECT_EQ(list.Processes().KernelProcesses, 0);
        EXPECT_EQ(list.Processes().ScadaProcesses, 0);
        EXPECT_EQ(Updates, updatesBefore + 1) << "the counts are reported afresh";
    }
}

TEST_F(TListFixture, ProcessesThatWillNotDieAreWaitedForOnceAndStillCounted) {
    Table->Procs = {Proc(10, "cvkernel.exe", "Corvane", T0),
                    Proc(11, "cvscheduler.exe", "Corvane", T0 + 1),
                    Proc(20, "hmi.exe", "operator", T0 + 2)};
    // Pids 10 and 11 outlive their wait, and hmi.exe ends. All three count as ended, since the
    // return value counts terminations, not exits.
    Table->Procs[0].WillNotDie = true;
    Table->Procs[1].WillNotDie = true;
    auto& list = Make();
    list.SetActive(fullActive);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(list.TerminateAllSystemProcesses(), 3);
    const auto took = std::chrono::steady_clock::now() - t0;
    // One bound for all of them, not one each.
    EXPECT_LT(took, std::chrono::milliseconds(TCvProcessList::TerminateWaitMs + 1000));
    ASSERT_EQ(Table->WaitTimeouts.size(), 3u);
    EXPECT_LE(Table->WaitTimeouts[0], TCvProcessList::TerminateWaitMs);
    // The first wait used up the whole budget, so the second is offered at most the small
    // remainder.
    EXPECT_LE(Table->WaitTimeouts[1], 100) << "the first one took the whole wait";
    // The refresh after the waits still finds both kernel processes and, in fullActive, lists
    // them; hmi.exe is gone, so there are no client processes.
    EXPECT_EQ(list.Processes().KernelProcesses, 2);
    EXPECT_EQ(list.Processes().ScadaProcesses, 0);
    EXPECT_EQ(list.Processes().Count(), 2);
}

// Between listing and ending, a listed process may end and its id name another process (the
// same id, another executable or a later start): ending must leave that one alone.
TEST_F(TListFixture, AListedIdThatNowNamesAnotherProcessIsNotEnded) {
    struct TCase {
        const char* What;
        std::string Path;
        uint64_t Created;
        bool Ended;
    } cases[] = {
        {"still the listed process", "C:\\Corvane\\prog\\exec\\hmi.exe", T0, true},
        {"another executable", "C:\\Corvane\\prog\\exec\\other.exe", T0, false},
        {"started later", "C:\\Corvane\\prog\\exec\\hmi.exe", T0 + Second, false},
        {"outside the install folder", "C:\\Windows\\notepad.exe", T0, false},
    };
    for (const auto& c : cases)
        for (bool all : {false, true}) {
            Table->Procs = {Proc(20, "hmi.exe", "operator", T0)};
            Table->Terminated.clear();
            auto& list = Make();
            list.SetActive(fullActive);
            ASSERT_EQ(Pids(), std::vector<uint32_t>{20});
            // Changed after listing, so ending must compare the image path, start time and install
            // folder again against the listed record. Only the unchanged process may be ended,
            // both one by one and through TerminateAllProcesses.
            Table->Procs[0].Path = c.Path;
            Table->Procs[0].Created = c.Created;
            if (all)
                EXPECT_EQ(list.TerminateAllProcesses(), c.Ended ? 1 : 0) << c.What;
            else
                EXPECT_EQ(list.TerminateProcess(20), c.Ended) << c.What;
            EXPECT_EQ(Table->Terminated.size(), c.Ended ? 1u : 0u) << c.What << " all=" << all;
        }
}

TEST_F(TListFixture, ForceStopEndsEveryProcessEvenWhenADetailOfOneCannotBeRead) {
    Table->Procs = {Proc(10, "cvkernel.exe", "Corvane", T0),
                    Proc(11, "cvscheduler.exe", "Corvane", T0 + 1),
                    Proc(20, "hmi.exe", "operator", T0 + 2)};
    // Process 11's start time cannot be read, yet the forced stop in countActive still ends it
    // along with the other two.
    Table->Procs[1].TimeFails = true;
    auto& list = Make();
    list.SetActive(countActive);
    EXPECT_EQ(list.TerminateAllSystemProcesses(), 3);
    auto ended = Table->Terminated;
    // Sorted because only which processes ended is checked here, not their order.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<uint32_t>{10, 11, 20}));
    // The process panel's own refresh still reports a time that cannot be read.
    Table->Procs = {Proc(12, "cvkernel.exe", "Corvane", T0)};
    Table->Procs[0].TimeFails = true;
    // A full refresh on its own still raises when a creation time cannot be read.
    EXPECT_THROW(list.SetActive(fullActive), EOSError);
}

TEST_F(TListFixture, KillAllEndsExactlyTheListedRecords) {
    Table->Procs = {Proc(10, "cvkernel.exe", "Corvane", T0),
                    Proc(20, "hmi.exe", "operator", T0 + 1)};
    auto& list = Make();
    list.SetActive(fullActive);
    // Started after the list was taken: not shown, so not ended.
    Table->Procs.push_back(Proc(30, "late.exe", "operator", T0 + 2));
    EXPECT_EQ(list.TerminateAllProcesses(), 2);
    EXPECT_EQ(Table->Terminated, (std::vector<uint32_t>{10, 20}));
}

// ---- the list view's content

TEST(ProcessListView, GroupsFollowTheirEarliestProcessAndEmptyAccountsGoToProcesses) {
    std::vector<TCvProcessRec> records = {
        Rec("cvkernel.exe", 1, "Corvane", "NT SERVICE", 10, 4, "7.1.0.1"),
        Rec("hmi.exe", 2, "operator", "PLANT", 20, 2),
        Rec("orphan.exe", 3, "", "PLANT", 25),
        Rec("cvhistorian.exe", 4, "Corvane", "NT SERVICE", 30),
        Rec("nodomain.exe", 5, "someone", "", 35),
    };
    // The started column comes from the formatter passed in, so every item shows "then".
    auto groups = BuildProcessListGroups(records, [](TDateTime) { return std::string("then"); });
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Header, "NT SERVICE\\Corvane");
    EXPECT_EQ(groups[1].Header, "PLANT\\operator");
    EXPECT_EQ(groups[2].Header, "Processes");
    ASSERT_EQ(groups[0].Items.size(), 2u);
    EXPECT_EQ(groups[0].Items[0].Caption, "cvkernel.exe");
    // The sub-items are pid, started text, thread count and version.
    EXPECT_EQ(groups[0].Items[0].SubItems,
              (std::vector<std::string>{"10", "then", "4", "7.1.0.1"}));
    EXPECT_EQ(groups[0].Items[0].ProcessID, 10u);
    EXPECT_EQ(groups[0].Items[1].Caption, "cvhistorian.exe");
    ASSERT_EQ(groups[2].Items.size(), 2u);
    EXPECT_EQ(groups[2].Items[0].Caption, "orphan.exe");
    EXPECT_EQ(groups[2].Items[1].Caption, "nodomain.exe");
}

TEST(ProcessListView, ColumnsAndTheirRoundedWidths) {
    const char* captions[] = {"Name", "PID", "Started", "Threads", "Version"};
    // Each width is its column's fraction of the total; for 500 these come out exact.
    const int widths[] = {150, 50, 135, 65, 80}; // 0.30 0.10 0.27 0.13 0.16 of 500
    for (size_t i = 0; i < ProcessListColumns.size(); ++i) {
        EXPECT_STREQ(ProcessListColumns[i].Caption, captions[i]);
        EXPECT_EQ(ProcessListColumnWidth(i, 500), widths[i]) << captions[i];
    }
    // 0.27 × 301 = 81.27 gives 81.
    EXPECT_EQ(ProcessListColumnWidth(2, 301), 81); // 81.27
    EXPECT_EQ(ProcessListColumnWidth(3, 301), 39); // 39.13
    EXPECT_EQ(ProcessListColumnWidth(4, 301), 48); // 48.16
}

TEST(ProcessListView, StartedTextAndFileTimes) {
    EXPECT_EQ(FileTimeToLocalDateTime(0), 0.0);
    // Milliseconds are dropped from the started text, so 999 ms does not carry into the next
    // second.
    EXPECT_EQ(DefaultStartedText(EncodeDateTime(2024, 3, 9, 7, 5, 4, 999)), "2024-03-09 07:05:04");
    // 2024-01-01 00:00:00 UTC, in local time, to the millisecond.
    const uint64_t ft = 116444736000000000ull + 1704067200ull * Second + 12345678;
    EXPECT_NEAR(FileTimeToLocalDateTime(ft), UnixToLocalDateTime(1704067200.0 + 1.234), 1e-9);
}

TEST(ProcessListView, AColumnSortsTheItemsWithinEachGroupAndTheGroupsKeepTheirOrder) {
    auto rec = [](const char* name, uint64_t start, uint32_t pid, uint32_t threads,
                  const char* version, const char* user) {
        TCvProcessRec r = Rec(name, start, user, "PLANT", pid, threads, version);
        return r;
    };
    const std::vector<TCvProcessRec> records = {
        rec("cvkernel.exe", 1, 30, 4, "7.10.0.1", "Corvane"),
        rec("hmi.exe", 2, 12, 9, "7.2.0.1", "operator"),
        rec("Alarm.exe", 3, 20, 2, "", "Corvane"),
        rec("bserver.exe", 4, 25, 4, "7.2.0.10", "Corvane"),
    };
    struct {
        int Column;
        bool Ascending;
        std::vector<std::string> Corvane; // the first group, in order
    } cases[] = {
        {-1, true, {"cvkernel.exe", "Alarm.exe", "bserver.exe"}}, // start order
        {0, true, {"Alarm.exe", "bserver.exe", "cvkernel.exe"}},  // letter case ignored
        {0, false, {"cvkernel.exe", "bserver.exe", "Alarm.exe"}},
        {1, true, {"Alarm.exe", "bserver.exe", "cvkernel.exe"}}, // 20 25 30
        {2, false, {"bserver.exe", "Alarm.exe", "cvkernel.exe"}},
        {3, true, {"Alarm.exe", "cvkernel.exe", "bserver.exe"}}, // equal threads: start order
        {4, true, {"Alarm.exe", "bserver.exe", "cvkernel.exe"}}, // none, 7.2.0.10, 7.10.0.1
    };
    for (const auto& c : cases) {
        auto groups = BuildProcessListGroups(records);
        SortProcessListGroups(groups, c.Column, c.Ascending);
        ASSERT_EQ(groups.size(), 2u);
        // The Corvane group starts earliest, at 1, and stays first whatever the column.
        EXPECT_EQ(groups[0].Header, "PLANT\\Corvane") << "groups keep their order";
        std::vector<std::string> names;
        for (const auto& item : groups[0].Items)
            names.push_back(item.Caption);
        EXPECT_EQ(names, c.Corvane) << c.Column << (c.Ascending ? " up" : " down");
        // The operator group holds only hmi.exe.
        ASSERT_EQ(groups[1].Items.size(), 1u);
    }
}
