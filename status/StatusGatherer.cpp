/*
 * Gathers the status report from four sources read at once: the service's state, the counts of
 * kernel and client processes, the web settings with the certificate they select, and the log
 * service's feed. TStatusJob runs the first three as bounded tasks, each holding its own
 * references to the platform's ports. The feed probe is not a task: its data source is driven by
 * the hand-over on the calling thread, and the job only polls it. Step is called until all four
 * have answered or the job's deadline passes. TakeReport then turns each unfinished or failed task
 * into an error, adds the feed's report and evaluates the whole.
 */
#include "StatusGatherer.h"

#include "config/CvRegistry.h"
#include "core/MainThread.h"
#include "core/Text.h"
#include "service/CvProcessList.h"
#include "service/ServiceStatus.h"
#include "web/CryptUtils.h"
#include "web/WebServerSettings.h"

#include <cmath>

namespace cv {

// Each failed step stops the read with an Error that names the step, so Read stays false unless
// the state itself was read.
TServiceReport ReadServiceReport(IServiceManager& manager) {
    TServiceReport r;
    auto scm = manager.Open(winsvc::ManagerConnect);
    if (!scm) {
        r.Error =
            "the service manager cannot be opened: " + TCvService::ErrorText(manager.LastError());
        return r;
    }
    auto service = scm->OpenService(TCvService::ServiceName,
                                    winsvc::AccessQueryStatus | winsvc::AccessQueryConfig);
    if (!service) {
        const uint32_t code = manager.LastError();
        // Any failure other than "does not exist", such as a refusal for want of rights, means the
        // service is there, so Installed is true.
        r.Installed = code != ERROR_SERVICE_DOES_NOT_EXIST_CODE;
        r.Error = "the service cannot be opened: " + TCvService::ErrorText(code);
        return r;
    }
    TServiceStatusInfo status;
    if (!service->QueryStatus(status)) {
        r.Error =
            "the service's state cannot be read: " + TCvService::ErrorText(manager.LastError());
        return r;
    }
    // Start type and process id are optional: a start type that cannot be read becomes
    // StartTypeUnavailable, and a process id that cannot be read is left unset.
    r.Read = true;
    r.State = status.CurrentState;
    uint32_t startType = 0;
    r.StartType =
        service->QueryStartType(startType) ? int32_t(startType) : TCvService::StartTypeUnavailable;
    uint32_t processId = 0;
    if (service->QueryProcessId(processId))
        r.ProcessId = processId;
    return r;
}

TSnapshotWatch::TSnapshotWatch(std::shared_ptr<IProcessTable> table) : FTable(std::move(table)) {}

// Keeps a record of the failure so the caller can tell an unreadable table from an empty one; the
// error kept is the code from the latest failed snapshot.
bool TSnapshotWatch::Snapshot(std::vector<TSnapshotEntry>& out) {
    const bool taken = FTable->Snapshot(out);
    if (!taken) {
        FFailed = true;
        FError = FTable->LastError();
    }
    return taken;
}

std::string TSnapshotWatch::FailureText() const {
    return "the processes cannot be listed: " + TCvService::ErrorText(FError);
}

TProcessCountReport ReadProcessCounts(std::shared_ptr<IProcessTable> table,
                                      const std::string& installFolder) {
    TProcessCountReport r;
    // The list counts a failed snapshot as no processes; a count not read is not 0.
    auto watch = std::make_shared<TSnapshotWatch>(std::move(table));
    TCvProcessList list(watch, installFolder);
    list.Refresh(); // counts only
    if (watch->Failed()) {
        r.Error = watch->FailureText();
        return r;
    }
    r.Read = true;
    r.Kernel = list.Processes().KernelProcesses;
    r.Client = list.Processes().ScadaProcesses;
    return r;
}

namespace {

// Refusals of a key for want of rights, by CryptoAPI, CNG and the system.
bool IsAccessDenied(uint32_t code) {
    return code == ERROR_ACCESS_DENIED_CODE || code == 0x80070005u /* E_ACCESSDENIED */ ||
           code == 0x80090010u /* NTE_PERM */;
}

// Whether the certificate of that serial in "My" has a key this account may not look at.
bool KeyRefusedToThisAccount(ICertificateStore& store, TCryptUtils& crypt,
                             const std::string& serial) {
    // A "My" store that cannot be opened counts as not refused, so the caller keeps its first
    // reason.
    auto my = crypt.OpenCertificateStore("My");
    if (!my)
        return false;
    bool refused = false;
    // Returning true goes on to the next certificate. The walk stops at the first certificate of
    // that serial whose key is refused for want of rights; other failures with the same serial let
    // the walk go on.
    my->Enumerate([&](ICertificate& cert) {
        if (crypt.GetSerialNumber(&cert) != serial)
            return true;
        if (!cert.AcquirePrivateKey(wincrypt::AcquirePreferNcryptKeyFlag |
                                    wincrypt::AcquireCompareKeyFlag) &&
            IsAccessDenied(store.LastError()))
            refused = true;
        return !refused;
    });
    return refused;
}

} // namespace

// The settings are taken as read; only the certificate part can fail. An empty serial means none
// is configured: Found stays false and Problem stays empty.
TWebReport ReadWebReport(IRegistry& registry, ICertificateStore& store, ISystemInfo& system,
                         TDateTime now) {
    TWebReport w;
    const TWebUISettings s =
        ReadWebUIValues(registry, TWebServerSettings::GetMyComputerName(system));
    w.Read = true;
    w.Port = s.Port;
    w.UseHTTPS = s.UseHTTPS;
    w.LocalOnly = s.LocalOnly;
    w.HostName = s.HostName;
    w.Redirect = s.Redirect;
    TCertificateReport& c = w.Certificate;
    c.Serial = s.Serial;
    if (c.Serial.empty())
        return w;
    // The certificate the web server serves with: the one the settings' list selects.
    TCryptUtils crypt(store, system);
    crypt.VisitSelectedServerCertificate(c.Serial, [&](ICertificate& cert) {
        c.Found = true;
        c.Subject = crypt.GetSubjectName(&cert);
        c.HasNotAfter = cert.NotAfter(c.NotAfter);
        TCertObject object(c.Serial, c.Subject, crypt.GetNotBefore(&cert), crypt.GetNotAfter(&cert),
                           false, "");
        object.CalculateExpiration(now);
        // Not valid and before FValidFrom is "not yet valid"; any other invalid state is
        // "expired".
        c.State = object.FValid ? cs_Valid : now < object.FValidFrom ? cs_NotYetValid : cs_Expired;
        // The remaining time, in TDateTime's days, is truncated toward zero and held at 0 or more.
        // For example, 2.7 days left gives 2, and 1.5 days past the end gives trunc(-1.5) = -1,
        // held at 0.
        c.DaysLeft = std::max(0, int32_t(std::trunc(object.FValidTo - now)));
    });
    if (!c.Found) {
        // Reached only when no selected certificate was visited, so Subject, State and DaysLeft
        // keep their defaults.
        c.Problem = crypt.UnusableCertificateReason(c.Serial);
        // Without administrator rights a machine key may be out of reach: then nobody here
        // knows whether the web server can use it.
        if (c.Problem == "has no usable private key" &&
            KeyRefusedToThisAccount(store, crypt, c.Serial)) {
            c.KeyUnreadable = true;
            c.Problem = "has a private key this account may not read";
        }
    }
    return w;
}

// ---------------------------------------------------------------- the feed

TFeedProbe::TFeedProbe(std::shared_ptr<ITcpClient> tcp, std::shared_ptr<ISystemInfo> system,
                       uint16_t port, int readMs, int settleMs)
    : FPort(port), FEnd(TClock::now() + std::chrono::milliseconds(readMs)),
      FSettle(std::chrono::milliseconds(settleMs)), FLastChange(TClock::now()) {
    FSource = std::make_unique<TSocketDataSource>("", 100, std::move(tcp), std::move(system), port);
    // Installed before the first hand-over, which runs on this thread only when it is let.
    FSource->OnEvent = [this](TDataSourceEvent event, const std::string&) {
        if (event == dse_Connected) {
            FConnected = true;
            FStateReported.clear(); // the data source empties the states on a new connection
        }
    };
    FSource->OnStatusUpdate = [this](const std::string& key, const std::string& value) {
        StatusUpdate(key, value);
    };
    // Only application states and system information move FLastChange; status keys alone do not.
    // The settle time in Finished is measured from the later of these two.
    FSource->OnAplStatesUpdate = [this](const TApplicationStates&) { FLastChange = TClock::now(); };
    FSource->OnSysInfoUpdate = [this](TSysInfo) {
        FSysInfoReceived = true;
        FLastChange = TClock::now();
    };
}

TFeedProbe::~TFeedProbe() = default;

// For example, "SYS.APL.12.Alarm.as" with value "hot": rest is "12.Alarm.as", dot is 2, nameEnd is
// 8, attribute "AS", state "HOT", so 12 is added. A name with a dot fails, because the attribute
// then keeps the rest ("B.AS").
void TFeedProbe::StatusUpdate(const std::string& key, const std::string& value) {
    constexpr std::string_view info = "SYS.INFO.";
    if (StartsWith(key, info)) {
        FSysInfoKeys.insert(key.substr(info.size()));
        return;
    }
    // "SYS.APL.<number>.<name>.AS" with an accepted state: the application reported its state.
    constexpr std::string_view prefix = "SYS.APL.";
    if (!StartsWith(key, prefix))
        return;
    const std::string rest = key.substr(prefix.size());
    const auto dot = rest.find('.');
    // A dot at 0 leaves an empty number. No dot means there is no name.
    if (dot == 0 || dot == std::string::npos)
        return;
    const auto nameEnd = rest.find('.', dot + 1);
    if (nameEnd == std::string::npos || nameEnd == dot + 1)
        return;
    const std::string attribute = UpperCase(rest.substr(nameEnd + 1));
    const std::string state = UpperCase(value);
    int32_t number = 0;
    if (attribute == "AS" && (state == "COLD" || state == "WARM" || state == "HOT") &&
        rest.find_first_not_of("0123456789") == dot && TryStrToInt(rest.substr(0, dot), number))
        FStateReported.insert(number);
}

// The deadline ends the probe whatever it has. Before that, the probe needs a connection, system
// information, a quiet settle period, and a state report from every application the source lists.
bool TFeedProbe::Finished() const {
    const auto now = TClock::now();
    if (now >= FEnd)
        return true;
    if (!FConnected || !FSysInfoReceived || now - FLastChange < FSettle)
        return false;
    const auto& states = FSource->ApplicationStates().ApplicationStates();
    // No applications yet is not an answer: the probe waits for some to arrive or for the
    // deadline.
    if (states.empty())
        return false;
    for (const auto& entry : states)
        if (!FStateReported.count(entry.first))
            return false;
    return true;
}

TFeedReport TFeedProbe::Report() const {
    TFeedReport f;
    f.Host = FSource->Host();
    f.Port = FPort;
    f.Connected = FConnected;
    if (!FConnected)
        f.Error = "the log service cannot be reached at " + f.Host + ":" + std::to_string(FPort);
    f.SysInfoReceived = FSysInfoReceived;
    f.SysInfo = FSource->SysInfo();
    f.SysInfoKeys = FSysInfoKeys;
    for (const auto& [number, info] : FSource->ApplicationStates().ApplicationStates())
        f.Applications.push_back(
            {number, info.Name, info.State, info.ShadowingPhase, FStateReported.count(number) > 0});
    // Rows the source returns as null are skipped, so Rows may hold fewer entries than
    // GetRowCount.
    for (int32_t i = 0; i < FSource->GetRowCount(); ++i)
        if (const TRow* row = FSource->GetRow(i))
            f.Rows.push_back(FeedRowText(*row));
    return f;
}

// ---------------------------------------------------------------- the job

TStatusJob::TStatusJob(const TPlatform& platform, TStatusOptions options)
    : FOptions(std::move(options)),
      FDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.BoundMs)) {
    // Each task holds its own references to the ports: a task given up on may outlive this job.
    FService = std::make_unique<TBoundedTask<TServiceReport>>(
        [services = platform.Services] { return ReadServiceReport(*services); });
    FProcesses = std::make_unique<TBoundedTask<TProcessCountReport>>(
        [registry = platform.Registry, processes = platform.Processes] {
            return ReadProcessCounts(processes, ResolveFolders(*registry).CvFolder);
        });
    // The clock is read once, when the job is made, so the certificate is judged against that
    // moment; a supplied Clock replaces Now.
    const TDateTime now = FOptions.Clock ? FOptions.Clock() : Now();
    FWeb = std::make_unique<TBoundedTask<TWebReport>>(
        [registry = platform.Registry, store = platform.Certificates, system = platform.System,
         now] { return ReadWebReport(*registry, *store, *system, now); });
    // The probe is made last and, unlike the tasks, does its work only when the hand-over runs on
    // this thread.
    FFeed = std::make_unique<TFeedProbe>(platform.Tcp, platform.System, FOptions.LogServicePort,
                                         FOptions.FeedReadMs, FOptions.FeedSettleMs);
}

