#include "FeedBatch.h"

#include "FeedText.h"
#include "core/Text.h"

#include <iterator>

namespace cv {

namespace {

// A spare row keeps its storage for the next row, but no more than an ordinary row needs.
constexpr size_t MaxSpareRowBytes = 16 * 1024;
// The spare pairs keep this much text storage in all; a steady stream needs about half of it.
constexpr size_t MaxSparePairBytes = 1024 * 1024;

void ShrinkContents(TRowContents& c) {
    size_t bytes = c.Message.capacity() * sizeof(std::string);
    for (const auto& line : c.Message)
        bytes += HeapBytes(line);
    if (bytes > MaxSpareRowBytes)
        std::vector<std::string>().swap(c.Message);
    for (std::string* text : {&c.Source, &c.Category, &c.TimeDelta}) {
        text->clear();
        if (HeapBytes(*text) > MaxSpareRowBytes / 4)
            std::string().swap(*text);
    }
}

size_t PairBytes(const TStatusPair& pair) {
    return HeapBytes(pair.first) + HeapBytes(pair.second);
}

// Frees a spare text's storage once `kept` has reached the budget.
void KeepWithin(std::string& text, size_t& kept) {
    if (kept + HeapBytes(text) > MaxSparePairBytes)
        std::string().swap(text);
    else
        kept += HeapBytes(text);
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
    Store(FPairs[FPairCount++], u.Key(), value->Value());
}

void TFeedBatch::Store(TStatusPair& pair, std::string& key, std::string& value) {
    FPairBytes -= PairBytes(pair);
    pair.first.swap(key);
    pair.second.swap(value);
    FPairBytes += PairBytes(pair);
}

void TFeedBatch::StartFolding() {
    FFolding = true;
    FFoldIndex.reserve(MaxFramePairs);
    for (size_t i = FFrame.Pairs; i < FPairCount; ++i) {
        FPairBytes -= PairBytes(FPairs[i]);
        Fold(FPairs[i].first, FPairs[i].second);
        FPairBytes += PairBytes(FPairs[i]);
    }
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
        Store(FPairs[FPairCount++], folded.first, folded.second);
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

bool TFeedBatch::ClearPairs() {
    FPairCount = 0;
    FStartupPending = false;
    if (FPairs.size() > MaxSparePairs) {
        for (size_t i = MaxSparePairs; i < FPairs.size(); ++i)
            FPairBytes -= PairBytes(FPairs[i]);
        FPairs.resize(MaxSparePairs);
        FPairs.shrink_to_fit();
    }
    // What long keys or values left in them goes; ordinary pairs keep theirs. Counted as they
    // are stored, so the pairs are walked only when there is something to give back.
    if (FPairBytes > MaxSparePairBytes) {
        size_t kept = 0;
        for (auto& [key, value] : FPairs) {
            KeepWithin(key, kept);
            KeepWithin(value, kept);
        }
        FPairBytes = kept;
        return true;
    }
    return false;
}

} // namespace cv
