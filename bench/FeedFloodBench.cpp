// A log service that never pauses, measured as the user feels it: the mixed stream is sent
// again and again for VORNIX_FLOOD_SECONDS (30 by default) while Qt's event loop on the main
// thread runs the hand-overs, woken as the program wakes it, and a 10 ms timer ticks beside
// them. Wall time throughout: the longest hand-over, the longest gap between two ticks (what
// a window would show as a stall), and the resident memory. Run it on a loaded machine (a
// parallel build beside it) to see the bound hold where it matters. The same timer runs first
// for VORNIX_QUIET_SECONDS (10 by default) with the feed connected and silent: the gaps the
// machine alone causes, to read the flood's against.
#include "FeedPayloads.h"
#include "LoopbackServer.h"
#include "core/MainThread.h"
#include "notify/SocketDataSource.h"
#include "platform/posix/PosixTcpClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

const std::string& Stream() {
    static const std::string s = [] {
        std::string frame = feedtest::FrameOf(feedbench::MixedFrame());
        std::string all;
        for (int i = 0; i < 100; ++i)
            all += frame;
        return all;
    }();
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* env = std::getenv("VORNIX_FLOOD_SECONDS");
    const double seconds = env ? std::atof(env) : 30.0;

    // The program's waker (shell/QtHandOver), with a wall clock around each run.
    cv::SetMainThread();
    std::atomic<bool> wakePosted{false};
    double longestHandOverMs = 0;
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
                    longestHandOverMs = std::max(longestHandOverMs, Ms(Clock::now() - t0));
                }
            },
            Qt::QueuedConnection);
    });

    feedtest::TLoopbackServer server;
    int64_t updates = 0;
    size_t shownStates = 0;
    auto ds = std::make_unique<cv::TSocketDataSource>(
        "", 100, std::make_shared<cv::TPosixTcpClient>(), cv::TDebugOutput{}, server.Port());
    ds->OnStatusUpdate = [&](const std::string&, const std::string&) { ++updates; };
    // As the window does: the tree is rebuilt from the states once per batch.
    ds->OnAplStatesUpdate = [&](const cv::TApplicationStates& s) {
        std::vector<std::string> names;
        for (const auto& [number, info] : s.ApplicationStates())
            names.push_back(info.Name);
        shownStates = names.size();
    };
    while (server.Accepted() < 1)
        cv::CheckSynchronize(std::chrono::milliseconds(10));

    // The quiet run: the same timer, nothing sent.
    const char* quietEnv = std::getenv("VORNIX_QUIET_SECONDS");
    const double quietSeconds = quietEnv ? std::atof(quietEnv) : 10.0;
    double longestQuietGapMs = 0;
    {
        auto last = Clock::now();
        const auto quietEnd = last + std::chrono::duration<double>(quietSeconds);
        QTimer quiet;
        quiet.setTimerType(Qt::PreciseTimer);
        QObject::connect(&quiet, &QTimer::timeout, &app, [&] {
            const auto now = Clock::now();
            longestQuietGapMs = std::max(longestQuietGapMs, Ms(now - last));
            last = now;
            if (now >= quietEnd)
                app.quit();
        });
        quiet.start(10);
        app.exec();
    }

    std::atomic<bool> flooding{true};
    std::atomic<int64_t> sent{0};
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    std::thread sender([&] {
        while (Clock::now() < end && server.Send(Stream()))
            sent += static_cast<int64_t>(Stream().size());
        flooding = false;
    });

    double longestGapMs = 0;
    std::vector<double> gaps;
    long startKb = -1, peakKb = 0;
    auto lastTick = Clock::now();
    auto nextSample = lastTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
        const auto now = Clock::now();
        const double gap = Ms(now - lastTick);
        lastTick = now;
        gaps.push_back(gap);
        longestGapMs = std::max(longestGapMs, gap);
        if (now >= nextSample) {
            nextSample = now + std::chrono::milliseconds(100);
            const long kb = ResidentKb();
            if (startKb < 0 && now - t0 >= std::chrono::seconds(1))
                startKb = kb;
            peakKb = std::max(peakKb, kb);
        }
        if (!flooding)
            app.quit();
    });
    ticks.start(10);
    app.exec();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    sender.join();
    ds.reset();
    cv::SetMainThreadWaker({});

    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    const auto over =
        static_cast<size_t>(gaps.end() - std::upper_bound(gaps.begin(), gaps.end(), 50.0));
    std::printf("flood %.1f s: %.1f MB/s sent, %.0f status pairs/s and %lld hand-overs handled, "
                "%zu applications shown\n",
                secs, static_cast<double>(sent) / secs / 1e6, static_cast<double>(updates) / secs,
                static_cast<long long>(handOvers), shownStates);
    std::printf("resident memory %.1f MB after 1 s, peak %.1f MB\n", startKb / 1024.0,
                peakKb / 1024.0);
    std::printf("wall time on the main thread: longest hand-over %.1f ms; 10 ms timer: %zu ticks, "
                "longest gap %.1f ms, 99th percentile %.1f ms, %zu gaps over 50 ms (bound 50 ms: "
                "%s)\n",
                longestHandOverMs, gaps.size(), longestGapMs, p99, over,
                longestHandOverMs <= 50 && longestGapMs <= 50 ? "held" : "NOT held");
    std::printf(
        "the same timer before the flood, %.0f s with the feed silent: longest gap %.1f ms\n",
        quietSeconds, longestQuietGapMs);
    return 0;
}
