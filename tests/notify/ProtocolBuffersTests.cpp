/*
 * Tests TProtocolBufferDecoder's low-level reads against the protobuf wire format: varints,
 * zigzag, fixed-width values, strings, floats, skipping and tag splitting. Most checks are
 * table-driven through ReadCase: each case loads bytes into a fresh decoder, runs one read through
 * a lambda, and checks either the value or the failure text. It also checks the position
 * afterwards, which pins down how much a failed read consumed. Expected failures are matched by
 * IsAssertion, which accepts the text followed by the decoder's source-and-line suffix.
 */
#include "notify/ProtocolBuffers.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace cv;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `read` and returns the failure's message, or "" when it did not fail.
std::string FailureOf(const std::function<void()>& read) {
    // Only the program's Exception is caught. Any other throw escapes and fails the test.
    try {
        read();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Escapes every regex metacharacter in the expected text ($& is the whole match) and then requires
// the message to be exactly that text plus " (ProtocolBuffers, line <digits>)". Extra text after
// the expected message makes the match fail.
bool IsAssertion(const std::string& message, const std::string& text) {
    return std::regex_match(
        message,
        std::regex(std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                   R"( \(ProtocolBuffers, line \d+\))"));
}

struct ReadCase {
    const char* name;
    Bytes bytes;
    std::function<int64_t(TProtocolBufferDecoder&)> read;
    // A signed 64-bit value holds every read's result, so unsigned 64-bit reads are cast to
    // int64_t in their lambdas.
    int64_t value;       // expected result when no failure
    const char* failure; // assertion text, or null
    // Checked both after success and after a failure, to show where a failed read left the
    // decoder.
    int32_t position;    // position afterwards
};

const std::vector<ReadCase>& ReadCases() {
    // Built once and shared. Worked example for 150 as 0x96 0x01: 0x96 & 0x7F = 22, plus 1 << 7 =
    // 128, gives 150.
    static const std::vector<ReadCase> cases = {
        {"tag at end is 0", {}, [](auto& d) { return d.ReadTag(); }, 0, nullptr, 0},
        {"varint32 150",
         {0x96, 0x01},
         [](auto& d) { return d.ReadRawVarint32(); },
         150,
         nullptr,
         2},
        {"varint64 150",
         {0x96, 0x01},
         [](auto& d) { return int64_t(d.ReadRawVarint64()); },
         150,
         nullptr,
         2},
        // With ten bytes or more left, varints are read by another path: the same results.
        {"varint32 150 with more after",
         {0x96, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         [](auto& d) { return d.ReadRawVarint32(); },
         150,
         nullptr,
         2},
        {"varint64 2^35 with more after",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
         [](auto& d) { return int64_t(d.ReadRawVarint64()); },
         int64_t(1) << 35,
         nullptr,
         6},
        {"ten-byte -1 as int32",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         [](auto& d) { return d.ReadInt32(); },
         -1,
         nullptr,
         10},
        {"ten-byte -1 as int64",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         [](auto& d) { return d.ReadInt64(); },
         -1,
         nullptr,
         10},
        {"ten-byte -256 as int32",
         {0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         [](auto& d) { return d.ReadInt32(); },
         -256,
         nullptr,
         10},
        {"eleven-byte varint32",
         {},
         [](auto& d) {
             // These cases load their own eleven bytes, ten with the continuation bit set and then
             // a terminator. The read must give up after ten bytes, leaving the position at 10.
             Bytes b(11, 0xFF);
             b[10] = 1;
             d.LoadBytes(b);
             return d.ReadRawVarint32();
         },
         0,
         "TProtocolBufferDecoderException: invalid Varint",
         10},
        {"eleven-byte varint64",
         {},
         [](auto& d) {
             // The same over-long varint read by the 64-bit path, using 0x80 bytes, which must
             // also be rejected after ten bytes.
             Bytes b(11, 0x80);
             b[10] = 0;
             d.LoadBytes(b);
             return int64_t(d.ReadRawVarint64());
         },
         0,
         "TProtocolBufferDecoderException: invalid Varint",
         10},
        {"varint running into the end",
         {0x80, 0x80},
         [](auto& d) { return d.ReadRawVarint32(); },
         0,
         "TProtocolBufferDecoderException: EOF",
         2},
        {"byte at end",
         {},
         [](auto& d) { return d.ReadRawByte(); },
         0,
         "TProtocolBufferDecoderException: EOF",
         0},
        {"int32 at end",
         {},
         [](auto& d) { return d.ReadInt32(); },
         0,
         "TProtocolBufferDecoderException: EOF",
         0},
        {"sint32 of 1", {0x01}, [](auto& d) { return d.ReadSInt32(); }, -1, nullptr, 1},
        {"sint32 of 2", {0x02}, [](auto& d) { return d.ReadSInt32(); }, 1, nullptr, 1},
        {"sint32 of 3", {0x03}, [](auto& d) { return d.ReadSInt32(); }, -2, nullptr, 1},
        {"sint64 of 3", {0x03}, [](auto& d) { return d.ReadSInt64(); }, -2, nullptr, 1},
        {"fixed32 little-endian",
         {0x78, 0x56, 0x34, 0x12},
         [](auto& d) { return d.ReadFixed32(); },
         0x12345678,
         nullptr,
         4},
        {"sfixed32 -2",
         {0xFE, 0xFF, 0xFF, 0xFF},
         [](auto& d) { return d.ReadSFixed32(); },
         -2,
         nullptr,
         4},
        {"fixed64 little-endian",
         {1, 2, 3, 4, 5, 6, 7, 8},
         [](auto& d) { return int64_t(d.ReadFixed64()); },
         0x0807060504030201,
         nullptr,
         8},
        {"fixed32 short leaves position",
         {1, 2, 3},
         [](auto& d) { return d.ReadFixed32(); },
         0,
         "TProtocolBufferDecoderException: EOF",
         0},
        {"fixed64 short leaves position",
         {1, 2, 3, 4, 5, 6, 7},
         [](auto& d) { return int64_t(d.ReadFixed64()); },
         0,
         "TProtocolBufferDecoderException: EOF",
         0},
        {"boolean", {0x02}, [](auto& d) { return d.ReadBoolean(); }, 1, nullptr, 1},
        {"skip negative size",
         {},
         [](auto& d) {
             // A negative count must fail without moving the position.
             d.SkipBytes(-1);
             return 0;
         },
         0,
         "TProtocolBufferDecoderException: negative size",
         0},
        {"skip beyond end",
         {1, 2},
         [](auto& d) {
             // Skipping 3 of 2 bytes fails before consuming anything, so the position stays 0.
             d.SkipBytes(3);
             return 0;
         },
         0,
         "TProtocolBufferDecoderException: EOF",
         0},
        {"skip varint field",
         {0xFF, 0xFF, 0x01, 0x07},
         [](auto& d) {
             // Tag 0x08 is field 1 with wire type 0. The three-byte varint is skipped, so the next
             // byte read is 7.
             d.SkipField(0x08);
             return d.ReadRawByte();
         },
         7,
         nullptr,
         4},
        {"skip fixed64 field",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         [](auto& d) {
             // Wire type 1 skips eight bytes.
             d.SkipField(0x09);
             return d.ReadRawByte();
         },
         9,
         nullptr,
         9},
        {"skip length-delimited field",
         {0x02, 'a', 'b', 9},
         [](auto& d) {
             // Wire type 2 reads the length 2 and then skips "ab".
             d.SkipField(0x0A);
             return d.ReadRawByte();
         },
         9,
         nullptr,
         4},
        {"skip fixed32 field",
         {1, 2, 3, 4, 9},
         [](auto& d) {
             // Wire type 5 skips four bytes.
             d.SkipField(0x0D);
             return d.ReadRawByte();
         },
         9,
         nullptr,
         5},
        {"skip length past the end",
         {0x05, 'a'},
         [](auto& d) {
             // The length 5 is read, but only one byte follows. The failure comes after the
             // length, leaving the position at 1.
             d.SkipField(0x0A);
             return 0;
         },
         0,
         "TProtocolBufferDecoderException: EOF",
         1},
        {"skip negative length",
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
         [](auto& d) {
             // This five-byte varint is 0xFFFFFFFF, which is -1 as a signed 32-bit length. It
             // fails as a negative size after the length has been consumed.
             d.SkipField(0x0A);
             return 0;
         },
         0,
         "TProtocolBufferDecoderException: negative size",
         5},
    };
    return cases;
}

} // namespace

TEST(ProtocolBufferDecoder, ReadsFollowTheWireEncoding) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        TProtocolBufferDecoder d;
        d.LoadBytes(c.bytes);
        // The value stays 0 when the read throws.
        int64_t value = 0;
        std::string failure = FailureOf([&] { value = c.read(d); });
        if (c.failure) {
            EXPECT_TRUE(IsAssertion(failure, c.failure)) << failure;
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(d.GetPosition(), c.position);
    }
}

TEST(ProtocolBufferDecoder, GroupAndUndefinedWireTypesFailWithThePlainText) {
    // Wire types 3 and 4 start and end groups, and 6 and 7 are undefined. All four fail with this
    // exact text and no line suffix, so EXPECT_EQ is used instead of IsAssertion.
    for (uint32_t wire : {3u, 4u, 6u, 7u}) {
        TProtocolBufferDecoder d;
        d.LoadBytes(Bytes{1, 2, 3});
        EXPECT_EQ(FailureOf([&] { d.SkipField((5u << 3) | wire); }),
                  "InvalidProtocolBufferException.invalidWireType");
    }
}

TEST(ProtocolBufferDecoder, Strings) {
    TProtocolBufferDecoder d;
    d.LoadBytes(Bytes{0x00, 0x03, 'a', 'b', 'c', 0x02, 0xC3, 0xA9});
    // Length 0 gives "" and consumes only the length byte.
    EXPECT_EQ(d.ReadString(), "");
    EXPECT_EQ(d.GetPosition(), 1);
    EXPECT_EQ(d.ReadString(), "abc");
    EXPECT_EQ(d.ReadString(), "\xC3\xA9"); // UTF-8 stays UTF-8
    // At the end of the input, ReadTag reads 0 instead of failing.
    EXPECT_EQ(d.ReadTag(), 0u);

    // A negative length reads as empty and consumes only the length.
    d.LoadBytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'x'});
    EXPECT_EQ(d.ReadString(), "");
    EXPECT_EQ(d.GetPosition(), 5);

    // A length past the end fails after the length, with nothing of the text consumed.
    d.LoadBytes(Bytes{0x03, 'a', 'b'});
    EXPECT_TRUE(
        IsAssertion(FailureOf([&] { d.ReadString(); }), "TProtocolBufferDecoderException: EOF"));
    EXPECT_EQ(d.GetPosition(), 1);
}

