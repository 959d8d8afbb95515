#pragma once
// The reader thread: keeps a connection to the log service, reads its stream in cycles,
// cuts it into frames, decodes them into a batch and hands each batch and each change of
// the connection state to the data source on the main thread. Two batches take turns: the
// reader fills one while the main thread takes the other, so reading and decoding go on
// during a hand-over instead of waiting for it; no more than one hand-over is ever pending.
#include "FeedBatch.h"
#include "FrameReader.h"
#include "Model.h"
#include "NotifyProto.h"
#include "core/MainThread.h"
#include "core/Thread.h"
#include "platform/TcpClient.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace cv {

using TDebugOutput = std::function<void(const std::string& line)>;

class TSocketDataSource;

class TSocketReader : public TThread {
public:
    // A cycle stops reading after this much, or this long, and hands over what it has: a
    // peer that keeps the socket readable would otherwise keep everything decoded from the
    // main thread, and memory would grow without bound.
    static constexpr size_t MaxCycleBytes = 256 * 1024;
    static constexpr int MaxCycleMs = 100;
    // A connection lost sooner than this after it was made counts as refused by a peer that
    // accepts and closes; the next attempt waits, doubling from the first pause to the last.
    static constexpr int ShortConnectionMs = 1000;
    static constexpr int FirstReconnectPauseMs = 50;
    static constexpr int MaxReconnectPauseMs = 2000;
    // A connection that brings no frame for this long counts as silent; the log service has
    // no heartbeat, so this says what is known rather than that anything failed.
    static constexpr int SilenceMs = 30000;

    TSocketReader(TSocketDataSource* ds, std::string host, std::shared_ptr<ITcpClient> tcp,
                  TDebugOutput debugOutput, uint16_t port);
    ~TSocketReader() override;

    // Resets the framing for the next frame.
    void Initialize() { FFrames.Initialize(); }
    void SetSilenceAfterMs(int ms) { FSilenceAfterMs.store(ms); }

protected:
    void Execute() override;

private:
    void OnConnectHandler();
    void OnDisconnectHandler();
    void OnErrorHandler();
    void CloseSocket(bool notify);
    void ConnectionEnded();
    // One pass of the reader: reconnect when needed, read what is there, hand it over.
    void Cycle();
    // A cycle ended by a failure: said in the debug output with `reason`; a connection that was
    // made is given up (disconnected row and event) and made anew by the next cycle.
    void CycleFailed(const std::string& reason);
    void ReadAvailable();
    // After each read: notes when frames came, and tells when the connection fell silent or
    // speaks again.
    void CheckSilence();
    void ProcessBytes(const uint8_t* data, size_t size);
    void DecodeMessage(std::span<const uint8_t> payload);
    void SetDatasourceState(TDataSourceEvent state);
    // A batch and what its last hand-over took from it.
    struct TSlot {
        explicit TSlot(size_t rowLimit) : Batch(rowLimit) {}
        TFeedBatch Batch;
        TPendingCall HandOver;
        bool PairsHandedOver = false;
        bool RowsHandedOver = false;
    };
    TFeedBatch& Filling() { return FSlots[FFilling].Batch; }
    void DeliverNewData();
    void HandOverNewData(TSlot& slot);
    // Waits for the slot's hand-over, if one is pending, and empties what it took.
    void FinishHandOver(TSlot& slot);
    void RaiseDataSourceEvent(TDataSourceEvent state, const std::string& message);
    void DeliverDataSourceEvent();
    // Runs one step of a hand-over; a failure in it is written to the debug output and goes
    // no further, so it neither ends the reader nor costs the other steps.
    template <class F> void Contained(const F& step);
    // Never raises: it is how failures are told.
    void Debug(const std::string& line) noexcept {
        try {
            if (FDebugOutput)
                FDebugOutput(line);
        } catch (...) {
        }
    }

    std::shared_ptr<ITcpClient> FTcp;
    std::unique_ptr<ITcpConnection> FSocket;
    uint16_t FPort;
    TSocketDataSource* FDS;
    std::string FHost;
    TDebugOutput FDebugOutput;
    TDataSourceEvent FEventType = dse_Disconnected;
    std::string FEventMessage;
    TSlot FSlots[2];
    int FFilling = 0; // the slot the reader fills; the other may be with the main thread
    TFrameReader FFrames;
    TFrameDecoding FDecoding; // decoded into for every frame, keeping its storage
    TDataSourceEvent FDatasourceState = dse_Disconnected;
    TDateTime FStartTime;
    bool SocketInError = false;
    std::chrono::steady_clock::time_point FConnectedAt;
    int FReconnectPauseMs = 0;   // the pause level, kept while connections stay short
    int FPauseBeforeConnect = 0; // owed before the next attempt
    std::atomic<int> FSilenceAfterMs{SilenceMs};
    uint64_t FFramesSeen = 0; // FFrames.FramesRead() when last looked at
    std::chrono::steady_clock::time_point FLastDataAt;
    TDateTime FLastData = 0; // the local time of the last frame of this connection; 0: none yet
    bool FSilent = false;
    double FSilentDay = 0; // the day the silence was told on: the line names the date after it
    uint8_t FReadBuffer[1000];
};

} // namespace cv
