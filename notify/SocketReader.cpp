#include "SocketReader.h"

#include "SocketDataSource.h"
#include "core/MainThread.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace cv {

namespace {
size_t RowLimit(const TSocketDataSource& ds) {
    return static_cast<size_t>(std::max<int32_t>(1, ds.DataLimit()));
}

// What the exception in flight says about itself; inside a handler only.
std::string CurrentReason() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}
} // namespace

TSocketReader::TSocketReader(TSocketDataSource* ds, std::string host,
                             std::shared_ptr<ITcpClient> tcp, TDebugOutput debugOutput,
                             uint16_t port)
    : FTcp(std::move(tcp)), FPort(port), FDS(ds), FHost(std::move(host)),
      FDebugOutput(std::move(debugOutput)), FSlots{TSlot(RowLimit(*ds)), TSlot(RowLimit(*ds))},
      FStartTime(Now()) {
    Initialize();
    Start();
}

TSocketReader::~TSocketReader() {
    Terminate();
    // A reader blocked in a hand-over needs the main thread to run it before it can see
    // the request to end.
    WaitForWhileSynchronizing();
    // The thread finishes what it handed over before it ends; should one still be queued, it
    // runs now, while the reader it holds exists (it sees the termination and does nothing).
    for (TSlot& slot : FSlots)
        while (!slot.HandOver.Done())
            CheckSynchronize(std::chrono::milliseconds(10));
    if (FSocket)
        FSocket->Close();
}

void TSocketReader::OnConnectHandler() {
    Debug("Notify: Socket Connected");
}

void TSocketReader::OnDisconnectHandler() {
    // The reader closes a connection only once it is marked failed, and that has already
    // moved the state to disconnected: a lost connection loses its start-up time.
    if (FDatasourceState == dse_Disconnected)
        FDS->FSysInfo.StartupDateTime.Store(0);
}

void TSocketReader::OnErrorHandler() {
    SocketInError = true;
    Debug("Notify: Socket Error");
}

void TSocketReader::CloseSocket(bool notify) {
    if (!FSocket)
        return;
    // Given up whatever closing says: a connection that fails even that is not read again.
    const std::unique_ptr<ITcpConnection> socket = std::move(FSocket);
    try {
        socket->Close();
    } catch (...) {
        Debug("Notify: Close failed - " + CurrentReason());
    }
    if (notify)
        OnDisconnectHandler();
}

void TSocketReader::Execute() {
    FDatasourceState = dse_Disconnected;
    while (!Terminated()) {
        try {
            Cycle();
        } catch (...) {
            // Whatever a cycle lets through ends the connection as a failed read does; the
            // reader goes on.
            CycleFailed(CurrentReason());
        }
    }
    // The main thread may still hold a batch; the hand-over sees the termination and
    // takes nothing.
    FinishHandOver(FSlots[FFilling ^ 1]);
    FinishHandOver(FSlots[FFilling]);
    CloseSocket(false);
}

void TSocketReader::Cycle() {
    if (SocketInError) {
        const bool wasOpen = FSocket != nullptr;
        CloseSocket(true);
        // Closing a connection we gave up on does not mark it failed again.
        SocketInError = false;
        if (wasOpen)
            ConnectionEnded();
    }
    if (!FSocket && FPauseBeforeConnect > 0) {
        SleepUnlessTerminated(FPauseBeforeConnect);
        FPauseBeforeConnect = 0;
        if (Terminated())
            return;
    }
    if (!FSocket) {
        SetDatasourceState(dse_Connecting);
        Initialize();
        try {
            // Termination ends a pending attempt, so closing the window never waits for it.
            FSocket = FTcp->Connect(FHost, FPort, [this] { return Terminated(); });
        } catch (...) {
            FSocket.reset();
            Debug("Notify: Connect failed - " + CurrentReason());
        }
        if (FSocket) {
            FConnectedAt = std::chrono::steady_clock::now();
            OnConnectHandler();
        } else {
            SleepUnlessTerminated(50);
            SocketInError = true;
        }
    }
    if (SocketInError)
        return;
    SetDatasourceState(dse_Connected);
    try {
        ReadAvailable();
    } catch (const std::system_error&) {
        OnErrorHandler();
        CycleFailed(CurrentReason());
    } catch (...) {
        CycleFailed(CurrentReason());
    }
    CheckSilence();
    if (!Terminated())
        DeliverNewData();
    // A batch the main thread has taken is emptied now rather than at the next hand-over, which
    // a quiet feed may not make for long: what a large frame left in it goes at once.
    TSlot& taken = FSlots[FFilling ^ 1];
    if (taken.HandOver.Pending() && taken.HandOver.Done())
        FinishHandOver(taken);
}

