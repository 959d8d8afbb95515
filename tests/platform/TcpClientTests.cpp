// This platform's TCP client (Winsock in the Windows build, run under Wine): every connection
// attempt ends within its bound, a cancelled one at once, a read never waits beyond its bound
// (out-of-band data alone is nothing to read), and the status feed's reader goes in
// milliseconds while the log service is away or gives no answer.
#include "core/MainThread.h"
#include "notify/SocketDataSource.h"
#include "platform/Platform.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace cv;
using namespace std::chrono;

namespace {

// What a bound may take beyond its figure on a busy machine.
constexpr int SlackMs = 250;

std::shared_ptr<ITcpClient> Tcp() {
    return CreatePlatform().Tcp;
}

int MsSince(steady_clock::time_point start) {
    return static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

TEST(TcpClient, AnAttemptEndsWithinItsBoundWhetherRefusedOrUnanswered) {
    auto tcp = Tcp();
    cvtest::TLoopbackListener full;
    ASSERT_NE(full.Port, 0);
    const bool unanswered = full.FillQueue();
    const struct {
        const char* What;
        std::string Host;
        uint16_t Port;
    } cases[] = {
        {"closed port, both loopback addresses", "localhost", cvtest::FreePort()},
        {"closed port, 127.0.0.1", "127.0.0.1", cvtest::FreePort()},
        {unanswered ? "listener with a full queue: no answer" : "listener with a full queue",
         "127.0.0.1", full.Port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto start = steady_clock::now();
        EXPECT_FALSE(tcp->Connect(c.Host, c.Port, {}));
        const int took = MsSince(start);
        EXPECT_LT(took, ITcpClient::ConnectBoundMs + SlackMs);
        RecordProperty(c.What, took);
    }
}

TEST(TcpClient, CancellingEndsAnUnansweredAttemptAtOnce) {
    auto tcp = Tcp();
    cvtest::TLoopbackListener full;
    ASSERT_NE(full.Port, 0);
    if (!full.FillQueue())
        GTEST_SKIP() << "this system refuses what a full queue cannot take: nothing to cancel";
    const auto start = steady_clock::now();
    EXPECT_FALSE(tcp->Connect("127.0.0.1", full.Port, [&] { return MsSince(start) >= 50; }));
    EXPECT_LT(MsSince(start), 50 + SlackMs / 2);
}

TEST(TcpClient, LocalhostReachesAServiceOnItsIPv4AddressOnlyAndReadsAreBounded) {
    auto tcp = Tcp();
    cvtest::TLoopbackListener listener; // 127.0.0.1 only; "localhost" may offer ::1 first
    ASSERT_NE(listener.Port, 0);
    auto start = steady_clock::now();
    auto connection = tcp->Connect("localhost", listener.Port, {});
    ASSERT_TRUE(connection);
    EXPECT_LT(MsSince(start), ITcpClient::ConnectBoundMs);
    const auto peer = listener.Accept();
    ASSERT_NE(peer, cvtest::detail::NoSocket);

    uint8_t buffer[16];
    start = steady_clock::now();
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 100), 0u) << "nothing came";
    EXPECT_LT(MsSince(start), 100 + SlackMs);
    EXPECT_EQ(connection->ReadNow(buffer, sizeof buffer), 0u);

    // Out-of-band data alone is nothing to read: no readable report, and no read that waits
    // for ever on it.
    ASSERT_EQ(::send(peer, "!", 1, MSG_OOB), 1);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(connection->WaitReadable(100));
    start = steady_clock::now();
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 100), 0u);
    EXPECT_LT(MsSince(start), 100 + SlackMs);

    ASSERT_EQ(::send(peer, "frame", 5, 0), 5);
    EXPECT_TRUE(connection->WaitReadable(1000));
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 100), 5u);
    cvtest::detail::CloseSocket(peer);
    EXPECT_TRUE(connection->WaitReadable(1000)) << "the peer's close can be read";
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 100), 0u);
}

TEST(SocketReader, GoesInMillisecondsWhileTheLogServiceIsAwayOrGivesNoAnswer) {
    SetMainThread();
    cvtest::TLoopbackListener full;
    ASSERT_NE(full.Port, 0);
    const bool unanswered = full.FillQueue();
    const struct {
        const char* What;
        uint16_t Port;
    } cases[] = {
        {"nobody listens", cvtest::FreePort()},
        {unanswered ? "no answer" : "full queue", full.Port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto source = std::make_unique<TSocketDataSource>("", 100, Tcp(), TDebugOutput{}, c.Port);
        // Let the reader get well into its attempts, running its hand-overs meanwhile.
        const auto until = steady_clock::now() + milliseconds(300);
        while (steady_clock::now() < until)
            CheckSynchronize(milliseconds(10));
        const auto start = steady_clock::now();
        source.reset();
        const int took = MsSince(start);
        // Far less than waiting for the attempt in progress to end by itself.
        EXPECT_LT(took, ITcpClient::ConnectBoundMs / 2);
        RecordProperty(c.What, took);
    }
    DiscardPendingCalls();
}

} // namespace
