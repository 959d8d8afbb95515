/*
 * Checks that the Windows port-listener table names this test process, or a child probe process,
 * as the holder of a TCP port it listens on, and that the entry goes away once the socket closes
 * or the child exits. A global environment starts Winsock before any test runs. Listen binds a
 * socket to a free port on one address and reports that port, and Held asks the table who holds
 * it. Expected adjusts the expected entry for Wine, which reports 0 as every owning process id.
 */
#include "platform/Platform.h"
#include "platform/win32/ScopedHandle.h"
#include "platform/win32/Win32PortListeners.h"
#include "platform/win32/Win32Text.h"
#include "web/PortHolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

#include "Win32TestSupport.h"

namespace cv {
// Lets gtest print a TPortListener in failure messages as {pid, "exe", "address"} instead of as
// raw bytes.
void PrintTo(const TPortListener& l, std::ostream* os) {
    *os << "{" << l.ProcessID << ", \"" << l.ExeName << "\", \"" << l.Address << "\"}";
}
} // namespace cv

using namespace cv;

namespace {

// Socket calls and inet_pton need Winsock started, so this runs once before the first test and
// cleans up after the last.
class TWinsock : public ::testing::Environment {
public:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { ::WSACleanup(); }
};
// The pointer is kept only so that this static initializer runs; gtest owns the environment.
const auto* const Winsock = ::testing::AddGlobalTestEnvironment(new TWinsock);

// Sole owner of a socket: a move leaves the source at INVALID_SOCKET, so only one object ever
// closes it.
class TSocket {
public:
    explicit TSocket(SOCKET s = INVALID_SOCKET) : FSocket(s) {}
    TSocket(TSocket&& o) noexcept : FSocket(std::exchange(o.FSocket, INVALID_SOCKET)) {}
    ~TSocket() { Close(); }
    // Can be called more than once: the member is reset before closesocket, so the destructor does
    // nothing after an explicit Close.
    void Close() {
        if (FSocket != INVALID_SOCKET)
            ::closesocket(std::exchange(FSocket, INVALID_SOCKET));
    }
    SOCKET Get() const { return FSocket; }

private:
    SOCKET FSocket;
};

// A listener on a free port of `address`; an empty socket when the family is not there.
TSocket Listen(const std::string& address, uint16_t& port) {
    // Zeroed, so the port is 0 and bind picks a free one.
    sockaddr_storage storage{};
    int length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Tried as IPv4 first; any other text must be an IPv6 literal, and a failed parse is only an
    // EXPECT failure.
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else {
        EXPECT_EQ(::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr), 1) << address;
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    }
    TSocket s(::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP));
    // A failed socket, bind or listen gives an empty socket, and the caller reads that as the
    // family being absent; the half-made socket closes when s is destroyed.
    if (s.Get() == INVALID_SOCKET ||
        ::bind(s.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(s.Get(), 4) != 0)
        return TSocket();
    // getsockname reads and writes the length, so it must be reset to the full buffer size.
    length = sizeof storage;
    EXPECT_EQ(::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&storage), &length), 0);
    port = ::ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    return s;
}

std::string OwnExeName() {
    const std::string path = win32::Narrow(cvtest::OwnModulePath());
    // With no separator, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.find_last_of("\\/") + 1);
}

// Wine (8.0 here) lists the listeners with their addresses and ports but gives 0 as every
// socket's owning process id; the port's holder is then an unknown one.
bool UnderWine() {
    // True when ntdll exports wine_get_version.
    return win32::LookupProc<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
}

// What the table should say of a socket held by `pid`.
TPortListener Expected(uint32_t pid, const std::string& name, const std::string& address) {
    // Under Wine only the address can be checked: the pid is 0 and no name is known.
    if (UnderWine())
        return {0, {}, address};
    return {pid, name, address};
}

std::vector<TPortListener> Held(IPortListeners& listeners, uint16_t port) {
    std::vector<TPortListener> found;
    // A failed Find fails the test, but whatever was collected is still returned.
    EXPECT_TRUE(listeners.Find(port, found));
    return found;
}

