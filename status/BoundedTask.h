#pragma once
// Work with a bound: a task runs on a thread of its own and whoever waits for it may give up.
// A task given up on is left to finish by itself (its thread detached); it owns what it
// touches, so nothing it reaches goes away under it.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace cv {

// Tasks given up on whose threads still run. A command that ends while some do leaves the
// process at once rather than run its clean-up under them.
int RunningAbandonedTasks();

namespace detail {
void CountAbandoned(int delta);
} // namespace detail

template <class T> class TBoundedTask {
public:
    explicit TBoundedTask(std::function<T()> work) : FState(std::make_shared<TState>()) {
        FThread = std::thread([state = FState, work = std::move(work)] {
            T result{};
            std::string error;
            try {
                result = work();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "unknown failure";
            }
            std::lock_guard g(state->Lock);
            state->Result = std::move(result);
            state->Error = std::move(error);
            state->Done = true;
            if (state->Abandoned)
                detail::CountAbandoned(-1);
        });
    }

    // A finished task's thread is joined; a running one is given up on.
    ~TBoundedTask() {
        bool running = false;
        {
            std::lock_guard g(FState->Lock);
            running = !FState->Done;
            if (running) {
                FState->Abandoned = true;
                detail::CountAbandoned(1);
            }
        }
        if (running)
            FThread.detach();
        else
            FThread.join();
    }
    TBoundedTask(const TBoundedTask&) = delete;
    TBoundedTask& operator=(const TBoundedTask&) = delete;

    bool Done() const {
        std::lock_guard g(FState->Lock);
        return FState->Done;
    }
    // Once Done: the result (moved out) and what the work raised, if it raised.
    T Take() {
        std::lock_guard g(FState->Lock);
        return std::move(FState->Result);
    }
    std::string Error() const {
        std::lock_guard g(FState->Lock);
        return FState->Error;
    }

private:
    struct TState {
        mutable std::mutex Lock;
        bool Done = false;
        bool Abandoned = false;
        T Result{};
        std::string Error;
    };
    std::shared_ptr<TState> FState;
    std::thread FThread;
};

} // namespace cv
