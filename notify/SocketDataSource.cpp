#include "SocketDataSource.h"

#include "core/Text.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <memory>
#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cv {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------------------
// Framing: its failures are reported as this unit's, where the reader's stream is read.

void* AllocatePayload(size_t bytes) {
#ifndef _WIN32
    if (bytes >= TPayloadAllocator<uint8_t>::LargeBlockBytes) {
        void* block =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return block;
    }
#endif
    // Windows' heap maps and gives back blocks of this size by itself.
    return std::allocator<uint8_t>().allocate(bytes);
}

void FreePayload(void* block, size_t bytes) noexcept {
#ifndef _WIN32
    if (bytes >= TPayloadAllocator<uint8_t>::LargeBlockBytes) {
        ::munmap(block, bytes);
        return;
    }
#endif
    std::allocator<uint8_t>().deallocate(static_cast<uint8_t*>(block), bytes);
}

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void TFrameReader::Initialize() {
    FBytesLeft_Begin = 4;
    FBytesLeft_Length = 0;
    FBytesLeft_Message = 0;
    FBytesLeft_End = 0;
    FMessageIndex = 0;
    std::memset(FLengthBytes, 0, sizeof FLengthBytes);
    // Keeps the capacity for the next frame, unless a huge frame left it large.
    if (FMessageBytes.capacity() > 1024 * 1024) {
        TPayload().swap(FMessageBytes);
        GiveBackFreeMemory(); // what decoding it made and dropped
    } else {
        FMessageBytes.clear();
    }
}

size_t TFrameReader::Feed(const uint8_t* data, size_t size, bool& frameComplete) {
    frameComplete = false;
    size_t i = 0;
    while (i < size) {
        uint8_t b = data[i];
        if (FBytesLeft_Begin > 0) {
            CV_ASSERT(b == 0x7E, "Assertion failure");
            ++i;
            if (--FBytesLeft_Begin == 0)
                FBytesLeft_Length = 4;
        } else if (FBytesLeft_Length > 0) {
            FLengthBytes[FMessageIndex] = b;
            ++i;
            if (--FBytesLeft_Length == 0) {
                int32_t n = static_cast<int32_t>(static_cast<uint32_t>(FLengthBytes[0]) |
                                                 static_cast<uint32_t>(FLengthBytes[1]) << 8 |
                                                 static_cast<uint32_t>(FLengthBytes[2]) << 16 |
                                                 static_cast<uint32_t>(FLengthBytes[3]) << 24);
                CV_ASSERT(n <= MaxPayloadLength, "Frame length out of range");
                FBytesLeft_Message = n;
                FMessageIndex = 0;
                if (n <= 0) {
                    FBytesLeft_Message = 0;
                    FBytesLeft_End = 4;
                } else {
                    // Grown as the bytes arrive, so a declared length costs nothing until
                    // the peer actually sends that much.
                    FMessageBytes.reserve(std::min<size_t>(static_cast<size_t>(n), 64 * 1024));
                }
            } else {
                ++FMessageIndex;
            }
        } else if (FBytesLeft_Message > 0) {
            // The payload part takes a whole run at once; the state is the same as byte by byte.
            size_t take = std::min<size_t>(size - i, static_cast<size_t>(FBytesLeft_Message));
            // Once the peer has sent more than the first reservation, the rest of the declared
            // length is reserved at once: growing step by step would copy a large payload many
            // times and leave each smaller buffer behind in the heap.
            if (FMessageBytes.size() + take > FMessageBytes.capacity())
                FMessageBytes.reserve(FMessageBytes.size() +
                                      static_cast<size_t>(FBytesLeft_Message));
            FMessageBytes.insert(FMessageBytes.end(), data + i, data + i + take);
            i += take;
            FBytesLeft_Message -= static_cast<int32_t>(take);
            if (FBytesLeft_Message == 0) {
                FBytesLeft_End = 4;
                FMessageIndex = 0;
            } else {
                FMessageIndex += static_cast<int32_t>(take);
            }
        } else if (FBytesLeft_End > 0) {
            CV_ASSERT(b == 0x3E, "Assertion failure");
            ++i;
            if (--FBytesLeft_End == 0) {
                frameComplete = true;
                ++FFramesRead;
                return i;
            }
        } else {
            // Only reachable after a completed frame that was not reset.
            Initialize();
        }
    }
    return i;
}

