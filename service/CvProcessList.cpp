/*
 * Finds the running processes whose executable lies under the install folder or has the product
 * folder text in its path, counts them by account, and in fullActive also keeps one record per
 * process sorted by start time. SetActive and TimerTick call Refresh, which runs Collect in the
 * current mode and then raises the counts hook. The window's timer hears the wanted interval
 * through the timer hook. Ending a process opens it by id, checks that it is still the listed
 * process, and terminates it through that same handle. The ended handles then share one wait
 * deadline. The free functions at the end turn records into grouped, sortable rows for the process
 * panel.
 */
#include "CvProcessList.h"

#include "core/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace cv {

// For example, code 5 gives "System Error. Code: 5.", and ErrorCode returns the number itself.
EOSError::EOSError(uint32_t code)
    : Exception("System Error. Code: " + std::to_string(code) + "."), FCode(code) {}

// ---- TProcesses

void TProcesses::Clear() {
    // The counts are reset along with the records, so each Collect counts from zero.
    KernelProcesses = 0;
    ScadaProcesses = 0;
    FList.clear();
}

void TProcesses::Delete(int index) {
    if (index < 0 || index >= Count())
        throw Exception("Index out of bounds");
    FList.erase(FList.begin() + index);
}

TCvProcessRec TProcesses::GetProcessRec(int index) const {
    if (index < 0 || index >= Count())
        throw Exception("Index out of bounds");
    return FList[static_cast<size_t>(index)];
}

void TProcesses::Sort() {
    // Records whose start time could not be read hold 0 and so come first.
    std::stable_sort(FList.begin(), FList.end(),
                     [](const TCvProcessRec& a, const TCvProcessRec& b) {
                         return a.StartFiletime < b.StartFiletime;
                     });
}

int TProcesses::TerminateAllProcesses(
    const std::function<bool(const TCvProcessRec&)>& terminate) const {
    int ended = 0;
    for (const auto& rec : FList)
        if (terminate(rec))
            ++ended;
    return ended;
}

// The pointer stays valid only until the list next changes through Clear, Add or Delete.
const TCvProcessRec* TProcesses::Find(uint32_t processId) const {
    for (const auto& rec : FList)
        if (rec.ProcessID == processId)
            return &rec;
    return nullptr;
}

// ---- TCvProcessList

TCvProcessList::TCvProcessList(std::shared_ptr<IProcessTable> table, std::string installFolder)
    : FTable(std::move(table)), FInstallFolder(std::move(installFolder)) {}

// The new handler hears the current interval at once, so a timer hooked up after SetActive still
// runs at the right rate.
void TCvProcessList::SetOnTimerChange(TTimerChange handler) {
    FOnTimerChange = std::move(handler);
    if (FOnTimerChange)
        FOnTimerChange(FTimerInterval);
}

void TCvProcessList::SetTimerInterval(int intervalMs) {
    FTimerInterval = intervalMs;
    if (FOnTimerChange)
        FOnTimerChange(intervalMs);
}

// The mode is stored before Refresh because Collect reads it. If Refresh throws, the interval is
// left as it was.
void TCvProcessList::SetActive(TActiveType activeType) {
    isActive = activeType;
    if (activeType == notActive) {
        SetTimerInterval(0);
        return;
    }
    Refresh();
    SetTimerInterval(activeType == fullActive ? FullInterval : CountInterval);
}

void TCvProcessList::TimerTick() {
    // A tick already on its way when the timer was stopped changes nothing.
    if (FTimerInterval > 0)
        Refresh();
}

namespace {
// The install folder and the product folder text are written with "\"; so is every
// executable path compared with them ("/" on POSIX).
std::string Backslashed(const std::string& path) {
    return ReplaceAll(path, "/", "\\");
}
} // namespace

