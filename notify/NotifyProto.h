#pragma once
// The envelopes of the feed: a notify message carries log rows and status updates.
// A message decodes completely or not at all: a failing constructor unwinds everything
// it built.
#include "LogProto.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace cv {

class TNotifyLogRow {
public:
    TNotifyLogRow() = default;
    TNotifyLogRow(TProtocolBufferDecoder& buffer, int32_t length) { Decode(buffer, length); }
    // Decodes anew, keeping the storage of the texts.
    void Decode(TProtocolBufferDecoder& buffer, int32_t length);

    int64_t SequenceNumber() const { return FSequenceNumber; }
    const std::string& SenderIP() const { return FSenderIP; }
    // Null when the envelope came without its row.
    const TLogRow* LogRow() const { return FHasLogRow ? &FLogRow : nullptr; }
    TLogRow* LogRow() { return FHasLogRow ? &FLogRow : nullptr; }

private:
    int64_t FSequenceNumber = 0;
    std::string FSenderIP;
    // Held inline: one allocation fewer per row than a separate object.
    TLogRow FLogRow;
    bool FHasLogRow = false;
};

class TNotifyStatusUpdate {
public:
    TNotifyStatusUpdate() = default;
    TNotifyStatusUpdate(TProtocolBufferDecoder& buffer, int32_t length) { Decode(buffer, length); }
    // Decodes anew, keeping the storage of the texts.
    void Decode(TProtocolBufferDecoder& buffer, int32_t length);

    const std::string& Key() const { return FKey; }
    std::string& Key() { return FKey; }
    // Null when the envelope came without its value.
    const TStatusUpdate* StatusUpdate() const {
        return FHasStatusUpdate ? &FStatusUpdate : nullptr;
    }
    TStatusUpdate* StatusUpdate() { return FHasStatusUpdate ? &FStatusUpdate : nullptr; }

private:
    std::string FKey;
    TStatusUpdate FStatusUpdate;
    bool FHasStatusUpdate = false;
};

// The items of one notify message as they come, in order: `onRow(buffer, length)` for each log
// row envelope and `onUpdate(buffer, length)` for each status update envelope, each reading its
// envelope's `length` bytes from the buffer. TNotifyMessage keeps every item; the reader decodes
// each into one reused object and keeps only what it needs.
template <class OnRow, class OnUpdate>
void DecodeNotifyItems(TProtocolBufferDecoder& buffer, int32_t length, OnRow&& onRow,
                       OnUpdate&& onUpdate) {
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        switch (tag) {
        case WireTag(1, 2):
            onRow(buffer, buffer.ReadInt32());
            break;
        case WireTag(2, 2):
            onUpdate(buffer, buffer.ReadInt32());
            break;
        default:
            // A known field in another wire type than its own is a broken message.
            CV_ASSERT(GetTagFieldNumber(tag) < 1 || GetTagFieldNumber(tag) > 2,
                      "Assertion failure");
            buffer.SkipField(tag);
        }
    }
}

class TNotifyMessage {
public:
    // Items kept for their storage from one message to the next; a message that brought more
    // gives the rest back.
    static constexpr size_t MaxReusedItems = 4096;

    TNotifyMessage() = default;
    TNotifyMessage(TProtocolBufferDecoder& buffer, int32_t length) { Decode(buffer, length); }

    // Decodes anew into this object, reusing its storage (the reader decodes every frame
    // into one message): the items of earlier messages are kept beyond the count and
    // decoded into again. After a failure the content is undefined until the next Decode.
    void Decode(TProtocolBufferDecoder& buffer, int32_t length);

    int LogRowsCount() const { return static_cast<int>(FLogRowsCount); }
    const TNotifyLogRow& GetLogRows(int index) const {
        return FLogRows[Checked(index, FLogRowsCount)];
    }
    TNotifyLogRow& GetLogRows(int index) { return FLogRows[Checked(index, FLogRowsCount)]; }
    int StatusUpdatesCount() const { return static_cast<int>(FStatusUpdatesCount); }
    const TNotifyStatusUpdate& GetStatusUpdates(int index) const {
        return FStatusUpdates[Checked(index, FStatusUpdatesCount)];
    }
    TNotifyStatusUpdate& GetStatusUpdates(int index) {
        return FStatusUpdates[Checked(index, FStatusUpdatesCount)];
    }

private:
    static size_t Checked(int index, size_t count) {
        if (index < 0 || static_cast<size_t>(index) >= count)
            throw std::out_of_range("TNotifyMessage: index out of range");
        return static_cast<size_t>(index);
    }
    template <class T> static T& Next(std::vector<T>& items, size_t& count) {
        if (count == items.size())
            items.emplace_back();
        return items[count++];
    }

    std::vector<TNotifyLogRow> FLogRows;
    size_t FLogRowsCount = 0;
    std::vector<TNotifyStatusUpdate> FStatusUpdates;
    size_t FStatusUpdatesCount = 0;
};

} // namespace cv
