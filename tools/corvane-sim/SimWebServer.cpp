/*
 * Serves the sandbox's simulated web interface the way the registry settings ask, from Start until
 * Stop. Start reads the settings and builds either one plain HTTP listener, or an HTTPS listener
 * plus an optional listener that redirects to it, and gives each listener its own thread. Each
 * thread accepts and answers one connection at a time until a byte on the shared wake pipe ends
 * its poll. Start records what it opened, or could not open, in the sandbox file sim/webserver.
 * Stop removes that file, and the destructor calls Stop.
 */
#include "SimWebServer.h"

#include "SimHttp.h"

#include "config/CvRegistry.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/posix/PosixSystemInfo.h"
#include "platform/sandbox/SandboxCertificateStore.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "web/CryptUtils.h"
#include "web/WebServerSettings.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sim {

namespace {

// A head that has no blank line within 8192 bytes gets a 400 answer.
constexpr size_t MaxRequestHead = 8192;
// Applies to each receive and each send, so a silent client holds its listener's thread for about
// 5 s per blocked call.
constexpr int ClientTimeoutSeconds = 5;

// Content-Length is the body's size even when headOnly drops the body, as HEAD needs. extraHeaders
// must end with CRLF, and every response closes the connection.
std::string Response(int code, const char* reason, const std::string& extraHeaders,
                     const std::string& body, bool headOnly) {
    std::string r = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n" +
                    "Content-Type: text/html; charset=utf-8\r\n" +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                    "Connection: close\r\n\r\n";
    if (!headOnly)
        r += body;
    return r;
}

std::string Page(const std::string& title, const std::string& text) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head>\n<body><h1>" + HtmlEscape(title) + "</h1>\n<p>" + HtmlEscape(text) +
           "</p></body></html>\n";
}