// Both sides go through Backslashed, so an install folder of C:/App matches C:\App\bin\x.exe as a
// prefix.
bool TCvProcessList::IsSystemPath(const std::string& imagePath) const {
    if (imagePath.empty())
        return false;
    const std::string path = Backslashed(imagePath);
    const std::string folder = Backslashed(FInstallFolder);
    if (!folder.empty() && StartsWithText(path, folder))
        return true;
    return path.find(ProductFolderText) != std::string::npos;
}

bool TCvProcessList::IsKernelAccount(const std::string& userName) {
    return SameText(userName, KernelAccount);
}

// The id is not used; the path comes from the open handle.
std::string TCvProcessList::GetProcessFileName(IProcessHandle& process, uint32_t) {
    return process.ImagePath();
}

bool TCvProcessList::GetProcessUserAndDomain(IProcessHandle& process, std::string& UserName,
                                             std::string& Domain) {
    // An empty name or domain still counts; the list then files the process under
    // "Processes".
    std::string user, domain;
    // The names are read into locals first, so a failed query leaves the caller's strings
    // untouched.
    if (!process.Account(user, domain))
        return false;
    UserName = user;
    Domain = domain;
    return true;
}

TDateTime FileTimeToLocalDateTime(uint64_t fileTime) {
    if (fileTime == 0)
        return 0;
    constexpr int64_t UnixEpochAsFileTime = 116444736000000000ll;
    // System time carries milliseconds; the rest of the 100 ns units is dropped.
    const int64_t ms = (static_cast<int64_t>(fileTime) - UnixEpochAsFileTime) / 10000;
    return UnixToLocalDateTime(static_cast<double>(ms) / 1000.0);
}

TDateTime TCvProcessList::GetProcessStartDateTime(IProcessHandle& process,
                                                  uint64_t& creationFileTime) {
    if (!process.CreationTime(creationFileTime))
        throw EOSError(FTable->LastError());
    return FileTimeToLocalDateTime(creationFileTime);
}

void TCvProcessList::Collect(TActiveType mode, bool tolerant) {
    FProcesses.Clear();
    std::vector<TSnapshotEntry> snapshot;
    if (!FTable->Snapshot(snapshot))
        snapshot.clear(); // no snapshot: no processes, both counts 0
    const bool full = mode == fullActive;
    for (const auto& entry : snapshot) {
        // A process that cannot be opened is skipped and counted nowhere.
        auto process = FTable->Open(entry.ProcessID, PROCESS_QUERY_AND_READ);
        if (!process)
            continue;
        const std::string path = GetProcessFileName(*process, entry.ProcessID);
        if (path.empty() || !IsSystemPath(path))
            continue;
        std::string user, domain;
        if (!GetProcessUserAndDomain(*process, user, domain))
            continue;
        if (IsKernelAccount(user))
            ++FProcesses.KernelProcesses;
        else
            ++FProcesses.ScadaProcesses;
        // In countActive only the counts are wanted, so no record is built.
        if (!full)
            continue;
        TCvProcessRec rec;
        rec.UserName = user;
        rec.Domain = domain;
        rec.Name = entry.ExeFile;
        rec.Version = FTable->FileVersion(path);
        // Strict mode throws EOSError here. The counts and the records added so far then stay as a
        // partial list.
        if (!tolerant)
            rec.StartDateTime = GetProcessStartDateTime(*process, rec.StartFiletime);
        else if (process->CreationTime(rec.StartFiletime))
            rec.StartDateTime = FileTimeToLocalDateTime(rec.StartFiletime);
        else
            rec.StartFiletime = 0;
        rec.ProcessID = entry.ProcessID;
        rec.ThreadCount = entry.ThreadCount;
        rec.ImagePath = path;
        FProcesses.Add(std::move(rec));
    }
    if (full)
        FProcesses.Sort();
}

// Collect runs strict here. If it throws, neither the refresh count nor the hook changes.
void TCvProcessList::Refresh() {
    Collect(isActive);
    ++FRefreshCount;
    if (FOnProcessCountsUpdate)
        FOnProcessCountsUpdate();
}

