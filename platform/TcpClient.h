#pragma once
// A TCP client. Stands for Winsock's socket, getaddrinfo, ioctlsocket (FIONBIO), connect,
// select, getsockopt (SO_ERROR) and recv; elsewhere POSIX sockets with poll. Connecting and
// reading never block longer than their bounds (name resolution aside: the program asks for
// "localhost", which the computer resolves itself).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv {

class ITcpConnection {
public:
    virtual ~ITcpConnection() = default;
    // Waits up to `timeoutMs` (0: no wait) until data or the peer's close can be read; only
    // readability counts (out-of-band data does not). Raises on a socket error.
    virtual bool WaitReadable(int timeoutMs) = 0;
    // Reads up to `size` bytes, waiting at most `timeoutMs`; never longer, whatever the socket
    // reported before. 0 means the peer closed or nothing came in time. Raises on a socket
    // error.
    virtual size_t Read(uint8_t* buffer, size_t size, int timeoutMs) = 0;
    // Reads up to `size` bytes only if some can be read at once; 0 when none can (or the
    // peer closed). One call where a zero wait and a read would be two. Raises on a socket
    // error.
    virtual size_t ReadNow(uint8_t* buffer, size_t size) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

class ITcpClient {
public:
    // One connection attempt, every address of the host included, ends within this bound.
    static constexpr int ConnectBoundMs = 500;
    // Asked while an attempt waits; true gives it up at once.
    using TCancelled = std::function<bool()>;

    virtual ~ITcpClient() = default;
    // Resolves the host and connects to all its addresses side by side ("localhost" is ::1
    // and 127.0.0.1, and a service may listen on one of them only); the first to answer is
    // kept. Gives up after ConnectBoundMs, or as soon as `cancelled` (which may be empty) says
    // so. Null on failure.
    virtual std::unique_ptr<ITcpConnection> Connect(const std::string& host, uint16_t port,
                                                    const TCancelled& cancelled) = 0;
};

} // namespace cv
