#pragma once
// The payload messages of the log service's feed: one log row, one status value.
// Each decodes itself in its constructor, or anew into the same object with Decode, which
// keeps the storage of its texts for the next message.
#include "ProtocolBuffers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cv {

// Codes are not consecutive; a value off the list is kept as sent (in 8 bits).
enum TSeverity : uint8_t {
    sev_Fatal = 1,
    sev_Error = 2,
    sev_Warning = 3,
    sev_Info = 4,
    sev_Debug = 5,
    sev_Notification = 6,
    sev_Test = 100,
};

// "FATAL", "ERROR", ...; empty for a code off the list.
const char* SeverityText(TSeverity severity);

// Storage is kept for the next message, but a text that grew beyond this (one huge value of a
// frame) is given back instead, so a single large frame does not stay for the life of the
// program.
constexpr size_t MaxReusedTextBytes = 64 * 1024;
inline void ClearText(std::string& text) {
    if (text.capacity() > MaxReusedTextBytes)
        std::string().swap(text);
    else
        text.clear();
}
// The heap storage a text holds (none for a short text kept inside the object).
inline size_t HeapBytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() : 0;
}

// A field's tag as it is on the wire.
constexpr uint32_t WireTag(uint32_t field, uint32_t wireType) {
    return field << 3 | wireType;
}

class TStatusUpdate {
public:
    TStatusUpdate() = default;
    TStatusUpdate(TProtocolBufferDecoder& buffer, int32_t length) { Decode(buffer, length); }
    void Decode(TProtocolBufferDecoder& buffer, int32_t length);

    const std::string& Value() const { return FValue; }
    std::string& Value() { return FValue; }

private:
    std::string FValue;
};

class TLogRow {
public:
    // Lines a row keeps; further lines are skipped and counted (LinesDropped), so a frame of
    // nothing but empty lines cannot make millions of texts.
    static constexpr int MaxLines = 1000;

    TLogRow() = default;
    TLogRow(TProtocolBufferDecoder& buffer, int32_t length) { Decode(buffer, length); }
    void Decode(TProtocolBufferDecoder& buffer, int32_t length);

    void AddMessage(std::string m) { FMessages.push_back(std::move(m)); }
    int MessagesCount() const { return static_cast<int>(FMessages.size()); }
    const std::string& GetMessages(int index) const {
        return FMessages.at(static_cast<size_t>(index));
    }
    const std::vector<std::string>& Messages() const { return FMessages; }
    std::vector<std::string>& Messages() { return FMessages; }

    const std::string& Timestamp() const { return FTimestamp; }
    TSeverity Severity() const { return FSeverity; }
    const std::string& Source() const { return FSource; }
    std::string& Source() { return FSource; }
    bool HasCategory() const { return FHasCategory; }
    const std::string& Category() const { return FCategory; }
    std::string& Category() { return FCategory; }
    bool HasUsername() const { return FHasUsername; }
    bool HasSysApplicationNumber() const { return FHasSysApplicationNumber; }
    int32_t SysApplicationNumber() const { return FSysApplicationNumber; }
    bool HasTimeDelta() const { return FHasTimeDelta; }
    const std::string& TimeDelta() const { return FTimeDelta; }
    // Lines beyond MaxLines the last Decode skipped.
    int LinesDropped() const { return FLinesDropped; }

private:
    void Reset();
    std::string& NextLine();

    std::string FTimestamp;
    std::vector<std::string> FMessages;
    // Lines of earlier rows, kept for their storage up to MaxSpareLineBytes in all.
    static constexpr size_t MaxSpareLineBytes = 64 * 1024;
    std::vector<std::string> FSpareLines;
    size_t FSpareLineBytes = 0;
    TSeverity FSeverity = TSeverity(0);
    std::string FSource;
    bool FHasCategory = false;
    std::string FCategory;
    bool FHasUsername = false;
    bool FHasSysApplicationNumber = false;
    int32_t FSysApplicationNumber = 0;
    bool FHasTimeDelta = false;
    std::string FTimeDelta;
    int FLinesDropped = 0;
};

} // namespace cv
