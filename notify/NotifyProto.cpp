#include "NotifyProto.h"

namespace cv {

void TNotifyLogRow::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    FSequenceNumber = 0;
    FSenderIP.clear();
    FHasLogRow = false;
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        switch (tag) {
        case WireTag(1, 0):
            FSequenceNumber = buffer.ReadInt64();
            break;
        case WireTag(2, 2):
            buffer.ReadString(FSenderIP);
            break;
        case WireTag(3, 2):
            // A second row replaces the first.
            FHasLogRow = false;
            FLogRow.Decode(buffer, buffer.ReadInt32());
            FHasLogRow = true;
            break;
        default:
            // A known field in another wire type than its own is a broken envelope.
            CV_ASSERT(GetTagFieldNumber(tag) < 1 || GetTagFieldNumber(tag) > 3,
                      "Assertion failure");
            buffer.SkipField(tag);
        }
    }
}

void TNotifyStatusUpdate::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    FKey.clear();
    FHasStatusUpdate = false;
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        switch (tag) {
        case WireTag(1, 2):
            buffer.ReadString(FKey);
            break;
        case WireTag(2, 2):
            FHasStatusUpdate = false;
            FStatusUpdate.Decode(buffer, buffer.ReadInt32());
            FHasStatusUpdate = true;
            break;
        default:
            CV_ASSERT(GetTagFieldNumber(tag) < 1 || GetTagFieldNumber(tag) > 2,
                      "Assertion failure");
            buffer.SkipField(tag);
        }
    }
}

void TNotifyMessage::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    FLogRowsCount = 0;
    FStatusUpdatesCount = 0;
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        switch (tag) {
        case WireTag(1, 2):
            Next(FLogRows, FLogRowsCount).Decode(buffer, buffer.ReadInt32());
            break;
        case WireTag(2, 2):
            Next(FStatusUpdates, FStatusUpdatesCount).Decode(buffer, buffer.ReadInt32());
            break;
        default:
            CV_ASSERT(GetTagFieldNumber(tag) < 1 || GetTagFieldNumber(tag) > 2,
                      "Assertion failure");
            buffer.SkipField(tag);
        }
    }
}

} // namespace cv
