#include "ServicePanel.h"

namespace cv {

bool ForceStopEnabled(bool running, int32_t kernelProcesses) {
    // Left-over kernel processes can be forced down even when the service has stopped.
    return running || kernelProcesses > 0;
}

TServiceButtons ComputeServiceButtons(int32_t state, bool canBeStarted, int32_t kernelProcesses) {
    TServiceButtons b;
    b.Start = state == 1 && canBeStarted;
    b.Stop = state == 4;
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
    v.StartTypeUnavailable = startTypeText == "Unavailable";
    v.StartTypeText = std::move(startTypeText);
    v.ServiceNotRunning = !running;
    v.ApplicationsCold = v.Buttons.Start;
    return v;
}

} // namespace cv
