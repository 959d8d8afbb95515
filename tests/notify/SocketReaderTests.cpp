// The reader thread against a real loopback server; run under ThreadSanitizer.
#include "notify/SocketDataSource.h"

#include "LoopbackServer.h"
#include "core/MainThread.h"
#include "platform/posix/PosixTcpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>

using namespace cv;
using namespace std::chrono_literals;
using feedtest::FrameOf;
namespace feed = corvane::feed;

namespace {

// Formats t as local ISO text with milliseconds and the current UTC offset. For example, an offset
// of -90 minutes gives '-', 90 / 60 = 1 and 90 % 60 = 30, so "-01:30". The offset is the current
// one, not the one in effect at t.
std::string IsoLocal(TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    int off = CurrentUtcOffsetMinutes();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", y, mo, d, h, mi,
                  s, ms, off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
    return buf;
}

// Date and time to the whole second, the form in which these tests send the start-up time.
std::string StartupText(TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// TDateTime counts days, so multiplying by 86400 gives seconds. Taking the floor drops the
// fraction, so differences to a start-up time sent in whole seconds come out as exact counts such
// as 90.
TDateTime WholeSecond(TDateTime t) {
    return std::floor(t * 86400.0) / 86400.0;
}

feed::NotifyMessage Status(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    feed::NotifyMessage m;
    for (const auto& [k, v] : pairs) {
        auto* u = m.add_status_updates();
        u->set_key(k);
        u->mutable_status_update()->set_value(v);
    }
    return m;
}

// Severity 3 is expected to show as sev_Warning, and "Test" is the only source these rows carry.
void AddRow(feed::NotifyMessage& m, const std::string& timestamp, const std::string& line) {
    auto* l = m.add_log_rows()->mutable_log_row();
    l->set_timestamp(timestamp);
    l->add_messages(line);
    l->set_severity(3);
    l->set_source("Test");
}

// What a library of another kind may throw: no std::exception.
struct TNotAnException {};

// Real loopback connections that fail when told: the next few attempts to connect, or the next
// wait for data, throw something that is no std::exception.
class TFaultyTcpClient : public ITcpClient {
public:
    // The reader thread reads these flags while the test thread sets them, so both are atomic.
    std::atomic<int> ConnectThrows{0};
    // exchange(false) makes this a one-shot: only the next wait throws.
    std::atomic<bool> WaitThrows{false};

    std::unique_ptr<ITcpConnection> Connect(const std::string& host, uint16_t port,
                                            const TCancelled& cancelled) override {
        if (ConnectThrows > 0) {
            --ConnectThrows;
            throw TNotAnException{};
        }
        // A null result from the real client is passed on as null. Otherwise the connection is
        // wrapped so its waits can be made to fail.
        auto real = FReal.Connect(host, port, cancelled);
        return real ? std::make_unique<TConnection>(std::move(real), *this) : nullptr;
    }

private:
    // Forwards every call to the real connection, except that WaitReadable may throw first.
    class TConnection : public ITcpConnection {
    public:
        TConnection(std::unique_ptr<ITcpConnection> real, TFaultyTcpClient& owner)
            : FReal(std::move(real)), FOwner(owner) {}
        bool WaitReadable(int timeoutMs) override {
            if (FOwner.WaitThrows.exchange(false))
                throw TNotAnException{};
            return FReal->WaitReadable(timeoutMs);
        }
        size_t Read(uint8_t* buffer, size_t size, int timeoutMs) override {
            return FReal->Read(buffer, size, timeoutMs);
        }
        size_t ReadNow(uint8_t* buffer, size_t size) override {
            return FReal->ReadNow(buffer, size);
        }
        void Close() override { FReal->Close(); }
        bool IsOpen() const override { return FReal->IsOpen(); }

    private:
        std::unique_ptr<ITcpConnection> FReal;
        TFaultyTcpClient& FOwner;
    };
    TPosixTcpClient FReal;
};

class SocketReader : public ::testing::Test {
protected:
    // The test thread is the main thread, so the hand-overs the reader queues run inside
    // CheckSynchronize calls made here.
    void SetUp() override { SetMainThread(); }
    void TearDown() override {
        ds.reset(); // stops the reader before the server goes
    }

    void Start(uint16_t port, std::shared_ptr<ITcpClient> tcp = nullptr) {
        // The host is empty, yet every event must report "localhost". 100 is the row limit that
        // the batch tests rely on.
        ds = std::make_unique<TSocketDataSource>(
            "", 100, tcp ? std::move(tcp) : std::make_shared<TPosixTcpClient>(),
            [this](const std::string& line) {
                // The debug sink is locked because it can be called from the reader thread. The
                // other handlers run where the test pumps.
                std::lock_guard l(debugLock);
                debug.push_back(line);
            },
            port);
        ds->OnEvent = [this](TDataSourceEvent e, const std::string& host) {
            events.push_back(e);
            EXPECT_EQ(host, "localhost");
        };
        ds->OnStatusUpdate = [this](const std::string& k, const std::string& v) {
            pairs.emplace_back(k, v);
        };
        ds->OnSysInfoUpdate = [this](TSysInfo) { ++sysInfoEvents; };
    }

    // Pumps hand-overs in 10 ms steps until done() holds. On timeout it returns false, so an
    // ASSERT fails instead of hanging.
    template <class P> bool PumpUntil(P done, std::chrono::milliseconds timeout = 5s) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            CheckSynchronize(10ms);
        }
        return true;
    }
    // The reader hands its connecting event over before it connects, so keep pumping.
    bool WaitForClient(int n) {
        return PumpUntil([&] { return server.Accepted() >= n; });
    }
    // Pumps for a fixed time so that late or unwanted hand-overs arrive before an absence is
    // checked.
    void PumpFor(std::chrono::milliseconds d) {
        auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end)
            CheckSynchronize(10ms);
    }

    std::vector<std::string> RowLines() const {
        std::vector<std::string> out;
        for (int i = 0; i < ds->GetRowCount(); ++i)
            out.push_back(ds->GetRow(i)->AllLinesCombined());
        return out;
    }
    bool HasDebug(const std::string& line) {
        std::lock_guard l(debugLock);
        return std::find(debug.begin(), debug.end(), line) != debug.end();
    }
    // Counts every update with this key, so a repeated hand-over shows as 2.
    size_t PairCount(const std::string& key) const {
        return std::count_if(pairs.begin(), pairs.end(),
                             [&](const auto& p) { return p.first == key; });
    }

    // Declared before ds, so ds is destroyed first even without TearDown.
    feedtest::TLoopbackServer server;
    std::unique_ptr<TSocketDataSource> ds;
    std::vector<TDataSourceEvent> events;
    TStatusPairs pairs;
    int sysInfoEvents = 0;
    std::mutex debugLock;
    std::vector<std::string> debug;
};

