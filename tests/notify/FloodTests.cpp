// A log service that sends valid frames as fast as the socket takes them, for half a minute:
// the reader's memory stays bounded, the states shown follow the stream, and no single
// hand-over carries more than a read cycle's bytes can hold, so none holds the main thread
// long. How long one takes is the benchmark's to measure (feed_flood_bench, in wall time): on
// a shared machine a timed test measures the machine, and a host that takes the processor away
// mid hand-over is charged to it. Not built with sanitizers (their own memory use would drown
// the figure).
#include "notify/SocketDataSource.h"
#include "notify/SocketReader.h"

#include "LoopbackServer.h"
#include "core/MainThread.h"
#include "platform/posix/PosixTcpClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <set>

using namespace cv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using feedtest::FrameOf;
namespace feed = corvane::feed;

namespace {

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(n));
    return -1;
}

long ResidentKb() {
    return StatusKb("VmRSS:");
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::string FutureStamp() {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(Now() + 1.0, y, mo, d, h, mi, s, ms); // a day ahead: never before the start
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", y, mo, d, h, mi, s);
    return buf;
}

// About a megabyte of frames: application states cycling cold and warm (never hot for
// application 1), system information and rows of every kind.
std::string FloodBlock() {
    const std::string stamp = FutureStamp();
    std::string frames;
    int n = 0;
    while (frames.size() < 1024 * 1024) {
        feed::NotifyMessage m;
        for (int i = 0; i < 50; ++i, ++n) {
            auto* u = m.add_status_updates();
            const int apl = 1 + n % 12;
            u->set_key("SYS.APL." + std::to_string(apl) + ".APP" + std::to_string(apl) + ".AS");
            u->mutable_status_update()->set_value(n % 2 ? "WARM" : "COLD");
        }
        auto* info = m.add_status_updates();
        info->set_key("SYS.INFO.PACKAGE");
        info->mutable_status_update()->set_value("Flood " + std::to_string(n));
        for (int i = 0; i < 20; ++i) {
            auto* l = m.add_log_rows()->mutable_log_row();
            l->set_timestamp(stamp);
            l->add_messages("flood row " + std::to_string(n + i) + " with some text to carry");
            l->set_severity(1 + i % 5);
            l->set_source("Flood");
            l->set_category("LOG");
        }
        frames += FrameOf(m);
    }
    return frames;
}

} // namespace

