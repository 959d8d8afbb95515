#include "FeedBatch.h"

#include "FeedText.h"
#include "core/Text.h"

namespace cv {

void TFeedBatch::AddMessage(TNotifyMessage& message, TDateTime startTime, TDateTime startup) {
    const int utcOffset = CurrentUtcOffsetMinutes(); // the same for every row of the message
    for (int i = 0; i < message.LogRowsCount(); ++i)
        AddLogRow(message.GetLogRows(i), startTime, startup, utcOffset);
    for (int i = 0; i < message.StatusUpdatesCount(); ++i)
        AddStatusUpdate(message.GetStatusUpdates(i));
}

void TFeedBatch::AddStatusUpdate(TNotifyStatusUpdate& u) {
    TStatusUpdate* value = u.StatusUpdate();
    if (!value)
        return; // an envelope without its value carries nothing to apply
    if (FPairCount == FPairs.size())
        FPairs.emplace_back();
    TStatusPair& pair = FPairs[FPairCount++];
    pair.first.swap(u.Key());
    pair.second.swap(value->Value());
    if (pair.first == StartupKey)
        FStartupPending = true;
}

void TFeedBatch::AddLogRow(TNotifyLogRow& r, TDateTime startTime, TDateTime startup,
                           int utcOffset) {
    TLogRow* l = r.LogRow();
    if (!l)
        return; // an envelope without its row
    const std::string& ts = l->Timestamp();
    TDateTime t = ParseTimestamp(ts, 1, static_cast<int>(ts.size()), utcOffset);
    if (!(t > startTime))
        return;
    std::unique_ptr<TRow> row;
    if (FSpareRows.empty()) {
        row = std::make_unique<TRow>(TRowContents{});
    } else {
        row = std::move(FSpareRows.back());
        FSpareRows.pop_back();
    }
    TRowContents& c = row->EditContents();
    c.SequenceNumber = r.SequenceNumber();
    c.Timestamp = t;
    c.Message.swap(l->Messages());
    c.Severity = l->Severity();
    c.Source.swap(l->Source());
    c.HasCategory = l->HasCategory();
    c.Category.swap(l->Category());
    c.HasApplication = l->HasSysApplicationNumber();
    c.Application = l->SysApplicationNumber();
    c.HasTimeDelta = true;
    if (l->HasTimeDelta()) {
        c.TimeDelta = l->TimeDelta();
    } else if (startup > 0) {
        c.TimeDelta = IntToStr(SecondsBetween(startup, t));
    } else {
        c.HasTimeDelta = false;
        c.TimeDelta.clear();
    }
    QueueRow(std::move(row));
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
        const size_t newest = FRows.size() - FRowLimit;
        size_t kept = 0;
        for (size_t i = 0; i < FRows.size(); ++i) {
            // Fatal rows stay however many arrive: a cycle ends after a bounded number of
            // bytes, and that bounds the rows it can carry.
            if (i < newest && FRows[i]->Severity() != sev_Fatal)
                Recycle(std::move(FRows[i]));
            else if (kept++ != i)
                FRows[kept - 1] = std::move(FRows[i]);
        }
        FRows.resize(kept);
    }
    FTrimAt = FRows.size() + FRowLimit;
}

void TFeedBatch::Recycle(std::unique_ptr<TRow> row) {
    // Enough for the rows a hand-over drops in a steady stream; more are freed.
    if (row && FSpareRows.size() < 2 * FRowLimit)
        FSpareRows.push_back(std::move(row));
}

void TFeedBatch::ClearRows() {
    for (auto& row : FRows)
        Recycle(std::move(row));
    FRows.clear();
    FTrimAt = 2 * FRowLimit;
}

void TFeedBatch::ClearPairs() {
    FPairCount = 0;
    FStartupPending = false;
    if (FPairs.size() > MaxSparePairs)
        FPairs.resize(MaxSparePairs);
}

} // namespace cv