// The texts of the rows the reader adds itself when a connection is made or lost.
const std::string Connected = "Vornix Log Service connected";
const std::string Disconnected = "Vornix Log Service disconnected";

} // namespace

TEST_F(SocketReader, LosingAndRegainingTheConnectionGivesOneRowAndEventEach) {
    Start(server.Port());
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<TDataSourceEvent>{dse_Connecting, dse_Connected}));
    ASSERT_TRUE(WaitForClient(1));
    server.Send(FrameOf(Status({{"SYS.APL.1.MAIN.AS", "HOT"}})));
    // Key index 1 with value HOT is expected to set application 1 to as_Hot.
    ASSERT_TRUE(PumpUntil([&] { return ds->GetApplicationState(1).State == as_Hot; }));

    server.DropClient();
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 5; }));
    ASSERT_TRUE(WaitForClient(2));
    server.Send(FrameOf(Status({{"AFTER", "1"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("AFTER") == 1; }));
    // Extra pumping would reveal any surplus event or row.
    PumpFor(200ms);

    EXPECT_EQ(events,
              (std::vector<TDataSourceEvent>{dse_Connecting, dse_Connected, dse_Disconnected,
                                             dse_Connecting, dse_Connected}));
    // Each connection change adds exactly one row of the reader's own.
    EXPECT_EQ(RowLines(), (std::vector<std::string>{Connected, Disconnected, Connected}));
    for (int i = 0; i < 3; ++i) {
        const TRow* r = ds->GetRow(i);
        // The reader's own rows carry no sequence number, Info severity, the reader's source and
        // the category LOG.
        EXPECT_EQ(r->SequenceNumber(), 0);
        EXPECT_EQ(r->Severity(), sev_Info);
        EXPECT_EQ(r->Source(), "Vornix Notify");
        EXPECT_TRUE(r->HasCategory());
        EXPECT_EQ(r->Category(), "LOG");
        EXPECT_FALSE(r->HasApplication());
        EXPECT_FALSE(r->HasTimeDelta());
        EXPECT_GT(r->Timestamp(), 0.0);
    }
    // A new connection starts with no application states.
    EXPECT_TRUE(ds->ApplicationStates().ApplicationStates().empty());
    EXPECT_TRUE(HasDebug("Notify: Socket Connected"));
    // The lost connection is logged with the 0 bytes that the last read returned.
    EXPECT_TRUE(HasDebug("Notify: Socket Disconnected - Received 0 bytes"));
}

TEST_F(SocketReader, ABadMarkerReconnectsWithAFreshFramingState) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    // A good frame, then the start of one broken by 'A': the good one is still handed over.
    server.Send(FrameOf(Status({{"BEFORE", "1"}})) + "~~A" + FrameOf(Status({{"LOST", "1"}})));
    // The broken marker drops the connection, so a second accept shows the reconnect.
    ASSERT_TRUE(WaitForClient(2));
    server.Send(FrameOf(Status({{"AFTER", "1"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("AFTER") == 1; }));
    EXPECT_EQ(PairCount("BEFORE"), 1u);
    // The frame after the broken marker must never be handed over, and must not be read on the new
    // connection.
    EXPECT_EQ(PairCount("LOST"), 0u);
    EXPECT_EQ(RowLines(), (std::vector<std::string>{Connected, Disconnected, Connected}));
    EXPECT_TRUE(HasDebug("Notify: Socket Disconnected - SockStream exception"));
}

TEST_F(SocketReader, BrokenStreamsAreDroppedAndReopened) {
    feed::NotifyMessage good = Status({{"K", "V"}});
    std::string payload = good.SerializeAsString();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge declared length", std::string("~~~~\xff\xff\xff\x7f", 8) + "xxxx"},
        {"undecodable payload", FrameOf(std::string("\x0b\x01", 2))},
        {"bad end marker", FrameOf(payload).substr(0, 8 + payload.size()) + ">><>"},
    };
    Start(server.Port());
    // Each broken stream must cost exactly one connection, so the accept count rises by one per
    // case.
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitForClient(n));
        server.Send(c.bytes);
        ASSERT_TRUE(WaitForClient(++n));
    }
    server.Send(FrameOf(good));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("K") == 1; }));
    EXPECT_EQ(std::count(events.begin(), events.end(), dse_Disconnected), 3);
}

