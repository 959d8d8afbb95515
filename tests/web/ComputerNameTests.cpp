// The computer's name looked up off the caller's thread: the caller never waits for the name
// service, each answer is announced on the main thread, and going away does not wait either.
#include "web/ComputerName.h"

#include "core/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace cv;
using namespace std::chrono;

namespace {

// A name service that answers only when let.
class TSlowNameService {
public:
    std::string Lookup() {
        ++FAsked;
        std::unique_lock lock(FMutex);
        FLet.wait(lock, [this] { return FAnswers > 0; });
        --FAnswers;
        return FName;
    }
    void Answer(const std::string& name) {
        {
            std::lock_guard lock(FMutex);
            FName = name;
            ++FAnswers;
        }
        FLet.notify_all();
    }
    int Asked() const { return FAsked.load(); }

private:
    std::mutex FMutex;
    std::condition_variable FLet;
    int FAnswers = 0;
    std::string FName;
    std::atomic<int> FAsked{0};
};

// Runs the main thread's hand-over until `done` or two seconds.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = steady_clock::now() + seconds(2);
    while (!done() && steady_clock::now() < end)
        CheckSynchronize(milliseconds(10));
    return done();
}

} // namespace

TEST(ComputerName, TheCallerNeverWaitsAndEachAnswerIsAnnounced) {
    SetMainThread();
    auto service = std::make_shared<TSlowNameService>();
    int announced = 0;
    {
        TComputerName name([service] { return service->Lookup(); }, 60000);
        name.SetOnAnswer([&] { ++announced; });
        ASSERT_TRUE(PumpUntil([&] { return service->Asked() == 1; }));
        EXPECT_FALSE(name.Known());
        EXPECT_EQ(name.Name(), "") << "nothing before the first answer";

        service->Answer("pc1.plant.local");
        ASSERT_TRUE(PumpUntil([&] { return announced == 1; }));
        EXPECT_TRUE(name.Known());
        EXPECT_EQ(name.Name(), "pc1.plant.local");

        // Asked again on demand; the old answer stands until the new one comes.
        name.RefreshNow();
        ASSERT_TRUE(PumpUntil([&] { return service->Asked() == 2; }));
        EXPECT_EQ(name.Name(), "pc1.plant.local");
        service->Answer("pc1.renamed.local");
        ASSERT_TRUE(PumpUntil([&] { return announced == 2; }));
        EXPECT_EQ(name.Name(), "pc1.renamed.local");

        // A lookup hangs as the object goes at the end of this scope.
        name.RefreshNow();
        ASSERT_TRUE(PumpUntil([&] { return service->Asked() == 3; }));
    }
    // The hanging lookup is let finish; its answer reaches no one.
    service->Answer("late");
    PumpUntil([] { return false; });
    EXPECT_EQ(announced, 2);
}

// The lookup is let finish only after the object is gone: were it waited for, this would hang.
TEST(ComputerName, GoingAwayDuringASlowLookupDoesNotWaitForIt) {
    SetMainThread();
    auto service = std::make_shared<TSlowNameService>();
    auto name = std::make_unique<TComputerName>([service] { return service->Lookup(); });
    ASSERT_TRUE(PumpUntil([&] { return service->Asked() == 1; }));
    name.reset();
    service->Answer("late");
    PumpUntil([] { return false; });
    DiscardPendingCalls();
}
