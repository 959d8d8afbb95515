#include "FeedBatch.h"

#include "FeedText.h"
#include "core/Text.h"

#include <algorithm>

namespace cv {

void TFeedBatch::AddMessage(TNotifyMessage& message, TDateTime startTime, TDateTime startup) {
    for (int i = 0; i < message.LogRowsCount(); ++i)
        AddLogRow(message.GetLogRows(i), startTime, startup);
    for (int i = 0; i < message.StatusUpdatesCount(); ++i)
        AddStatusUpdate(message.GetStatusUpdates(i));
}

void TFeedBatch::AddStatusUpdate(TNotifyStatusUpdate& u) {
    TStatusUpdate* value = u.StatusUpdate();
    if (!value)
        return; // an envelope without its value carries nothing to apply
    FPairs.emplace_back(std::move(u.Key()), std::move(value->Value()));
}

void TFeedBatch::AddLogRow(TNotifyLogRow& r, TDateTime startTime, TDateTime startup) {
    TLogRow* l = r.LogRow();
    if (!l)
        return; // an envelope without its row
    const std::string& ts = l->Timestamp();
    TDateTime t = ParseTimestamp(ts, 1, static_cast<int>(ts.size()));
    if (!(t > startTime))
        return;
    TRowContents c;
    c.SequenceNumber = r.SequenceNumber();
    c.Timestamp = t;
    c.Message = std::move(l->Messages());
    c.Severity = l->Severity();
    c.Source = std::move(l->Source());
    c.HasCategory = l->HasCategory();
    c.Category = std::move(l->Category());
    c.HasApplication = l->HasSysApplicationNumber();
    c.Application = l->SysApplicationNumber();
    if (l->HasTimeDelta()) {
        c.HasTimeDelta = true;
        c.TimeDelta = l->TimeDelta();
    } else if (startup > 0) {
        c.HasTimeDelta = true;
        c.TimeDelta = IntToStr(SecondsBetween(startup, t));
    }
    QueueRow(std::make_unique<TRow>(std::move(c)));
}

void TFeedBatch::AddConnectionRow(bool connected) {
    TRowContents c;
    c.Timestamp = Now();
    c.Message.push_back(connected ? "Vornix Log Service connected"
                                  : "Vornix Log Service disconnected");
    c.Severity = sev_Info;
    c.Source = "Vornix Notify";
    c.HasCategory = true;
    c.Category = "LOG";
    QueueRow(std::make_unique<TRow>(std::move(c)));
}

void TFeedBatch::QueueRow(std::unique_ptr<TRow> row) {
    FRows.push_back(std::move(row));
    // Older pending rows would only be trimmed after the hand-over; they go here, a block at
    // a time, so a long cycle does not hold them all.
    if (FRows.size() >= FTrimAt)
        TrimRows();
}

void TFeedBatch::TrimRows() {
    if (FRows.size() > FRowLimit) {
        const auto newest = FRows.end() - static_cast<std::ptrdiff_t>(FRowLimit);
        // Fatal rows stay however many arrive: a cycle ends after a bounded number of bytes,
        // and that bounds the rows it can carry.
        const auto kept = std::remove_if(FRows.begin(), newest,
                                         [](const auto& r) { return r->Severity() != sev_Fatal; });
        FRows.erase(kept, newest);
    }
    FTrimAt = FRows.size() + FRowLimit;
}

} // namespace cv