TEST_F(SocketReader, AFrameByteByByteEqualsTheFrameWhole) {
    feed::NotifyMessage m;
    for (int i = 0; i < 20; ++i) {
        auto* u = m.add_status_updates();
        u->set_key("SYS.APL." + std::to_string(i) + ".APP.AS");
        u->mutable_status_update()->set_value(i % 2 ? "WARM" : "HOT");
    }
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    server.Send(FrameOf(m));
    ASSERT_TRUE(PumpUntil([&] { return pairs.size() == 20; }));
    TStatusPairs whole = pairs;
    pairs.clear();
    // The frame is sent in one-byte pieces. The decoded pairs must equal the whole send, on the
    // same connection.
    server.Send(FrameOf(m), 1);
    ASSERT_TRUE(PumpUntil([&] { return pairs.size() == 20; }));
    EXPECT_EQ(pairs, whole);
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(SocketReader, RowsNotAfterTheStartTimeAreDroppedAndTimeDeltasFollowTheStartup) {
    TDateTime before = Now();
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    TDateTime after = Now();
    const TDateTime second = 1.0 / 86400.0;

    feed::NotifyMessage rows;
    // A row stamped one second before the reader started is dropped, and so is a row whose time
    // cannot be read.
    AddRow(rows, IsoLocal(before - second), "old");
    AddRow(rows, IsoLocal(after + second), "new");
    AddRow(rows, "not a time", "unreadable");
    server.Send(FrameOf(rows));
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 2; }));
    PumpFor(100ms);
    EXPECT_EQ(RowLines(), (std::vector<std::string>{Connected, "new"}));
    // No start-up time is known yet, so the row gets no time delta.
    EXPECT_FALSE(ds->GetRow(1)->HasTimeDelta());
    EXPECT_EQ(ds->GetRow(1)->Severity(), sev_Warning);

    // The start-up time is 90 whole seconds before t. Because both are whole seconds, the delta is
    // exactly "90".
    TDateTime t = WholeSecond(after) + 5 * second;
    server.Send(FrameOf(Status({{"SYS.INFO.STARTUP", StartupText(t - 90 * second)}})));
    ASSERT_TRUE(PumpUntil([&] { return sysInfoEvents == 1; }));
    feed::NotifyMessage late;
    AddRow(late, IsoLocal(t), "late");
    server.Send(FrameOf(late));
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 3; }));
    EXPECT_TRUE(ds->GetRow(2)->HasTimeDelta());
    EXPECT_EQ(ds->GetRow(2)->TimeDelta(), "90");

    // A lost connection clears the start-up time but keeps its text.
    server.DropClient();
    ASSERT_TRUE(WaitForClient(2));
    // The start-up time reads 0.0 once the new connection is made.
    ASSERT_TRUE(PumpUntil([&] { return ds->SysInfo().StartupDateTime == 0.0; }));
    EXPECT_FALSE(ds->SysInfo().StartupTime.empty());
}

