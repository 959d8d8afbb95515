// What the reader keeps of a frame, whatever the frame holds: every pair of an ordinary frame,
// the last value of each key of a frame of more; the newest rows with a bounded number of
// older fatal ones and a row standing for the rest; nothing of a frame that fails. Payloads
// are written by hand here, so the Qt-free build and the sanitizers run this without an encoder.
#include "notify/FeedBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cv;

namespace {

std::string Varint(uint64_t v) {
    std::string out;
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        out += static_cast<char>(v ? b | 0x80 : b);
    } while (v);
    return out;
}
std::string Bytes(int field, const std::string& content) {
    return Varint(static_cast<uint64_t>(field) << 3 | 2) + Varint(content.size()) + content;
}
std::string Number(int field, uint64_t v) {
    return Varint(static_cast<uint64_t>(field) << 3) + Varint(v);
}

// One status update of a notify message.
std::string Pair(const std::string& key, const std::string& value) {
    return Bytes(2, Bytes(1, key) + Bytes(2, Bytes(1, value)));
}
// One log row of a notify message, stamped after any start time of these tests.
std::string Row(int severity, const std::string& text, int extraLines = 0) {
    std::string row = Bytes(1, "2024-03-01T08:15:30Z") + Bytes(2, text);
    for (int i = 0; i < extraLines; ++i)
        row += Bytes(2, "");
    row += Number(3, static_cast<uint64_t>(severity));
    return Bytes(1, Bytes(3, row));
}

class FeedBatch : public ::testing::Test {
protected:
    TFrameDrops Add(const std::string& payload) {
        return batch.AddFrame(
            std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), with, 0,
            0);
    }
    std::vector<std::string> PairTexts() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : batch.Pairs())
            out.push_back(k + "=" + v);
        return out;
    }
    std::vector<std::string> RowTexts() {
        std::vector<std::string> out;
        for (const auto& r : batch.Rows())
            out.push_back(r->AllLinesCombined());
        return out;
    }

    TFeedBatch batch{100};
    TFrameDecoding with;
};

} // namespace

TEST_F(FeedBatch, AnOrdinaryFrameKeepsEveryPairAndABiggerOneTheLastValueOfEachKey) {
    TFrameDrops d = Add(Pair("A", "1") + Pair("B", "1") + Pair("A", "2"));
    EXPECT_EQ(d.Total(), 0);
    EXPECT_EQ(PairTexts(), (std::vector<std::string>{"A=1", "B=1", "A=2"}));

    // Ten keys over and over, then B once more: each key's last value, in the order of the
    // last updates; the earlier frame's pairs stay as they were.
    std::string big;
    const int n = static_cast<int>(TFeedBatch::MaxFramePairs) + 5;
    for (int i = 0; i < n; ++i)
        big += Pair("K" + std::to_string(i % 10), std::to_string(i));
    big += Pair("K3", "last") + Pair(std::string(TFeedBatch::StartupKey), "2024-03-01 08:00:00");
    d = Add(big);
    std::vector<std::string> expected = {"A=1", "B=1", "A=2"};
    for (int i = n - 10; i < n; ++i)
        if (i % 10 != 3)
            expected.push_back("K" + std::to_string(i % 10) + "=" + std::to_string(i));
    expected.push_back("K3=last");
    expected.push_back(std::string(TFeedBatch::StartupKey) + "=2024-03-01 08:00:00");
    EXPECT_EQ(PairTexts(), expected);
    EXPECT_EQ(d.Pairs, n + 2 - 11);
    EXPECT_TRUE(batch.HasStartupTime());

    // More keys than are kept: those updated longest ago give way.
    batch.ClearPairs();
    std::string many;
    for (size_t i = 0; i < TFeedBatch::MaxFramePairs + 100; ++i)
        many += Pair("D" + std::to_string(i), "v");
    d = Add(many);
    ASSERT_EQ(batch.Pairs().size(), TFeedBatch::MaxFramePairs);
    EXPECT_EQ(batch.Pairs().front().first, "D100");
    EXPECT_EQ(batch.Pairs().back().first, "D" + std::to_string(TFeedBatch::MaxFramePairs + 99));
    EXPECT_EQ(d.Pairs, 100);
    EXPECT_FALSE(batch.HasStartupTime());
}

