#include "ServiceStatus.h"

#include "core/MainThread.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace cv {

TCvService::TCvService(std::shared_ptr<IServiceManager> manager,
                       TServiceStatusUpdate onServiceStatus, int forceBoundMs, int pollIntervalMs)
    : FManager(std::move(manager)), FOnServiceStatus(std::move(onServiceStatus)),
      FForceBoundMs(forceBoundMs), FPollIntervalMs(pollIntervalMs),
      FAlive(std::make_shared<std::atomic<bool>>(true)) {
    QueryStartType();
    TThread::Start(); // last: the handler is already in place for the first poll
}

TCvService::~TCvService() {
    FAlive->store(false);
    Terminate();
    WaitFor();
}

void TCvService::SetOnServiceStatus(TServiceStatusUpdate handler) {
    FOnServiceStatus = std::move(handler);
}

std::string TCvService::StatusText(int32_t state) {
    static const char* texts[] = {"Unknown", "Stopped",          "Start Pending", "Stop Pending",
                                  "Running", "Continue Pending", "Pause Pending", "Paused"};
    return state >= 0 && state <= 7 ? texts[state] : "";
}

std::string TCvService::StartTypeText(int32_t startType) {
    switch (startType) {
    case 2:
        return "Automatic";
    case 3:
        return "Manual";
    case 4:
        return "Disabled";
    case StartTypeUnavailable:
        return "Unavailable";
    default:
        return "";
    }
}

std::unique_ptr<IServiceHandle> TCvService::OpenServiceHandle(uint32_t access) {
    auto manager = FManager->Open(winsvc::ManagerConnect);
    if (!manager)
        return {};
    return manager->OpenService(ServiceName, access); // manager handle closes here
}

bool TCvService::AskService(uint32_t access, const std::function<bool(IServiceHandle&)>& ask) {
    // Wine's manager, asked from several threads at once, now and then answers
    // ERROR_INVALID_HANDLE for a handle or connection it has just given out; any other
    // failure is the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto service = OpenServiceHandle(access);
        if (service && ask(*service))
            return true;
        if (FManager->LastError() != ERROR_INVALID_HANDLE_CODE)
            return false;
    }
    return false;
}

int32_t TCvService::QueryStartType() {
    uint32_t startType = 0;
    const int32_t result =
        AskService(winsvc::AccessQueryConfig,
                   [&](IServiceHandle& service) { return service.QueryStartType(startType); })
            ? static_cast<int32_t>(startType)
            : StartTypeUnavailable;
    FServStartType.store(result);
    return result;
}

int32_t TCvService::QueryState() {
    TServiceStatusInfo status;
    if (!AskService(winsvc::AccessQueryStatus,
                    [&](IServiceHandle& service) { return service.QueryStatus(status); }))
        return 0;
    return static_cast<int32_t>(status.CurrentState);
}

void TCvService::Start() {
    AskService(winsvc::AccessStart | winsvc::AccessQueryStatus,
               [](IServiceHandle& service) { return service.Start(); });
}

void TCvService::Stop() {
    SendStopControl(false);
}

void TCvService::Force() {
    SendStopControl(true);
}

void TCvService::SendStopControl(bool force) {
    auto service = OpenServiceHandle(winsvc::AccessAll);
    if (!service)
        return;
    TServiceStatusInfo status;
    service->Control(force ? ForceControlCode : winsvc::ControlStop, status);
    if (force)
        WaitForState(*service, winsvc::StateStopped);
}

bool TCvService::WaitForState(IServiceHandle& service, uint32_t wanted) {
    TServiceStatusInfo status;
    if (!service.QueryStatus(status))
        return false;
    // A service that never acts on the control would keep the caller waiting forever; the
    // bound ends the wait as a failure.
    return WaitForState(service, wanted,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(FForceBoundMs),
                        status);
}

