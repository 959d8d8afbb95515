#pragma once
// One job at a time on a thread of its own: the caller goes on, the job watches a cancel flag
// in its waits, and its completion runs on the main thread through the hand-over. Going away
// cancels the job and waits for it to notice, which its waits make prompt.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace cv {

class TBackgroundJob {
public:
    using TWork = std::function<void(const std::atomic<bool>& cancelled)>;

    TBackgroundJob() = default;
    ~TBackgroundJob();
    TBackgroundJob(const TBackgroundJob&) = delete;
    TBackgroundJob& operator=(const TBackgroundJob&) = delete;

    // False (and nothing started) while a job runs. `done` runs on the main thread after
    // `work` has returned, unless the job was cancelled or this object has gone.
    bool Start(TWork work, std::function<void()> done);
    bool Busy() const { return FBusy.load(); }
    // Asks the running job to give up; returns at once.
    void Cancel();

private:
    void Join();

    std::thread FThread;
    std::atomic<bool> FBusy{false};
    std::shared_ptr<std::atomic<bool>> FCancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace cv