bool TCvProcessList::EndProcess(IProcessTable& table, uint32_t dwProcessID,
                                const TCvProcessRec* listed, TEnded& ended) {
    if (dwProcessID == table.CurrentProcessId())
        return false;
    // An id that no longer exists, or cannot be opened with these rights, ends nothing.
    auto process = table.Open(dwProcessID, PROCESS_ALL_ACCESS_RIGHTS);
    if (!process)
        return false;
    // Ids are reused: the handle now open is checked against what was listed, and the same
    // handle is what ends it, so no other process can take its place in between.
    if (listed) {
        // The paths are compared exactly, with letter case counted.
        if (process->ImagePath() != listed->ImagePath)
            return false;
        uint64_t created = 0;
        if (listed->StartFiletime != 0 &&
            (!process->CreationTime(created) || created != listed->StartFiletime))
            return false;
    }
    if (!process->Terminate(0))
        return false;
    // The handle stays open in `ended` so that WaitForEnded waits on this very process.
    ended.push_back(std::move(process));
    return true;
}

void TCvProcessList::WaitForEnded(TEnded& ended, const std::atomic<bool>* cancel) {
    using namespace std::chrono;
    // One deadline covers all the handles, so the whole wait lasts at most TerminateWaitMs, not
    // that long for each process.
    const auto deadline = steady_clock::now() + milliseconds(TerminateWaitMs);
    for (auto& process : ended) {
        for (;;) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            // Without a cancel flag, one wait; with one, slices short enough to hear it soon.
            const int64_t wait = cancel ? std::min<int64_t>(left, 50) : left;
            // Once the deadline has passed, left is negative and the wait becomes 0, so each
            // remaining handle gets one immediate check and the loop breaks.
            if (process->WaitForExit(static_cast<int>(std::max<int64_t>(0, wait))) || left <= wait)
                break;
            // On cancel the remaining handles are not waited for at all.
            if (cancel && cancel->load())
                return;
        }
    }
}

int TCvProcessList::EndProcesses(IProcessTable& table, const std::vector<TCvProcessRec>& records,
                                 const std::atomic<bool>* cancel) {
    TEnded ended;
    int count = 0;
    for (const auto& rec : records) {
        // A cancel stops further ending, but the processes already ended still pass through
        // WaitForEnded.
        if (cancel && cancel->load())
            break;
        if (EndProcess(table, rec.ProcessID, &rec, ended))
            ++count;
    }
    WaitForEnded(ended, cancel);
    return count;
}

int TCvProcessList::EndSystemProcesses(std::shared_ptr<IProcessTable> table,
                                       const std::string& installFolder,
                                       const std::atomic<bool>* cancel) {
    // This is a temporary list on its own, so no other list's records or counts are touched.
    TCvProcessList list(table, installFolder);
    // The tolerant collect means an unreadable creation time still lets the process be collected
    // and ended.
    list.Collect(fullActive, true);
    return EndProcesses(*table, list.FProcesses.Records(), cancel);
}

bool TCvProcessList::TerminateProcess(uint32_t dwProcessID) {
    TEnded ended;
    // A process that is not in the current records has no listed record, so it is ended without
    // the path and time check.
    const bool result = EndProcess(*FTable, dwProcessID, FProcesses.Find(dwProcessID), ended);
    WaitForEnded(ended);
    return result;
}

int TCvProcessList::TerminateAllProcesses() {
    TEnded ended;
    const int result = FProcesses.TerminateAllProcesses(
        [&](const TCvProcessRec& rec) { return EndProcess(*FTable, rec.ProcessID, &rec, ended); });
    WaitForEnded(ended);
    return result;
}

