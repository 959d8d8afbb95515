#pragma once
// The service panel: the Start, Stop and Force Stop buttons at the top of the left column, the
// status line and picture under "System Status", the start type list of the Configuration
// section, the status on the taskbar button and "Run Vornix Notify". It drives the service
// object and redraws from its state change event; the rules it follows are ServicePanel's.
#include "core/BackgroundJob.h"
#include "service/ServicePanel.h"
#include "service/ServiceStatus.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QFrame;
class QLabel;
class QTimer;
class QWidget;

namespace cv {

class INamedMutex;
class TNotifyMutex;
class TTaskbarOverlay;

class TServiceSection final : public QObject {
public:
    // What the rest of the window does for the panel.
    struct THooks {
        // First of all before a start, without waiting: whatever must be fresh (the computer's
        // name) is asked for, and `then` runs once it is there (or given up on).
        std::function<void(std::function<void()> then)> PrepareStart;
        // Before a start: the certificate and port questions, the pool sizes the service will
        // read, the message bar; false when the start is called off.
        std::function<bool()> BeforeStart;
        // Force Stop's second step, on the command's own thread: the system's processes are
        // collected afresh, ended and waited for; `cancelled` is set when the window goes.
        std::function<void(const std::atomic<bool>& cancelled)> EndSystemProcesses;
        // Back on the window's thread after Force Stop ended the processes.
        std::function<void()> ProcessesEnded;
        // A line for the message bar and the history (kind 2: a warning).
        std::function<void(uint8_t kind, const std::string& text)> Notice;
        std::function<int32_t()> KernelProcesses;
        // The service does not run: the size warning's restart part goes.
        std::function<void()> ServiceNotRunning;
        // The applications are shown cold.
        std::function<void()> ApplicationsCold;
        std::function<void(const std::string& file)> LaunchTool;
    };

    // Builds the controls; the window places them.
    TServiceSection(QWidget* window, QWidget* parent, THooks hooks);
    // The Configuration section's start type list, which this panel fills and reads.
    void SetStartTypeList(QComboBox* startType);
    ~TServiceSection() override;

    // The window's first show: the service object and its handler, the notification tool's
    // mutex; `taskbar` (which outlives the section's use of it) takes the status overlay.
    // `forceBoundMs` bounds every wait for the service.
    void Create(std::shared_ptr<IServiceManager> services, std::shared_ptr<INamedMutex> mutexes,
                int pollMs, TTaskbarOverlay* taskbar,
                int forceBoundMs = TCvService::DefaultForceBoundMs);
    // Gives up a command under way (nothing more is sent) and stops the polling thread; nothing
    // is redrawn afterwards.
    void Destroy();
    // A command runs: the three buttons wait for it, and the status line says what is waited for.
    bool CommandRunning() const;

    void UpdateServiceStatus();
    void ShowServiceStatusIcon(bool running, const std::string& text);
    // The status as it is now, on the taskbar button made anew.
    void ShowCurrentStatusIcon();
    // The process list counted again: Force Stop follows its kernel processes.
    void ProcessCountsChanged(int32_t kernelProcesses);
    // The start-up focus: the button panel, then Stop, then Start, the last enabled one.
    void FocusFirstButton();

    void StartServiceBtnClick();
    void StopServiceBtnClick();
    void ForceServiceBtnClick();
    void ServiceStartTypeChange();

    TCvService* Service() const { return FService.get(); }

    QFrame* ServiceButtonPanel = nullptr;
    QCommandLinkButton* StartButton = nullptr;
    QCommandLinkButton* StopButton = nullptr;
    QCommandLinkButton* ForceButton = nullptr;
    QLabel* ServiceStatusImage = nullptr;
    QLabel* ServiceLinkLabel = nullptr;
    QCheckBox* NotifyCheckbox = nullptr;
    QComboBox* ServiceStartTypeCombo = nullptr;

private:
    void LaunchNotifyIfWanted();
    void ContinueStart();
    void ShowCommand(TServiceCommand command);
    void EndCommand();
    // Runs `work` off the window's thread; its result is said when it is not what was asked.
    void RunCommand(TServiceCommand command,
                    std::function<TServiceCommandResult(const std::atomic<bool>&)> work);
    void ShowProgress();

    QWidget* FWindow;
    THooks FHooks;
    TTaskbarOverlay* FTaskbar = nullptr;
    std::unique_ptr<TNotifyMutex> FMutex;
    std::unique_ptr<TCvService> FService;
    // After the service, so it goes first: a command's thread uses the service.
    std::unique_ptr<TBackgroundJob> FJob;
    QTimer* FProgressTimer = nullptr;
    TServiceCommand FCommand = scmd_Start;
    bool FPreparing = false; // a start waits for what it must know first
    std::chrono::steady_clock::time_point FCommandSince;
};

} // namespace cv