TEST(Flood, MemoryStaysBoundedAndTheLastStateSentIsShown) {
    SetMainThread();
    feedtest::TLoopbackServer server;
    auto ds = std::make_unique<TSocketDataSource>("", 100, std::make_shared<TPosixTcpClient>(),
                                                  TDebugOutput{}, server.Port());
    int64_t pairs = 0;
    size_t shownStates = 0;
    ds->OnStatusUpdate = [&](const std::string&, const std::string&) { ++pairs; };
    // As the window does: the tree is rebuilt from the states once per batch.
    ds->OnAplStatesUpdate = [&](const TApplicationStates& s) {
        std::vector<std::string> names;
        for (const auto& [number, info] : s.ApplicationStates())
            names.push_back(info.Name);
        shownStates = names.size();
    };

    const auto connectBy = Clock::now() + 5s;
    while (server.Accepted() < 1 && Clock::now() < connectBy)
        CheckSynchronize(10ms);
    ASSERT_TRUE(server.WaitForClient(1));

    const std::string block = FloodBlock();
    std::atomic<bool> flooding{true};
    std::atomic<int64_t> sentBytes{0};
    const auto floodEnd = Clock::now() + 30s;
    std::thread sender([&] {
        while (Clock::now() < floodEnd && server.Send(block))
            sentBytes += static_cast<int64_t>(block.size());
        feed::NotifyMessage last;
        for (auto [k, v] :
             {std::pair{"SYS.APL.1.APP1.AS", "HOT"}, {"SYS.APL.42.FINAL.AS", "WARM"}}) {
            auto* u = last.add_status_updates();
            u->set_key(k);
            u->mutable_status_update()->set_value(v);
        }
        server.Send(FrameOf(last));
        flooding = false;
    });

    const auto start = Clock::now();
    long baselineKb = -1, peakKb = 0;
    double longestHandOverMs = 0;
    int64_t mostPairsHandedOver = 0;
    auto nextSample = start;
    while (flooding) {
        const double cpu0 = ThreadCpuMs();
        const int64_t pairs0 = pairs;
        if (CheckSynchronize(10ms)) {
            longestHandOverMs = std::max(longestHandOverMs, ThreadCpuMs() - cpu0);
            mostPairsHandedOver = std::max(mostPairsHandedOver, pairs - pairs0);
        }
        const auto now = Clock::now();
        if (now >= nextSample) {
            nextSample = now + 100ms;
            const long kb = ResidentKb();
            if (baselineKb < 0 && now - start >= 2s)
                baselineKb = kb;
            if (baselineKb >= 0)
                peakKb = std::max(peakKb, kb);
        }
    }
    const auto floodOver = Clock::now();
    sender.join();
    bool shown = false;
    while (!shown && Clock::now() - floodOver < 1s) {
        CheckSynchronize(10ms);
        shown = ds->GetApplicationState(42).Name == "FINAL" &&
                ds->GetApplicationState(1).State == as_Hot;
    }
    const double secs = std::chrono::duration<double>(floodOver - start).count();
    std::printf(
        "flood: %.1f MB sent in %.1f s (%.1f MB/s), %lld status pairs handed over; "
        "resident %ld KB after 2 s, peak %ld KB; longest hand-over %.1f ms CPU, most pairs in "
        "one %lld\n",
        sentBytes / 1e6, secs, sentBytes / 1e6 / secs, static_cast<long long>(pairs), baselineKb,
        peakKb, longestHandOverMs, static_cast<long long>(mostPairsHandedOver));
    EXPECT_TRUE(shown) << "the last state sent was not shown within a second";
    EXPECT_GT(shownStates, 0u);
    ASSERT_GT(baselineKb, 0);
    EXPECT_LE(peakKb - baselineKb, 50 * 1024);
    // One cycle reads at most MaxCycleBytes and one buffer more; the stream's own density of
    // pairs per byte, with half again for frames that happen to hold more, bounds what one
    // hand-over may carry. A reader that queued several cycles, or read on without its bound,
    // fails here.
    const double pairsPerByte = static_cast<double>(pairs) / static_cast<double>(sentBytes);
    EXPECT_LE(static_cast<double>(mostPairsHandedOver),
              1.5 * (TSocketReader::MaxCycleBytes + 1000) * pairsPerByte);
    EXPECT_GT(pairs, 100000); // the stream really reached the main thread meanwhile
    ds.reset();
}

namespace {

// The largest payload a peer may send, made of one item over and over.
std::string Repeated(const std::string& item) {
    std::string payload;
    payload.reserve(TFrameReader::MaxPayloadLength);
    while (payload.size() + item.size() <= static_cast<size_t>(TFrameReader::MaxPayloadLength))
        payload += item;
    return payload;
}

// The smallest fatal row the reader keeps: a timestamp after its start and the severity.
std::string MinimalFatalRow() {
    feed::NotifyMessage m;
    auto* l = m.add_log_rows()->mutable_log_row();
    std::string stamp = FutureStamp();
    l->set_timestamp(stamp.substr(0, 19) + "Z");
    l->set_severity(1);
    return m.SerializeAsString();
}

} // namespace