TStatusJob::~TStatusJob() = default;

// Each item adds 0 or 1. A job without a feed probe counts the feed as answered.
int TStatusJob::Answered() const {
    return int(FService->Done()) + int(FProcesses->Done()) + int(FWeb->Done()) +
           int(!FFeed || FFeed->Finished());
}

// Does no work itself: the caller must run the hand-over between calls, or the feed can only end
// by its own deadline.
bool TStatusJob::Step() {
    return Answered() == ItemCount || std::chrono::steady_clock::now() >= FDeadline;
}

namespace {

// The task's result, or what the report says of an item that did not answer in time.
template <class T> T Outcome(TBoundedTask<T>& task, int boundMs) {
    // A task that has not finished gives, for a BoundMs of 5000, "no answer within 5000 ms". It is
    // left running and its result is never taken.
    T r;
    if (!task.Done()) {
        r.Error = "no answer within " + std::to_string(boundMs) + " ms";
        return r;
    }
    // A task's error wins over its result; Take is reached only for a task that finished without
    // error.
    const std::string error = task.Error();
    if (!error.empty()) {
        r.Error = error;
        return r;
    }
    return task.Take();
}

} // namespace

// Meant to be called once Step is true. Called earlier, every unfinished task is reported as not
// answering, and the feed reports whatever it has gathered so far.
TStatusReport TStatusJob::TakeReport() {
    TStatusReport r;
    r.Version = ProgramVersion();
    r.Service = Outcome(*FService, FOptions.BoundMs);
    r.Processes = Outcome(*FProcesses, FOptions.BoundMs);
    r.Web = Outcome(*FWeb, FOptions.BoundMs);
    // The feed's reader stops with the job, after the report has been given: stopping it may
    // wait for a receive's bound.
    r.Feed = FFeed->Report();
    Evaluate(r);
    return r;
}

TStatusReport TStatusJob::Run(const TPlatform& platform, TStatusOptions options) {
    TStatusJob job(platform, std::move(options));
    // Blocks the calling thread. Each pass runs pending hand-over work for up to 10 ms, which is
    // what moves the feed probe forward.
    while (!job.Step())
        CheckSynchronize(std::chrono::milliseconds(10));
    return job.TakeReport();
}

} // namespace cv
