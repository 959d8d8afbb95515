/*
 * Builds the data source, wires its callbacks to the view, and loads the per-user layout, which it
 * hands to the view once. Reader events, status batches and silences all go through FFreshness,
 * and the view hears about freshness only when FFreshness reports a change. The fatal rows of each
 * added batch become a bounded number of messages. SaveSettings writes the layout back into the
 * same settings document.
 */
#include "Controller.h"

namespace cv {

TControlPanelController::TControlPanelController(IControlPanelView& view, const TPlatform& platform,
                                                 uint16_t logServicePort)
    : FView(view) {
    // The first argument is empty and the source keeps DataLimit rows. It is made before the
    // settings are read, so its reader is already connecting when the layout loads.
    SetDataSource(std::make_unique<TSocketDataSource>("", DataLimit, platform.Tcp, platform.System,
                                                      logServicePort));
    FApplicationSettings =
        std::make_unique<TAplSettings>(SettingsName, platform.System->RoamingAppData());
    // This reaches the view's UpdatePosition from inside the constructor, so the view must already
    // be able to take the call.
    LoadLayout();
}

TControlPanelController::TControlPanelController(IControlPanelView& view,
                                                 const std::string& appData)
    : FView(view) {
    FApplicationSettings = std::make_unique<TAplSettings>(SettingsName, appData);
    LoadLayout();
}

TControlPanelController::~TControlPanelController() {
    // Its callbacks capture this, so it must go before the layout and settings that the
    // controller's members use.
    FDataSource.reset(); // stops the reader thread first
    FDialogLayout.reset();
    FApplicationSettings.reset();
}

void TControlPanelController::LoadLayout() {
    auto doc = FApplicationSettings->GetSettings();
    // Every later use of DialogLayout or SaveSettings dereferences this pointer, so both rely on
    // LoadLayout having run in the constructor.
    FDialogLayout = std::make_unique<TDialogLayout>(doc->document_element());
    const auto& l = *FDialogLayout;
    FView.UpdatePosition(l.FTop, l.FLeft, l.FHeight, l.FWidth, l.FMaximized, l.FRunNotify,
                         l.FExtended, l.FProductSetup, l.FSource, l.FTarget);
}

void TControlPanelController::SetDataSource(std::unique_ptr<TDataSource> dataSource) {
    FDataSource = std::move(dataSource);
    // A null source is allowed: no callbacks are installed and the controller shows no feed.
    if (!FDataSource)
        return;
    // The reader's state says whether what the window shows is still live.
    FDataSource->OnEvent = [this](TDataSourceEvent event, const std::string&) {
        ReaderEvent(event);
    };
    FDataSource->OnStatusUpdate = [this](const std::string& key, const std::string& value) {
        FView.StatusUpdate(key, value);
    };
    FDataSource->OnSysInfoUpdate = [this](TSysInfo sysInfo) {
        FView.SysInfoUpdate(sysInfo);
        // Each sysinfo or application-states update counts as one status batch for the freshness
        // tracking.
        StatusBatch();
    };
    FDataSource->OnAplStatesUpdate = [this](const TApplicationStates& states) {
        FView.AplStatesUpdate(&states);
        StatusBatch();
    };
    FDataSource->AfterAddData = [this](int32_t from, int32_t to) { RowsAdded(from, to); };
    FDataSource->OnSilence = [this](bool silent, TDateTime lastData) { Silence(silent, lastData); };
}

void TControlPanelController::ReaderEvent(TDataSourceEvent event) {
    // Uses the clock given to SetClock when there is one, and Now() otherwise.
    const TDateTime now = FClock ? FClock() : Now();
    // This path only ever marks the feed stale. Becoming fresh again comes through StatusBatch or
    // Silence, via FreshnessChanged.
    if (FFreshness.ReaderEvent(event, now))
        FView.FeedFreshnessUpdate(true, FFreshness.Text(now));
}

void TControlPanelController::StatusBatch() {
    if (FFreshness.StatusBatch())
        FreshnessChanged();
}

void TControlPanelController::Silence(bool silent, TDateTime lastData) {
    if (FFreshness.Silence(silent, lastData))
        FreshnessChanged();
}

void TControlPanelController::FreshnessChanged() {
    FView.FeedFreshnessUpdate(FFreshness.Stale(), FFreshness.Text(FClock ? FClock() : Now()));
}

void TControlPanelController::RowsAdded(int32_t fromIndex, int32_t toIndex) {
    // However many fatal rows a batch brings, the window takes a bounded number of messages:
    // the first ones as they are, one message summing up the rest (with those the reader
    // already summed up in a row of its own).
    int passedOn = 0;
    int64_t more = 0;
    // The range is inclusive at both ends. Example: with a limit of 2, four plain fatal rows plus
    // one row summarising 5 give two messages as they are, then one summary for 2 + 5 = 7.
    for (int32_t i = fromIndex; i <= toIndex; ++i) {
        const TRow* row = FDataSource->GetRow(i);
        // Null rows and rows below fatal severity are skipped.
        if (!row || row->Severity() != sev_Fatal)
            continue;
        if (row->Summarized() > 0) {
            more += row->Summarized();
        } else if (passedOn < MaxFatalRowsPassedOn) {
            // Each passed-on row is sent with kind 1 and event number 0.
            FView.ShowMessage(1, row->AllLinesCombined(), 0);
            ++passedOn;
        } else {
            ++more;
        }
    }
    // The summary always comes last, after the rows that were passed on.
    if (more > 0)
        FView.ShowMessage(1, MoreSevereMessagesText(more), 0);
}

void TControlPanelController::SaveSettings(int32_t top, int32_t left, int32_t height, int32_t width,
                                           bool maximized, bool runNotify, bool extended,
                                           const std::string& source, const std::string& target) {
    auto& l = *FDialogLayout;
    // While maximized, the last normal position and size are kept, so leaving the maximized state
    // returns the window to them.
    if (!maximized) {
        l.FTop = top;
        l.FLeft = left;
        l.FHeight = height;
        l.FWidth = width;
    }
    l.FMaximized = maximized;
    l.FRunNotify = runNotify;
    l.FExtended = extended;
    l.FSource = source;
    l.FTarget = target;
    // Read-modify-write: whatever else the file holds survives.
    auto doc = FApplicationSettings->GetSettings();
    // The layout is written into the root of the freshly read document before the whole document
    // is saved.
    l.Save(doc->document_element());
    FApplicationSettings->SaveDocument(*doc);
}

} // namespace cv
