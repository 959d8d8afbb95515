/*
 * Checks the core helpers one by one: the text of an assertion failure, date-time day counts and
 * how they are rejected, the string and encoding helpers, and the byte-by-byte UTF-8 decoder. It
 * also checks the hand-over of calls from worker threads to the main thread. Each hand-over test
 * first marks the calling thread as the main one with SetMainThread, then pumps pending calls with
 * CheckSynchronize while the worker signals its progress through an atomic stage counter.
 */
#include "core/Assert.h"
#include "core/DateTime.h"
#include "core/MainThread.h"
#include "core/Text.h"
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace cv;

TEST(Assertion, MessageNamesTextUnitAndLine) {
    try {
        CV_ASSERT(1 + 1 == 3, "Assertion failure");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        // __LINE__ here is the line of this statement, and four lines up is the CV_ASSERT line, so
        // the test breaks if lines are added or removed between the two.
        std::string expected =
            "Assertion failure (CoreTests, line " + std::to_string(__LINE__ - 4) + ")";
        EXPECT_EQ(e.what(), expected);
    }
    // The unit name is the file name without its directories or extension, even for a path with
    // backslashes, which gives "ProtocolBuffers" here.
    EXPECT_EQ(AssertionMessage("EOF", "C:\\src\\Notify\\ProtocolBuffers.pas", 7),
              "EOF (ProtocolBuffers, line 7)");
}

// Day 0 is 1899-12-30 and the fraction is the time of day, so noon on day 45352 gives 45352.5.
// Before day 0 the fraction is counted away from zero: 06:00 on day -1 gives -1.25, not -0.75.
TEST(DateTime, DayCountsFollowTheConvention) {
    struct {
        int y, m, d, h, n, s, ms;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},    {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {2024, 3, 1, 12, 0, 0, 0, 45352.5}, {1899, 12, 29, 6, 0, 0, 0, -1.25},
        {2000, 2, 29, 0, 0, 0, 0, 36585.0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        double dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
        EXPECT_NEAR(dt, c.expected, 1e-9);
        int y, m, d, h, n, s, ms;
        // Decoding must give back the exact fields, milliseconds included, so each case also
        // checks the round trip.
        DecodeDateTime(dt, y, m, d, h, n, s, ms);
        EXPECT_EQ(std::make_tuple(y, m, d, h, n, s, ms),
                  std::make_tuple(c.y, c.m, c.d, c.h, c.n, c.s, c.ms));
    }
}

TEST(DateTime, FieldsThatNameNoRealMomentAreRejected) {
    TDateTime out;
    // Out-of-range fields fail without throwing: a 30th of February, the 29th in a non-leap year,
    // second 60 and year 0.
    EXPECT_FALSE(TryEncodeDateTime(2024, 2, 30, 0, 0, 0, 0, out));
    EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 0, 0, 0, 0, out));
    EXPECT_FALSE(TryEncodeDateTime(2024, 3, 1, 8, 15, 60, 0, out));
    EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, 0, out));
    // The throwing form raises EConvertError where the Try form would return false.
    EXPECT_THROW(EncodeDateTime(2024, 13, 1, 0, 0, 0, 0), EConvertError);
    // 08:00:00 to 08:01:30 is 60 + 30 = 90 whole seconds.
    EXPECT_EQ(SecondsBetween(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0),
                             EncodeDateTime(2024, 3, 1, 8, 1, 30, 0)),
              90);
}

