#include "FeedBatch.h"

#include "FeedText.h"
#include "core/Text.h"

#include <iterator>

namespace cv {

namespace {

// A spare row keeps its storage for the next row, but not what one large frame made it take.
void ShrinkContents(TRowContents& c) {
    bool large = c.Message.size() > static_cast<size_t>(TLogRow::MaxLines);
    for (size_t i = 0; !large && i < c.Message.size(); ++i)
        large = c.Message[i].capacity() > MaxReusedTextBytes;
    if (large)
        std::vector<std::string>().swap(c.Message);
    ClearText(c.Source);
    ClearText(c.Category);
    ClearText(c.TimeDelta);
}

void ShrinkText(std::string& text) {
    if (text.capacity() > MaxReusedTextBytes)
        std::string().swap(text);
}

} // namespace

TFrameDrops TFeedBatch::AddFrame(std::span<const uint8_t> payload, TFrameDecoding& with,
                                 TDateTime startTime, TDateTime startup) {
    const int utcOffset = CurrentUtcOffsetMinutes(); // the same for every row of the frame
    BeginFrame();
    try {
        // The payload stays where the framing keeps it while it is read.
        with.Decoder.LoadView(payload.data(), payload.size());
        DecodeNotifyItems(
            with.Decoder, static_cast<int32_t>(payload.size()),
            [&](TProtocolBufferDecoder& b, int32_t n) {
                with.Row.Decode(b, n);
                AddLogRow(with.Row, startTime, startup, utcOffset);
            },
            [&](TProtocolBufferDecoder& b, int32_t n) {
                with.Update.Decode(b, n);
                AddStatusUpdate(with.Update);
            });
    } catch (...) {
        AbandonFrame(); // a frame decodes completely or not at all
        throw;
    }
    return EndFrame();
}

void TFeedBatch::BeginFrame() {
    FInFrame = true;
    FFrame = {FRows.size(), FPairCount,    FFatalRows,   FTrimAt,
              FSummary,     FFatalLeftOut, FLastLeftOut, FStartupPending};
    FDrops = {};
    FFramePairsSeen = 0;
}

TFrameDrops TFeedBatch::EndFrame() {
    if (FFolding)
        EndFolding();
    FDrops.Pairs = FFramePairsSeen - static_cast<int64_t>(FPairCount - FFrame.Pairs);
    FInFrame = false;
    return FDrops;
}

void TFeedBatch::AbandonFrame() {
    if (FFolding) {
        FFoldOrder.clear();
        decltype(FFoldIndex)().swap(FFoldIndex);
        FFolding = false;
    }
    // Trimming within a frame touches only the frame's own rows, so the batch's rows before it
    // are as they were.
    while (FRows.size() > FFrame.Rows) {
        Recycle(std::move(FRows.back()));
        FRows.pop_back();
    }
    FPairCount = FFrame.Pairs;
    FFatalRows = FFrame.FatalRows;
    FTrimAt = FFrame.TrimAt;
    FSummary = FFrame.Summary;
    FFatalLeftOut = FFrame.FatalLeftOut;
    FLastLeftOut = FFrame.LastLeftOut;
    FStartupPending = FFrame.StartupPending;
    FInFrame = false;
}

void TFeedBatch::AddStatusUpdate(TNotifyStatusUpdate& u) {
    TStatusUpdate* value = u.StatusUpdate();
    if (!value)
        return; // an envelope without its value carries nothing to apply
    ++FFramePairsSeen;
    if (u.Key() == StartupKey)
        FStartupPending = true;
    if (!FFolding && FPairCount - FFrame.Pairs >= MaxFramePairs)
        StartFolding();
    if (FFolding) {
        Fold(u.Key(), value->Value());
        return;
    }
    if (FPairCount == FPairs.size())
        FPairs.emplace_back();
    TStatusPair& pair = FPairs[FPairCount++];
    pair.first.swap(u.Key());
    pair.second.swap(value->Value());
}

void TFeedBatch::StartFolding() {
    FFolding = true;
    FFoldIndex.reserve(MaxFramePairs);
    for (size_t i = FFrame.Pairs; i < FPairCount; ++i)
        Fold(FPairs[i].first, FPairs[i].second);
    FPairCount = FFrame.Pairs;
}

void TFeedBatch::Fold(std::string& key, std::string& value) {
    const auto found = FFoldIndex.find(std::string_view(key));
    if (found != FFoldIndex.end()) {
        found->second->second.swap(value);
        FFoldOrder.splice(FFoldOrder.end(), FFoldOrder, found->second);
        return;
    }
    if (FFoldOrder.size() >= MaxFramePairs) {
        // The key updated longest ago gives way; its entry takes the new key.
        FFoldIndex.erase(std::string_view(FFoldOrder.front().first));
        FFoldOrder.splice(FFoldOrder.end(), FFoldOrder, FFoldOrder.begin());
    } else {
        FFoldOrder.emplace_back();
    }
    TStatusPair& last = FFoldOrder.back();
    last.first.swap(key);
    last.second.swap(value);
    // The index looks at the key where the entry holds it; entries never move.
    FFoldIndex.emplace(std::string_view(last.first), std::prev(FFoldOrder.end()));
}

void TFeedBatch::EndFolding() {
    for (TStatusPair& folded : FFoldOrder) {
        if (FPairCount == FPairs.size())
            FPairs.emplace_back();
        TStatusPair& pair = FPairs[FPairCount++];
        pair.first.swap(folded.first);
        pair.second.swap(folded.second);
    }
    FFoldOrder.clear();
    decltype(FFoldIndex)().swap(FFoldIndex);
    FFolding = false;
}

void TFeedBatch::AddLogRow(TNotifyLogRow& r, TDateTime startTime, TDateTime startup,
                           int utcOffset) {
    TLogRow* l = r.LogRow();
    if (!l)
        return; // an envelope without its row
    FDrops.Lines += l->LinesDropped();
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
    c.Summarized = 0;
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
    if (row->Severity() == sev_Fatal)
        ++FFatalRows;
    FRows.push_back(std::move(row));
    // Older pending rows would only be trimmed after the hand-over; they go here, a block at
    // a time, so a long cycle or a huge frame does not hold them all. Within a frame only its
    // own rows, so that a frame that fails to decode leaves the rows before it.
    if (FRows.size() >= FTrimAt) {
        if (FInFrame)
            Trim(FFrame.Rows, FFrame.FatalRows);
        else
            Trim(0, 0);
        FTrimAt = FRows.size() + FRowLimit;
    }
}

void TFeedBatch::Trim(size_t from, size_t fatalBefore) {
    const size_t size = FRows.size();
    if (size - from <= FRowLimit)
        return;
    const size_t newest = size - FRowLimit; // rows from here on are kept
    size_t fatalKept = fatalBefore;
    size_t kept = from;
    for (size_t i = from; i < size; ++i) {
        const TRow* row = FRows[i].get();
        bool keep = i >= newest || row == FSummary;
        if (!keep && row->Severity() == sev_Fatal) {
            if (fatalKept < static_cast<size_t>(MaxFatalRowsPassedOn)) {
                keep = true;
                ++fatalKept;
            } else {
                --FFatalRows;
                ++FFatalLeftOut;
                FLastLeftOut = row->Timestamp();
                if (!FSummary) {
                    // One row of the reader's stands for them, where the first of them was.
                    Recycle(std::move(FRows[i]));
                    std::unique_ptr<TRow> summary;
                    if (FSpareRows.empty()) {
                        summary = std::make_unique<TRow>(TRowContents{});
                    } else {
                        summary = std::move(FSpareRows.back());
                        FSpareRows.pop_back();
                    }
                    TRowContents& c = summary->EditContents();
                    c.SequenceNumber = 0;
                    c.Message.clear();
                    c.Severity = sev_Fatal;
                    c.Source = "Vornix Notify";
                    c.HasCategory = true;
                    c.Category = "LOG";
                    c.HasApplication = false;
                    c.Application = 0;
                    c.HasTimeDelta = false;
                    c.TimeDelta.clear();
                    c.Summarized = 1; // counted when the batch is handed over
                    FSummary = summary.get();
                    FRows[kept++] = std::move(summary);
                    if (FInFrame)
                        ++FDrops.Rows;
                    continue;
                }
            }
        }
        if (keep) {
            if (kept != i)
                FRows[kept] = std::move(FRows[i]);
            ++kept;
        } else {
            Recycle(std::move(FRows[i]));
            if (FInFrame)
                ++FDrops.Rows;
        }
    }
    FRows.resize(kept);
}

void TFeedBatch::TrimRows() {
    Trim(0, 0);
    FTrimAt = FRows.size() + FRowLimit;
    if (FSummary) {
        TRowContents& c = FSummary->EditContents();
        c.Summarized = FFatalLeftOut;
        c.Timestamp = FLastLeftOut;
        c.Message.assign(1, MoreSevereMessagesText(FFatalLeftOut));
    }
}

void TFeedBatch::Recycle(std::unique_ptr<TRow> row) {
    // Enough for the rows a hand-over drops in a steady stream; more are freed.
    if (!row || FSpareRows.size() >= 2 * FRowLimit)
        return;
    ShrinkContents(row->EditContents());
    FSpareRows.push_back(std::move(row));
}

void TFeedBatch::ClearRows() {
    for (auto& row : FRows)
        Recycle(std::move(row));
    FRows.clear();
    FTrimAt = 2 * FRowLimit;
    FFatalRows = 0;
    FSummary = nullptr;
    FFatalLeftOut = 0;
    FLastLeftOut = 0;
}

void TFeedBatch::ClearPairs() {
    for (size_t i = 0; i < FPairCount; ++i) {
        ShrinkText(FPairs[i].first);
        ShrinkText(FPairs[i].second);
    }
    FPairCount = 0;
    FStartupPending = false;
    if (FPairs.size() > MaxSparePairs) {
        FPairs.resize(MaxSparePairs);
        FPairs.shrink_to_fit();
    }
}

} // namespace cv
