#pragma once
// The frame state machine: "~~~~", a signed 32-bit little-endian payload length, the
// payload, ">>>>". Socket-free so it can be driven by tests and the fuzzer. Defined in
// SocketDataSource.cpp: a broken stream fails as that unit's assertion.
#include "core/Assert.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cv {

// Payload storage. Blocks of LargeBlockBytes and more are mapped from the system and given back
// to it when freed: the C library would keep a huge frame's memory for requests that a feed of
// ordinary frames never makes, and it would stay resident for the life of the program.
void* AllocatePayload(size_t bytes);
void FreePayload(void* block, size_t bytes) noexcept;
template <class T> struct TPayloadAllocator {
    using value_type = T;
    static constexpr size_t LargeBlockBytes = 1024 * 1024;
    TPayloadAllocator() = default;
    template <class U> TPayloadAllocator(const TPayloadAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocatePayload(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreePayload(p, n * sizeof(T)); }
    template <class U> bool operator==(const TPayloadAllocator<U>&) const { return true; }
};
using TPayload = std::vector<uint8_t, TPayloadAllocator<uint8_t>>;
// After a huge frame has gone, or what it left in the reader's storage: the C library keeps the
// many small blocks it got back for requests that may never come; this gives their pages back.
void GiveBackFreeMemory();

class TFrameReader {
public:
    // A length on the wire beyond this is a broken stream, not a frame to allocate for.
    static constexpr int32_t MaxPayloadLength = 16 * 1024 * 1024;

    TFrameReader() { Initialize(); }

    void Initialize();
    // Takes bytes until the last byte of a frame (then `frameComplete` is set and the
    // payload, possibly empty, is in Payload() until the next Initialize) or the input is
    // used up. Returns the bytes taken. Raises on a bad marker or a length out of range.
    size_t Feed(const uint8_t* data, size_t size, bool& frameComplete);
    // One byte through the machine, as Feed does it.
    bool ProcessByte(uint8_t b) {
        bool complete = false;
        Feed(&b, 1, complete);
        return complete;
    }
    const TPayload& Payload() const { return FMessageBytes; }
    // Frames completed so far, empty ones included; Initialize does not reset it.
    uint64_t FramesRead() const { return FFramesRead; }

    // Runs `onPayload(payload)` (a std::span of the bytes) for every non-empty payload
    // completed in the input, in order, and resets the framing after each frame.
    template <class F> void Process(const uint8_t* data, size_t size, F&& onPayload) {
        while (size > 0) {
            bool complete = false;
            size_t used = Feed(data, size, complete);
            data += used;
            size -= used;
            if (complete) {
                if (!FMessageBytes.empty())
                    onPayload(std::span<const uint8_t>(FMessageBytes));
                Initialize();
            }
        }
    }

private:
    int32_t FBytesLeft_Begin = 0;
    int32_t FBytesLeft_Length = 0;
    int32_t FBytesLeft_Message = 0;
    int32_t FBytesLeft_End = 0;
    int32_t FMessageIndex = 0;
    uint8_t FLengthBytes[4] = {};
    TPayload FMessageBytes;
    uint64_t FFramesRead = 0;
};

} // namespace cv
