#pragma once
// The Configuration section's warning panel "SizeWarning", shared by the memory pool sizes and
// the web server port: one label and one visibility rule. Each section says what happened to
// its value; the panel decides what it shows. The window shows LabelText in SizeWarningLabel
// and Visible on the panel; OnChange tells it when to look.
#include <functional>
#include <string>

namespace cv {

inline constexpr const char* ValueOutOfRangeText = "Value out of range";
inline constexpr const char* RequiresRestartText = "Requires Vornix restart";

class TSizeWarning {
public:
    // A pool-size edit begins: the outcome of the one before no longer counts. (An edit that
    // cannot be saved then leaves the panel as it was.)
    void PoolSizeEditStarted();
    // The edited pool size is no number in range: "Value out of range".
    void PoolSizeRejected();
    // The edited pool size was saved; `restartNeeded` when the running service started with
    // another one.
    void PoolSizeSaved(bool restartNeeded);

    // The port field holds a port (a value the window put there, or an accepted edit).
    void PortCleared();
    // An edited port was accepted and saved: a restart makes it count.
    void PortAccepted();
    // The port field holds no port.
    void PortRejected();
    // Another web server setting was saved while nothing is rejected: a restart makes it count.
    void SettingSaved();

    // The window's first show: no earlier rejection counts.
    void ClearRejections();
    // The service reported a status in which it does not run: the restart warning goes.
    void ServiceNotRunning();

    bool SizeWarningNeeded(bool serviceRunning) const {
        return FPortValueOutOfRange || FPrivPoolValueOutOfRange ||
               (serviceRunning && FPrivBoolSizeChanged);
    }
    // Shows or hides the panel by SizeWarningNeeded.
    void UpdateVisibility(bool serviceRunning);

    bool PoolValueOutOfRange() const { return FPrivPoolValueOutOfRange; }
    bool PortValueOutOfRange() const { return FPortValueOutOfRange; }
    bool PoolSizeChanged() const { return FPrivBoolSizeChanged; }
    const std::string& LabelText() const { return FLabelText; }
    bool Visible() const { return FVisible; }

    std::function<void()> OnChange; // optional; after the label or the visibility changed

private:
    void SetLabelText(const std::string& text);
    void Changed();

    bool FPrivBoolSizeChanged = false;     // a saved pool size differs while the service runs
    bool FPrivPoolValueOutOfRange = false; // the last pool-size edit was rejected
    bool FPortValueOutOfRange = false;     // the web server port field holds a bad port
    std::string FLabelText;
    bool FVisible = false;
};

} // namespace cv