int TCvProcessList::TerminateAllSystemProcesses() {
    int ended = 0;
    try {
        Collect(fullActive, true);
        ended = TerminateAllProcesses();
    } catch (...) {
        // Outside the process panel the records must not outlive this call.
        if (isActive != fullActive)
            FProcesses.Clear();
        throw;
    }
    // The refresh rebuilds the counts in the current mode. In countActive it drops the records
    // that the forced collect built. In fullActive it can still throw EOSError after the processes
    // were ended.
    Refresh();
    return ended;
}

// ---- the process panel's list

const std::array<TProcessListColumn, 5> ProcessListColumns = {{
    {"Name", 0.30},
    {"PID", 0.10},
    {"Started", 0.27},
    {"Threads", 0.13},
    {"Version", 0.16},
}};

int ProcessListColumnWidth(size_t column, int viewWidth) {
    CV_ASSERT(column < ProcessListColumns.size(), "column out of range");
    // In a 500-pixel view, Name gets lround(150.0) = 150 and Started gets lround(135.0) = 135.
    return static_cast<int>(std::lround(viewWidth * ProcessListColumns[column].WidthFraction));
}

std::string DefaultStartedText(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    // Milliseconds are decoded but not shown.
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return text;
}

namespace {
// "7.1.0.12" as numbers to compare; anything not a number counts as 0.
std::vector<int64_t> VersionNumbers(const std::string& version) {
    std::vector<int64_t> numbers;
    for (const std::string& part : SplitAny(version, ".")) {
        int64_t n = 0;
        TryStrToInt64(part, n);
        numbers.push_back(n);
    }
    return numbers;
}
} // namespace

void SortProcessListGroups(std::vector<TProcessListGroup>& groups, int column, bool ascending) {
    if (column < 0 || column > 4)
        return;
    auto less = [column](const TProcessListItem& a, const TProcessListItem& b) {
        switch (column) {
        case 0:
            return LowerCase(a.Caption) < LowerCase(b.Caption);
        case 1:
            return a.ProcessID < b.ProcessID;
        case 2:
            return a.StartFiletime < b.StartFiletime;
        case 3:
            return a.ThreadCount < b.ThreadCount;
        default:
            // The vectors compare element by element: {7, 10} sorts after {7, 9}, and {7, 1} sorts
            // before {7, 1, 0}.
            return VersionNumbers(a.Version) < VersionNumbers(b.Version);
        }
    };
    for (auto& group : groups)
        std::stable_sort(group.Items.begin(), group.Items.end(),
                         [&](const TProcessListItem& a, const TProcessListItem& b) {
                             // Descending swaps the arguments instead of reversing the result, so
                             // equal items still keep their start order.
                             return ascending ? less(a, b) : less(b, a);
                         });
}

std::vector<TProcessListGroup>
BuildProcessListGroups(const std::vector<TCvProcessRec>& records,
                       const std::function<std::string(TDateTime)>& startedText) {
    std::vector<TProcessListGroup> groups;
    for (const auto& rec : records) {
        const std::string header = !rec.Domain.empty() && !rec.UserName.empty()
                                       ? rec.Domain + "\\" + rec.UserName
                                       : std::string("Processes");
        // A linear search: a group is created the first time its header appears, so groups follow
        // record order.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TProcessListGroup& g) { return g.Header == header; });
        if (group == groups.end()) {
            groups.push_back({header, {}});
            group = groups.end() - 1;
        }
        TProcessListItem item;
        item.Caption = rec.Name;
        item.SubItems = {std::to_string(rec.ProcessID),
                         startedText ? startedText(rec.StartDateTime)
                                     : DefaultStartedText(rec.StartDateTime),
                         std::to_string(rec.ThreadCount), rec.Version};
        // The raw values are kept for sorting because the texts would compare wrongly, for example
        // "10" before "9".
        item.ProcessID = rec.ProcessID;
        item.StartFiletime = rec.StartFiletime;
        item.ThreadCount = rec.ThreadCount;
        item.Version = rec.Version;
        group->Items.push_back(std::move(item));
    }
    return groups;
}

} // namespace cv
