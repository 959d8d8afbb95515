#pragma once
// The process panel: the list of the system's processes under its "Back" strip, the list's own
// timer, and the actions that end processes. The counts it raises go to the left column and to
// Force Stop; which mode it refreshes in is the window's panel's (ProcessListMode).
#include "core/BackgroundJob.h"
#include "service/CvProcessList.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QTimer;
class QWidget;

namespace cv {

class IProcessTable;
class TProcessListView;

class TProcessSection final : public QObject {
public:
    // Builds the list view into `body` (the panel under its header strip).
    TProcessSection(QWidget* window, QFrame* panel, QFrame* body);

    // The window's first show: the list for the install folder, refreshed once.
    void Create(std::shared_ptr<IProcessTable> processes, const std::string& installFolder);
    void Destroy();
    // None leaves the mode as it is.
    void SetMode(std::optional<TActiveType> mode);

    void ShowProcessList();
    void KillProcessClick();
    void KillAllProcessClick();

    TCvProcessList* List() const { return FProcessList.get(); }
    int32_t KernelProcesses() const;

    // After every refresh, with the counts.
    std::function<void(const TProcesses&)> OnCountsUpdate;

    TProcessListView* ProcessList = nullptr;

private:
    void UpdateProcessInfo();
    // Ends the records on a thread of its own, which waits for them to be gone; the list is
    // refreshed once they are.
    void EndInBackground(std::vector<TCvProcessRec> records);

    QWidget* FWindow;
    QFrame* FPanel;
    QTimer* FTimer;
    std::shared_ptr<IProcessTable> FTable;
    std::unique_ptr<TCvProcessList> FProcessList;
    std::unique_ptr<TBackgroundJob> FJob; // after the list and the table, so it goes first
};

} // namespace cv