namespace {

// Sleeps a tenth of the service's wait hint (the hint is how long the next step may take at
// most), at least 10 ms (a zero hint would spin on the manager), at most a second, and never
// past the deadline. False when the deadline has come.
bool SleepByHint(const TServiceStatusInfo& status, std::chrono::steady_clock::time_point deadline,
                 const std::atomic<bool>* cancel = nullptr) {
    using namespace std::chrono;
    // Compared as time points: a deadline less than a millisecond away has not come yet, and
    // callers tell "timed out" from "could not query" by the deadline alone.
    const auto now = steady_clock::now();
    if (now >= deadline)
        return false;
    const long long left = ceil<milliseconds>(deadline - now).count();
    const long long step = std::clamp<long long>(status.WaitHint / 10, 10, 1000);
    auto wake = now + milliseconds(std::min<long long>(step, left));
    // A caller that gives up is heard within 20 ms.
    while (steady_clock::now() < wake) {
        if (cancel && cancel->load())
            return false;
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(wake - steady_clock::now(), milliseconds(20)));
    }
    return !(cancel && cancel->load());
}

bool IsPending(uint32_t state) {
    return state == winsvc::StateStartPending || state == winsvc::StateStopPending;
}

std::string ErrorTextOf(uint32_t code) {
    switch (code) {
    case ERROR_ACCESS_DENIED_CODE:
        return "access is denied (error 5)";
    case ERROR_INVALID_PARAMETER_CODE:
        return "the parameter is incorrect (error 87)";
    case ERROR_SERVICE_REQUEST_TIMEOUT_CODE:
        return "the service did not respond in time (error 1053)";
    case ERROR_SERVICE_ALREADY_RUNNING_CODE:
        return "the service is already running (error 1056)";
    case ERROR_SERVICE_DISABLED_CODE:
        return "the service is disabled (error 1058)";
    case ERROR_SERVICE_DOES_NOT_EXIST_CODE:
        return "the service does not exist (error 1060)";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL_CODE:
        return "the service cannot accept the control now (error 1061)";
    case ERROR_SERVICE_NOT_ACTIVE_CODE:
        return "the service has not been started (error 1062)";
    default:
        return "error " + std::to_string(code);
    }
}

} // namespace

std::string TCvService::ErrorText(uint32_t code) {
    return ErrorTextOf(code);
}

bool TCvService::WaitForState(IServiceHandle& service, uint32_t wanted,
                              std::chrono::steady_clock::time_point deadline,
                              TServiceStatusInfo& status, const std::atomic<bool>* cancel) {
    // Only the state and the deadline count: a check point that starts again belongs to the
    // next step of a change, which may still end in the wanted state.
    while (status.CurrentState != wanted) {
        if (!SleepByHint(status, deadline, cancel) || !QueryWhileWaiting(service, status))
            return false;
    }
    return true;
}

bool TCvService::QueryAgain(IServiceHandle& service, TServiceStatusInfo& status) {
    if (service.QueryStatus(status))
        return true;
    // A handle can go stale once the service's process has ended (Wine answers
    // ERROR_INVALID_HANDLE then); a fresh one still answers.
    auto fresh = OpenServiceHandle(winsvc::AccessQueryStatus);
    return fresh && fresh->QueryStatus(status);
}

bool TCvService::QueryWhileWaiting(IServiceHandle& service, TServiceStatusInfo& status) {
    const TServiceStatusInfo before = status;
    if (QueryAgain(service, status))
        return true;
    // Wine's manager now and then calls even the fresh handle invalid: within a wait that is
    // no answer yet, and the wait's deadline still ends it with the state last read.
    status = before;
    return FManager->LastError() == ERROR_INVALID_HANDLE_CODE;
}

bool TCvService::WaitWhilePending(IServiceHandle& service,
                                  std::chrono::steady_clock::time_point deadline,
                                  TServiceStatusInfo& status, const std::atomic<bool>* cancel) {
    while (IsPending(status.CurrentState)) {
        if (!SleepByHint(status, deadline, cancel) || !QueryWhileWaiting(service, status))
            return false;
    }
    return true;
}

TServiceCommandResult TCvService::StartAndWait(const std::atomic<bool>* cancel) {
    return RunCommand(true, cancel);
}

TServiceCommandResult TCvService::StopAndWait(const std::atomic<bool>* cancel) {
    return RunCommand(false, cancel);
}

