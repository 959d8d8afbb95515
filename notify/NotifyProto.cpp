/*
 * Decodes the notify envelopes through TProtocolBufferDecoder. Each Decode resets its fields
 * first, so a reused object carries nothing over. It then reads tags until the position reaches
 * its start plus the given length, skipping unknown fields. TNotifyMessage routes each item
 * through DecodeNotifyItems into the next reused slot of its vectors.
 */
#include "NotifyProto.h"

namespace cv {

void TNotifyLogRow::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    FSequenceNumber = 0;
    ClearText(FSenderIP);
    FHasLogRow = false;
    // Summed in 64 bits; a zero or negative length decodes nothing.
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
            // Set only after the nested Decode returns, so a throw inside it leaves LogRow() null
            // instead of pointing at a half-decoded row.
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
    ClearText(FKey);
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

namespace {
// Beyond `most`, drops the extra items and frees their storage; at or under it nothing changes.
template <class T> void ShrinkTo(std::vector<T>& items, size_t most) {
    if (items.size() > most) {
        items.resize(most);
        items.shrink_to_fit();
    }
}
} // namespace

void TNotifyMessage::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    // Counts return to zero but the items stay: after a message of 10 rows, a message of 3 decodes
    // into slots 0 to 2, and slots 3 to 9 lie beyond the count.
    ShrinkTo(FLogRows, MaxReusedItems);
    ShrinkTo(FStatusUpdates, MaxReusedItems);
    FLogRowsCount = 0;
    FStatusUpdatesCount = 0;
    DecodeNotifyItems(
        buffer, length,
        [this](TProtocolBufferDecoder& b, int32_t n) {
            Next(FLogRows, FLogRowsCount).Decode(b, n);
        },
        [this](TProtocolBufferDecoder& b, int32_t n) {
            Next(FStatusUpdates, FStatusUpdatesCount).Decode(b, n);
        });
}

} // namespace cv