// The reader decodes the next cycle while the main thread takes the last one, but a row read
// after a start-up time must still be timed from it, however late the main thread takes it.
TEST_F(SocketReader, ARowReadAfterTheStartupTimeIsTimedFromItWhileTheMainThreadIsBusy) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    // Until the connected event too: the reader waits for it before it reads.
    ASSERT_TRUE(PumpUntil([&] {
        return ds->GetRowCount() == 1 && !events.empty() && events.back() == dse_Connected;
    }));
    const TDateTime second = 1.0 / 86400.0;
    const TDateTime t = WholeSecond(Now()) + 5 * second;
    // The start-up time is 42 whole seconds before t, the row's own time.
    server.Send(FrameOf(Status({{"SYS.INFO.STARTUP", StartupText(t - 42 * second)}})));
    // Nothing pumped: the hand-over with the start-up time waits for the main thread while
    // the row arrives.
    std::this_thread::sleep_for(300ms);
    feed::NotifyMessage row;
    AddRow(row, IsoLocal(t), "after the start-up time");
    server.Send(FrameOf(row));
    // The reader decodes the row while the earlier hand-over still waits for the main thread.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 2; }));
    EXPECT_EQ(sysInfoEvents, 1);
    ASSERT_TRUE(ds->GetRow(1)->HasTimeDelta());
    // The delta is measured from the start-up time even though that time reached the main thread
    // after the row was read.
    EXPECT_EQ(ds->GetRow(1)->TimeDelta(), "42");
}

// The reader refills the rows it drops: a refilled row carries nothing of what it held before.
TEST_F(SocketReader, RowsMadeFromDroppedOnesCarryOnlyTheirOwnFields) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 1; }));
    // Rows stamped an hour ahead pass the start-time filter. The start-up time is half a day (0.5
    // in TDateTime) before them.
    const TDateTime soon = Now() + 3600.0 / 86400.0;
    server.Send(FrameOf(Status({{"SYS.INFO.STARTUP", StartupText(soon - 0.5)}})));
    ASSERT_TRUE(PumpUntil([&] { return sysInfoEvents == 1; }));
    feed::NotifyMessage full;
    // 450 rows with every field set: more than the 100-row limit, so rows are dropped and their
    // slots refilled.
    for (int i = 0; i < 450; ++i) {
        auto* r = full.add_log_rows();
        r->set_sequence_number(i + 1);
        auto* l = r->mutable_log_row();
        l->set_timestamp(IsoLocal(soon));
        l->add_messages("full " + std::to_string(i));
        l->add_messages("second line");
        l->set_severity(2);
        l->set_source("Full source");
        l->set_category("CAT");
        l->set_sys_application_number(7);
    }
    server.Send(FrameOf(full));
    ASSERT_TRUE(PumpUntil([&] { return RowLines().back() == "full 449 - second line"; }));
    EXPECT_TRUE(ds->GetRow(ds->GetRowCount() - 1)->HasTimeDelta());

    // A blank start-up text raises a second SysInfo event, and the bare rows after it get no time
    // delta.
    server.Send(FrameOf(Status({{"SYS.INFO.STARTUP", "   "}})));
    ASSERT_TRUE(PumpUntil([&] { return sysInfoEvents == 2; }));
    feed::NotifyMessage bare;
    for (int i = 0; i < 150; ++i)
        AddRow(bare, IsoLocal(soon), "bare " + std::to_string(i)); // severity 3, source only
    server.Send(FrameOf(bare));
    ASSERT_TRUE(PumpUntil([&] { return RowLines().back() == "bare 149"; }));
    // Every kept row must be a bare row, with no field left over from a full row.
    for (int i = 0; i < ds->GetRowCount(); ++i) {
        const TRowContents& c = ds->GetRow(i)->Contents();
        SCOPED_TRACE(ds->GetRow(i)->AllLinesCombined());
        EXPECT_EQ(c.SequenceNumber, 0);
        EXPECT_EQ(c.Message.size(), 1u);
        EXPECT_EQ(c.Severity, sev_Warning);
        EXPECT_EQ(c.Source, "Test");
        EXPECT_FALSE(c.HasCategory);
        EXPECT_EQ(c.Category, "");
        EXPECT_FALSE(c.HasApplication);
        EXPECT_EQ(c.Application, 0);
        EXPECT_FALSE(c.HasTimeDelta);
        EXPECT_EQ(c.TimeDelta, "");
    }
}

