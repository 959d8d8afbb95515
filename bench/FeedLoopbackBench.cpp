// The whole feed over loopback: a sender pushes mixed frames as fast as it can; the reader
// frames, decodes and hands over to this (main) thread, which runs the model. In turn with it
// a bare poll + recv of 1000 bytes loop reads the same stream: the ceiling for a reader that
// reads at most 1000 bytes a call. (The flood, measured as the user feels it, is
// feed_flood_bench.)
#include "FeedPayloads.h"
#include "LoopbackServer.h"
#include "core/MainThread.h"
#include "notify/SocketDataSource.h"
#include "platform/posix/PosixTcpClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int FramesPerRun = 4000;
constexpr int UpdatesPerFrame = 50;
constexpr int RowsPerFrame = 20;

const std::string& Stream() {
    static const std::string s = [] {
        std::string frame = feedtest::FrameOf(feedbench::MixedFrame());
        std::string all;
        all.reserve(frame.size() * 100);
        for (int i = 0; i < 100; ++i)
            all += frame;
        return all;
    }();
    return s;
}

// Sends FramesPerRun frames once a client is connected.
void Push(feedtest::TLoopbackServer& server) {
    while (server.Accepted() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < FramesPerRun / 100; ++i)
        server.Send(Stream());
}

// One run of the whole feed: seconds from the first byte sent to the last pair handed over.
double WholeFeedSeconds(double& rowsPerSecond) {
    feedtest::TLoopbackServer server;
    int64_t updates = 0, rows = 0;
    cv::TSocketDataSource ds("", 100, std::make_shared<cv::TPosixTcpClient>(), cv::TDebugOutput{},
                             server.Port());
    ds.OnStatusUpdate = [&](const std::string&, const std::string&) { ++updates; };
    ds.AfterAddData = [&](int32_t a, int32_t b) { rows += b - a + 1; };
    while (server.Accepted() < 1)
        cv::CheckSynchronize(std::chrono::milliseconds(1));
    rows = 0; // the connection row
    auto t0 = Clock::now();
    std::thread sender([&] { Push(server); });
    while (updates < int64_t(FramesPerRun) * UpdatesPerFrame)
        cv::CheckSynchronize(std::chrono::milliseconds(10));
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    sender.join();
    rowsPerSecond = double(rows) / secs;
    return secs;
}

// One run of the ceiling: a bare poll + recv of 1000 bytes over the same stream.
double BarePollRecvSeconds() {
    feedtest::TLoopbackServer server;
    auto c = cv::TPosixTcpClient().Connect("localhost", server.Port(), {});
    if (!c)
        return -1;
    const size_t total = Stream().size() * (FramesPerRun / 100);
    size_t got = 0;
    uint8_t buf[1000];
    auto t0 = Clock::now();
    std::thread sender([&] { Push(server); });
    while (got < total) {
        if (c->WaitReadable(100))
            got += c->Read(buf, sizeof buf, 500);
    }
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    sender.join();
    return secs;
}

// The feed and its ceiling in turn, pair by pair (VORNIX_FEED_PAIRS, 6 by default), the order
// alternating: on a machine whose load drifts, only a ratio taken within a pair means much.
std::vector<double> GFeedSecs, GCeilingSecs, GRatios;
// Processor time of the whole process (sender included) per run: on a loaded machine the wall
// times mostly measure how often each thread gets a processor; this measures the work.
std::vector<double> GFeedCpu, GCeilingCpu;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class F> double Timed(std::vector<double>& cpu, F run) {
    const double c0 = ProcessCpuSeconds();
    const double secs = run();
    cpu.push_back(ProcessCpuSeconds() - c0);
    return secs;
}

void WholeFeedAgainstCeiling(benchmark::State& state) {
    cv::SetMainThread();
    const char* env = std::getenv("VORNIX_FEED_PAIRS");
    const int pairs = env ? std::max(1, std::atoi(env)) : 6;
    for (auto _ : state) {
        double total = 0, rowsPerSecond = 0;
        for (int i = 0; i < pairs; ++i) {
            double feed, ceiling;
            if (i % 2 == 0) {
                feed = Timed(GFeedCpu, [&] { return WholeFeedSeconds(rowsPerSecond); });
                ceiling = Timed(GCeilingCpu, [] { return BarePollRecvSeconds(); });
            } else {
                ceiling = Timed(GCeilingCpu, [] { return BarePollRecvSeconds(); });
                feed = Timed(GFeedCpu, [&] { return WholeFeedSeconds(rowsPerSecond); });
            }
            GFeedSecs.push_back(feed);
            GCeilingSecs.push_back(ceiling);
            GRatios.push_back(ceiling / feed);
            total += feed;
        }
        state.SetIterationTime(total / pairs);
        state.counters["rows/s"] = benchmark::Counter(rowsPerSecond);
    }
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

BENCHMARK(WholeFeedAgainstCeiling)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double bytes = double(Stream().size()) * (FramesPerRun / 100);
    std::printf("\nstream %.1f MB in %d frames (%d updates, %d rows each)\n", bytes / 1e6,
                FramesPerRun, UpdatesPerFrame, RowsPerFrame);
    if (!GRatios.empty()) {
        std::printf("%4s %10s %12s %8s %13s %16s\n", "pair", "feed MB/s", "ceiling MB/s", "ratio",
                    "feed CPU ms", "ceiling CPU ms");
        for (size_t i = 0; i < GRatios.size(); ++i)
            std::printf("%4zu %10.1f %12.1f %8.2f %13.0f %16.0f\n", i + 1,
                        bytes / GFeedSecs[i] / 1e6, bytes / GCeilingSecs[i] / 1e6, GRatios[i],
                        GFeedCpu[i] * 1e3, GCeilingCpu[i] * 1e3);
        const double feed = Median(GFeedSecs);
        std::printf("feed %.0f updates/s, %.0f rows/s, %.1f MB/s; ceiling %.1f MB/s (medians); "
                    "ratio %.2f (median of %zu alternating pairs)\n",
                    FramesPerRun * UpdatesPerFrame / feed, FramesPerRun * RowsPerFrame / feed,
                    bytes / feed / 1e6, bytes / Median(GCeilingSecs) / 1e6, Median(GRatios),
                    GRatios.size());
        std::printf("processor time a run, sender included: feed %.0f ms, ceiling %.0f ms "
                    "(medians); ratio %.2f\n",
                    Median(GFeedCpu) * 1e3, Median(GCeilingCpu) * 1e3,
                    Median(GCeilingCpu) / Median(GFeedCpu));
    }
    benchmark::Shutdown();
    return 0;
}
