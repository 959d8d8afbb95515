#pragma once
// The service panel's rules, without a window: which buttons are enabled for a state, and
// everything else the panel shows after a poll.
#include "ServiceStatus.h"

#include <cstdint>
#include <string>

namespace cv {

struct TServiceButtons {
    bool Start = false;
    bool Stop = false;
    bool Force = false;
    bool operator==(const TServiceButtons&) const = default;
};

// "Force Stop" is there while the service runs, and for kernel processes a stopped service
// left behind.
bool ForceStopEnabled(bool running, int32_t kernelProcesses);

// `state` is the polled state (1 stopped, 4 running, 0 unknown, ...).
TServiceButtons ComputeServiceButtons(int32_t state, bool canBeStarted, int32_t kernelProcesses);

// What the panel shows after the service's state or start type changed.
struct TServicePanelView {
    TServiceButtons Buttons;
    bool Running = false;
    int StatusImage = 2;               // 0 running, 2 anything else
    std::string StatusText;            // the state's text, as queried afresh
    std::string StartTypeText;         // as the start type list shows it
    bool StartTypeUnavailable = false; // the list is disabled for good
    bool ServiceNotRunning = true;     // the size warning's restart part goes
    bool ApplicationsCold = false;     // a service that can be started shows its applications cold
    bool operator==(const TServicePanelView&) const = default;
};

TServicePanelView ComputeServicePanel(int32_t state, bool running, bool canBeStarted,
                                      int32_t kernelProcesses, std::string statusText,
                                      std::string startTypeText);

// The commands the panel runs off the window's thread.
enum TServiceCommand : uint8_t { scmd_Start, scmd_Stop, scmd_Force };

// The status line while a command runs: "Stopping… 12 s".
std::string ServiceCommandProgress(TServiceCommand command, int seconds);
// The message bar's line when a command did not end as asked: "The service did not stop within
// 20 s; it is still Running", "The service could not be started: access is denied (error 5)".
// Empty when it did, or when the wait was given up (the window is closing).
std::string ServiceCommandNotice(TServiceCommand command, const TServiceCommandResult& result,
                                 int boundMs);
// The line when a start type change failed: "The start type could not be changed to Disabled:
// access is denied (error 5)".
std::string StartTypeChangeNotice(const std::string& startType, const std::string& reason);

} // namespace cv