TEST(Win32PortListeners, FindsThisProcessListeningOnEachKindOfAddress) {
    auto listeners = CreatePlatform().Listeners;
    ASSERT_TRUE(listeners);
    const uint32_t pid = ::GetCurrentProcessId();
    if (UnderWine())
        std::printf("Wine gives no owning process ids: the listeners are checked without them\n");
    // The holder text that PortInUseWarning is expected to end with; an unknown pid is reported as
    // "another program".
    const std::string holder =
        UnderWine() ? "another program" : OwnExeName() + " (PID " + std::to_string(pid) + ")";
    for (const char* address : {"0.0.0.0", "127.0.0.1", "::", "::1"}) {
        SCOPED_TRACE(address);
        uint16_t port = 0;
        TSocket listener = Listen(address, port);
        // Only IPv6 may be absent; an IPv4 address that cannot listen ends the test.
        if (listener.Get() == INVALID_SOCKET) {
            ASSERT_NE(std::string(address).find(':'), std::string::npos) << "IPv4 is always there";
            std::printf("no IPv6 here; %s not checked\n", address);
            continue;
        }
        EXPECT_EQ(Held(*listeners, port),
                  (std::vector<TPortListener>{Expected(pid, OwnExeName(), address)}));
        EXPECT_EQ(PortInUseWarning(*listeners, port),
                  "Port " + std::to_string(port) + " is in use by " + holder);
        if (!UnderWine()) {
            // When the holder's pid is among the server's own processes, no warning is given.
            EXPECT_EQ(PortInUseWarning(*listeners, port, OwnServerProcesses({pid})), "");
        }
        listener.Close();
        // Once the socket is closed, the port must no longer be listed, though Find must still
        // succeed.
        EXPECT_TRUE(Held(*listeners, port).empty());
    }
}

// The probe program listening in a child process, with pipes on its standard input and output.
TEST(Win32PortListeners, FindsAListenerInAChildProcess) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, toChild = nullptr, fromChild = nullptr, childOut = nullptr;
    ASSERT_TRUE(::CreatePipe(&childIn, &toChild, &inherit, 0));
    ASSERT_TRUE(::CreatePipe(&fromChild, &childOut, &inherit, 0));
    // The wrappers close each end if an ASSERT returns early. The parent's ends are then made
    // non-inheritable, so the child holds only its own ends and closing toChild really ends its
    // input.
    win32::THandle childInH(childIn), toChildH(toChild), fromChildH(fromChild), childOutH(childOut);
    ::SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);

    const std::wstring own = cvtest::OwnModulePath();
    const std::wstring folder = own.substr(0, own.find_last_of(L"\\/") + 1);
    // The Wine builds put every program in one folder.
    std::wstring command = L"\"" + folder + L"listen_probe.exe\" 127.0.0.1";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The child's stdin and stdout are the pipe ends; it shares this process's stderr.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Inheriting handles (TRUE) is what passes the inheritable pipe ends to the child.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi));
    win32::THandle process(pi.hProcess), thread(pi.hThread);
    // The parent closes its copies of the child's ends, so a child that dies makes ReadFile fail
    // instead of blocking forever.
    childInH.Reset();
    childOutH.Reset();

    std::string line;
    char c = 0;
    DWORD n = 0;
    while (::ReadFile(fromChild, &c, 1, &n, nullptr) && n == 1 && c != '\n')
        line += c;
    // atoi gives 0 for text that is not a number, such as an error message, and the next check
    // reports that text.
    const uint16_t port = static_cast<uint16_t>(std::atoi(line.c_str()));
    ASSERT_NE(port, 0) << "the probe did not start: '" << line << "'";

    TWin32PortListeners listeners;
    EXPECT_EQ(
        Held(listeners, port),
        (std::vector<TPortListener>{Expected(pi.dwProcessId, "listen_probe.exe", "127.0.0.1")}));

    toChildH.Reset(); // its input ends: it exits
    // Waits at most 10 s; the listener must be gone once the process has ended.
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(Held(listeners, port).empty());
}

} // namespace
