/*
 * Holds the decoder's out-of-line reads. A block is loaded either as the decoder's own copy or as
 * a view of the caller's bytes, and loading resets the position to zero. Each read then advances
 * FPosition and fails through CV_ASSERT instead of passing FLength. The header's one-byte varint
 * fast path falls back to ReadRawVarint32Slow here, and SkipField lets message decoders step over
 * fields they do not know.
 */
#include "ProtocolBuffers.h"

#include <cstring>
#include <limits>

namespace cv {

void TProtocolBufferDecoder::LoadBytes(const uint8_t* data, size_t size) {
    // Positions are 32-bit; the framing bounds payloads far below that.
    CV_ASSERT(size <= static_cast<size_t>(std::numeric_limits<int32_t>::max()),
              "TProtocolBufferDecoderException: block too large");
    // After the copy the caller may free or change its bytes; FData is taken after assign, which
    // may move the storage.
    FBuffer.assign(data, data + size);
    FData = FBuffer.data();
    FLength = static_cast<int32_t>(size);
    FPosition = 0;
}

void TProtocolBufferDecoder::LoadView(const uint8_t* data, size_t size) {
    CV_ASSERT(size <= static_cast<size_t>(std::numeric_limits<int32_t>::max()),
              "TProtocolBufferDecoderException: block too large");
    FData = data;
    FLength = static_cast<int32_t>(size);
    FPosition = 0;
}

uint32_t TProtocolBufferDecoder::ReadRawVarint32Slow() {
    // The same bytes as a 64-bit varint (up to ten, for a negative int32); the low 32 bits.
    return static_cast<uint32_t>(ReadRawVarint64());
}

uint64_t TProtocolBufferDecoder::ReadRawVarint64() {
    // With ten bytes left, the longest varint there is, the bytes are read without a check of
    // the end each: the lengths of log lines and the timestamps are varints of several bytes.
    if (FLength - FPosition >= 10) {
        const uint8_t* p = FData + FPosition;
        uint64_t result = 0;
        for (int i = 0; i < 10; ++i) {
            // Seven bits per byte, low group first: bytes AC 02 give 0x2C | 0x02 << 7 = 300, and
            // the position advances by 2.
            result |= static_cast<uint64_t>(p[i] & 0x7F) << (7 * i);
            if (p[i] < 0x80) {
                FPosition += i + 1;
                return result;
            }
        }
        FPosition += 10;
        CV_ASSERT(false, "TProtocolBufferDecoderException: invalid Varint");
        return result;
    }
    uint64_t result = 0;
    int shift = 0;
    uint8_t b;
    do {
        // Ten bytes fit shifts 0 to 63; an eleventh fails here, and ReadRawByte fails at the
        // block's end.
        CV_ASSERT(shift < 64, "TProtocolBufferDecoderException: invalid Varint");
        b = ReadRawByte();
        result |= static_cast<uint64_t>(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return result;
}

void TProtocolBufferDecoder::ReadBytes(void* data, int32_t size) {
    CV_ASSERT(size >= 0, "TProtocolBufferDecoderException: negative size");
    // Summed in 64 bits so a large size cannot wrap below FLength.
    CV_ASSERT(static_cast<int64_t>(FPosition) + size <= FLength,
              "TProtocolBufferDecoderException: EOF");
    if (size > 0)
        std::memcpy(data, FData + FPosition, static_cast<size_t>(size));
    FPosition += size;
}

void TProtocolBufferDecoder::SkipBytes(int32_t size) {
    CV_ASSERT(size >= 0, "TProtocolBufferDecoderException: negative size");
    CV_ASSERT(static_cast<int64_t>(FPosition) + size <= FLength,
              "TProtocolBufferDecoderException: EOF");
    FPosition += size;
}

uint32_t TProtocolBufferDecoder::ReadRawLittleEndian32() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint64_t TProtocolBufferDecoder::ReadRawLittleEndian64() {
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t v = 0;
    // From the last byte down, so b[0] lands in the lowest eight bits.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

float TProtocolBufferDecoder::ReadFloat() {
    uint32_t bits = ReadRawLittleEndian32();
    float f;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double TProtocolBufferDecoder::ReadDouble() {
    uint64_t bits = ReadRawLittleEndian64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string TProtocolBufferDecoder::ReadString() {
    std::string s;
    ReadString(s);
    return s;
}

bool TProtocolBufferDecoder::SkipField(uint32_t tag) {
    // Types 3 and 4 (groups) and unused types raise EInvalidProtocolBuffer, not an assertion.
    switch (GetTagWireType(tag)) {
    case 0:
        ReadRawVarint32();
        break;
    case 1:
        SkipBytes(8);
        break;
    case 2:
        // A length of 2^31 or more turns negative in the cast and fails SkipBytes' size check.
        SkipBytes(static_cast<int32_t>(ReadRawVarint32()));
        break;
    case 5:
        SkipBytes(4);
        break;
    default:
        throw EInvalidProtocolBuffer("InvalidProtocolBufferException.invalidWireType");
    }
    return true;
}

} // namespace cv
