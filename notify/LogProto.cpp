/*
 * Decodes the feed's log rows and status values into objects reused from message to message. Each
 * Decode reads tags until the position reaches its start plus `length`. It reads the fields it
 * knows in their own wire type, skips unknown fields, and asserts on a known field number that
 * arrives in another wire type. In TLogRow, Reset runs first and moves the message lines onto a
 * spare list, so that NextLine can hand their storage to the next row's lines.
 */
#include "LogProto.h"

namespace cv {

const char* SeverityText(TSeverity severity) {
    switch (severity) {
    case sev_Fatal:
        return "FATAL";
    case sev_Error:
        return "ERROR";
    case sev_Warning:
        return "WARNING";
    case sev_Info:
        return "INFO";
    case sev_Debug:
        return "DEBUG";
    case sev_Notification:
        return "NOTIFICATION";
    case sev_Test:
        return "TEST";
    }
    // A code that matches no case falls through to the empty text.
    return "";
}

void TStatusUpdate::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    ClearText(FValue);
    // The end is computed in 64 bits so the position plus the length cannot overflow.
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        if (tag == WireTag(1, 2)) {
            buffer.ReadString(FValue);
        } else {
            CV_ASSERT(GetTagFieldNumber(tag) != 1, "Assertion failure");
            buffer.SkipField(tag);
        }
    }
}

void TLogRow::Reset() {
    ClearText(FTimestamp);
    // At most MaxLines spare lines are kept, and at most MaxSpareLineBytes of heap storage in all.
    for (auto& line : FMessages) {
        if (FSpareLines.size() >= static_cast<size_t>(MaxLines))
            break;
        line.clear();
        if (FSpareLineBytes + HeapBytes(line) > MaxSpareLineBytes)
            continue; // freed with the list
        FSpareLineBytes += HeapBytes(line);
        FSpareLines.push_back(std::move(line));
    }
    FMessages.clear();
    // Lines the caller swapped in may come in a list of any length.
    if (FMessages.capacity() > static_cast<size_t>(MaxLines))
        std::vector<std::string>().swap(FMessages);
    FSeverity = TSeverity(0);
    ClearText(FSource);
    FHasCategory = false;
    ClearText(FCategory);
    FHasUsername = false;
    FHasSysApplicationNumber = false;
    FSysApplicationNumber = 0;
    FHasTimeDelta = false;
    ClearText(FTimeDelta);
    FLinesDropped = 0;
}

// Takes the last spare line, with its storage, and subtracts its bytes from the spare total. When
// there are no spares it appends a new empty line.
std::string& TLogRow::NextLine() {
    if (FSpareLines.empty())
        return FMessages.emplace_back();
    FSpareLineBytes -= HeapBytes(FSpareLines.back());
    FMessages.push_back(std::move(FSpareLines.back()));
    FSpareLines.pop_back();
    return FMessages.back();
}

void TLogRow::Decode(TProtocolBufferDecoder& buffer, int32_t length) {
    // Resetting first keeps a field that this message lacks from carrying the previous row's
    // value.
    Reset();
    const int64_t end = static_cast<int64_t>(buffer.GetPosition()) + length;
    while (buffer.GetPosition() < end) {
        const uint32_t tag = buffer.ReadTag();
        switch (tag) {
        case WireTag(1, 2):
            buffer.ReadString(FTimestamp);
            break;
        case WireTag(2, 2):
            // Lines past MaxLines are skipped without being copied. For example, a row of 1,005
            // lines keeps 1,000 and sets LinesDropped to 5.
            if (FMessages.size() < static_cast<size_t>(MaxLines)) {
                buffer.ReadString(NextLine());
            } else {
                buffer.SkipString();
                ++FLinesDropped;
            }
            break;
        case WireTag(3, 0):
            // The enum's value is truncated to 8 bits; a code off the list is kept as it is.
            FSeverity = TSeverity(static_cast<uint8_t>(buffer.ReadEnum()));
            break;
        case WireTag(4, 2):
            buffer.ReadString(FSource);
            break;
        case WireTag(5, 2):
            buffer.ReadString(FCategory);
            FHasCategory = true;
            break;
        case WireTag(100, 0):
            FSysApplicationNumber = buffer.ReadInt32();
            FHasSysApplicationNumber = true;
            break;
        default:
            // A known field in another wire type than its own is a broken row.
            switch (GetTagFieldNumber(tag)) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 100:
                CV_ASSERT(false, "Assertion failure");
            }
            buffer.SkipField(tag);
        }
    }
}

} // namespace cv