// ---------------------------------------------------------------------------------------
// Data source

TSocketDataSource::TSocketDataSource(const std::string& machine, int32_t dataLimit,
                                     std::shared_ptr<ITcpClient> tcp, TDebugOutput debugOutput,
                                     uint16_t port)
    : TDataSource(machine.empty() ? dst_Local : dst_Remote, machine),
      FHost(machine.empty() ? "localhost" : machine), FDataLimit(dataLimit),
      FApplicationStates(std::make_unique<TApplicationStates>()),
      FDebugOutput(std::move(debugOutput)) {
    // Last, so the reader's thread never meets a half-built data source.
    FReader = std::make_unique<TSocketReader>(this, FHost, std::move(tcp), FDebugOutput, port);
}

TSocketDataSource::TSocketDataSource(const std::string& machine, int32_t dataLimit,
                                     std::shared_ptr<ITcpClient> tcp,
                                     std::shared_ptr<ISystemInfo> system, uint16_t port)
    : TSocketDataSource(
          machine, dataLimit, std::move(tcp),
          system ? TDebugOutput([system](const std::string& line) { system->DebugOutput(line); })
                 : TDebugOutput(),
          port) {}

TSocketDataSource::~TSocketDataSource() {
    if (FReader)
        FReader->Terminate();
    FReader.reset();
}

const TRow* TSocketDataSource::GetRow(int32_t index) const {
    if (index < 0 || index >= GetRowCount())
        return nullptr;
    return FRows[static_cast<size_t>(index)].get();
}

void TSocketDataSource::Event(TDataSourceEvent eventType, const std::string& eventMessage) {
    if (OnEvent)
        OnEvent(eventType, eventMessage);
}

TApplicationStateInfo TSocketDataSource::GetApplicationState(int32_t aplNumber) const {
    const auto& m = FApplicationStates->ApplicationStates();
    auto it = m.find(aplNumber);
    return it == m.end() ? TApplicationStateInfo{} : it->second;
}

void TSocketDataSource::Clear() {
    FRows.clear();
    ClearSearchState();
}

void TSocketDataSource::ProcessStatusUpdates(std::span<const TStatusPair> pairs) {
    bool aplChanged = false;
    bool sysInfoChanged = false;
    for (const auto& [key, value] : pairs) {
        // One bad pair (or a handler that raises on it) must not cost the rest of the batch.
        try {
            if (OnStatusUpdate)
                OnStatusUpdate(key, value);
            const std::string_view k = key;
            if (k.size() >= 9 && k.starts_with("SYS.APL."sv)) {
                if (ParseAplStatus(k.substr(8), value))
                    aplChanged = true;
            }
            if (k.size() >= 10 && k.starts_with("SYS.INFO."sv)) {
                if (ParseSysInfo(std::string_view(key).substr(9), Trim(value)))
                    sysInfoChanged = true;
            }
        } catch (const std::exception& e) {
            if (FDebugOutput)
                FDebugOutput("Notify: Status update rejected - " + key + ": " + e.what());
        }
    }
    if (aplChanged && OnAplStatesUpdate)
        OnAplStatesUpdate(*FApplicationStates);
    if (sysInfoChanged && OnSysInfoUpdate)
        OnSysInfoUpdate(FSysInfo);
}

