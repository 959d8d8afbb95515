/*
 * Runs one piece of work at a time on its own thread. When the work returns, a call queued for the
 * main thread clears the busy flag and runs `done` unless the job was cancelled. Each job gets a
 * fresh cancel flag.
 */
#include "BackgroundJob.h"

#include "MainThread.h"

namespace cv {

TBackgroundJob::~TBackgroundJob() {
    FAlive->store(false);
    Cancel();
    Join();
}

bool TBackgroundJob::Start(TWork work, std::function<void()> done) {
    if (FBusy.load())
        return false;
    Join(); // the thread of the job before, which has returned
    FBusy.store(true);
    FCancelled = std::make_shared<std::atomic<bool>>(false);
    FThread = std::thread([this, work = std::move(work), done = std::move(done),
                           cancelled = FCancelled, alive = FAlive] {
        work(*cancelled);
        Queue([this, done, cancelled, alive] {
            // The destructor clears this flag first, so a completion still queued after the object
            // has gone returns without touching its members.
            if (!alive->load())
                return;
            FBusy.store(false);
            if (!cancelled->load() && done)
                done();
        });
    });
    return true;
}

void TBackgroundJob::Cancel() {
    FCancelled->store(true);
}

void TBackgroundJob::Join() {
    if (FThread.joinable())
        FThread.join();
}

} // namespace cv
