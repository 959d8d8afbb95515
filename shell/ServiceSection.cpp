/*
 * Drives the service panel: the three command buttons, the status picture and line, the notify
 * check box, and the start-type list borrowed from the configuration section. Create makes the
 * notify mutex probe, the service object (whose polls call UpdateServiceStatus) and the background
 * job. Destroy, also run by the destructor, releases them with the job first. A click confirms
 * where needed, then RunCommand hands the blocking work to the job. ShowCommand then owns the
 * buttons and status line, refreshed each second, until the job's completion ends the command and
 * repaints the panel from the service's state.
 */
#include "ServiceSection.h"

#include "Images.h"
#include "MessageDialog.h"
#include "Sections.h"
#include "TaskbarOverlay.h"
#include "Widgets.h"
#include "service/NotifyMutex.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace cv {

using namespace ui;

TServiceSection::TServiceSection(QWidget* window, QWidget* parent, THooks hooks)
    : QObject(parent), FWindow(window), FHooks(std::move(hooks)) {
    ServiceButtonPanel = new QFrame(parent);
    ServiceButtonPanel->setObjectName(QStringLiteral("ServiceButtonPanel"));
    // The panel can take the focus itself, so FocusFirstButton has somewhere to put it when no
    // button is enabled.
    ServiceButtonPanel->setFocusPolicy(Qt::StrongFocus);
    auto* buttons = new QVBoxLayout(ServiceButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    StartButton = CommandButton(QStringLiteral("StartButton"), QStringLiteral("Start"),
                                images::ButtonIcon(0), ServiceButtonPanel);
    StopButton = CommandButton(QStringLiteral("StopButton"), QStringLiteral("Stop"),
                               images::ButtonIcon(1), ServiceButtonPanel);
    ForceButton = CommandButton(QStringLiteral("ForceButton"), QStringLiteral("Force Stop"),
                                images::ButtonIcon(2), ServiceButtonPanel);
    for (auto* b : {StartButton, StopButton, ForceButton}) {
        buttons->addWidget(b);
        b->setEnabled(false); // until the service manager's first answer says which apply
    }
    connect(StartButton, &QCommandLinkButton::clicked, this, [this] { StartServiceBtnClick(); });
    connect(StopButton, &QCommandLinkButton::clicked, this, [this] { StopServiceBtnClick(); });
    connect(ForceButton, &QCommandLinkButton::clicked, this, [this] { ForceServiceBtnClick(); });

    ServiceStatusImage = Picture(QStringLiteral("ServiceStatusImage"), images::Status(2), parent);
    ServiceLinkLabel = Text(QStringLiteral("ServiceLinkLabel"), QStringLiteral("Status:"), parent);
    ServiceLinkLabel->setEnabled(false);
    // The label stays disabled, and its disabled text colour is set to black so the status still
    // reads as normal text.
    QPalette pal = ServiceLinkLabel->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    ServiceLinkLabel->setPalette(pal);

    NotifyCheckbox = new QCheckBox(QStringLiteral("Run Vornix Notify"), parent);
    NotifyCheckbox->setObjectName(QStringLiteral("NotifyCheckbox"));

    FProgressTimer = new QTimer(this);
    // One tick a second matches the whole seconds that ShowProgress displays.
    FProgressTimer->setInterval(1000);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

void TServiceSection::SetStartTypeList(QComboBox* startType) {
    // This must run before the first UpdateServiceStatus, which uses ServiceStartTypeCombo without
    // a null check.
    ServiceStartTypeCombo = startType;
    // A choice from the list (or with the arrow keys) is the user's; texts the panel puts
    // there are not.
    connect(ServiceStartTypeCombo, &QComboBox::activated, this,
            [this](int) { ServiceStartTypeChange(); });
}

TServiceSection::~TServiceSection() {
    // The progress timer is a child of this object and still exists here, because Qt deletes
    // children only after the destructor body.
    Destroy();
}

void TServiceSection::Create(std::shared_ptr<IServiceManager> services,
                             std::shared_ptr<INamedMutex> mutexes, int pollMs,
                             TTaskbarOverlay* taskbar, int forceBoundMs) {
    FTaskbar = taskbar;
    FMutex = std::make_unique<TNotifyMutex>(std::move(mutexes));
    FService = std::make_unique<TCvService>(
        std::move(services), [this] { UpdateServiceStatus(); }, forceBoundMs, pollMs);
    FJob = std::make_unique<TBackgroundJob>();
}

void TServiceSection::Destroy() {
    // The busy cursor was pushed only while a command or preparation ran, so it is popped only
    // then, keeping pushes and pops paired.
    if (CommandRunning())
        QApplication::restoreOverrideCursor();
    // A late PrepareStart callback then finds FPreparing false and does not continue the start.
    FPreparing = false;
    FJob.reset(); // a command under way gives up at once; nothing more is sent
    FProgressTimer->stop();
    // The job is reset before the service because the running work holds a raw pointer to the
    // service.
    FService.reset(); // its polling thread stops
    FMutex.reset();
    FTaskbar = nullptr;
}

bool TServiceSection::CommandRunning() const {
    // FJob is null before Create and after Destroy; the check treats both as idle.
    return FPreparing || (FJob && FJob->Busy());
}

void TServiceSection::ShowCommand(TServiceCommand command) {
    // The window goes on meanwhile: the pointer says so, the buttons wait for the command.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FCommand = command;
    FCommandSince = std::chrono::steady_clock::now();
    FProgressTimer->start();
    ShowProgress();
}

void TServiceSection::EndCommand() {
    FProgressTimer->stop();
    QApplication::restoreOverrideCursor();
}

void TServiceSection::RunCommand(
    TServiceCommand command, std::function<TServiceCommandResult(const std::atomic<bool>&)> work) {
    // The result is shared between the work, which runs off the window's thread, and the
    // completion, and it lives until the last of them is done.
    auto result = std::make_shared<TServiceCommandResult>();
    const bool started =
        FJob->Start([work = std::move(work),
                     result](const std::atomic<bool>& cancelled) { *result = work(cancelled); },
                    [this, command, result] {
                        EndCommand();
                        const std::string notice =
                            ServiceCommandNotice(command, *result, FService->ForceBoundMs());
                        if (!notice.empty() && FHooks.Notice)
                            FHooks.Notice(2, notice);
                        // A force stop also ends the system processes, so the window learns that
                        // they are gone.
                        if (command == scmd_Force && FHooks.ProcessesEnded)
                            FHooks.ProcessesEnded();
                        UpdateServiceStatus();
                    });
    // ShowCommand runs only when the job accepted the work, so the cursor push is matched by the
    // completion's EndCommand.
    if (started)
        ShowCommand(command);
}

void TServiceSection::ShowProgress() {
    // The buttons are disabled again on every tick, so nothing re-enables them while the command
    // runs.
    StartButton->setEnabled(false);
    StopButton->setEnabled(false);
    ForceButton->setEnabled(false);
    // The elapsed time is truncated: 2.7 seconds since the start shows as 2.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - FCommandSince)
                             .count();
    ServiceLinkLabel->setText(
        QString::fromStdString(ServiceCommandProgress(FCommand, static_cast<int>(seconds))));
}

void TServiceSection::UpdateServiceStatus() {
    if (!FService)
        return;
    std::string text, startType;
    FService->GetServiceStatusString(text);
    FService->GetServiceStartTypeString(startType);
    // With no hook for kernel processes the count is 0.
    const TServicePanelView v = ComputeServicePanel(
        FService->Status(), FService->ServiceRunning(), FService->ServiceCanBeStarted(),
        FHooks.KernelProcesses ? FHooks.KernelProcesses() : 0, text, startType);
    if (v.ServiceNotRunning && FHooks.ServiceNotRunning)
        FHooks.ServiceNotRunning();
    StartButton->setEnabled(v.Buttons.Start);
    StopButton->setEnabled(v.Buttons.Stop);
    ForceButton->setEnabled(v.Buttons.Force);
    ServiceLinkLabel->setText(QString::fromStdString(v.StatusText));
    if (CommandRunning())
        ShowProgress(); // the buttons and the line are the command's until it ends
    ShowServiceStatusIcon(v.Running, v.StatusText);
    // One of the list's items, or another text (empty, "Unavailable") in its place.
    const QString shown = QString::fromStdString(v.StartTypeText);
    // A text not in the list gives index -1. Setting -1 clears the selection, so the placeholder
    // shows, for example "Unavailable". A real item clears the placeholder.
    const int index = ServiceStartTypeCombo->findText(shown);
    ServiceStartTypeCombo->setPlaceholderText(index < 0 ? shown : QString());
    ServiceStartTypeCombo->setCurrentIndex(index);
    // Read with every poll: a service installed meanwhile gets its list back.
    ServiceStartTypeCombo->setEnabled(!v.StartTypeUnavailable);
    if (v.ApplicationsCold && FHooks.ApplicationsCold)
        FHooks.ApplicationsCold();
}

void TServiceSection::ShowServiceStatusIcon(bool running, const std::string& text) {
    const QPixmap status = images::Status(running ? 0 : 2);
    ServiceStatusImage->setPixmap(status);
    ServiceStatusImage->setToolTip(QString::fromStdString(text));
    // When the taskbar overlay shows the status, the window gets the plain application icon back.
    if (FTaskbar && FTaskbar->Show(status.toImage(), text)) {
        FWindow->setWindowIcon(images::Application());
        return;
    }
    // No taskbar overlay here: the window icon carries the status in its corner instead.
    QPixmap icon = images::Application().pixmap(64, 64);
    {
        // The painter is scoped so it finishes drawing before the pixmap becomes the icon.
        QPainter p(&icon);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The status is drawn into a 34-pixel square at 30,30 on the 64-pixel icon, ending exactly
        // at its lower right corner.
        p.drawPixmap(QRect(30, 30, 34, 34), status);
    }
    FWindow->setWindowIcon(QIcon(icon));
}

void TServiceSection::ShowCurrentStatusIcon() {
    if (!FService)
        return;
    std::string text;
    FService->GetServiceStatusString(text);
    ShowServiceStatusIcon(FService->ServiceRunning(), text);
}

void TServiceSection::ProcessCountsChanged(int32_t kernelProcesses) {
    // While a command runs, the buttons belong to the progress display, so a count change leaves
    // them as they are.
    if (CommandRunning())
        return;
    ForceButton->setEnabled(
        ForceStopEnabled(FService && FService->ServiceRunning(), kernelProcesses));
}

void TServiceSection::FocusFirstButton() {
    // Later calls win: Start, when enabled, takes the focus over Stop, and the panel keeps it when
    // neither button is enabled.
    ServiceButtonPanel->setFocus();
    if (StopButton->isEnabled())
        StopButton->setFocus();
    if (StartButton->isEnabled())
        StartButton->setFocus();
}

void TServiceSection::StartServiceBtnClick() {
    if (!FService)
        return;
    if (CommandRunning())
        return;
    if (!FHooks.PrepareStart) {
        ContinueStart();
        return;
    }
    // FPreparing counts as a running command, so a second click stops at the check above and polls
    // keep showing progress.
    FPreparing = true;
    ShowCommand(scmd_Start);
    FHooks.PrepareStart([this] {
        if (!FPreparing)
            return; // the panel went meanwhile
        FPreparing = false;
        EndCommand();
        ContinueStart();
    });
}

void TServiceSection::ContinueStart() {
    if (!FService)
        return;
    if (FHooks.BeforeStart && !FHooks.BeforeStart()) {
        // A start refused by BeforeStart leaves no command running, so the status redraw enables
        // the buttons again.
        UpdateServiceStatus(); // the buttons as the state has them
        return;
    }
    LaunchNotifyIfWanted();
    // The raw pointer stays valid because Destroy resets the job before the service.
    RunCommand(scmd_Start, [service = FService.get()](const std::atomic<bool>& cancelled) {
        return service->StartAndWait(&cancelled);
    });
}

void TServiceSection::StopServiceBtnClick() {
    if (!FService)
        return;
    if (CenteredMessageDialog(FWindow, QStringLiteral("Do you want to stop Corvane X Service?"),
                              TMsgDlgType::mtWarning,
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    RunCommand(scmd_Stop, [service = FService.get()](const std::atomic<bool>& cancelled) {
        return service->StopAndWait(&cancelled);
    });
}

void TServiceSection::ForceServiceBtnClick() {
    if (!FService)
        return;
    if (CenteredMessageDialog(
            FWindow, QStringLiteral("Do you want to force immediate Corvane X shutdown?"),
            TMsgDlgType::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The control code, the bounded wait, then the processes: in that order, off the
    // window's thread.
    const bool running = FService->ServiceRunning();
    RunCommand(scmd_Force, [service = FService.get(), running,
                            end = FHooks.EndSystemProcesses](const std::atomic<bool>& cancelled) {
        TServiceCommandResult r;
        // Reached starts true, so when the service was not running the result still counts as
        // reached.
        r.Reached = true;
        if (running)
            r = service->ForceAndWait(&cancelled);
        if (!cancelled.load() && end)
            end(cancelled);
        return r;
    });
}

void TServiceSection::ServiceStartTypeChange() {
    if (!FService)
        return;
    // Raises the state change event either way, so a refused change is undone at once.
    const std::string chosen = ServiceStartTypeCombo->currentText().toStdString();
    // The chosen text is mapped back to a start-type constant. A refusal produces a notice that
    // includes the service's last change error.
    if (!FService->ChangeServiceStartType(TCvService::GetServiceStartTypeConstant(chosen)) &&
        FHooks.Notice)
        FHooks.Notice(2, StartTypeChangeNotice(chosen, FService->LastChangeError()));
}

void TServiceSection::LaunchNotifyIfWanted() {
    // By bare name: the shell's own search finds the tool.
    if (NotifyCheckbox->isChecked() && !FMutex->NotifyMutexExists() && FHooks.LaunchTool)
        FHooks.LaunchTool("Notify.exe");
}

} // namespace cv
