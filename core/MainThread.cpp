#include "MainThread.h"

#include "Assert.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace cv {

struct TPending {
    TCall call;
    bool synchronous = false; // someone waits for it and is told what it raised
    std::atomic<bool> done{false};
    std::exception_ptr error;
};

namespace {

struct THandOver {
    std::mutex lock;
    std::condition_variable pendingChanged; // main thread waits for work
    std::condition_variable finished;       // workers wait for their call
    std::deque<std::shared_ptr<TPending>> queue;
    std::function<void()> waker;
    std::thread::id mainThread = std::this_thread::get_id();
};

THandOver& State() {
    static THandOver s; // process-wide by nature: there is one main thread
    return s;
}

void Wake(THandOver& s, std::unique_lock<std::mutex>& held) {
    auto waker = s.waker;
    s.pendingChanged.notify_all();
    held.unlock();
    if (waker)
        waker();
}

} // namespace

void SetMainThread() {
    auto& s = State();
    std::lock_guard g(s.lock);
    s.mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.mainThread == std::this_thread::get_id();
}

void SetMainThreadWaker(std::function<void()> waker) {
    auto& s = State();
    std::lock_guard g(s.lock);
    s.waker = std::move(waker);
}

TPendingCall SynchronizeLater(TCall call) {
    TPendingCall handle;
    if (IsMainThread()) {
        call();
        return handle;
    }
    auto& s = State();
    auto p = std::make_shared<TPending>();
    p->call = std::move(call);
    p->synchronous = true;
    std::unique_lock held(s.lock);
    s.queue.push_back(p);
    Wake(s, held);
    handle.FCall = std::move(p);
    return handle;
}

bool TPendingCall::Done() const {
    return !FCall || FCall->done.load(std::memory_order_acquire);
}

void TPendingCall::Wait() {
    if (!FCall)
        return;
    const auto p = std::move(FCall); // leaves the handle empty
    if (!p->done.load(std::memory_order_acquire)) {
        auto& s = State();
        std::unique_lock held(s.lock);
        s.finished.wait(held, [&] { return p->done.load(); });
    }
    // Taken out rather than shared: the exception is then freed by this thread, which
    // handles it, and not by whichever thread drops the call last.
    if (auto error = std::exchange(p->error, nullptr))
        std::rethrow_exception(error);
}

void Synchronize(const TCall& call) {
    auto pending = SynchronizeLater(call); // on the main thread: run already, nothing to wait for
    // Most hand-overs are done within a fraction of a millisecond; waiting that long without
    // sleeping saves the wake-up, which costs more than the call on a busy feed.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!pending.Done() && std::chrono::steady_clock::now() < spinUntil)
        std::this_thread::yield();
    pending.Wait();
}

void Queue(TCall call) {
    auto& s = State();
    auto p = std::make_shared<TPending>();
    p->call = std::move(call);
    std::unique_lock held(s.lock);
    s.queue.push_back(std::move(p));
    Wake(s, held);
}

bool CheckSynchronize(std::chrono::milliseconds timeout) {
    auto& s = State();
    std::unique_lock held(s.lock);
    if (s.queue.empty() && timeout.count() > 0)
        s.pendingChanged.wait_for(held, timeout, [&] { return !s.queue.empty(); });
    if (s.queue.empty())
        return false;
    // Run what is pending now; calls queued while these run wait for the next round, so a
    // worker that keeps queueing cannot starve the caller.
    std::deque<std::shared_ptr<TPending>> batch;
    batch.swap(s.queue);
    held.unlock();
    for (auto& p : batch) {
        try {
            p->call();
        } catch (...) {
            if (p->synchronous)
                p->error = std::current_exception();
            // A queued call has no one to report to; the call itself must handle failures.
        }
        if (p->synchronous) {
            std::lock_guard g(s.lock);
            p->done = true;
            s.finished.notify_all();
        }
    }
    return true;
}

void DiscardPendingCalls() {
    auto& s = State();
    std::lock_guard g(s.lock);
    for (auto& p : s.queue) {
        if (p->synchronous) {
            p->error = std::make_exception_ptr(Exception("hand-over discarded"));
            p->done = true;
        }
    }
    s.queue.clear();
    s.finished.notify_all();
}

} // namespace cv