// A flood of fatal rows keeps the first MaxFatalRowsPassedOn of the older ones, one row for the
// rest where the first of them was, and the newest rows; the trimming makes one pass per block.
TEST_F(FeedBatch, FatalRowsBeyondTheFirstOlderOnesAreSummedUpInOneRow) {
    std::string frame;
    const int rowCount = 300000;
    for (int i = 0; i < rowCount; ++i)
        frame += Row(i % 3 == 2 ? 4 : 1, "r" + std::to_string(i));
    const TFrameDrops d = Add(frame);
    batch.TrimRows();
    const std::vector<std::string> rows = RowTexts();
    ASSERT_EQ(rows.size(), MaxFatalRowsPassedOn + 1 + 100u);
    std::vector<std::string> firstFatal;
    for (int i = 0; firstFatal.size() < static_cast<size_t>(MaxFatalRowsPassedOn); ++i)
        if (i % 3 != 2)
            firstFatal.push_back("r" + std::to_string(i));
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + MaxFatalRowsPassedOn),
              firstFatal);
    const TRow& summary = *batch.Rows()[MaxFatalRowsPassedOn];
    int64_t fatal = 0, newestFatal = 0;
    for (int i = 0; i < rowCount; ++i)
        if (i % 3 != 2) {
            ++fatal;
            newestFatal += i >= rowCount - 100;
        }
    const int64_t leftOut = fatal - MaxFatalRowsPassedOn - newestFatal;
    EXPECT_EQ(summary.Summarized(), leftOut);
    EXPECT_EQ(summary.Severity(), sev_Fatal);
    EXPECT_EQ(summary.AllLinesCombined(), std::to_string(leftOut) + " more severe messages");
    EXPECT_EQ(rows.back(), "r" + std::to_string(rowCount - 1));
    EXPECT_EQ(d.Rows, rowCount - MaxFatalRowsPassedOn - 100);

    // The row is the reader's only until the next hand-over: refilled, it is an ordinary row.
    batch.ClearRows();
    Add(Row(1, "one"));
    batch.TrimRows();
    ASSERT_EQ(batch.Rows().size(), 1u);
    EXPECT_EQ(batch.Rows()[0]->Summarized(), 0);
    EXPECT_EQ(MoreSevereMessagesText(1), "1 more severe message");
}

TEST_F(FeedBatch, AFrameThatFailsLeavesTheBatchAsItWas) {
    Add(Row(1, "kept") + Pair("P", "1"));
    std::string frame;
    for (int i = 0; i < 1000; ++i)
        frame += Row(1, "lost " + std::to_string(i));
    for (size_t i = 0; i < TFeedBatch::MaxFramePairs + 10; ++i)
        frame += Pair("Q" + std::to_string(i % 7), "lost");
    frame += Pair(std::string(TFeedBatch::StartupKey), "x");
    frame += "\x0b"; // a field of the invalid wire type 3
    EXPECT_ANY_THROW(Add(frame));
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"kept"});
    EXPECT_EQ(PairTexts(), std::vector<std::string>{"P=1"});
    EXPECT_FALSE(batch.HasStartupTime());
    // And goes on as if the frame had never come.
    Add(Row(1, "next") + Pair("P", "2"));
    batch.TrimRows();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"kept", "next"}));
    EXPECT_EQ(PairTexts(), (std::vector<std::string>{"P=1", "P=2"}));
}

TEST_F(FeedBatch, ARowKeepsAThousandLines) {
    const TFrameDrops d = Add(Row(4, "first", TLogRow::MaxLines + 499));
    ASSERT_EQ(batch.Rows().size(), 1u);
    EXPECT_EQ(batch.Rows()[0]->Message().size(), static_cast<size_t>(TLogRow::MaxLines));
    EXPECT_EQ(batch.Rows()[0]->Message()[0], "first");
    EXPECT_EQ(d.Lines, 500);
    EXPECT_EQ(d.Total(), 500);
}

// Storage is kept for the next frames, but not what a frame of long values made it take.
TEST_F(FeedBatch, PairsGiveBackWhatLongValuesMadeThemTake) {
    std::string frame;
    for (int i = 0; i < 5000; ++i)
        frame += Pair("LONG." + std::to_string(i), std::string(3000, 'v'));
    Add(frame);
    EXPECT_GE(batch.PairTextBytes(), 5000u * 3000);
    EXPECT_TRUE(batch.ClearPairs());
    EXPECT_LE(batch.PairTextBytes(), 1024u * 1024);
    // An ordinary frame after it is stored and cleared without giving anything back.
    Add(Pair("SYS.APL.1.MAIN.AS", "HOT") + Pair("A", std::string(100, 'a')));
    EXPECT_EQ(PairTexts().size(), 2u);
    EXPECT_FALSE(batch.ClearPairs());
}
