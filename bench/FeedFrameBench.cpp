// One frame of the largest length a peer may send, made of the smallest items, measured as the
// user feels it: the window's thread runs Qt's event loop with the program's hand-over waker,
// the controller passes the fatal rows on to a message history as the window does, and a 10 ms
// timer ticks beside them. For each kind of frame (empty log rows, empty status updates, status
// pairs of one key, minimal fatal rows), sent once and followed by a good frame: the longest
// hand-over in wall time (goal: none over 100 ms), the longest gap between two ticks, the
// messages the history took, how long until the good frame was shown, and the resident memory
// before, at its peak and after. VORNIX_FRAME_ROUNDS (3 by default) sends each kind that often.
#include "LoopbackServer.h"
#include "core/MainThread.h"
#include "notify/SocketDataSource.h"
#include "platform/posix/PosixTcpClient.h"
#include "shell/Controller.h"
#include "shell/MessageHistory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace feed = corvane::feed;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string Repeated(const std::string& item) {
    std::string payload;
    payload.reserve(cv::TFrameReader::MaxPayloadLength);
    while (payload.size() + item.size() <= static_cast<size_t>(cv::TFrameReader::MaxPayloadLength))
        payload += item;
    return payload;
}

std::string MinimalFatalRow() {
    int y, mo, d, h, mi, s, ms;
    cv::DecodeDateTime(cv::Now() + 1.0, y, mo, d, h, mi, s, ms); // never before the start
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
    feed::NotifyMessage m;
    auto* l = m.add_log_rows()->mutable_log_row();
    l->set_timestamp(stamp);
    l->set_severity(1);
    return m.SerializeAsString();
}

std::string Good(const std::string& key) {
    feed::NotifyMessage m;
    auto* u = m.add_status_updates();
    u->set_key(key);
    u->mutable_status_update()->set_value("1");
    return feedtest::FrameOf(m);
}

// The window as the controller sees it, doing what the window does with what it is given.
struct TBenchView : cv::IControlPanelView {
    cv::TMessageHistory History;
    int64_t Messages = 0;
    size_t Applications = 0;
    void StatusUpdate(const std::string&, const std::string&) override {}
    void SysInfoUpdate(cv::TSysInfo) override {}
    void AplStatesUpdate(const cv::TApplicationStates* states) override {
        std::vector<std::string> names;
        if (states)
            for (const auto& [number, info] : states->ApplicationStates())
                names.push_back(std::to_string(number) + ": " + info.Name);
        Applications = names.size();
    }
    void ShowMessage(uint8_t kind, const std::string& text, int32_t eventNumber) override {
        ++Messages;
        History.Add(kind, text, eventNumber, cv::Now());
    }
    void UpdatePosition(int32_t, int32_t, int32_t, int32_t, bool, bool, bool, bool,
                        const std::string&, const std::string&) override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* roundsEnv = std::getenv("VORNIX_FRAME_ROUNDS");
    const int rounds = roundsEnv ? std::max(1, std::atoi(roundsEnv)) : 3;

    // The program's waker (shell/QtHandOver), with a wall clock around each run.
    cv::SetMainThread();
    std::atomic<bool> wakePosted{false};
    double longestHandOverMs = 0, handOverMs = 0;
    int64_t handOvers = 0;
    cv::SetMainThreadWaker([&] {
        if (wakePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &app,
            [&] {
                wakePosted.store(false);
                const auto t0 = Clock::now();
                if (cv::CheckSynchronize()) {
                    ++handOvers;
                    const double ms = Ms(Clock::now() - t0);
                    handOverMs += ms;
                    longestHandOverMs = std::max(longestHandOverMs, ms);
                }
            },
            Qt::QueuedConnection);
    });

    char dirTemplate[] = "/tmp/vornix-frame-bench-XXXXXX";
    const std::string appData = mkdtemp(dirTemplate);
    feedtest::TLoopbackServer server;
    TBenchView view;
    cv::TControlPanelController controller(view, appData);
    std::set<std::string> keys;
    {
        auto ds = std::make_unique<cv::TSocketDataSource>(
            "", cv::TControlPanelController::DataLimit, std::make_shared<cv::TPosixTcpClient>(),
            cv::TDebugOutput{}, server.Port());
        controller.SetDataSource(std::move(ds));
    }
    // Beside the controller's handler, as the window's own key handler would be.
    auto* ds = static_cast<cv::TSocketDataSource*>(controller.DataSource());
    auto forward = ds->OnStatusUpdate;
    ds->OnStatusUpdate = [&](const std::string& k, const std::string& v) {
        keys.insert(k);
        forward(k, v);
    };
    while (server.Accepted() < 1)
        cv::CheckSynchronize(std::chrono::milliseconds(10));