TEST(Text, TrimCaseAndNumbers) {
    // Trimming strips control characters such as \x01 as well as blanks, CR and LF.
    EXPECT_EQ(Trim(" \t\r\nabc \x01"), "abc");
    // Only ASCII letters change case; the multibyte letter stays as it is.
    EXPECT_EQ(UpperCase("Main.äs"), "MAIN.äS");
    EXPECT_TRUE(SameText("Corvane", "CORVANE"));
    EXPECT_EQ(ReplaceAllText("C:\\Prog\\X\\a.exe", "\\", ""), "C:ProgXa.exe");
    // Each separator character splits by itself, so a CR LF pair leaves an empty field between "a"
    // and "b".
    EXPECT_EQ(SplitAny("a\r\nb", "\r\n"), (std::vector<std::string>{"a", "", "b"}));
    int32_t v = 0;
    // The smallest 32-bit value parses, but one past the largest fails, as do a lone sign,
    // surrounding blanks, hex and trailing letters.
    EXPECT_TRUE(TryStrToInt("-2147483648", v));
    EXPECT_EQ(v, INT32_MIN);
    for (const char* bad : {"", "+", "2147483648", " 1", "1 ", "0x10", "12a"})
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
}

TEST(Text, AnsiRoundTripAndReplacement) {
    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC 5";
    EXPECT_EQ(Utf8ToAnsi(utf8), "caf\xE9 \x80 5");
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 5"), utf8);
    // A character the code page lacks becomes "?", never a look-alike letter: a capital omega,
    // an a with macron, a fullwidth A, a Chinese character.
    for (const char* lacking : {"\xCE\xA9", "\xC4\x81", "\xEF\xBC\xA1", "\xE4\xB8\xAD"})
        EXPECT_EQ(Utf8ToAnsi(lacking), "?") << lacking;
    // Converting to UTF-16 and back must give the same bytes for a sequence longer than one 16-bit
    // unit.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x\xF0\x9F\x98\x80y")), "x\xF0\x9F\x98\x80y");
}

