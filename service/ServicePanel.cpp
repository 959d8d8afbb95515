/*
 * Turns a polled service state into what the panel shows: ComputeServiceButtons decides the three
 * buttons, and ComputeServicePanel wraps them with the status image, texts and flags into one
 * comparable view. ServiceCommandProgress and ServiceCommandNotice give the status line while a
 * command runs and the message-bar line after it ends, and StartTypeChangeNotice gives the line
 * for a failed start type change. Nothing here queries the service; callers pass in what they
 * read.
 */
#include "ServicePanel.h"

namespace cv {

bool ForceStopEnabled(bool running, int32_t kernelProcesses) {
    // Left-over kernel processes can be forced down even when the service has stopped.
    return running || kernelProcesses > 0;
}

TServiceButtons ComputeServiceButtons(int32_t state, bool canBeStarted, int32_t kernelProcesses) {
    TServiceButtons b;
    // Start needs state 1 and a start type that allows starting; every other state, pending ones
    // included, leaves it off.
    b.Start = state == 1 && canBeStarted;
    b.Stop = state == 4;
    // Force follows `state`, not the `running` argument: state 4 turns it on, and so does state 1
    // with, say, 2 kernel processes.
    b.Force = ForceStopEnabled(state == 4, kernelProcesses);
    return b;
}

TServicePanelView ComputeServicePanel(int32_t state, bool running, bool canBeStarted,
                                      int32_t kernelProcesses, std::string statusText,
                                      std::string startTypeText) {
    TServicePanelView v;
    v.Buttons = ComputeServiceButtons(state, canBeStarted, kernelProcesses);
    v.Running = running;
    v.StatusImage = running ? 0 : 2;
    v.StatusText = std::move(statusText);
    // Compared before the move on the next line, which leaves startTypeText in an unspecified
    // state.
    v.StartTypeUnavailable = startTypeText == "Unavailable";
    v.StartTypeText = std::move(startTypeText);
    v.ServiceNotRunning = !running;
    v.ApplicationsCold = v.Buttons.Start;
    return v;
}

std::string ServiceCommandProgress(TServiceCommand command, int seconds) {
    // Any command that is neither start nor stop reads as a forced stop.
    const char* doing = command == scmd_Start  ? "Starting"
                        : command == scmd_Stop ? "Stopping"
                                               : "Force stopping";
    return std::string(doing) + "\u2026 " + std::to_string(seconds) + " s";
}

std::string ServiceCommandNotice(TServiceCommand command, const TServiceCommandResult& result,
                                 int boundMs) {
    using R = TServiceCommandResult;
    if (result.Reached || result.Failure == R::cf_Cancelled)
        return {};
    const std::string state = TCvService::StatusText(result.State);
    // Rounded up to whole seconds: 20000 ms gives "20 s" and 20001 ms gives "21 s".
    const std::string bound = std::to_string((boundMs + 999) / 1000) + " s";
    const char* verb = command == scmd_Start ? "started" : "stopped";
    switch (result.Failure) {
    case R::cf_Refused:
        return std::string("The service could not be ") + verb + ": " +
               TCvService::ErrorText(result.Error);
    case R::cf_TimedOut:
        if (command == scmd_Start)
            return "The service did not start within " + bound + "; it is " + state;
        return "The service did not stop within " + bound +
               (command == scmd_Force ? " of the forced shutdown" : "") + "; it is still " + state;
    default:
        // Opening or reading failed: the reason says which, in its own words.
        return std::string("The service could not be ") + verb + ": " + result.Reason;
    }
}

std::string StartTypeChangeNotice(const std::string& startType, const std::string& reason) {
    return "The start type could not be changed to " + startType + ": " + reason;
}

} // namespace cv