TEST_F(SocketReader, NoListenerMeansOneConnectingEventAndNoRows) {
    uint16_t port;
    {
        // The server is destroyed at once, leaving a port with no listener.
        feedtest::TLoopbackServer gone;
        port = gone.Port();
    }
    Start(port);
    PumpFor(400ms);
    // Failed connects add no events after the first Connecting and add no rows.
    EXPECT_EQ(events, std::vector<TDataSourceEvent>{dse_Connecting});
    EXPECT_EQ(ds->GetRowCount(), 0);
}

TEST_F(SocketReader, AFailingHandlerOnTheMainThreadDoesNotEndTheReader) {
    Start(server.Port());
    // Both handlers throw on the main thread. The reader must log the failure and keep its single
    // connection.
    ds->OnAplStatesUpdate = [](const TApplicationStates&) { throw Exception("view failed"); };
    ds->AfterAddData = [](int32_t, int32_t) { throw Exception("view failed"); };
    ASSERT_TRUE(WaitForClient(1));
    server.Send(FrameOf(Status({{"SYS.APL.1.MAIN.AS", "HOT"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("SYS.APL.1.MAIN.AS") == 1; }));
    server.Send(FrameOf(Status({{"NEXT", "1"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("NEXT") == 1; }));
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_TRUE(HasDebug("Notify: Hand-over failed - view failed"));
}

TEST_F(SocketReader, DestructionFinishesWhileTheReaderWaitsInAHandOver) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    server.Send(FrameOf(Status({{"K", "V"}})));
    std::this_thread::sleep_for(300ms); // nobody runs the hand-over meanwhile
    auto t0 = std::chrono::steady_clock::now();
    ds.reset();
    // Destruction must not wait on the hand-over that nobody is pumping.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

TEST_F(SocketReader, APeerThatClosesAtOnceIsRetriedAtAPacedRate) {
    server.SetCloseOnAccept(true);
    Start(server.Port());
    PumpFor(10s);
    const int accepted = server.Accepted();
    std::printf("reconnect: %d connections in 10 s to a peer that closes at once\n", accepted);
    // 50, 100, 200, ... 2000 ms between attempts: about ten in ten seconds.
    EXPECT_GE(accepted, 5);
    EXPECT_LE(accepted, 20);
    const std::vector<std::string> lines = RowLines();
    const auto connected = std::count(lines.begin(), lines.end(), Connected);
    const auto disconnected = std::count(lines.begin(), lines.end(), Disconnected);
    // Each accepted connection adds about one Connected row. Disconnected may trail by one while
    // the last connection is still counted as open.
    EXPECT_LE(std::abs(connected - accepted), 1);
    EXPECT_TRUE(disconnected == connected || disconnected == connected - 1)
        << connected << " connected, " << disconnected << " disconnected";
}

TEST_F(SocketReader, AConnectionThatLastedReconnectsAtOnce) {
    server.SetCloseOnAccept(true);
    Start(server.Port());
    // Five short connections: the next pause would be 1600 ms.
    ASSERT_TRUE(PumpUntil([&] { return server.Accepted() >= 5; }, 10s));
    server.SetCloseOnAccept(false);
    ASSERT_TRUE(PumpUntil([&] { return server.WaitForClient(server.Accepted(), 0ms); }, 10s));
    const int lived = server.Accepted();
    // This connection lasts 1200 ms. After it is dropped, the reconnect must come sooner than the
    // 1600 ms pause that the short connections had built up.
    PumpFor(1200ms);
    server.DropClient();
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return server.Accepted() > lived; }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - lost, 1000ms);
}

TEST_F(SocketReader, DestructionDuringAReconnectPauseTakesMilliseconds) {
    server.SetCloseOnAccept(true);
    Start(server.Port());
    ASSERT_TRUE(PumpUntil([&] { return server.Accepted() >= 6; }, 10s));
    PumpFor(100ms); // the reader now waits 1600 ms before its next attempt
    auto t0 = std::chrono::steady_clock::now();
    ds.reset();
    // Destruction must cut the pause short instead of waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
}

TEST_F(SocketReader, ABatchLargerThanTheRowLimitKeepsOnlyItsNewestRows) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 1; }));
    feed::NotifyMessage m;
    const std::string stamp = IsoLocal(Now() + 3600.0 / 86400.0);
    for (int i = 0; i < 250; ++i)
        AddRow(m, stamp, "r" + std::to_string(i));
    int added = 0;
    // from and to are inclusive, so each call adds to - from + 1 rows.
    ds->AfterAddData = [&](int32_t from, int32_t to) { added += to - from + 1; };
    server.Send(FrameOf(m));
    ASSERT_TRUE(PumpUntil([&] { return added >= 100; }));
    PumpFor(100ms);
    std::vector<std::string> expected;
    for (int i = 150; i < 250; ++i)
        expected.push_back("r" + std::to_string(i));
    // Of the 250 rows only r150 to r249, the newest 100, are kept and handed over.
    EXPECT_EQ(RowLines(), expected);
    EXPECT_EQ(added, 100);
}