// A listening IPv4 socket; -1 with errno when the port cannot be had.
int Listen(bool loopbackOnly, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // errno is saved across close so that the caller's strerror names the bind or listen
        // failure.
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace

TWebSettings ReadWebSettings(cv::IRegistry& registry, const std::string& computerName) {
    // The values as the control panel reads them, through its own reader.
    const cv::TWebUISettings v = cv::ReadWebUIValues(registry, computerName);
    TWebSettings s;
    s.Port = v.Port;
    // An empty port text is no problem; only a nonempty text that the registry parser rejects is
    // kept, for Start to log.
    if (int32_t port = 0; !v.PortText.empty() && !cv::TryPortFromRegistry(v.PortText, port))
        s.PortProblem = v.PortText;
    s.Encrypted = v.UseHTTPS;
    s.CertificateSerial = v.Serial;
    s.ForwardHTTP = v.Redirect;
    s.LocalOnly = v.LocalOnly;
    s.HostName = v.HostName;
    return s;
}

// Owns its socket and TLS context, and frees both on destruction; there is one instance per open
// port.
struct TWebServer::TListener {
    int Fd = -1;
    SSL_CTX* Tls = nullptr;   // HTTPS when set
    bool Redirect = false;    // answers every request with a redirect to HTTPS
    int HttpsPort = 443;      // where a redirect points
    std::string FallbackHost; // a redirect's host when the request names none
    std::string PageText;
    std::thread Thread;

    ~TListener() {
        if (Fd >= 0)
            ::close(Fd);
        SSL_CTX_free(Tls);
    }

    // poll waits with no timeout. The wake pipe is never read, so once Stop writes its byte the
    // pipe stays readable, and that one byte ends every listener's loop.
    void Serve(const std::atomic<bool>& stopping, int wake) {
        while (!stopping) {
            pollfd fds[2] = {{Fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            // Each connection is handled inline before the next accept, so a listener serves one
            // client at a time.
            if (fds[0].revents & POLLIN) {
                int client = ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Handle(client);
                    ::close(client);
                }
            }
        }
    }

    // One request per connection, each bounded in size and time.
    void Handle(int client) {
        timeval tv{ClientTimeoutSeconds, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        SSL* ssl = nullptr;
        if (Tls) {
            ssl = SSL_new(Tls);
            // A failed TLS handshake closes the connection without any answer.
            if (!ssl || !SSL_set_fd(ssl, client) || SSL_accept(ssl) <= 0) {
                SSL_free(ssl);
                ERR_clear_error();
                return;
            }
        }
        auto receive = [&](char* buf, size_t n) -> long {
            if (ssl) {
                int r = SSL_read(ssl, buf, static_cast<int>(n));
                return r > 0 ? r : -1;
            }
            ssize_t r = ::recv(client, buf, n, 0);
            return r > 0 ? r : -1;
        };
        auto sendAll = [&](const std::string& data) {
            size_t done = 0;
            while (done < data.size()) {
                long n =
                    ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                        : ::send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += static_cast<size_t>(n);
            }
        };
        std::string head;
        size_t end = std::string::npos;
        char buf[2048];
        // Each read is capped by the room left: with 8000 bytes held, at most 192 more are read,
        // so head never passes 8192. A closed, failed or timed-out read also ends the loop,
        // leaving end unset, which produces the 400 answer.
        while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < MaxRequestHead) {
            long n = receive(buf, std::min(sizeof buf, MaxRequestHead - head.size()));
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        TRequestHead request;
        // Only the head up to the blank line is parsed; any body after it is ignored.
        if (end == std::string::npos ||
            !ParseRequestHead(std::string_view(head).substr(0, end), request)) {
            sendAll(Response(400, "Bad Request", "",
                             Page("Bad Request", "The request was not understood."), false));
        } else {
            sendAll(Answer(request));
        }
        // One-way close of the TLS session before freeing it; the errors it leaves are cleared so
        // they do not linger on the thread's OpenSSL error queue.
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
    }

    std::string Answer(const TRequestHead& request) const {
        const bool headOnly = request.Method == "HEAD";
        // A redirect listener answers every method and target this way, before the method check.
        if (Redirect) {
            // The host comes from the request's Host header through RedirectHost, or else from the
            // configured host name. The port is written only when it is not 443, e.g. ":8443" for
            // HTTPS on 8443.
            std::string host = RedirectHost(request.Host);
            if (host.empty())
                host = FallbackHost;
            std::string location = "https://" + host +
                                   (HttpsPort == 443 ? "" : ":" + std::to_string(HttpsPort)) +
                                   RedirectPath(request.Target);
            return Response(301, "Moved Permanently", "Location: " + location + "\r\n",
                            Page("Moved", "This page is served over HTTPS."), headOnly);
        }
        if (request.Method != "GET" && request.Method != "HEAD")
            return Response(405, "Method Not Allowed", "Allow: GET, HEAD\r\n",
                            Page("Method Not Allowed", "Only pages are served here."), false);
        // Only "/" and "/index.html" exist; a HEAD on another target gets the 404 head without a
        // body.
        if (request.Target != "/" && request.Target != "/index.html")
            return Response(404, "Not Found", "", Page("Not Found", "There is no such page."),
                            headOnly);
        return Response(200, "OK", "", Page("Corvane", PageText), headOnly);
    }
};

TWebServer::TWebServer(std::string sandbox) : FSandbox(std::move(sandbox)) {}

TWebServer::~TWebServer() {
    Stop();
}

void TWebServer::Log(const std::string& line) {
    std::printf("web server: %s\n", line.c_str());
    std::fflush(stdout);
}

void TWebServer::Start() {
    if (cv::FileExists(FSandbox + "/sim/web-off")) {
        Log("off");
        return;
    }
    std::signal(SIGPIPE, SIG_IGN); // a client that goes away must not end the service
    if (::pipe2(FWake, O_CLOEXEC) != 0) {
        Log(std::string("cannot start: ") + std::strerror(errno));
        return;
    }
    cv::TSandboxRegistry registry(FSandbox);
    cv::TPosixSystemInfo system(FSandbox);
    const std::string computer = system.ComputerName();
    const TWebSettings s = ReadWebSettings(registry, computer);
    if (!s.PortProblem.empty())
        Log("\"" + s.PortProblem + "\" is no port; using 443");
    // Used only for messages and the state file; the socket's address comes from LocalOnly in
    // Listen.
    const std::string address = s.LocalOnly ? "127.0.0.1" : "0.0.0.0";
    std::vector<std::string> state;

    // A port that cannot be had is logged and recorded as unavailable, and the caller gets null.
    auto open = [&](int port, const char* what) -> std::unique_ptr<TListener> {
        int fd = Listen(s.LocalOnly, port);
        if (fd < 0) {
            Log(std::string("cannot listen for ") + what + " on " + address + ":" +
                std::to_string(port) + ": " + std::strerror(errno));
            state.push_back(std::string(what) + " unavailable " + address + ":" +
                            std::to_string(port));
            return nullptr;
        }
        auto l = std::make_unique<TListener>();
        l->Fd = fd;
        Log(std::string(what) + " on " + address + ":" + std::to_string(port));
        return l;
    };

    const std::string pageText = "The system is running on " + computer + ".";
    // The problem kept is the first failing check, in this order: no serial, not in the store,
    // unreadable certificate, unreadable key, then a context that rejects them.
    if (s.Encrypted) {
        std::string problem;
        SSL_CTX* ctx = nullptr;
        if (s.CertificateSerial.empty()) {
            problem = "no certificate is selected";
        } else {
            cv::TSandboxCertificateStore store(FSandbox);
            std::vector<uint8_t> der;
            std::string keyPem;
            // The certificate the control panel's list shows as selected.
            cv::TCryptUtils crypt(store, system);
            const bool found =
                crypt.VisitSelectedServerCertificate(s.CertificateSerial, [&](cv::ICertificate& c) {
                    der = c.Encoded();
                    keyPem = store.PrivateKeyPem(c);
                });
            // d2i_X509 advances p past the certificate, so a separate pointer is passed rather
            // than der's data.
            const unsigned char* p = der.data();
            X509* x = der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            BIO* bio = keyPem.empty()
                           ? nullptr
                           : BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
            EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
            if (!found)
                problem = "certificate " + s.CertificateSerial + " is not in the store";
            else if (!x)
                problem = "certificate " + s.CertificateSerial + " cannot be read";
            else if (!key)
                problem = "the private key of certificate " + s.CertificateSerial +
                          " cannot be read (error " + std::to_string(store.LastError()) + ")";
            else {
                ctx = SSL_CTX_new(TLS_server_method());
                // TLS 1.2 is the lowest version accepted. Any failure while building the context
                // is reported as a key mismatch.
                if (!ctx || !SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) ||
                    SSL_CTX_use_certificate(ctx, x) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1 ||
                    SSL_CTX_check_private_key(ctx) != 1) {
                    problem =
                        "the private key does not belong to certificate " + s.CertificateSerial;
                    SSL_CTX_free(ctx);
                    ctx = nullptr;
                }
            }
            // The context holds its own references to the certificate and key, so the local ones
            // are freed on every path; these free functions accept null.
            X509_free(x);
            EVP_PKEY_free(key);
            BIO_free(bio);
            ERR_clear_error();
        }
        if (!ctx) {
            Log("no HTTPS: " + problem);
            state.push_back("https unavailable " + problem);
        } else if (auto l = open(s.Port, "https")) {
            l->Tls = ctx;
            l->PageText = pageText + " Served over HTTPS.";
            state.push_back("https " + address + ":" + std::to_string(s.Port) + " certificate " +
                            s.CertificateSerial);
            FListeners.push_back(std::move(l));
        } else {
            SSL_CTX_free(ctx);
        }
        // Without HTTPS there is nothing to send plain requests on to.
        if (s.ForwardHTTP && !FListeners.empty()) {
            // Stays 80 unless sim/web-redirect-port holds a number from 1 to 65535. A redirect
            // port equal to the HTTPS port opens no redirect listener.
            int redirectPort = 80;
            if (auto text = cv::ReadFileBytes(FSandbox + "/sim/web-redirect-port")) {
                int32_t n = 0;
                if (cv::TryStrToInt(cv::Trim(*text), n) && n >= 1 && n <= 65535)
                    redirectPort = n;
            }
            std::unique_ptr<TListener> l;
            if (redirectPort != s.Port && (l = open(redirectPort, "redirect"))) {
                l->Redirect = true;
                l->HttpsPort = s.Port;
                l->FallbackHost = s.HostName;
                state.push_back("redirect " + address + ":" + std::to_string(redirectPort));
                FListeners.push_back(std::move(l));
            }
        }
    } else if (auto l = open(s.Port, "http")) {
        l->PageText = pageText;
        state.push_back("http " + address + ":" + std::to_string(s.Port));
        FListeners.push_back(std::move(l));
    }

    for (auto& l : FListeners) {
        TListener* listener = l.get();
        // Threads start only after every listener exists. Each gets a raw pointer, which stays
        // valid because the unique_ptr in FListeners owns the listener until Stop clears it after
        // joining.
        listener->Thread = std::thread([this, listener] { listener->Serve(FStopping, FWake[0]); });
    }
    try {
        cv::WriteFileAtomic(FSandbox + "/sim/webserver", cv::Join(state, "\n") + "\n");
    } catch (const std::exception& e) {
        Log(std::string("cannot write its state: ") + e.what());
    }
}

void TWebServer::Stop() {
    if (FWake[1] < 0)
        return;
    // A thread busy with a client when Stop comes sees the flag at the top of its loop; the wake
    // byte ends the threads waiting in poll.
    FStopping = true;
    char c = 1;
    while (::write(FWake[1], &c, 1) < 0 && errno == EINTR) {
    }
    for (auto& l : FListeners)
        if (l->Thread.joinable())
            l->Thread.join();
    // Cleared only after the joins, so sockets are closed and TLS contexts freed once no thread
    // uses them.
    FListeners.clear();
    ::close(FWake[0]);
    ::close(FWake[1]);
    // Marking the pipe closed makes a later Stop, such as the destructor's after an explicit Stop,
    // return at once.
    FWake[0] = FWake[1] = -1;
    cv::DeleteFileAt(FSandbox + "/sim/webserver");
    Log("stopped");
}

} // namespace sim
