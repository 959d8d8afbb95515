#pragma once
// TCvService: the program's only access to the "Corvane" service. Every operation opens its
// own handles and closes them before returning. A polling thread reads the state once a
// second and reports each change through OnServiceStatus on the main thread.
#include "core/Thread.h"
#include "platform/ServiceManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv {

using TServiceStatusUpdate = std::function<void()>;

// The outcome of a command that waits for the state it asks for.
struct TServiceCommandResult {
    enum TFailure : uint8_t {
        cf_None,       // the state was reached
        cf_Unopened,   // the manager or the service could not be opened
        cf_Unreadable, // the state could not be read
        cf_Refused,    // the manager refused the command
        cf_TimedOut,   // the state did not come within the bound
        cf_Cancelled,  // the caller gave up waiting
    };
    bool Reached = false;
    std::string Reason; // why the state was not reached, one line; empty when it was
    TFailure Failure = cf_None;
    uint32_t Error = 0; // the manager's error code of a refusal or of what could not be done
    int32_t State = 0;  // the service's state when the command ended (0 unknown)
};

class TCvService : public TThread {
public:
    static constexpr const char* ServiceName = "Corvane";
    static constexpr int32_t StartTypeUnavailable = 5;
    static constexpr uint32_t ForceControlCode = 200;
    // Longest Force waits for a service that does not act on its forced shutdown.
    static constexpr int DefaultForceBoundMs = 20000;

    // The handler is installed before the first poll, which runs at once on the new thread.
    // State changes reach it on the main thread through the hand-over; start type changes
    // call it directly on the caller's thread.
    TCvService(std::shared_ptr<IServiceManager> manager, TServiceStatusUpdate onServiceStatus = {},
               int forceBoundMs = DefaultForceBoundMs, int pollIntervalMs = 1000);
    ~TCvService() override;

    void Start();
    void Stop();
    void Force();
    // Start and Stop that wait until the service runs (is stopped): a change of the opposite
    // direction still pending is let settle first, then the command is sent, and the state is
    // waited for by the wait hints, all within the Force bound. A service already in the
    // state counts as reached.
    // `cancel`, when given, is watched while waiting: set, the wait ends at once and nothing more
    // is sent.
    TServiceCommandResult StartAndWait(const std::atomic<bool>* cancel = nullptr);
    TServiceCommandResult StopAndWait(const std::atomic<bool>* cancel = nullptr);
    // Force with its outcome: control code 200, then the wait for Stopped within the bound.
    TServiceCommandResult ForceAndWait(const std::atomic<bool>* cancel = nullptr);
    int ForceBoundMs() const { return FForceBoundMs; }

    bool ServiceRunning() const { return Status() == int32_t(winsvc::StateRunning); }
    // The state seen by the last poll (8 before the first one, 0 when unreadable).
    int32_t Status() const { return PrevStatus.load(); }
    // Fresh query of the state, as text.
    void GetServiceStatusString(std::string& text);
    bool ServiceCanBeStarted() const;
    void GetServiceStartTypeString(std::string& text) const;
    static int32_t GetServiceStartTypeConstant(const std::string& serString);
    bool ChangeServiceStartType(int32_t serType);
    // Why the last ChangeServiceStartType failed ("access is denied (error 5)"); empty after
    // one that succeeded.
    std::string LastChangeError() const { return FLastChangeError; }
    // The manager's error code as a short text: "access is denied (error 5)".
    static std::string ErrorText(uint32_t code);

    int32_t ServStartType() const { return FServStartType.load(); }
    static std::string StatusText(int32_t state);
    static std::string StartTypeText(int32_t startType);

    void SetOnServiceStatus(TServiceStatusUpdate handler);

protected:
    void Execute() override;

private:
    std::unique_ptr<IServiceHandle> OpenServiceHandle(uint32_t access);
    // Opens the service with `access` and runs `ask` on it; asked once more, on a new
    // connection, when the manager calls a handle invalid.
    bool AskService(uint32_t access, const std::function<bool(IServiceHandle&)>& ask);
    int32_t QueryStartType();
    int32_t QueryState();
    void SendStopControl(bool force);
    bool WaitForState(IServiceHandle& service, uint32_t wanted);
    bool WaitForState(IServiceHandle& service, uint32_t wanted,
                      std::chrono::steady_clock::time_point deadline, TServiceStatusInfo& status,
                      const std::atomic<bool>* cancel = nullptr);
    bool WaitWhilePending(IServiceHandle& service, std::chrono::steady_clock::time_point deadline,
                          TServiceStatusInfo& status, const std::atomic<bool>* cancel);
    bool QueryAgain(IServiceHandle& service, TServiceStatusInfo& status);
    // The same within a wait: an invalid handle twice over is no answer yet, not a failure.
    bool QueryWhileWaiting(IServiceHandle& service, TServiceStatusInfo& status);
    TServiceCommandResult RunCommand(bool start, const std::atomic<bool>* cancel);
    void RaiseOnServiceStatus();

    std::shared_ptr<IServiceManager> FManager;
    std::atomic<int32_t> FServStartType{StartTypeUnavailable};
    std::atomic<int32_t> PrevStatus{8};
    TServiceStatusUpdate FOnServiceStatus;
    int FForceBoundMs;
    int FPollIntervalMs;
    // Queued notifications check this before running, so none reaches a freed object.
    std::shared_ptr<std::atomic<bool>> FAlive;
    std::string FLastChangeError;
};

} // namespace cv