// The controller reports fatal rows from AfterAddData: a burst must not trim them away unseen,
// and a stream of nothing but fatal rows must still leave every hand-over bounded.
TEST_F(SocketReader, FatalRowsOlderThanTheKeptOnesStillReachTheOwner) {
    Start(server.Port());
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] { return ds->GetRowCount() == 1; }));
    const std::string stamp = IsoLocal(Now() + 3600.0 / 86400.0);
    std::vector<std::string> fatalSeen, otherSeen;
    ds->AfterAddData = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i) {
            const TRow* r = ds->GetRow(i);
            (r->Severity() == sev_Fatal ? fatalSeen : otherSeen).push_back(r->AllLinesCombined());
        }
    };
    feed::NotifyMessage m;
    for (int i = 0; i < 250; ++i) {
        AddRow(m, stamp, "r" + std::to_string(i));
        // Rows r7, r57, r107, r157 and r207 are fatal. Only r157 and r207 fall within the newest
        // 100.
        if (i % 50 == 7)
            m.mutable_log_rows(i)->mutable_log_row()->set_severity(sev_Fatal);
    }
    server.Send(FrameOf(m));
    ASSERT_TRUE(PumpUntil([&] { return otherSeen.size() >= 98; }));
    PumpFor(100ms);
    EXPECT_EQ(fatalSeen, (std::vector<std::string>{"r7", "r57", "r107", "r157", "r207"}));
    EXPECT_EQ(otherSeen.size(), 98u); // the newest 100, two of them fatal
    EXPECT_EQ(otherSeen.front(), "r150");

    // Only fatal rows, many frames of them: a hand-over keeps the newest rows and no more than
    // MaxFatalRowsPassedOn older fatal ones; one row of the reader's stands for the rest, so
    // every fatal row is counted once, and no hand-over grows with the stream.
    feed::NotifyMessage burst;
    for (int i = 0; i < 500; ++i) {
        auto* l = burst.add_log_rows()->mutable_log_row();
        l->set_timestamp(stamp);
        l->add_messages("f");
        l->set_severity(sev_Fatal);
    }
    const std::string frame = FrameOf(burst);
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += frame;
    size_t largestHandOver = 0;
    int64_t fatalCounted = 0;
    std::string summary;
    ds->AfterAddData = [&](int32_t from, int32_t to) {
        largestHandOver = std::max(largestHandOver, static_cast<size_t>(to - from + 1));
        for (int32_t i = from; i <= to; ++i) {
            const TRow* r = ds->GetRow(i);
            if (r->Severity() != sev_Fatal)
                continue;
            // A row that summarizes counts Summarized() fatal rows. Any other fatal row counts as
            // one.
            fatalCounted += r->Summarized() > 0 ? r->Summarized() : 1;
            if (r->Summarized() > 0) {
                summary = r->AllLinesCombined();
                EXPECT_EQ(summary, MoreSevereMessagesText(r->Summarized()));
                EXPECT_EQ(r->Source(), "Vornix Notify");
            }
        }
    };
    // The stream of 40 frames of 500 rows each, 20000 fatal rows in total, is sent from another
    // thread so that this thread can keep pumping.
    std::thread sender([&] { server.Send(stream); });
    PumpUntil([&] { return fatalCounted >= 40 * 500; }, 20s);
    sender.join();
    PumpFor(200ms);
    EXPECT_EQ(fatalCounted, 40 * 500);
    EXPECT_FALSE(summary.empty());
    // A hand-over is bounded by the newest 100 rows, at most MaxFatalRowsPassedOn older fatal rows
    // and one summary row.
    EXPECT_LE(largestHandOver, 100u + MaxFatalRowsPassedOn + 1);
    EXPECT_LE(static_cast<size_t>(ds->GetRowCount()), largestHandOver + 100);
}

