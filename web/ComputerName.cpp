#include "ComputerName.h"

#include "core/MainThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cv {

// Shared with the worker, which may outlive the object while a lookup blocks.
struct TComputerName::TState {
    TLookup Lookup;
    std::chrono::milliseconds Refresh;
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
    bool Again = false;
    bool Known = false;
    uint64_t Answered = 0;  // the last request a finished lookup answers
    uint64_t Requested = 0; // lookups asked for: the first, and each RefreshNow
    std::string Name;
    std::function<void()> OnAnswer; // read on the main thread only

    uint64_t Asked = 1; // the requests the lookup under way answers

    void Run(const std::shared_ptr<TState>& self) {
        for (;;) {
            const std::string name = Lookup();
            {
                std::lock_guard lock(Mutex);
                if (Stop)
                    return;
                Name = name;
                Known = true;
                // One lookup answers every request made before it began.
                Answered = std::max(Answered, Asked);
            }
            // Announced on the main thread; nothing once the object is gone.
            Queue([self] {
                bool stopped;
                {
                    std::lock_guard lock(self->Mutex);
                    stopped = self->Stop;
                }
                if (!stopped && self->OnAnswer)
                    self->OnAnswer();
            });
            std::unique_lock lock(Mutex);
            Wake.wait_for(lock, Refresh, [this] { return Stop || Again; });
            if (Stop)
                return;
            Again = false;
            Asked = Requested; // what the next lookup answers
        }
    }
};

TComputerName::TComputerName(TLookup lookup, int refreshMs) : FState(std::make_shared<TState>()) {
    FState->Requested = 1; // the first lookup
    FState->Lookup = std::move(lookup);
    FState->Refresh = std::chrono::milliseconds(refreshMs);
    std::thread([state = FState] { state->Run(state); }).detach();
}

TComputerName::~TComputerName() {
    {
        std::lock_guard lock(FState->Mutex);
        FState->Stop = true;
    }
    FState->Wake.notify_all();
}

std::string TComputerName::Name() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Name;
}

bool TComputerName::Known() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Known;
}

uint64_t TComputerName::RefreshNow() {
    uint64_t ticket;
    {
        std::lock_guard lock(FState->Mutex);
        FState->Again = true;
        ticket = ++FState->Requested;
    }
    FState->Wake.notify_all();
    return ticket;
}

uint64_t TComputerName::Answers() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Answered;
}

void TComputerName::SetOnAnswer(std::function<void()> handler) {
    FState->OnAnswer = std::move(handler);
}

} // namespace cv