// A frame of the largest length made of the smallest items, as a local program on the log
// service's port might send: the process's memory stays within 64 MB of what it was (the peak
// resident size, reset before the frame) and comes back near it, the frame's fatal rows are all
// accounted for, and the good frame after it is shown. How long the main thread is busy with it
// is feed_frame_bench's to measure.
TEST(Flood, OneHugeFrameOfTheSmallestItemsKeepsMemoryBoundedAndTheFeedGoesOn) {
    SetMainThread();
    feedtest::TLoopbackServer server;
    std::mutex debugLock;
    std::vector<std::string> debug;
    auto ds = std::make_unique<TSocketDataSource>(
        "", 100, std::make_shared<TPosixTcpClient>(),
        [&](const std::string& line) {
            std::lock_guard l(debugLock);
            debug.push_back(line);
        },
        server.Port());
    std::set<std::string> keys;
    int64_t fatal = 0;
    ds->OnStatusUpdate = [&](const std::string& k, const std::string&) { keys.insert(k); };
    ds->AfterAddData = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i)
            if (const TRow* r = ds->GetRow(i); r && r->Severity() == sev_Fatal)
                fatal += r->Summarized() > 0 ? r->Summarized() : 1;
    };
    const auto connectBy = Clock::now() + 5s;
    while (server.Accepted() < 1 && Clock::now() < connectBy)
        CheckSynchronize(10ms);
    ASSERT_TRUE(server.WaitForClient(1));

    auto good = [](const std::string& key) {
        feed::NotifyMessage m;
        auto* u = m.add_status_updates();
        u->set_key(key);
        u->mutable_status_update()->set_value("1");
        return FrameOf(m);
    };
    auto pumpUntilKey = [&](const std::string& key) {
        const auto by = Clock::now() + 60s;
        while (!keys.count(key) && Clock::now() < by)
            CheckSynchronize(10ms);
        return keys.count(key) > 0;
    };
    const std::string fatalRow = MinimalFatalRow();
    struct TCase {
        const char* Name;
        std::string Frame;
        int64_t Fatal;
    };
    // Made before the figures are taken: they are the test's memory, not the reader's.
    std::vector<TCase> cases = {
        {"empty log rows (0A 00)", FrameOf(Repeated(std::string("\x0a\x00", 2))), 0},
        {"empty status updates (12 00)", FrameOf(Repeated(std::string("\x12\x00", 2))), 0},
        {"status pairs of one empty key (12 02 12 00)",
         FrameOf(Repeated(std::string("\x12\x02\x12\x00", 4))), 0},
        {"minimal fatal rows", FrameOf(Repeated(fatalRow)),
         static_cast<int64_t>(TFrameReader::MaxPayloadLength / fatalRow.size())},
    };
    server.Send(good("WARM"));
    ASSERT_TRUE(pumpUntilKey("WARM"));

    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = "BEFORE" + std::to_string(n),
                          after = "AFTER" + std::to_string(n);
        ++n;
        server.Send(good(before));
        ASSERT_TRUE(pumpUntilKey(before));
        for (auto end = Clock::now() + 200ms; Clock::now() < end;)
            CheckSynchronize(10ms);
        fatal = 0;
        malloc_trim(0); // what the test itself freed is not the reader's to give back
        const long beforeKb = ResidentKb();
        // The peak as sampled, and as the kernel records it (which misses pages given back
        // without unmapping them).
        std::ofstream("/proc/self/clear_refs") << "5";
        std::atomic<bool> sampling{true};
        std::atomic<long> sampledKb{beforeKb};
        std::thread sampler([&] {
            while (sampling) {
                sampledKb = std::max(sampledKb.load(), ResidentKb());
                std::this_thread::sleep_for(1ms);
            }
        });
        const auto t0 = Clock::now();
        std::thread sender([&] { server.Send(c.Frame) && server.Send(good(after)); });
        const bool shown = pumpUntilKey(after);
        sender.join();
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        for (auto end = Clock::now() + 300ms; Clock::now() < end;)
            CheckSynchronize(10ms);
        sampling = false;
        sampler.join();
        const long peakKb = std::max(sampledKb.load(), StatusKb("VmHWM:"));
        const long afterKb = ResidentKb();
        std::printf("%s: resident %ld KB before, peak %ld KB (%+ld), %ld KB after (%+ld); the "
                    "good frame after it shown %.2f s after the frame was sent\n",
                    c.Name, beforeKb, peakKb, peakKb - beforeKb, afterKb, afterKb - beforeKb, secs);
        EXPECT_TRUE(shown);
        EXPECT_LE(peakKb - beforeKb, 64 * 1024);
        EXPECT_LE(afterKb - beforeKb, 8 * 1024);
        EXPECT_EQ(fatal, c.Fatal);
    }
    EXPECT_EQ(server.Accepted(), 1) << "frames of the largest length are no broken stream";
    std::lock_guard l(debugLock);
    EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const std::string& line) {
        return line.rfind("Notify: A frame of ", 0) == 0;
    }));
    ds.reset();
}
