/*
 * Keeps a count of running instances in a small shared block named after the executable path,
 * together with the window of the instance that registered last. CheckPreviousInstance registers
 * this process under the block's guard or, when the limit is reached, passes the stored window to
 * the activator and reports that the process should end. Finalize, which the destructor also runs,
 * takes the process out of the count once.
 */
#include "CheckPrevious.h"

#include "core/Assert.h"
#include "core/Text.h"

namespace cv {

std::string InstanceBlockName(const std::string& executablePath) {
    std::string name = ReplaceAllText(executablePath, "\\", "");
#ifndef _WIN32
    name = ReplaceAll(name, "/", "");
#endif
    return name;
}

TCheckPrevious::TCheckPrevious(std::shared_ptr<IInstanceBlock> blocks,
                               std::shared_ptr<IWindowActivator> windows,
                               std::string executablePath)
    : FBlocks(std::move(blocks)), FWindows(std::move(windows)),
      FExecutablePath(std::move(executablePath)) {}

TCheckPrevious::~TCheckPrevious() {
    Finalize();
}

bool TCheckPrevious::CheckPreviousInstance(uint32_t mainWindow, int32_t maxInstances) {
    FName = InstanceBlockName(FExecutablePath);
    // The counter has no lock of its own; without this guard two instances starting in the
    // same instant could both read a count of 0 and both stay.
    auto guard = FBlocks->Guard(FName);
    bool existed = false;
    FMapping = FBlocks->Create(FName, sizeof(TInstanceInfo), existed);
    if (!FMapping)
        throw Exception(FBlocks->ErrorText(FBlocks->LastError()));
    if (!existed) {
        FView = FMapping->Map();
        if (!FView)
            throw Exception(FBlocks->ErrorText(FBlocks->LastError()));
        auto* info = static_cast<TInstanceInfo*>(FView->Data());
        info->MainWindow = mainWindow;
        info->InstanceCount = 1;
        FCounted = true;
        return false;
    }
    FOpened = FBlocks->Open(FName);
    if (!FOpened)
        return true;
    FView = FOpened->Map();
    if (!FView)
        return true;
    auto* info = static_cast<TInstanceInfo*>(FView->Data());
    // With maxInstances 1 and a stored count of 1, the test 1 > 1 fails and this process ends; a
    // count of 0, left once every registered instance has finished, lets it register again.
    if (maxInstances > info->InstanceCount) {
        info->MainWindow = mainWindow;
        ++info->InstanceCount;
        FCounted = true;
        return false;
    }
    FCounted = false;
    const uint32_t other = info->MainWindow;
    // The guard is dropped before the other window is raised, so the block is not held while the
    // activator works.
    guard.reset();
    FWindows->RestoreAndRaise(other);
    return true;
}

void TCheckPrevious::Finalize() {
    if (FFinalized)
        return;
    FFinalized = true;
    if (FCounted && !FName.empty()) {
        auto guard = FBlocks->Guard(FName);
        if (auto handle = FBlocks->Open(FName))
            if (auto view = handle->Map())
                --static_cast<TInstanceInfo*>(view->Data())->InstanceCount;
        FCounted = false;
    }
    FView.reset();
    FOpened.reset();
    FMapping.reset();
    FName.clear();
}

} // namespace cv