bool TSocketDataSource::ParseAplStatus(std::string_view rest, const std::string& value) {
    size_t p = rest.find('.');
    if (p == std::string_view::npos || p == 0)
        return false;
    std::string_view number = rest.substr(0, p);
    std::string_view remainder = rest.substr(p + 1);
    size_t q = remainder.find('.');
    if (q == std::string_view::npos || q == 0)
        return false;
    // Digits only; a number beyond 32 bits names no application: the pair is not accepted.
    int64_t number64 = 0;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
        number64 = number64 * 10 + (c - '0');
        if (number64 > INT32_MAX)
            return false;
    }
    const int32_t n = static_cast<int32_t>(number64);
    // Compared without upper-cased copies: a flood brings these by the hundred thousand.
    const std::string_view attribute = remainder.substr(q + 1);
    if (SameText(attribute, "AN"sv)) {
        FApplicationStates->SetAN(n, value);
        return true;
    }
    // The entry takes the key's name upper-cased; most keys repeat the name it already has.
    auto named = [&]() -> TApplicationStateInfo& {
        TApplicationStateInfo& entry = FApplicationStates->Entry(n);
        const std::string_view name = remainder.substr(0, q);
        if (!(entry.Name.size() == name.size() && SameText(entry.Name, name) &&
              std::none_of(entry.Name.begin(), entry.Name.end(),
                           [](char ch) { return ch >= 'a' && ch <= 'z'; }))) {
            entry.Name.assign(name);
            for (auto& ch : entry.Name)
                if (ch >= 'a' && ch <= 'z')
                    ch = static_cast<char>(ch - 'a' + 'A');
        }
        return entry;
    };
    if (SameText(attribute, "AS"sv)) {
        static constexpr std::string_view states[] = {"COLD", "WARM", "HOT"};
        for (int i = 0; i < 3; ++i) {
            if (SameText(value, states[i])) {
                named().State = TApplicationState(i);
                return true;
            }
        }
        return false;
    }
    if (SameText(attribute, "SP"sv)) {
        static constexpr std::string_view phases[] = {
            "NONE",         "TO_WARM_SEND",   "WARM_SEND",
            "TO_HOT_SEND",  "HOT_SEND",       "TO_WARM_RECEIVE",
            "WARM_RECEIVE", "TO_HOT_RECEIVE", "HOT_RECEIVE"};
        for (int i = 0; i < 9; ++i) {
            if (SameText(value, phases[i])) {
                named().ShadowingPhase = TShadowingPhase(i);
                return true;
            }
        }
        return false;
    }
    return true;
}

bool TSocketDataSource::ParseSysInfo(std::string_view keyText, const std::string& value) {
    if (keyText == "PACKAGE")
        FSysInfo.Package = value;
    else if (keyText == "CUSTOMER")
        FSysInfo.Customer = value;
    else if (keyText == "SITE")
        FSysInfo.Site = value;
    else if (keyText == "SYSTEMID")
        FSysInfo.SystemID = value;
    else if (keyText == "KEY")
        FSysInfo.Key = value;
    else if (keyText == "BASESYSTEM")
        FSysInfo.BaseSystem = value;
    else if (keyText == "CERTIFICATE")
        FSysInfo.CertificateSerial = value;
    else if (keyText == "STARTUP") { // TFeedBatch::StartupKey: the reader waits for it
        FSysInfo.StartupTime = value;
        TDateTime dt = 0;
        if (!value.empty()) {
            // Fixed positions; the separators are not examined. A value that names no real
            // moment keeps its text and leaves no start-up time.
            if (!TryEncodeDateTime(ParseDigits(value, 1, 4, -1), ParseDigits(value, 6, 2, -1),
                                   ParseDigits(value, 9, 2, -1), ParseDigits(value, 12, 2, -1),
                                   ParseDigits(value, 15, 2, -1), ParseDigits(value, 18, 2, -1), 0,
                                   dt))
                dt = 0;
        }
        FSysInfo.StartupDateTime.Store(dt);
    } else
        return false;
    return true;
}

void TSocketDataSource::AppendRows(TRows& rows) {
    const int64_t count = static_cast<int64_t>(FRows.size());
    const int64_t n = static_cast<int64_t>(rows.size());
    TRows dropped;
    if (count + n > FDataLimit) {
        int64_t del = std::min<int64_t>(FDataLimit / 10 + (count + n - FDataLimit), count);
        if (BeforeDeleteData)
            BeforeDeleteData();
        dropped.assign(std::make_move_iterator(FRows.begin()),
                       std::make_move_iterator(FRows.begin() + del));
        FRows.erase(FRows.begin(), FRows.begin() + del);
        if (AfterDeleteData)
            AfterDeleteData(static_cast<int32_t>(del));
    }
    if (BeforeAddData)
        BeforeAddData();
    const int32_t from = static_cast<int32_t>(FRows.size());
    for (auto& r : rows)
        FRows.push_back(std::move(r));
    // The caller gets the deleted rows back to free: the reader frees them on its own thread,
    // where the allocator's thread cache serves the next rows it makes.
    rows.swap(dropped);
    if (AfterAddData)
        AfterAddData(from, from + static_cast<int32_t>(n) - 1);
}

} // namespace cv
