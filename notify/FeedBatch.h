#pragma once
// What the reader thread has made of the stream since its last hand-over: the rows and the
// status pairs of the decoded messages, its own connection rows, and whether the application
// states are to be cleared. Owned by the reader thread; the main thread only touches it
// during its hand-over, and the reader leaves it alone until that is done.
//
// A flood makes far more rows and pairs than survive a hand-over, so their storage is
// recycled: the texts of a decoded message are swapped into pending pairs and rows that
// keep their capacity, and rows dropped here or by the data source are refilled. In a
// steady stream the reader allocates nothing per row or pair.
#include "Model.h"
#include "NotifyProto.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

using TStatusPair = std::pair<std::string, std::string>;
using TStatusPairs = std::vector<TStatusPair>;
using TRows = std::vector<std::unique_ptr<TRow>>;

class TFeedBatch {
public:
    // `rowLimit`: the data source keeps no more than this many of the newest rows.
    explicit TFeedBatch(size_t rowLimit) : FRowLimit(rowLimit) {}

    // The message's log rows, then its status pairs, in order. Rows stamped no later than
    // `startTime` are dropped; `startup` (0: unknown) gives the rows their time delta.
    void AddMessage(TNotifyMessage& message, TDateTime startTime, TDateTime startup);
    void AddConnectionRow(bool connected);
    void ClearStatesFirst() { FClearStatesPending = true; }

    bool Empty() const { return FRows.empty() && FPairCount == 0 && !FClearStatesPending; }
    // Whether a pending pair is the system's start-up time, which the data source reads from
    // this key and which times the rows decoded after it.
    static constexpr std::string_view StartupKey = "SYS.INFO.STARTUP";
    bool HasStartupTime() const { return FStartupPending; }
    // Drops the rows the data source would not keep anyway: all but the newest of the row
    // limit, except fatal rows, which the data source's owner is to see whatever their age.
    void TrimRows();

    // For the hand-over, on the main thread. TakeClearStates says once whether the
    // application states are to be cleared.
    bool TakeClearStates() { return std::exchange(FClearStatesPending, false); }
    std::span<const TStatusPair> Pairs() const { return {FPairs.data(), FPairCount}; }
    // The data source takes the rows and gives back those it deleted.
    TRows& Rows() { return FRows; }
    // After the hand-over, on the reader thread.
    void ClearPairs();
    void ClearRows();

private:
    void AddLogRow(TNotifyLogRow& r, TDateTime startTime, TDateTime startup, int utcOffset);
    void AddStatusUpdate(TNotifyStatusUpdate& u);
    void QueueRow(std::unique_ptr<TRow> row);
    void Recycle(std::unique_ptr<TRow> row);

    // Pairs kept for their storage after a hand-over: enough for a cycle of status updates of
    // ordinary size (a 256 KB cycle of 30-byte pairs is about 8,700); a burst of more is freed.
    static constexpr size_t MaxSparePairs = 16384;
    size_t FRowLimit;
    size_t FTrimAt = 2 * FRowLimit; // the pending count at which rows are trimmed next
    TRows FRows;
    TRows FSpareRows;
    TStatusPairs FPairs; // the first FPairCount are pending, the rest kept for their storage
    size_t FPairCount = 0;
    bool FClearStatesPending = false;
    bool FStartupPending = false;
};

} // namespace cv
