#pragma once
// The main-thread hand-over. Workers either Synchronize (queue a call and block until the
// main thread has run it; an exception it raises is re-raised in the worker) or Queue
// (post and go on). The main thread runs pending calls in CheckSynchronize; the Qt shell
// installs a waker that schedules that from its event loop, tests call it themselves.
#include <chrono>
#include <functional>
#include <memory>

namespace cv {

using TCall = std::function<void()>;

// Marks the calling thread as the main thread. Called once at start-up (and by tests).
void SetMainThread();
bool IsMainThread();

// Called from any thread whenever a call becomes pending; must be cheap and thread-safe.
void SetMainThreadWaker(std::function<void()> waker);

// Runs the call on the main thread and waits for it. On the main thread it runs at once.
void Synchronize(const TCall& call);
// Posts the call for the main thread; never blocks. On the main thread it is still queued.
void Queue(TCall call);

struct TPending;

// A call posted for the main thread that its poster waits for later: a worker hands one piece
// of work over and goes on with the next while the main thread runs it.
class TPendingCall {
public:
    bool Pending() const { return FCall != nullptr; }
    // Whether the main thread has run it (or there is nothing to wait for).
    bool Done() const;
    // Blocks until the main thread has run the call (at once if it has), then re-raises what
    // the call raised. Empties the handle either way.
    void Wait();

private:
    friend TPendingCall SynchronizeLater(TCall call);
    std::shared_ptr<TPending> FCall;
};

// Posts the call for the main thread and returns at once; Wait on the result before touching
// what the call touches. On the main thread it runs at once, as Synchronize does.
TPendingCall SynchronizeLater(TCall call);

// Main thread: runs every pending call; waits up to `timeout` for the first one when none is
// pending. Returns whether any call ran.
bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// Drops queued calls that no one will run any more (tests, shutdown). Blocked Synchronize
// callers are released with an exception.
void DiscardPendingCalls();

} // namespace cv
