#pragma once
// The computer's fully qualified name, looked up off the main thread: once at start-up, again
// every few minutes and whenever asked. A name service that answers slowly never holds up the
// caller: Name() is the last answer (empty before the first), and each answer is announced on
// the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv {

class TComputerName {
public:
    using TLookup = std::function<std::string()>;
    static constexpr int DefaultRefreshMs = 5 * 60 * 1000;

    // `lookup` runs on the worker only; it may take as long as the name service does.
    explicit TComputerName(TLookup lookup, int refreshMs = DefaultRefreshMs);
    // Returns at once: a lookup still in progress finishes on its own and is dropped.
    ~TComputerName();
    TComputerName(const TComputerName&) = delete;
    TComputerName& operator=(const TComputerName&) = delete;

    std::string Name() const;
    bool Known() const;
    // Asks for a fresh lookup without waiting for it; its answer is the one that brings
    // Answers() to the number returned.
    uint64_t RefreshNow();
    // The last request answered: RefreshNow's number, once a lookup begun after it has answered.
    uint64_t Answers() const;
    // Runs on the main thread after each answer (the first one included), through the
    // main-thread hand-over.
    void SetOnAnswer(std::function<void()> handler);

private:
    struct TState;
    std::shared_ptr<TState> FState;
};

} // namespace cv
