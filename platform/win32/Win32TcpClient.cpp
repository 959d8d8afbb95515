#include "Win32TcpClient.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace cv {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How often a pending connect looks at its caller's cancellation.
constexpr int ConnectSliceMs = 20;

[[noreturn]] void RaiseSocketError(const char* what) {
    throw std::system_error(WSAGetLastError(), std::system_category(), what);
}

// Winsock wants one start-up per process before any call; it stays up until exit.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

timeval ToTimeval(int ms) {
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

int MsUntil(steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// The socket stays non-blocking for its life: a receive never waits beyond the caller's bound,
// whatever select reported before it.
class TWin32TcpConnection : public ITcpConnection {
public:
    explicit TWin32TcpConnection(SOCKET s) : FSocket(s) {}
    ~TWin32TcpConnection() override { Close(); }

    bool WaitReadable(int timeoutMs) override {
        if (FSocket == INVALID_SOCKET)
            throw std::system_error(WSAENOTSOCK, std::system_category(), "select");
        // Readability only: the exception set would report out-of-band data as well.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(FSocket, &readable);
        timeval tv = ToTimeval(std::max(0, timeoutMs));
        // The first argument is ignored by Winsock.
        int r = select(0, &readable, nullptr, nullptr, &tv);
        if (r == SOCKET_ERROR)
            RaiseSocketError("select");
        return r > 0;
    }

    size_t Read(uint8_t* buffer, size_t size, int timeoutMs) override {
        // Data already waiting needs no select first.
        int n = Receive(buffer, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (!WaitReadable(timeoutMs))
            return 0;
        n = Receive(buffer, size);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    size_t ReadNow(uint8_t* buffer, size_t size) override {
        int n = Receive(buffer, size);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    void Close() override {
        if (FSocket != INVALID_SOCKET) {
            closesocket(FSocket);
            FSocket = INVALID_SOCKET;
        }
    }

    bool IsOpen() const override { return FSocket != INVALID_SOCKET; }

private:
    // A receive that does not wait: the bytes, 0 when the peer closed, -1 when nothing is there.
    int Receive(uint8_t* buffer, size_t size) {
        if (FSocket == INVALID_SOCKET)
            throw std::system_error(WSAENOTSOCK, std::system_category(), "recv");
        const int n = recv(FSocket, reinterpret_cast<char*>(buffer),
                           static_cast<int>(std::min<size_t>(size, INT32_MAX)), 0);
        if (n != SOCKET_ERROR)
            return n;
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            return -1;
        RaiseSocketError("recv");
    }

    SOCKET FSocket;
};

// The sockets of one attempt; those not handed out are closed with it.
class TPendingSockets {
public:
    ~TPendingSockets() {
        for (SOCKET s : Sockets)
            closesocket(s);
    }
    SOCKET Take(size_t i) {
        SOCKET s = Sockets[i];
        Sockets.erase(Sockets.begin() + static_cast<std::ptrdiff_t>(i));
        return s;
    }
    void Drop(size_t i) { closesocket(Take(i)); }
    std::vector<SOCKET> Sockets;
};

} // namespace

std::unique_ptr<ITcpConnection> TWin32TcpClient::Connect(const std::string& host, uint16_t port,
                                                         const TCancelled& cancelled) {
    const auto deadline = steady_clock::now() + milliseconds(ConnectBoundMs);
    if (!StartWinsock())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        return {};

    // Every address at once: Windows answers a refused connection to a loopback address only
    // after its SYN retries (about a second), and "localhost" gives ::1 before 127.0.0.1, so one
    // after the other a service listening on 127.0.0.1 alone would cost seconds per attempt.
    TPendingSockets pending;
    for (addrinfo* a = list; a && pending.Sockets.size() < FD_SETSIZE; a = a->ai_next) {
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        u_long nonBlocking = 1;
        if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            closesocket(s);
            continue;
        }
        if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            freeaddrinfo(list);
            return std::make_unique<TWin32TcpConnection>(s);
        }
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            pending.Sockets.push_back(s);
        else
            closesocket(s);
    }
    freeaddrinfo(list);

    while (!pending.Sockets.empty()) {
        if (cancelled && cancelled())
            return {};
        const int left = MsUntil(deadline);
        if (left == 0)
            return {};
        // A made connection shows as writable, a failed one in the exception set.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (SOCKET s : pending.Sockets) {
            FD_SET(s, &writable);
            FD_SET(s, &failed);
        }
        timeval tv = ToTimeval(std::min(left, ConnectSliceMs));
        if (select(0, nullptr, &writable, &failed, &tv) == SOCKET_ERROR)
            return {};
        for (size_t i = pending.Sockets.size(); i-- > 0;) {
            SOCKET s = pending.Sockets[i];
            if (FD_ISSET(s, &failed)) {
                pending.Drop(i);
            } else if (FD_ISSET(s, &writable)) {
                int error = 0;
                int length = sizeof error;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
                        0 &&
                    error == 0)
                    return std::make_unique<TWin32TcpConnection>(pending.Take(i));
                pending.Drop(i);
            }
        }
    }
    return {};
}

} // namespace cv