void TSocketReader::CheckSilence() {
    if (FDatasourceState != dse_Connected)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (FFrames.FramesRead() != FFramesSeen) {
        // Any frame is data, an empty one too.
        FFramesSeen = FFrames.FramesRead();
        FLastDataAt = now;
        FLastData = Now();
        if (FSilent) {
            FSilent = false;
            Filling().SetSilence(false, FLastData);
        }
        return;
    }
    if (FLastData == 0)
        return; // nothing on this connection yet: the window says it is not live anyway
    if (!FSilent) {
        if (now - FLastDataAt >= std::chrono::milliseconds(FSilenceAfterMs.load())) {
            FSilent = true;
            FSilentDay = std::floor(Now());
            Filling().SetSilence(true, FLastData);
        }
    } else if (const double today = std::floor(Now()); today != FSilentDay) {
        // Told again once the last data is no longer of today, so its line names the date.
        FSilentDay = today;
        Filling().SetSilence(true, FLastData);
    }
}

void TSocketReader::CycleFailed(const std::string& reason) {
    SocketInError = true;
    // Said before the state changes, whose hand-over may fail as well.
    Debug("Notify: Read failed - " + reason);
    if (FDatasourceState != dse_Connected)
        return; // a failed attempt: the next cycle tries again
    Debug("Notify: Socket Disconnected - SockStream exception");
    try {
        SetDatasourceState(dse_Disconnected);
    } catch (...) {
        // Nothing more to tell; the next cycle closes the connection and reconnects.
        FDatasourceState = dse_Disconnected;
    }
}

void TSocketReader::ConnectionEnded() {
    using namespace std::chrono;
    const auto lived = steady_clock::now() - FConnectedAt;
    if (lived >= milliseconds(ShortConnectionMs))
        FReconnectPauseMs = 0; // a connection that lived reconnects at once
    else if (FReconnectPauseMs == 0)
        FReconnectPauseMs = FirstReconnectPauseMs;
    else
        FReconnectPauseMs = std::min(FReconnectPauseMs * 2, MaxReconnectPauseMs);
    FPauseBeforeConnect = FReconnectPauseMs;
}

void TSocketReader::ReadAvailable() {
    if (!FSocket->WaitReadable(100) || Terminated())
        return;
    size_t n = FSocket->Read(FReadBuffer, sizeof FReadBuffer, 500);
    if (n == 0) {
        SocketInError = true;
        Debug("Notify: Socket Disconnected - Received 0 bytes");
        SetDatasourceState(dse_Disconnected);
        return;
    }
    ProcessBytes(FReadBuffer, n);
    size_t total = n;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxCycleMs);
    // Reading on while the socket has more at once, but only up to the cycle's bounds.
    while (n == sizeof FReadBuffer && total < MaxCycleBytes && !Terminated()) {
        n = FSocket->ReadNow(FReadBuffer, sizeof FReadBuffer);
        ProcessBytes(FReadBuffer, n);
        total += n;
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
}

void TSocketReader::ProcessBytes(const uint8_t* data, size_t size) {
    FFrames.Process(data, size,
                    [this](std::span<const uint8_t> payload) { DecodeMessage(payload); });
}

