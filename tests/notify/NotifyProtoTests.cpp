// Payloads encoded by libprotobuf from the feed's .proto, decoded by the program's classes.
#include "notify/NotifyProto.h"

#include "feed_test.pb.h"
#include "notify.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cv;
namespace feed = corvane::feed;

namespace {

// Loads a copy of the payload into the decoder and builds a message that reads exactly
// payload.size() bytes from position 0. The decoder is left where the read stopped, so callers can
// check that the whole payload was consumed.
TNotifyMessage Decode(TProtocolBufferDecoder& d, const std::string& payload) {
    d.LoadBytes(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    return TNotifyMessage(d, static_cast<int32_t>(payload.size()));
}

// Serializes any libprotobuf message to its wire bytes, which are the input every test feeds to
// the program's decoder.
template <class M> std::string Bytes(const M& m) {
    return m.SerializeAsString();
}

// Builds one encoded message with a field of each skippable wire type: varint, fixed64,
// length-delimited and fixed32. The 48-bit varint takes seven bytes (48 / 7, rounded up) and the
// 300-byte text needs a two-byte length, so the skipping code must handle multi-byte forms for
// both.
std::string ExtrasBytes() {
    corvane::feedtest::Extras e;
    e.set_varint_field(0xFFFFFFFFFFFFull);
    e.set_fixed64_field(1);
    e.set_bytes_field(std::string(300, 'x'));
    e.set_fixed32_field(2);
    return Bytes(e);
}

// Returns the text of the program's Exception thrown while decoding, or "" when decoding
// succeeded. Any other exception type is not caught here, so it escapes and fails the test.
std::string FailureOf(const std::string& payload) {
    TProtocolBufferDecoder d;
    try {
        Decode(d, payload);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Every field a message holds, as text, to compare two decodes.
std::string Dump(const TNotifyMessage& n) {
    std::string out;
    for (int i = 0; i < n.LogRowsCount(); ++i) {
        const TNotifyLogRow& r = n.GetLogRows(i);
        out += "row " + std::to_string(r.SequenceNumber()) + " " + r.SenderIP();
        // An envelope without an embedded row prints only its sequence number and sender, so a
        // null LogRow gives different text from an empty row.
        if (const TLogRow* l = r.LogRow()) {
            // Each Has flag is printed beside its value, so a flag still set from an earlier
            // decode changes the text even when the value is empty.
            out += " [" + l->Timestamp() + "|" + std::to_string(l->Severity()) + "|" + l->Source() +
                   "|" + std::to_string(l->HasCategory()) + l->Category() + "|" +
                   std::to_string(l->HasSysApplicationNumber()) +
                   std::to_string(l->SysApplicationNumber()) + "|" +
                   std::to_string(l->HasTimeDelta()) + l->TimeDelta();
            for (const auto& line : l->Messages())
                out += "|" + line;
            out += "]";
        }
        out += "\n";
    }
    for (int i = 0; i < n.StatusUpdatesCount(); ++i) {
        const TNotifyStatusUpdate& u = n.GetStatusUpdates(i);
        // An update without a value prints only its key, while an empty value prints "key=". This
        // keeps null and "" apart.
        out += "pair " + u.Key() + (u.StatusUpdate() ? "=" + u.StatusUpdate()->Value() : "") + "\n";
    }
    return out;
}

} // namespace

TEST(NotifyMessage, DecodesEveryFieldAsEncoded) {
    feed::NotifyMessage m;
    auto* r = m.add_log_rows();
    // This value needs more than 32 bits, so it checks that sequence numbers are read as 64-bit
    // varints.
    r->set_sequence_number(1234567890123);
    r->set_sender_ip("10.0.0.7");
    auto* l = r->mutable_log_row();
    l->set_timestamp("2024-03-01T08:15:30.250+01:00");
    l->add_messages("first line");
    // An empty line between two others checks that empty strings in a repeated field are kept, in
    // order.
    l->add_messages("");
    // Multi-byte UTF-8 text must come back byte for byte.
    l->add_messages("third \xE2\x82\xAC");
    l->set_severity(1);
    l->set_source("Kernel");
    l->set_category("SYS");
    l->set_sys_application_number(-5);
    auto* r2 = m.add_log_rows();
    r2->mutable_log_row()->set_severity(260); // held in 8 bits
    for (int i = 0; i < 3; ++i) {
        auto* u = m.add_status_updates();
        u->set_key("SYS.APL." + std::to_string(i) + ".MAIN.AS");
        // Update 0 has a value that is present but empty. It must decode as a non-null update
        // whose value is "".
        u->mutable_status_update()->set_value(i ? "HOT" : "");
    }

    TProtocolBufferDecoder d;
    TNotifyMessage n = Decode(d, Bytes(m));
    ASSERT_EQ(n.LogRowsCount(), 2);
    const TNotifyLogRow& a = n.GetLogRows(0);
    EXPECT_EQ(a.SequenceNumber(), 1234567890123);
    EXPECT_EQ(a.SenderIP(), "10.0.0.7");
    ASSERT_NE(a.LogRow(), nullptr);
    const TLogRow& row = *a.LogRow();
    EXPECT_EQ(row.Timestamp(), "2024-03-01T08:15:30.250+01:00");
    EXPECT_EQ(row.Messages(), (std::vector<std::string>{"first line", "", "third \xE2\x82\xAC"}));
    // Severity 1, as written above, is expected to decode to sev_Fatal.
    EXPECT_EQ(row.Severity(), sev_Fatal);
    EXPECT_EQ(row.Source(), "Kernel");
    EXPECT_TRUE(row.HasCategory());
    EXPECT_EQ(row.Category(), "SYS");
    EXPECT_TRUE(row.HasSysApplicationNumber());
    EXPECT_EQ(row.SysApplicationNumber(), -5);
    // Fields that were never written must report Has false, and an unset TimeDelta must read as an
    // empty string.
    EXPECT_FALSE(row.HasUsername());
    EXPECT_FALSE(row.HasTimeDelta());
    EXPECT_EQ(row.TimeDelta(), "");

    const TLogRow& second = *n.GetLogRows(1).LogRow();
    // 260 kept in 8 bits is 260 - 256 = 4, so the second row reads TSeverity(4).
    EXPECT_EQ(second.Severity(), TSeverity(4));
    EXPECT_EQ(second.MessagesCount(), 0);
    EXPECT_FALSE(second.HasCategory());
    EXPECT_FALSE(second.HasSysApplicationNumber());
    // The second envelope never set its sequence number, so it decodes to 0.
    EXPECT_EQ(n.GetLogRows(1).SequenceNumber(), 0);

    ASSERT_EQ(n.StatusUpdatesCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(n.GetStatusUpdates(i).Key(), "SYS.APL." + std::to_string(i) + ".MAIN.AS");
        ASSERT_NE(n.GetStatusUpdates(i).StatusUpdate(), nullptr);
        EXPECT_EQ(n.GetStatusUpdates(i).StatusUpdate()->Value(), i ? "HOT" : "");
    }
    // The position must equal the length: the decode consumed the whole payload and nothing more.
    EXPECT_EQ(d.GetPosition(), d.GetLength());
}

// The reader decodes every frame into one message: what a decode leaves must not show in the
// next, whatever the two hold.
TEST(NotifyMessage, DecodingAnewIntoTheSameMessageEqualsAFreshDecode) {
    // Three full rows with long texts and long keys: the message reused afterwards must drop all
    // of them when a smaller input follows.
    feed::NotifyMessage rich;
    for (int i = 0; i < 3; ++i) {
        auto* r = rich.add_log_rows();
        r->set_sequence_number(100 + i);
        r->set_sender_ip("10.0.0." + std::to_string(i));
        auto* l = r->mutable_log_row();
        l->set_timestamp("2024-03-01T08:15:30Z");
        for (int k = 0; k < 3; ++k)
            l->add_messages("line " + std::to_string(k) + " of a row long enough to need storage");
        l->set_severity(2);
        l->set_source("A source of some length");
        l->set_category("CAT");
        l->set_sys_application_number(9);
        auto* u = rich.add_status_updates();
        u->set_key("SYS.APL.1.SOMEWHAT_LONG_NAME.AS");
        u->mutable_status_update()->set_value("HOT");
    }
    // A sparse message with fewer rows, a row with one line only, an envelope without its row and
    // an update without a value. Any leftover from the rich decode would show in Dump.
    feed::NotifyMessage sparse;
    sparse.add_log_rows()->mutable_log_row()->add_messages("only");
    sparse.add_log_rows()->set_sequence_number(5); // an envelope without its row
    sparse.add_status_updates()->set_key("NO.VALUE");
    // The order covers every transition: rich to sparse shrinks, sparse to empty clears, empty to
    // rich grows, and rich to rich refills the same sizes.
    const std::string cases[] = {Bytes(rich), Bytes(sparse), "", Bytes(rich), Bytes(rich)};

    TProtocolBufferDecoder d;
    TNotifyMessage reused;
    for (const auto& payload : cases) {
        // The same decoder and the same message are reused for each payload. The result is
        // compared through Dump with a fresh decoder and a freshly built message.
        d.LoadView(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        reused.Decode(d, static_cast<int32_t>(payload.size()));
        TProtocolBufferDecoder fresh;
        EXPECT_EQ(Dump(reused), Dump(Decode(fresh, payload)));
    }
}

TEST(NotifyMessage, EmptyBodyReadsNothing) {
    TProtocolBufferDecoder d;
    // The buffer holds one byte, but the message is told its body is 0 bytes long. The length
    // argument, not the end of the buffer, must stop the read, so the position stays 0.
    d.LoadBytes(std::vector<uint8_t>{0x08});
    TNotifyMessage n(d, 0);
    EXPECT_EQ(n.LogRowsCount(), 0);
    EXPECT_EQ(n.StatusUpdatesCount(), 0);
    EXPECT_EQ(d.GetPosition(), 0);
}

// Concatenated encodings merge, so unknown fields land between repeated fields at every level.
TEST(NotifyMessage, UnknownFieldsOfEveryWireTypeAreSkippedWherever) {
    const std::string extras = ExtrasBytes();
    std::string logRow;
    for (const char* line : {"a", "b", "c"}) {
        feed::LogRow l;
        l.add_messages(line);
        // Concatenated LogRow encodings merge: their repeated lines add up to a, b, c. The unknown
        // fields after each one must be skipped between them.
        logRow += Bytes(l) + extras;
    }
    feed::LogRow tail;
    tail.set_source("S");
    // The source is written after all the unknown fields, so it is only read if every skip landed
    // on the next real tag.
    logRow += Bytes(tail);

    feed::NotifyMessage m;
    std::string envelope;
    {
        feed::NotifyLogRow r;
        r.set_sequence_number(7);
        // Unknown fields sit both before and after the sequence number at the envelope level.
        envelope = extras + Bytes(r) + extras;
    }
    // Length-delimited embedding by hand: field 3 of the envelope, wire type 2.
    auto embed = [](int field, const std::string& body) {
        // The tag byte is field << 3 | 2. For field 3 that is 0x1A. A single byte only holds field
        // numbers below 16, which is enough for fields 1 and 3.
        std::string out(1, static_cast<char>(field << 3 | 2));
        // The length is written as a base-128 varint, low seven bits first, with the high bit set
        // while more follows. For example, 300 gives 300 & 0x7F = 44 sent as 0xAC, then 300 >> 7 =
        // 2.
        size_t n = body.size();
        do {
            uint8_t b = n & 0x7F;
            n >>= 7;
            out += static_cast<char>(n ? b | 0x80 : b);
        } while (n);
        return out + body;
    };
    envelope += embed(3, logRow) + extras;

    feed::NotifyStatusUpdate u;
    u.set_key("K");
    u.mutable_status_update()->set_value("V");
    // The message body: two copies of the envelope as field 1, with a serialized message holding
    // one status update between them, and unknown fields around each piece.
    std::string payload = extras + embed(1, envelope) + extras + Bytes([&] {
                              feed::NotifyMessage x;
                              *x.add_status_updates() = u;
                              return x;
                          }()) +
                          extras + embed(1, envelope) + extras;

    TProtocolBufferDecoder d;
    TNotifyMessage n = Decode(d, payload);
    // Each embedded envelope becomes its own row, so both rows carry the same merged contents.
    ASSERT_EQ(n.LogRowsCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(n.GetLogRows(i).SequenceNumber(), 7);
        ASSERT_NE(n.GetLogRows(i).LogRow(), nullptr);
        EXPECT_EQ(n.GetLogRows(i).LogRow()->Messages(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(n.GetLogRows(i).LogRow()->Source(), "S");
    }
    ASSERT_EQ(n.StatusUpdatesCount(), 1);
    EXPECT_EQ(n.GetStatusUpdates(0).Key(), "K");
    EXPECT_EQ(n.GetStatusUpdates(0).StatusUpdate()->Value(), "V");

    // libprotobuf reads the same payload the same way.
    feed::NotifyMessage check;
    // Parsing the same bytes with libprotobuf confirms the hand-built payload is valid and also
    // merges to three lines.
    ASSERT_TRUE(check.ParseFromString(payload));
    EXPECT_EQ(check.log_rows(1).log_row().messages_size(), 3);
}

TEST(NotifyMessage, LaterSingularFieldsAndEmbeddedMessagesReplaceEarlierOnes) {
    feed::NotifyLogRow first;
    first.set_sequence_number(1);
    first.mutable_log_row()->add_messages("old");
    first.mutable_log_row()->set_category("C");
    feed::NotifyLogRow second;
    second.set_sequence_number(2);
    second.mutable_log_row()->set_source("new");
    std::string body = Bytes(first) + Bytes(second);
    TProtocolBufferDecoder d;
    d.LoadBytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    // Two envelope encodings are decoded straight into one TNotifyLogRow. The later sequence
    // number and the later embedded row must win.
    TNotifyLogRow r(d, static_cast<int32_t>(body.size()));
    EXPECT_EQ(r.SequenceNumber(), 2);
    ASSERT_NE(r.LogRow(), nullptr);
    EXPECT_EQ(r.LogRow()->Source(), "new");
    EXPECT_EQ(r.LogRow()->MessagesCount(), 0); // the whole row was replaced, not merged
    EXPECT_FALSE(r.LogRow()->HasCategory());
}

TEST(NotifyMessage, EnvelopesWithoutTheirPayloadDecodeEmpty) {
    feed::NotifyMessage m;
    m.add_log_rows()->set_sequence_number(3);
    m.add_status_updates()->set_key("K");
    TProtocolBufferDecoder d;
    TNotifyMessage n = Decode(d, Bytes(m));
    // An absent embedded field must give a null pointer, not an empty object.
    EXPECT_EQ(n.GetLogRows(0).LogRow(), nullptr);
    EXPECT_EQ(n.GetStatusUpdates(0).StatusUpdate(), nullptr);
}

TEST(NotifyMessage, MalformedPayloadsFailAsAWhole) {
    feed::NotifyMessage good;
    // A 50-byte line keeps the row long. Cutting 10 bytes removes the 5-byte status update (tag,
    // length, key tag, length, "K") and 5 bytes of the row, whose declared length then runs past
    // the end.
    good.add_log_rows()->mutable_log_row()->add_messages(std::string(50, 'm'));
    good.add_status_updates()->set_key("K");
    const std::string g = Bytes(good);

    // Field 100 is written as text where the program's row decoder expects another wire type.
    // Parsing it into the real LogRow keeps it as unknown bytes, so libprotobuf re-emits it
    // unchanged.
    corvane::feedtest::LogRowWrongWire wrong;
    wrong.set_sys_application_number("5");
    feed::NotifyLogRow wrongEnvelope;
    wrongEnvelope.mutable_log_row()->ParseFromString(Bytes(wrong)); // keeps it as unknown bytes
    feed::NotifyMessage wrongMessage;
    *wrongMessage.add_log_rows() = wrongEnvelope;

    struct Case {
        const char* name;
        std::string payload;
        const char* prefix;
    } cases[] = {
        {"embedded row reaches past the end", g.substr(0, g.size() - 10),
         "TProtocolBufferDecoderException: EOF (ProtocolBuffers, line "},
        {"field 100 as text", Bytes(wrongMessage), "Assertion failure (LogProto, line "},
        {"status updates as a number", std::string("\x10\x05", 2),
         "Assertion failure (NotifyProto, line "},
        {"group wire type", std::string("\x1B", 1),
         "InvalidProtocolBufferException.invalidWireType"},
        {"varint cut short", std::string("\x18\x80", 2),
         "TProtocolBufferDecoderException: EOF (ProtocolBuffers, line "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rfind(prefix, 0) == 0 means the message starts with the prefix, because the line number
        // after it varies. The full text is printed when the check fails.
        EXPECT_EQ(FailureOf(c.payload).rfind(c.prefix, 0), 0u) << FailureOf(c.payload);
    }
}
