/*
 * Owns the process-list model, its QTimer and a background job for ending processes, and wires
 * them to the list view. The view's menu and Delete key call the kill handlers, which pass records
 * to EndInBackground. The model sets the timer's interval through its timer callback and reports
 * counts through UpdateProcessInfo, which forwards them and refills the view only while the panel
 * is visible. The kill handlers and the timer do nothing before Create or after Destroy.
 */
#include "ProcessSection.h"

#include "MessageDialog.h"
#include "ProcessListView.h"

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QTimer>

namespace cv {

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
        // The timer may fire before Create or after Destroy has reset the model, hence the check.
        if (FProcessList)
            FProcessList->TimerTick();
    });
}

void TProcessSection::Create(std::shared_ptr<IProcessTable> processes,
                             const std::string& installFolder) {
    // A copy of the table pointer is kept because the list receives the moved one and background
    // jobs need the table too.
    FTable = processes;
    FJob = std::make_unique<TBackgroundJob>();
    FProcessList = std::make_unique<TCvProcessList>(std::move(processes), installFolder);
    FProcessList->SetOnTimerChange([this](int intervalMs) {
        // An interval of zero or less stops the timer instead of restarting it.
        if (intervalMs <= 0) {
            FTimer->stop();
        } else {
            FTimer->setInterval(intervalMs);
            FTimer->start();
        }
    });
    FProcessList->SetOnProcessCountsUpdate([this] { UpdateProcessInfo(); });
    // The first count is the window's to ask for, once its first frame is on the screen.
}

void TProcessSection::Destroy() {
    // Restores the busy cursor that EndInBackground set when the running job was started.
    if (FJob && FJob->Busy())
        QApplication::restoreOverrideCursor();
    FJob.reset(); // processes being waited for are no longer waited for
    FTimer->stop();
    FProcessList.reset();
}

void TProcessSection::EndInBackground(std::vector<TCvProcessRec> records) {
    // Only one job runs at a time; a request made while one is busy is dropped, not queued.
    if (records.empty() || !FJob || FJob->Busy())
        return;
    const bool started = FJob->Start(
        [table = FTable, records = std::move(records)](const std::atomic<bool>& cancelled) {
            TCvProcessList::EndProcesses(*table, records, &cancelled);
        },
        [this] {
            QApplication::restoreOverrideCursor();
            // The list shows the outcome at once rather than at the next tick.
            if (FProcessList)
                FProcessList->Refresh();
        });
    // The cursor is set only when Start accepted the job, so each restore has a matching set.
    if (started)
        QApplication::setOverrideCursor(Qt::BusyCursor);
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
    // The ID is looked up in the model's current records; a process that is no longer listed is
    // skipped.
    if (const uint32_t pid = ProcessList->SelectedProcessId())
        if (const TCvProcessRec* listed = FProcessList->Processes().Find(pid))
            EndInBackground({*listed});
}

void TProcessSection::KillAllProcessClick() {
    if (!FProcessList)
        return;
    // Exactly the processes the list shows, not whatever a new look would find.
    EndInBackground(FProcessList->Processes().Records());
}

} // namespace cv