// Whatever ends a read cycle, a throw of no known type included, is a lost connection: the
// disconnected row and event, its reason in the debug output, and the reader reconnects.
TEST_F(SocketReader, AThrowOfNoKnownTypeEndsTheConnectionAndTheReaderGoesOn) {
    auto tcp = std::make_shared<TFaultyTcpClient>();
    tcp->ConnectThrows = 2; // failed attempts, retried without a word to the data source
    Start(server.Port(), tcp);
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    server.Send(FrameOf(Status({{"BEFORE", "1"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("BEFORE") == 1; }));

    // The next wait for data throws, which ends the connection.
    tcp->WaitThrows = true;
    ASSERT_TRUE(WaitForClient(2));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 5; }));
    server.Send(FrameOf(Status({{"AFTER", "1"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("AFTER") == 1; }));
    EXPECT_EQ(events,
              (std::vector<TDataSourceEvent>{dse_Connecting, dse_Connected, dse_Disconnected,
                                             dse_Connecting, dse_Connected}));
    EXPECT_EQ(RowLines(), (std::vector<std::string>{Connected, Disconnected, Connected}));
    EXPECT_TRUE(HasDebug("Notify: Connect failed - an exception of unknown type"));
    EXPECT_TRUE(HasDebug("Notify: Read failed - an exception of unknown type"));
    EXPECT_TRUE(HasDebug("Notify: Socket Disconnected - SockStream exception"));
}

// The throw comes while the main thread has not yet taken the last batch: the reader still
// finishes that hand-over before it goes, so nothing left queued holds it once it is freed.
TEST_F(SocketReader, TeardownAfterAThrowLeavesNoQueuedCallHoldingTheReader) {
    auto tcp = std::make_shared<TFaultyTcpClient>();
    Start(server.Port(), tcp);
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] {
        return ds->GetRowCount() == 1 && !events.empty() && events.back() == dse_Connected;
    }));
    server.Send(FrameOf(Status({{"K", "V"}})));
    std::this_thread::sleep_for(300ms); // the batch waits for the main thread
    tcp->WaitThrows = true;
    std::this_thread::sleep_for(300ms);
    ds.reset();
    // CheckSynchronize finding a queued call means the reader left one behind.
    EXPECT_FALSE(CheckSynchronize()) << "a call was left for a reader that is gone";
}

