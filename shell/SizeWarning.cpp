/*
 * Keeps three flags for what happened to the pool size and to the port, and derives the label text
 * and the visibility from them. SetLabelText and UpdateVisibility call OnChange only when their
 * value actually changes. Only ServiceNotRunning recomputes visibility itself, so after any other
 * call that changes a flag the caller must call UpdateVisibility with the service's running state
 * for the panel to follow.
 */
#include "SizeWarning.h"

namespace cv {

void TSizeWarning::PoolSizeEditStarted() {
    FPrivBoolSizeChanged = false;
    FPrivPoolValueOutOfRange = false;
}

void TSizeWarning::PoolSizeRejected() {
    SetLabelText(ValueOutOfRangeText);
    FPrivBoolSizeChanged = true;
    FPrivPoolValueOutOfRange = true;
}

void TSizeWarning::PoolSizeSaved(bool restartNeeded) {
    FPrivPoolValueOutOfRange = false;
    // A rejected port keeps its "out of range" text here; only the pool's rejection and the
    // restart flag change.
    if (!FPortValueOutOfRange)
        SetLabelText(RequiresRestartText);
    FPrivBoolSizeChanged = restartNeeded;
}

void TSizeWarning::PortCleared() {
    FPortValueOutOfRange = false;
}

void TSizeWarning::PortAccepted() {
    FPortValueOutOfRange = false;
    if (!FPrivPoolValueOutOfRange)
        SetLabelText(RequiresRestartText);
}

void TSizeWarning::PortRejected() {
    SetLabelText(ValueOutOfRangeText);
    FPortValueOutOfRange = true;
}

void TSizeWarning::SettingSaved() {
    if (!FPortValueOutOfRange && !FPrivPoolValueOutOfRange)
        SetLabelText(RequiresRestartText);
}

void TSizeWarning::ClearRejections() {
    FPrivPoolValueOutOfRange = false;
    FPortValueOutOfRange = false;
}

void TSizeWarning::ServiceNotRunning() {
    FPrivBoolSizeChanged = false;
    UpdateVisibility(false);
}

void TSizeWarning::SetLabelText(const std::string& text) {
    if (text == FLabelText)
        return;
    FLabelText = text;
    Changed();
}

void TSizeWarning::UpdateVisibility(bool serviceRunning) {
    const bool visible = SizeWarningNeeded(serviceRunning);
    if (visible == FVisible)
        return;
    FVisible = visible;
    Changed();
}

void TSizeWarning::Changed() {
    if (OnChange)
        OnChange();
}

} // namespace cv