void TSocketReader::DecodeMessage(std::span<const uint8_t> payload) {
    // The payload stays in the framing's buffer until the next frame begins.
    const TFrameDrops drops =
        Filling().AddFrame(payload, FDecoding, FStartTime, FDS->FSysInfo.StartupDateTime.Load());
    if (drops.Total() > 0)
        Debug("Notify: A frame of " + IntToStr(static_cast<int64_t>(payload.size())) +
              " bytes held more than is kept: " + IntToStr(drops.Total()) + " items dropped (" +
              IntToStr(drops.Rows) + " log rows, " + IntToStr(drops.Pairs) + " status updates, " +
              IntToStr(drops.Lines) + " lines)");
}

void TSocketReader::SetDatasourceState(TDataSourceEvent state) {
    if (state == FDatasourceState)
        return;
    FDatasourceState = state;
    if (state == dse_Connected) {
        Filling().AddConnectionRow(true);
        Filling().ClearStatesFirst();
        // Silence is a connection's: the new one is measured from its first frame.
        FFramesSeen = FFrames.FramesRead();
        FLastData = 0;
        FSilent = false;
    } else if (state == dse_Disconnected) {
        Filling().AddConnectionRow(false);
        FStartTime = Now();
    }
    DeliverNewData();
    RaiseDataSourceEvent(state, FHost);
}

template <class F> void TSocketReader::Contained(const F& step) {
    try {
        step();
    } catch (...) {
        Debug("Notify: Hand-over failed - " + CurrentReason());
    }
}

void TSocketReader::DeliverNewData() {
    if (Filling().Empty())
        return;
    Filling().TrimRows();
    // The other batch went to the main thread a cycle ago; waiting for it first keeps one
    // hand-over pending at most, so the main thread never takes two cycles in one go.
    FinishHandOver(FSlots[FFilling ^ 1]);
    TSlot& slot = FSlots[FFilling];
    const bool setsStartup = slot.Batch.HasStartupTime();
    // A hand-over discarded at shutdown must not end the reader either.
    Contained([&] { slot.HandOver = SynchronizeLater([this, &slot] { HandOverNewData(slot); }); });
    FFilling ^= 1;
    // Rows decoded from here on are timed from the start-up time this hand-over may set, so it
    // is waited for at once, as every hand-over was before they took turns.
    if (setsStartup)
        FinishHandOver(slot);
}

void TSocketReader::FinishHandOver(TSlot& slot) {
    if (!slot.HandOver.Pending())
        return;
    Contained([&] { slot.HandOver.Wait(); });
    // Emptied here rather than on the main thread: what they still hold (the pairs, the rows
    // the data source deleted) is freed where it was made. A batch that was not taken keeps
    // its contents for the next hand-over.
    if (slot.PairsHandedOver && slot.Batch.ClearPairs())
        GiveBackFreeMemory();
    if (slot.RowsHandedOver)
        slot.Batch.ClearRows();
    slot.PairsHandedOver = slot.RowsHandedOver = false;
}

void TSocketReader::HandOverNewData(TSlot& slot) {
    if (Terminated())
        return;
    TFeedBatch& batch = slot.Batch;
    bool silent = false;
    TDateTime lastData = 0;
    if (batch.TakeSilence(silent, lastData))
        Contained([&] { FDS->FeedSilence(silent, lastData); });
    if (batch.TakeClearStates())
        FDS->ClearApplicationStates();
    // The pending lists are handed over in place and emptied after, so their storage
    // serves the next cycle too.
    if (!batch.Pairs().empty()) {
        Contained([&] { FDS->ProcessStatusUpdates(batch.Pairs()); });
        slot.PairsHandedOver = true;
    }
    if (!batch.Rows().empty()) {
        Contained([&] { FDS->AppendRows(batch.Rows()); });
        slot.RowsHandedOver = true;
    }
}

void TSocketReader::RaiseDataSourceEvent(TDataSourceEvent state, const std::string& message) {
    FEventType = state;
    FEventMessage = message;
    Contained([this] { Synchronize([this] { DeliverDataSourceEvent(); }); });
}

void TSocketReader::DeliverDataSourceEvent() {
    // While the owner is tearing down, its handlers may already be gone.
    if (Terminated())
        return;
    Contained([this] { FDS->Event(FEventType, FEventMessage); });
}

} // namespace cv