    const std::string fatalRow = MinimalFatalRow();
    struct TKind {
        const char* Name;
        std::string Frame;
        double LongestHandOverMs = 0, BusyMs = 0, LongestGapMs = 0, ShownMs = 0;
        int64_t HandOvers = 0, Messages = 0;
        long BeforeKb = 0, PeakKb = 0, AfterKb = 0;
    };
    std::vector<TKind> kinds;
    kinds.push_back({"empty log rows (0A 00)", feedtest::FrameOf(Repeated({"\x0a\x00", 2}))});
    kinds.push_back({"empty status updates (12 00)", feedtest::FrameOf(Repeated({"\x12\x00", 2}))});
    kinds.push_back({"pairs of one empty key (12 02 12 00)",
                     feedtest::FrameOf(Repeated({"\x12\x02\x12\x00", 4}))});
    kinds.push_back({"minimal fatal rows", feedtest::FrameOf(Repeated(fatalRow))});
    const int64_t fatalRows =
        cv::TFrameReader::MaxPayloadLength / static_cast<int64_t>(fatalRow.size());

    // Runs the event loop until `done`, with the 10 ms timer; returns the longest gap.
    auto runUntil = [&](const std::function<bool()>& done, long* peakKb) {
        double longestGap = 0;
        auto last = Clock::now();
        const auto giveUp = last + std::chrono::seconds(60);
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, Ms(now - last));
            last = now;
            if (peakKb)
                *peakKb = std::max(*peakKb, ResidentKb());
            if (done() || now > giveUp)
                app.quit();
        });
        ticks.start(10);
        app.exec();
        return longestGap;
    };

    int sent = 0;
    for (int round = 0; round < rounds; ++round) {
        for (auto& kind : kinds) {
            const std::string warm = "WARM" + std::to_string(sent),
                              after = "AFTER" + std::to_string(sent);
            ++sent;
            server.Send(Good(warm));
            runUntil([&] { return keys.count(warm) > 0; }, nullptr);
            malloc_trim(0); // what the bench itself freed is not the reader's
            const long beforeKb = ResidentKb();
            long peakKb = beforeKb;
            std::atomic<bool> sampling{true};
            std::atomic<long> sampledKb{beforeKb};
            std::thread sampler([&] {
                while (sampling) {
                    sampledKb = std::max(sampledKb.load(), ResidentKb());
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            longestHandOverMs = 0;
            handOverMs = 0;
            const int64_t handOvers0 = handOvers, messages0 = view.Messages;
            const auto t0 = Clock::now();
            std::thread sender([&] { server.Send(kind.Frame) && server.Send(Good(after)); });
            Clock::time_point shownAt{};
            const double gap = runUntil(
                [&] {
                    if (shownAt == Clock::time_point{} && keys.count(after))
                        shownAt = Clock::now();
                    return shownAt != Clock::time_point{} &&
                           Clock::now() - shownAt > std::chrono::milliseconds(300);
                },
                &peakKb);
            sender.join();
            sampling = false;
            sampler.join();
            kind.LongestHandOverMs = std::max(kind.LongestHandOverMs, longestHandOverMs);
            kind.BusyMs = std::max(kind.BusyMs, handOverMs);
            kind.LongestGapMs = std::max(kind.LongestGapMs, gap);
            kind.ShownMs = std::max(kind.ShownMs, Ms(shownAt - t0));
            kind.HandOvers = std::max(kind.HandOvers, handOvers - handOvers0);
            kind.Messages = std::max(kind.Messages, view.Messages - messages0);
            kind.BeforeKb = beforeKb;
            kind.PeakKb = std::max({kind.PeakKb, peakKb, sampledKb.load()});
            kind.AfterKb = ResidentKb();
        }
    }
    controller.SetDataSource(nullptr);
    cv::SetMainThreadWaker({});
    std::string rm = "rm -rf '" + appData + "'";
    if (std::system(rm.c_str()) != 0)
        std::printf("could not remove %s\n", appData.c_str());

    std::printf("one frame of %d bytes, then a good frame; worst of %d rounds (the minimal fatal "
                "rows are %lld in one frame)\n",
                cv::TFrameReader::MaxPayloadLength, rounds, static_cast<long long>(fatalRows));
    bool held = true;
    for (const auto& k : kinds) {
        std::printf("%-38s longest hand-over %.2f ms (%lld hand-overs, %.2f ms in all), longest "
                    "timer gap %.1f ms, %lld messages, good frame shown after %.0f ms; resident "
                    "%.1f MB before, peak %.1f MB (%+.1f), after %.1f MB (%+.1f)\n",
                    k.Name, k.LongestHandOverMs, static_cast<long long>(k.HandOvers), k.BusyMs,
                    k.LongestGapMs, static_cast<long long>(k.Messages), k.ShownMs,
                    k.BeforeKb / 1024.0, k.PeakKb / 1024.0, (k.PeakKb - k.BeforeKb) / 1024.0,
                    k.AfterKb / 1024.0, (k.AfterKb - k.BeforeKb) / 1024.0);
        held = held && k.LongestHandOverMs <= 100;
    }
    std::printf("goal, no hand-over over 100 ms: %s\n", held ? "held" : "NOT held");
    return 0;
}