// What UTF-8 rejects is malformed, one U+FFFD per byte that leads nothing valid; everything
// else decodes to its code point.
TEST(Text, Utf8DecodingAcceptsWhatUtf8AcceptsAndNothingElse) {
    // U+FFFD, the replacement character that each malformed byte yields.
    constexpr char32_t X = 0xFFFD;
    struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> expected;
    } cases[] = {
        {"ASCII", "A\x7F", {0x41, 0x7F}},
        {"shortest two-byte", "\xC2\x80", {0x80}},
        {"longest two-byte", "\xDF\xBF", {0x7FF}},
        {"shortest three-byte", "\xE0\xA0\x80", {0x800}},
        {"before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"after the surrogates", "\xEE\x80\x80", {0xE000}},
        {"longest three-byte", "\xEF\xBF\xBF", {0xFFFF}},
        {"shortest four-byte", "\xF0\x90\x80\x80", {0x10000}},
        {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {X, X, X, X}},
        {"lead F5", "\xF5\x80\x80\x80", {X, X, X, X}},
        {"lead F8 of a five-byte form", "\xF8\x88\x80", {X, X, X}},
        {"lead FC of a six-byte form", "\xFC\x84\x80\x80\x80\x80", {X, X, X, X, X, X}},
        {"lead FE and FF", "\xFE\xFF", {X, X}},
        {"overlong NUL, lead C0", "\xC0\x80", {X, X}},
        {"overlong, lead C1", "\xC1\xBF", {X, X}},
        {"overlong three-byte", "\xE0\x9F\xBF", {X, X, X}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", {X, X, X, X}},
        {"high surrogate", "\xED\xA0\x80", {X, X, X}},
        {"low surrogate", "\xED\xBF\xBF", {X, X, X}},
        {"lone continuation byte", "a\x80z", {'a', X, 'z'}},
        {"cut short at the end", "\xE2\x82", {X, X}},
        {"cut short by ASCII", "\xE2(\xA1", {X, '(', X}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> got;
        // NextCodePoint moves i past what it consumed; the loop runs until i reaches the end.
        for (size_t i = 0; i < c.bytes.size();) {
            const size_t at = i;
            got.push_back(NextCodePoint(c.bytes, i));
            // If a call left i where it was, the loop would never end, so the test stops at once
            // instead.
            ASSERT_GT(i, at) << "no progress";
        }
        EXPECT_EQ(got, c.expected);
    }
    // The conversions built on it agree.
    EXPECT_EQ(Utf8ToUtf16("\xF8\x88\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToAnsi("a\xF8\x88\x80z"), "a???z");
}

// Synchronize blocks the worker until the main thread runs the call, and an exception thrown by
// the call comes back to the worker.
TEST(HandOver, SynchronizeRunsOnMainThreadAndCarriesExceptions) {
    SetMainThread();
    std::atomic<int> stage{0};
    std::thread::id ranOn;
    std::thread worker([&] {
        Synchronize([&] { ranOn = std::this_thread::get_id(); });
        stage = 1;
        try {
            Synchronize([] { throw Exception("boom"); });
        } catch (const Exception& e) {
            if (std::string(e.what()) == "boom")
                stage = 2;
        }
    });
    // The main thread has to keep pumping: without it both Synchronize calls would wait for ever
    // and join would hang.
    while (stage.load() < 2)
        CheckSynchronize(std::chrono::milliseconds(10));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// SynchronizeLater posts a call without waiting; Wait blocks until it has run and rethrows
// whatever it raised. A call that is thrown away instead releases its waiter with an exception.
TEST(HandOver, ACallWaitedForLaterLetsTheWorkerGoOnAndReportsWhatItRaised) {
    SetMainThread();
    std::atomic<int> stage{0};
    std::vector<std::string> seen;
    std::thread worker([&] {
        auto first = SynchronizeLater([&] { seen.push_back("first"); });
        auto failing = SynchronizeLater([] { throw Exception("boom"); });
        stage = 1; // both posted, neither run: nothing has pumped yet
        first.Wait();
        try {
            failing.Wait();
        } catch (const Exception& e) {
            seen.push_back(e.what());
        }
        auto discarded = SynchronizeLater([&] { seen.push_back("never"); });
        stage = 2;
        try {
            discarded.Wait();
        } catch (const Exception&) {
            seen.push_back("released");
        }
        stage = 3;
    });
    // Until stage 1 both calls are posted but not yet run, so nothing may be in seen yet.
    while (stage.load() < 1)
        std::this_thread::yield();
    EXPECT_TRUE(seen.empty());
    // One pump runs both pending calls, the failing one included; true means something ran.
    EXPECT_TRUE(CheckSynchronize());
    while (stage.load() < 2)
        std::this_thread::yield();
    // The third call is never pumped; discarding it is what frees the worker blocked in
    // discarded.Wait.
    DiscardPendingCalls();
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "boom", "released"}));
}

// Queue neither waits nor runs anything, so nothing runs until the main thread pumps.
TEST(HandOver, QueuedCallsRunInOrderWhenPumped) {
    SetMainThread();
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            Queue([&order, i] { order.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    // A single pump runs all five calls in the order they were queued; the next pump finds none
    // and returns false.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(CheckSynchronize());
}

namespace {
// A worker that calls Synchronize without pause until it is told to stop, so at any moment it is
// likely waiting for the main thread.
class TBlockingWorker : public TThread {
public:
    TBlockingWorker() { Start(); }
    // Terminate only sets the flag the loop tests. If the worker is waiting in Synchronize for the
    // main thread, which is the thread running this destructor, the loop sees the flag only after
    // that call has run.
    ~TBlockingWorker() override {
        Terminate();
        WaitForWhileSynchronizing();
    }
    std::atomic<int> Calls{0};

protected:
    void Execute() override {
        while (!Terminated()) {
            Synchronize([this] { ++Calls; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};
} // namespace

TEST(HandOver, DestroyingAWorkerBlockedInSynchronizeDoesNotDeadlock) {
    SetMainThread();
    auto w = std::make_unique<TBlockingWorker>();
    // Three round trips show the worker looping and passing through Synchronize again and again
    // before it is destroyed.
    while (w->Calls.load() < 3)
        CheckSynchronize(std::chrono::milliseconds(10));
    w.reset(); // the worker sits in Synchronize; destruction must still finish
    SUCCEED();
}
