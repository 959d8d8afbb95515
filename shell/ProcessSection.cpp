#include "ProcessSection.h"

#include "MessageDialog.h"
#include "ProcessListView.h"

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QTimer>

namespace cv {

namespace {
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TProcessSection::TProcessSection(QWidget* window, QFrame* panel, QFrame* body)
    : QObject(panel), FWindow(window), FPanel(panel), FTimer(new QTimer(this)) {
    body->layout()->setContentsMargins(10, 8, 10, 10);
    ProcessList = new TProcessListView(body);
    body->layout()->addWidget(ProcessList);
    ProcessList->OnKillProcess = [this] { KillProcessClick(); };
    ProcessList->OnKillAllProcess = [this] { KillAllProcessClick(); };
    ProcessList->OnDeleteKey = [this] {
        if (CenteredMessageDialog(FWindow, QStringLiteral("Kill the process?"),
                                  TMsgDlgType::mtConfirmation,
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            KillProcessClick();
    };
    connect(FTimer, &QTimer::timeout, this, [this] {
        if (FProcessList)
            FProcessList->TimerTick();
    });
}

void TProcessSection::Create(std::shared_ptr<IProcessTable> processes,
                             const std::string& installFolder) {
    FProcessList = std::make_unique<TCvProcessList>(std::move(processes), installFolder);
    FProcessList->SetOnTimerChange([this](int intervalMs) {
        if (intervalMs <= 0) {
            FTimer->stop();
        } else {
            FTimer->setInterval(intervalMs);
            FTimer->start();
        }
    });
    FProcessList->SetOnProcessCountsUpdate([this] { UpdateProcessInfo(); });
    FProcessList->Refresh();
}

void TProcessSection::Destroy() {
    FTimer->stop();
    FProcessList.reset();
}

void TProcessSection::SetMode(std::optional<TActiveType> mode) {
    if (FProcessList && mode)
        FProcessList->SetActive(*mode);
}

int32_t TProcessSection::KernelProcesses() const {
    return FProcessList ? FProcessList->Processes().KernelProcesses : 0;
}

void TProcessSection::UpdateProcessInfo() {
    if (OnCountsUpdate)
        OnCountsUpdate(FProcessList->Processes());
    if (FPanel->isVisible())
        ShowProcessList();
}

void TProcessSection::ShowProcessList() {
    if (FProcessList)
        ProcessList->ShowProcessList(FProcessList->Processes().Records());
}

void TProcessSection::KillProcessClick() {
    if (!FProcessList)
        return;
    if (const uint32_t pid = ProcessList->SelectedProcessId()) {
        TWaitCursor wait;
        // The list shows the outcome at once rather than at the next tick.
        if (FProcessList->TerminateProcess(pid))
            FProcessList->Refresh();
    }
}

void TProcessSection::KillAllProcessClick() {
    if (!FProcessList)
        return;
    TWaitCursor wait;
    // Exactly the processes the list shows, not whatever a new look would find.
    FProcessList->TerminateAllProcesses();
    FProcessList->Refresh();
}

void TProcessSection::TerminateSystemProcesses() {
    // Collects the full records first, so the processes go even when the panel never showed.
    if (FProcessList)
        FProcessList->TerminateAllSystemProcesses();
}

} // namespace cv