TServiceCommandResult TCvService::ForceAndWait(const std::atomic<bool>* cancel) {
    using namespace std::chrono;
    TServiceCommandResult r;
    auto service = OpenServiceHandle(winsvc::AccessAll);
    if (!service) {
        r.Failure = TServiceCommandResult::cf_Unopened;
        r.Error = FManager->LastError();
        r.Reason = std::string("the service \"") + ServiceName +
                   "\" cannot be opened: " + ErrorTextOf(r.Error);
        return r;
    }
    TServiceStatusInfo status;
    service->Control(ForceControlCode, status); // its own result is not checked
    const auto deadline = steady_clock::now() + milliseconds(FForceBoundMs);
    if (!service->QueryStatus(status) && !QueryAgain(*service, status)) {
        r.Failure = TServiceCommandResult::cf_Unreadable;
        r.Error = FManager->LastError();
        r.Reason = "the service's state cannot be read: " + ErrorTextOf(r.Error);
        return r;
    }
    const bool stopped = WaitForState(*service, winsvc::StateStopped, deadline, status, cancel);
    r.State = static_cast<int32_t>(status.CurrentState);
    if (stopped) {
        r.Reached = true;
    } else if (cancel && cancel->load()) {
        r.Failure = TServiceCommandResult::cf_Cancelled;
        r.Reason = "the wait was given up";
    } else if (steady_clock::now() < deadline) {
        r.Failure = TServiceCommandResult::cf_Unreadable;
        r.Error = FManager->LastError();
        r.Reason = "the service's state cannot be read: " + ErrorTextOf(r.Error);
    } else {
        r.Failure = TServiceCommandResult::cf_TimedOut;
        r.Reason = "the service did not reach Stopped within " +
                   std::to_string((FForceBoundMs + 999) / 1000) + " s (it is " +
                   StatusText(r.State) + ")";
    }
    return r;
}

TServiceCommandResult TCvService::RunCommand(bool start, const std::atomic<bool>* cancel) {
    using namespace std::chrono;
    using R = TServiceCommandResult;
    const auto deadline = steady_clock::now() + milliseconds(FForceBoundMs);
    const uint32_t wanted = start ? winsvc::StateRunning : winsvc::StateStopped;
    const uint32_t towards = start ? winsvc::StateStartPending : winsvc::StateStopPending;
    const std::string bound = std::to_string((FForceBoundMs + 999) / 1000) + " s";

    std::unique_ptr<IServiceHandle> service;
    TServiceStatusInfo status;
    auto failed = [&](R::TFailure failure, uint32_t error, std::string reason) {
        R r;
        r.Failure = failure;
        r.Error = error;
        r.Reason = std::move(reason);
        r.State = static_cast<int32_t>(status.CurrentState);
        return r;
    };
    auto openAndQuery = [&]() -> std::optional<R> {
        auto manager = FManager->Open(winsvc::ManagerConnect);
        if (!manager)
            return failed(R::cf_Unopened, FManager->LastError(),
                          "the service manager cannot be opened: " +
                              ErrorTextOf(FManager->LastError()));
        service = manager->OpenService(ServiceName,
                                       start ? (winsvc::AccessStart | winsvc::AccessQueryStatus)
                                             : winsvc::AccessAll);
        if (!service)
            return failed(R::cf_Unopened, FManager->LastError(),
                          std::string("the service \"") + ServiceName +
                              "\" cannot be opened: " + ErrorTextOf(FManager->LastError()));
        if (!service->QueryStatus(status))
            return failed(R::cf_Unreadable, FManager->LastError(),
                          "the service's state cannot be read: " +
                              ErrorTextOf(FManager->LastError()));
        return std::nullopt;
    };
    auto failure = openAndQuery();
    // As in AskService: a handle or connection just given out may be called invalid once.
    if (failure && FManager->LastError() == ERROR_INVALID_HANDLE_CODE)
        failure = openAndQuery();
    if (failure)
        return *failure;

    auto unreadable = [&] {
        return failed(R::cf_Unreadable, FManager->LastError(),
                      "the service's state cannot be read: " + ErrorTextOf(FManager->LastError()));
    };
    auto cancelled = [&] { return failed(R::cf_Cancelled, 0, "the wait was given up"); };
    // The manager refuses a command while the opposite change is still pending.
    if (IsPending(status.CurrentState) && status.CurrentState != towards &&
        !WaitWhilePending(*service, deadline, status, cancel)) {
        if (cancel && cancel->load())
            return cancelled();
        if (steady_clock::now() < deadline)
            return unreadable();
        return failed(R::cf_TimedOut, 0,
                      "the service is still " + StatusText(int32_t(status.CurrentState)) +
                          " after " + bound);
    }
    if (status.CurrentState != wanted && status.CurrentState != towards) {
        auto send = [&] {
            return start ? service->Start() : service->Control(winsvc::ControlStop, status);
        };
        bool sent = send();
        // A handle can go stale once the service's process has ended; a fresh one is asked once.
        if (!sent && FManager->LastError() == ERROR_INVALID_HANDLE_CODE) {
            if (auto fresh =
                    OpenServiceHandle(start ? (winsvc::AccessStart | winsvc::AccessQueryStatus)
                                            : winsvc::AccessAll)) {
                service = std::move(fresh);
                sent = send();
            }
        }
        if (!sent) {
            const uint32_t error = FManager->LastError();
            // Another program may have made the same change meanwhile.
            if (!QueryAgain(*service, status) ||
                (status.CurrentState != wanted && status.CurrentState != towards))
                return failed(
                    R::cf_Refused, error,
                    std::string(start ? "the start was refused: " : "the stop was refused: ") +
                        ErrorTextOf(error));
        }
        if (!QueryWhileWaiting(*service, status))
            return unreadable();
    }
    if (!WaitForState(*service, wanted, deadline, status, cancel)) {
        if (cancel && cancel->load())
            return cancelled();
        if (steady_clock::now() < deadline)
            return unreadable();
        return failed(R::cf_TimedOut, 0,
                      "the service did not reach " + StatusText(int32_t(wanted)) + " within " +
                          bound + " (it is " + StatusText(int32_t(status.CurrentState)) + ")");
    }
    R r;
    r.Reached = true;
    r.State = static_cast<int32_t>(status.CurrentState);
    return r;
}