// A connection that stays open and sends nothing: once no frame has come for the silence bound,
// the data source is told, with the time of the last frame; any frame, an empty one too, ends
// the silence. A connection that has sent nothing yet is not called silent.
TEST_F(SocketReader, AConnectionThatFallsSilentIsToldWithTheTimeOfItsLastFrame) {
    using Clock = std::chrono::steady_clock;
    // An empty frame: start marker, zero length and end marker, with no payload.
    const std::string empty("~~~~\0\0\0\0>>>>", 12);
    Start(server.Port());
    ds->SetSilenceAfterMs(500);
    std::vector<std::pair<bool, TDateTime>> silence;
    ds->OnSilence = [&](bool silent, TDateTime last) { silence.emplace_back(silent, last); };
    ASSERT_TRUE(WaitForClient(1));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    PumpFor(1000ms);
    EXPECT_TRUE(silence.empty()) << "nothing came on this connection yet";

    server.Send(FrameOf(Status({{"K", "V"}})));
    ASSERT_TRUE(PumpUntil([&] { return PairCount("K") == 1; }));
    for (int i = 0; i < 5; ++i) { // frames more often than the bound keep it live
        server.Send(empty);
        PumpFor(200ms);
    }
    // Taken just before the last frame, so the reported time must fall within 0.05 s before and
    // 0.3 s after it.
    const TDateTime lastSent = Now();
    server.Send(empty);
    const auto lastSentAt = Clock::now();
    EXPECT_TRUE(silence.empty());
    ASSERT_TRUE(PumpUntil([&] { return !silence.empty(); }, 5s));
    EXPECT_GE(Clock::now() - lastSentAt, 500ms);
    EXPECT_TRUE(silence[0].first);
    const TDateTime second = 1.0 / 86400.0;
    EXPECT_GE(silence[0].second, lastSent - 0.05 * second);
    EXPECT_LE(silence[0].second, lastSent + 0.3 * second) << "the time of the last frame";
    PumpFor(700ms);
    EXPECT_EQ(silence.size(), 1u) << "told once";

    // Any frame ends the silence: it is reported with false and a later time.
    server.Send(empty);
    ASSERT_TRUE(PumpUntil([&] { return silence.size() == 2; }));
    EXPECT_FALSE(silence[1].first);
    EXPECT_GT(silence[1].second, silence[0].second);

    // A new connection starts without a silence of its own.
    server.DropClient();
    ASSERT_TRUE(WaitForClient(2));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 5; }));
    // The new connection has sent nothing yet, so no silence is reported for it.
    PumpFor(1000ms);
    EXPECT_EQ(silence.size(), 2u);
}

#ifdef CORVANE_SIM_PATH
// The simulated log service, standalone (a system that is always up: a row every second), stopped
// with SIGSTOP: its connection stays open and says nothing; once it goes on, it speaks again.
TEST_F(SocketReader, ALogServiceStoppedWithSigstopFallsSilentAndSpeaksAgainWhenItGoesOn) {
    uint16_t port;
    {
        // A probe server that is destroyed at once frees a port for the spawned service.
        feedtest::TLoopbackServer probe;
        port = probe.Port();
    }
    struct TPeer {
        pid_t Pid = 0;
        ~TPeer() {
            if (Pid <= 0)
                return;
            // SIGCONT comes first because a stopped process does not act on SIGTERM until it is
            // continued. waitpid then reaps it.
            kill(Pid, SIGCONT);
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    } peer;
    std::vector<std::string> args = {CORVANE_SIM_PATH, "logservice", "--port",
                                     std::to_string(port)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp; // without a sandbox, whose stopped service would keep it quiet
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("VORNIX_SANDBOX=", 0) != 0)
            envp.push_back(*e);
    envp.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&peer.Pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);

    Start(port);
    ds->SetSilenceAfterMs(2500);
    std::vector<std::pair<bool, TDateTime>> silence;
    ds->OnSilence = [&](bool silent, TDateTime last) { silence.emplace_back(silent, last); };
    ASSERT_TRUE(PumpUntil([&] { return PairCount("SYS.INFO.PACKAGE") > 0; }, 10s));
    // 3500 ms is longer than the 2500 ms bound, so a running service that sends a row every second
    // never trips it.
    PumpFor(3500ms);
    EXPECT_TRUE(silence.empty()) << "a running log service is not silent";

    ASSERT_EQ(kill(peer.Pid, SIGSTOP), 0);
    const TDateTime stopped = Now();
    ASSERT_TRUE(PumpUntil([&] { return !silence.empty(); }, 10s));
    EXPECT_TRUE(silence[0].first);
    // The last frame came at most half a second after the stop, and within the last second of the
    // service's rows before it.
    EXPECT_LE(silence[0].second, stopped + 0.5 / 86400.0);
    EXPECT_GE(silence[0].second, stopped - 1.5 / 86400.0) << "within the last second of its rows";

    ASSERT_EQ(kill(peer.Pid, SIGCONT), 0);
    ASSERT_TRUE(PumpUntil([&] { return silence.size() == 2; }, 10s));
    EXPECT_FALSE(silence[1].first);
    EXPECT_EQ(std::count(events.begin(), events.end(), dse_Disconnected), 0)
        << "silence is no lost connection";
}
#endif
