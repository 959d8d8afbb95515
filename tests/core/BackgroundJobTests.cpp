// One job off the caller's thread: its completion comes back on the main thread, a second job
// waits its turn, and giving up (or going away) ends the job's waits at once.
#include "core/BackgroundJob.h"
#include "core/MainThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace cv;
using namespace std::chrono;

namespace {

bool PumpUntil(const std::function<bool()>& done, milliseconds bound = seconds(5)) {
    const auto end = steady_clock::now() + bound;
    while (!done() && steady_clock::now() < end)
        CheckSynchronize(milliseconds(5));
    return done();
}

// Waits as the commands do: in short slices, listening for the cancel flag.
void WaitUnlessCancelled(const std::atomic<bool>& cancelled, milliseconds bound) {
    const auto end = steady_clock::now() + bound;
    while (!cancelled.load() && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
}

} // namespace

TEST(BackgroundJob, CompletesOnTheMainThreadOneJobAtATime) {
    SetMainThread();
    TBackgroundJob job;
    std::thread::id ranOn, doneOn;
    bool done = false;
    ASSERT_TRUE(job.Start(
        [&](const std::atomic<bool>& cancelled) {
            ranOn = std::this_thread::get_id();
            WaitUnlessCancelled(cancelled, milliseconds(100));
        },
        [&] {
            doneOn = std::this_thread::get_id();
            done = true;
        }));
    EXPECT_TRUE(job.Busy());
    EXPECT_FALSE(job.Start([](const std::atomic<bool>&) {}, [] {})) << "one at a time";
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(doneOn, std::this_thread::get_id());
    EXPECT_FALSE(job.Busy());
    bool again = false;
    ASSERT_TRUE(job.Start([](const std::atomic<bool>&) {}, [&] { again = true; }));
    EXPECT_TRUE(PumpUntil([&] { return again; })) << "the next job may start";
}

TEST(BackgroundJob, GivingUpEndsTheWaitAndSkipsTheCompletion) {
    SetMainThread();
    bool done = false;
    {
        TBackgroundJob job;
        ASSERT_TRUE(job.Start(
            [](const std::atomic<bool>& cancelled) { WaitUnlessCancelled(cancelled, minutes(1)); },
            [&] { done = true; }));
        // Going away cancels and waits for the job: were the flag not heard, a minute.
    }
    PumpUntil([] { return false; }, milliseconds(50));
    EXPECT_FALSE(done) << "nothing runs for an object that has gone";

    TBackgroundJob job;
    ASSERT_TRUE(job.Start(
        [](const std::atomic<bool>& cancelled) { WaitUnlessCancelled(cancelled, minutes(1)); },
        [&] { done = true; }));
    job.Cancel();
    ASSERT_TRUE(PumpUntil([&] { return !job.Busy(); }));
    EXPECT_FALSE(done) << "a cancelled job has no completion";
}
