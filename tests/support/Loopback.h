#pragma once
// Loopback ports for tests: one nobody listens on at the moment of asking (for a peer that must
// be absent, or a server the test starts itself), and one this process holds open. POSIX
// sockets, or Winsock in the Windows build.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <vector>

namespace cvtest {

namespace detail {
#ifdef _WIN32
using TSocket = SOCKET;
constexpr TSocket NoSocket = INVALID_SOCKET;
constexpr int CloseOnExec = 0; // Windows handles are not inherited unless asked
inline void CloseSocket(TSocket s) {
    ::closesocket(s);
}
inline bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using TSocket = int;
constexpr TSocket NoSocket = -1;
constexpr int CloseOnExec = SOCK_CLOEXEC; // the tests' child processes must not hold ports
inline void CloseSocket(TSocket s) {
    ::close(s);
}
inline bool StartSockets() {
    return true;
}
#endif

// A TCP socket bound to a free port of 127.0.0.1, listening when asked; NoSocket when that
// fails.
inline TSocket BindLoopback(bool listen, uint16_t& port) {
    port = 0;
    if (!StartSockets())
        return NoSocket;
    const TSocket s = ::socket(AF_INET, SOCK_STREAM | CloseOnExec, 0);
    if (s == NoSocket)
        return NoSocket;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (listen && ::listen(s, 1) != 0) ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        CloseSocket(s);
        return NoSocket;
    }
    port = ntohs(a.sin_port);
    return s;
}

// A connection to 127.0.0.1:port made within `waitMs`, or NoSocket.
inline TSocket ConnectLoopback(uint16_t port, int waitMs) {
    const TSocket s = ::socket(AF_INET, SOCK_STREAM | CloseOnExec, 0);
    if (s == NoSocket)
        return NoSocket;
#ifdef _WIN32
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
#else
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
#ifdef _WIN32
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    const bool made = ::select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable);
#else
    pollfd p{s, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    const bool made = ::poll(&p, 1, waitMs) > 0 &&
                      ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
#endif
    if (!made) {
        CloseSocket(s);
        return NoSocket;
    }
    return s;
}
} // namespace detail

inline uint16_t FreePort() {
    uint16_t port = 0;
    const detail::TSocket s = detail::BindLoopback(false, port);
    if (s != detail::NoSocket)
        detail::CloseSocket(s);
    return port;
}

// Listens on a free port of 127.0.0.1 until it goes; Port is 0 when that failed.
class TLoopbackListener {
public:
    TLoopbackListener() : FSocket(detail::BindLoopback(true, Port)) {}
    ~TLoopbackListener() {
        for (detail::TSocket s : FQueued)
            detail::CloseSocket(s);
        if (FSocket != detail::NoSocket)
            detail::CloseSocket(FSocket);
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    // Connects to itself without accepting until its queue is full, so that a further
    // connection gets no answer at all (where the system drops what a full queue cannot take;
    // others refuse it). Returns whether a connection went unanswered.
    bool FillQueue() {
        for (int i = 0; i < 16; ++i) {
            const detail::TSocket s = detail::ConnectLoopback(Port, 300);
            if (s == detail::NoSocket)
                return true;
            FQueued.push_back(s);
        }
        return false;
    }

    // The next connection made to it (blocking until there is one); the caller closes it.
    detail::TSocket Accept() { return ::accept(FSocket, nullptr, nullptr); }

    uint16_t Port = 0;

private:
    detail::TSocket FSocket;
    std::vector<detail::TSocket> FQueued;
};

} // namespace cvtest
