#pragma once
// What the reader thread has made of the stream since its last hand-over: the rows and the
// status pairs of the decoded frames, its own connection rows, and whether the application
// states are to be cleared. Owned by the reader thread; the main thread only touches it
// during its hand-over, and the reader leaves it alone until that is done.
//
// A flood makes far more rows and pairs than survive a hand-over, so their storage is
// recycled: the texts of a decoded item are swapped into pending pairs and rows that keep
// their capacity, and rows dropped here or by the data source are refilled. In a steady
// stream the reader allocates nothing per row or pair. What one huge frame made the storage
// grow to is given back after it (past the marks below).
//
// Whatever a frame holds, the batch keeps a bounded part of it, the part the data source
// would keep anyway: the newest rows (as the row limit keeps them, with the fatal rows the
// owner is told of) and the status pairs, folded to the last value of each key when one frame
// brings more than MaxFramePairs.
#include "Model.h"
#include "NotifyProto.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cv {

using TStatusPair = std::pair<std::string, std::string>;
using TStatusPairs = std::vector<TStatusPair>;
using TRows = std::vector<std::unique_ptr<TRow>>;

// The reader's tools for decoding frames, reused for every frame.
struct TFrameDecoding {
    TProtocolBufferDecoder Decoder;
    TNotifyLogRow Row;
    TNotifyStatusUpdate Update;
};

// What the bounds left out of one frame; all zero for a frame of ordinary size.
struct TFrameDrops {
    int64_t Rows = 0;  // rows older than the newest the row limit keeps
    int64_t Pairs = 0; // status pairs replaced by a later value of their key, or left out
    int64_t Lines = 0; // lines beyond a row's TLogRow::MaxLines
    int64_t Total() const { return Rows + Pairs + Lines; }
};

class TFeedBatch {
public:
    // A frame's status pairs are kept one by one, in order, up to this many. A frame that
    // brings more keeps the last value of each key instead, in the order of their last
    // updates, and at most this many keys (those updated longest ago go first).
    static constexpr size_t MaxFramePairs = 16384;

    // `rowLimit`: the data source keeps no more than this many of the newest rows.
    explicit TFeedBatch(size_t rowLimit) : FRowLimit(rowLimit) {}

    // Decodes one frame's payload: its log rows, then its status pairs, in order. Rows stamped
    // no later than `startTime` are dropped; `startup` (0: unknown) gives the rows their time
    // delta. A payload that does not decode raises and leaves the batch as it was.
    TFrameDrops AddFrame(std::span<const uint8_t> payload, TFrameDecoding& with,
                         TDateTime startTime, TDateTime startup);
    void AddConnectionRow(bool connected);
    void ClearStatesFirst() { FClearStatesPending = true; }
    // The feed fell silent (nothing for a while since the frame at `lastData`), or data came
    // again; the last word of the batch counts.
    void SetSilence(bool silent, TDateTime lastData) {
        FSilenceChanged = true;
        FSilent = silent;
        FLastData = lastData;
    }

    bool Empty() const {
        return FRows.empty() && FPairCount == 0 && !FClearStatesPending && !FSilenceChanged;
    }
    // Whether a pending pair is the system's start-up time, which the data source reads from
    // this key and which times the rows decoded after it.
    static constexpr std::string_view StartupKey = "SYS.INFO.STARTUP";
    bool HasStartupTime() const { return FStartupPending; }
    // Drops the rows the data source would not keep anyway: all but the newest of the row
    // limit, except fatal rows, which the data source's owner is to see whatever their age: up
    // to MaxFatalRowsPassedOn of them, and one row of the reader's ("N more severe messages")
    // standing for the rest. Before a hand-over.
    void TrimRows();

    // For the hand-over, on the main thread. TakeClearStates says once whether the
    // application states are to be cleared.
    bool TakeClearStates() { return std::exchange(FClearStatesPending, false); }
    // Once, whether the feed's silence changed, and to what.
    bool TakeSilence(bool& silent, TDateTime& lastData) {
        silent = FSilent;
        lastData = FLastData;
        return std::exchange(FSilenceChanged, false);
    }
    std::span<const TStatusPair> Pairs() const { return {FPairs.data(), FPairCount}; }
    // The data source takes the rows and gives back those it deleted.
    TRows& Rows() { return FRows; }
    // After the hand-over, on the reader thread. ClearPairs says whether it gave back storage
    // that long texts had made the pairs take.
    bool ClearPairs();
    void ClearRows();
    // The storage the texts of the pending and spare pairs hold.
    size_t PairTextBytes() const { return FPairBytes; }

private:
    void BeginFrame();
    TFrameDrops EndFrame();
    void AbandonFrame();
    void AddLogRow(TNotifyLogRow& r, TDateTime startTime, TDateTime startup, int utcOffset);
    void AddStatusUpdate(TNotifyStatusUpdate& u);
    // Swaps the texts into a pending or spare pair, counting the storage it holds.
    void Store(TStatusPair& pair, std::string& key, std::string& value);
    void QueueRow(std::unique_ptr<TRow> row);
    // Drops the rows of [from, end) older than the newest FRowLimit, keeping fatal rows while
    // fewer than MaxFatalRowsPassedOn are kept (`fatalBefore` of them lie before `from`). One
    // pass, whatever the mix of rows.
    void Trim(size_t from, size_t fatalBefore);
    void Recycle(std::unique_ptr<TRow> row);
    void StartFolding();
    void Fold(std::string& key, std::string& value);
    void EndFolding();

    // Pairs kept for their storage after a hand-over: enough for a cycle of status updates of
    // ordinary size (a 256 KB cycle of 30-byte pairs is about 8,700); a burst of more is freed.
    static constexpr size_t MaxSparePairs = 16384;
    size_t FRowLimit;
    size_t FTrimAt = 2 * FRowLimit; // the pending count at which rows are trimmed next
    TRows FRows;
    TRows FSpareRows;
    size_t FFatalRows = 0;      // fatal rows among FRows, the summary row not counted
    TRow* FSummary = nullptr;   // in FRows once fatal rows were left out
    int64_t FFatalLeftOut = 0;  // the fatal rows it stands for
    TDateTime FLastLeftOut = 0; // the stamp of the newest of them
    TStatusPairs FPairs;        // the first FPairCount are pending, the rest kept for their storage
    size_t FPairCount = 0;
    size_t FPairBytes = 0; // the heap storage of all of FPairs' texts
    bool FClearStatesPending = false;
    bool FStartupPending = false;
    bool FSilenceChanged = false;
    bool FSilent = false;
    TDateTime FLastData = 0;

    // The frame being decoded, and what the batch was before it.
    struct TFrameStart {
        size_t Rows = 0, Pairs = 0, FatalRows = 0, TrimAt = 0;
        TRow* Summary = nullptr;
        int64_t FatalLeftOut = 0;
        TDateTime LastLeftOut = 0;
        bool StartupPending = false;
    };
    bool FInFrame = false;
    TFrameStart FFrame;
    TFrameDrops FDrops;
    int64_t FFramePairsSeen = 0;
    // A frame of more than MaxFramePairs pairs: its keys in the order of their last update.
    bool FFolding = false;
    std::list<TStatusPair> FFoldOrder;
    std::unordered_map<std::string_view, std::list<TStatusPair>::iterator> FFoldIndex;
};

} // namespace cv