TEST(ProtocolBufferDecoder, FloatsAndDoubles) {
    TProtocolBufferDecoder d;
    d.LoadBytes(Bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0});
    // Little-endian IEEE 754: 0x3FC00000 is 1.5f and 0xC004000000000000 is -2.5.
    EXPECT_EQ(d.ReadFloat(), 1.5f);
    EXPECT_EQ(d.ReadDouble(), -2.5);
}

TEST(ProtocolBufferDecoder, LoadBytesCopiesAndRestarts) {
    TProtocolBufferDecoder d;
    d.LoadBytes(Bytes{});
    // An empty buffer is allowed and reads as being at its end.
    EXPECT_EQ(d.GetLength(), 0);
    EXPECT_EQ(d.ReadTag(), 0u);

    Bytes b{0x80};
    d.LoadBytes(b);
    // A lone continuation byte must fail.
    EXPECT_FALSE(FailureOf([&] { d.ReadRawVarint32(); }).empty());
    b[0] = 0x05; // the decoder holds its own copy
    d.LoadBytes(Bytes{0x2A});
    // Loading again starts from position 0.
    EXPECT_EQ(d.GetPosition(), 0);
    EXPECT_EQ(d.ReadInt32(), 42);
}

TEST(ProtocolBufferDecoder, TagParts) {
    // 0x322 is 802: 802 & 7 = 2 is the wire type and 802 >> 3 = 100 is the field number.
    EXPECT_EQ(GetTagWireType(0x322), 2u);
    EXPECT_EQ(GetTagFieldNumber(0x322), 100u);
    EXPECT_EQ(GetTagFieldNumber(0xFFFFFFFFu), 0x1FFFFFFFu); // logical shift
}