void TCvService::GetServiceStatusString(std::string& text) {
    text = StatusText(QueryState());
}

bool TCvService::ServiceCanBeStarted() const {
    auto t = FServStartType.load();
    return t == int32_t(winsvc::StartAuto) || t == int32_t(winsvc::StartDemand);
}

void TCvService::GetServiceStartTypeString(std::string& text) const {
    text = StartTypeText(FServStartType.load());
}

int32_t TCvService::GetServiceStartTypeConstant(const std::string& serString) {
    if (serString == "Automatic")
        return winsvc::StartAuto;
    if (serString == "Disabled")
        return winsvc::StartDisabled;
    if (serString == "Manual")
        return winsvc::StartDemand;
    return 0;
}

bool TCvService::ChangeServiceStartType(int32_t serType) {
    bool ok = false;
    if (serType >= int32_t(winsvc::StartAuto) && serType <= int32_t(winsvc::StartDisabled)) {
        ok = AskService(winsvc::AccessChangeConfig, [&](IServiceHandle& service) {
            return service.ChangeStartType(static_cast<uint32_t>(serType));
        });
        if (ok)
            FServStartType.store(serType);
        FLastChangeError = ok ? std::string() : ErrorTextOf(FManager->LastError());
    } else {
        FLastChangeError = "there is no such start type";
    }
    if (FOnServiceStatus)
        FOnServiceStatus();
    return ok;
}

void TCvService::RaiseOnServiceStatus() {
    Queue([this, alive = FAlive] {
        if (alive->load() && FOnServiceStatus)
            FOnServiceStatus();
    });
}

void TCvService::Execute() {
    while (!Terminated()) {
        int32_t state = QueryState();
        // The start type too: another tool may change it, or install the service meanwhile.
        const int32_t startType = FServStartType.load();
        const bool startTypeChanged = QueryStartType() != startType;
        if (state != PrevStatus.load() || startTypeChanged) {
            PrevStatus.store(state);
            RaiseOnServiceStatus();
        }
        SleepUnlessTerminated(FPollIntervalMs);
    }
}

} // namespace cv
