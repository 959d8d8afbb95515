#pragma once
// The status model of the live feed: the data source that keeps rows, application states and
// system information on the main thread, fed by its reader thread (SocketReader.h).
#include "FeedBatch.h"
#include "FeedText.h"
#include "FrameReader.h"
#include "Model.h"
#include "SocketReader.h"
#include "platform/TcpClient.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace cv {

class ISystemInfo;

constexpr uint16_t LogServicePort = 21850;

class TSocketDataSource : public TDataSource {
public:
    // An empty machine means the local computer ("localhost"). The reader starts connecting
    // at once.
    TSocketDataSource(const std::string& machine, int32_t dataLimit,
                      std::shared_ptr<ITcpClient> tcp, TDebugOutput debugOutput,
                      uint16_t port = LogServicePort);
    TSocketDataSource(const std::string& machine, int32_t dataLimit,
                      std::shared_ptr<ITcpClient> tcp, std::shared_ptr<ISystemInfo> system,
                      uint16_t port = LogServicePort);
    ~TSocketDataSource() override;

    int32_t GetRowCount() const override { return static_cast<int32_t>(FRows.size()); }
    const TRow* GetRow(int32_t index) const override;

    void Event(TDataSourceEvent eventType, const std::string& eventMessage);
    // An entry with an empty name, cold, no shadowing, when the number is unknown.
    TApplicationStateInfo GetApplicationState(int32_t aplNumber) const;
    const TApplicationStates& ApplicationStates() const { return *FApplicationStates; }
    const TSysInfo& SysInfo() const { return FSysInfo; }
    void Clear();
    const std::string& Host() const { return FHost; }
    int32_t DataLimit() const { return FDataLimit; }

    // Main thread, from the reader's hand-over (public for the model's tests).
    void ProcessStatusUpdates(std::span<const TStatusPair> pairs);
    void ProcessStatusUpdates(TStatusPairs& pairs) {
        ProcessStatusUpdates(std::span<const TStatusPair>(pairs));
    }
    // Takes the rows; `rows` comes back holding the rows the limit deleted, for the caller
    // to free.
    void AppendRows(TRows& rows);
    void ClearApplicationStates() { FApplicationStates->Clear(); }
    void FeedSilence(bool silent, TDateTime lastDataAt) {
        if (OnSilence)
            OnSilence(silent, lastDataAt);
    }
    // How long a connected feed may send nothing before it counts as silent
    // (TSocketReader::SilenceMs unless set; for tests).
    void SetSilenceAfterMs(int ms) { FReader->SetSilenceAfterMs(ms); }

private:
    friend class TSocketReader;

    bool ParseAplStatus(std::string_view rest, const std::string& value);
    bool ParseSysInfo(std::string_view keyText, const std::string& value);

    TRows FRows;
    std::unique_ptr<TSocketReader> FReader;
    std::string FHost;
    int32_t FDataLimit;
    TSysInfo FSysInfo;
    std::unique_ptr<TApplicationStates> FApplicationStates;
    TDebugOutput FDebugOutput;
};

} // namespace cv
