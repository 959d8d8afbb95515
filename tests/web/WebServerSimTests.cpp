// End to end without the window: a fresh sandbox, a default certificate made for the
// computer, the web server's registry values as the panel writes them, the service started;
// then an HTTPS client that trusts only the certificate in the sandbox's "Root" store fetches
// the status page from 127.0.0.1, once checking the address and once the computer's name.
#include "CertTestSupport.h"

#include "config/CvRegistry.h"
#include "platform/FileSystem.h"
#include "platform/ServiceManager.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/Sandbox.h"
#include "support/TempFolder.h"
#include "tools/corvane-sim/SimHttp.h"
#include "tools/corvane-sim/SimWebServer.h"
#include "web/CryptUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace cv;
using namespace cvtest;

namespace {

// Used both as the computer name seen by the service and as the host in the origins and in curl's
// --resolve, so all three agree.
const char* const ComputerName = "pc1.plant.local";

// Polls every 50 ms for up to ms (15 s by default), then checks one last time, so a condition that
// becomes true right at the deadline still counts; a condition that is already true returns at
// once.
template <typename F> bool WaitFor(F condition, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class SimulatedWebServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The sandbox is activated before anything else touches its folder.
        Sandbox.Activate();
        // The status page checks below expect this name in the page the service serves.
        setenv("VORNIX_COMPUTER_NAME", ComputerName, 1);
        // "command -v curl" exits with 0 only when curl is on the PATH; an ASSERT failure in SetUp
        // stops the test before the body runs.
        ASSERT_EQ(Shell("command -v curl").Status, 0) << "curl is needed (scripts/install-deps.sh)";
    }
    // Unset so that tests run later in the same process do not inherit the name.
    void TearDown() override { unsetenv("VORNIX_COMPUTER_NAME"); }

    // The eight values in the order the panel writes them.
    void WriteWebUI(int port, bool https, bool localOnly, bool redirect, const std::string& serial,
                    const std::string& certName) {
        const std::string host = localOnly ? "localhost" : ComputerName;
        const bool defaultPort = port == (https ? 443 : 80);
        const std::string suffix = defaultPort ? "" : ":" + std::to_string(port);
        const std::vector<std::pair<const char*, std::string>> values = {
            {"Port", std::to_string(port)},
            {"Encrypted", https ? "True" : "False"},
            {"CertificateName", certName},
            {"CertificateSerial", serial},
            {"ForwardHTTP", redirect ? "True" : "False"},
            {"WebOriginsURL", (https ? "https://" : "http://") + host + suffix},
            {"WebOriginsWs", (https ? "wss://" : "ws://") + host + suffix},
            {"LocalhostUseOnly", localOnly ? "True" : "False"},
        };
        // The values go under the product's "Corvane Pro\WebUI" key in the order of the vector
        // above.
        for (auto& [name, value] : values)
            WriteProductValue(Registry, "Corvane Pro\\WebUI", name, value);
    }

    void StartService() {
        // Each helper opens its own connection to the sandbox's service manager, asking only for
        // the access that step needs.
        auto scm = Services.Open(winsvc::ManagerConnect);
        ASSERT_TRUE(scm);
        auto service = scm->OpenService("Corvane", winsvc::AccessStart);
        ASSERT_TRUE(service);
        ASSERT_TRUE(service->Start());
        // The state file appearing is taken as the sign that the service is up; on timeout the
        // service log is printed to explain why.
        ASSERT_TRUE(WaitFor([&] { return FileExists(StateFile()); }))
            << ReadText(Sandbox.Dir() + "/services/Corvane/service.log");
    }

    void StopService() {
        auto scm = Services.Open(winsvc::ManagerConnect);
        // Query access is requested along with stop access because the wait below polls the
        // service's status.
        auto service = scm->OpenService("Corvane", winsvc::AccessStop | winsvc::AccessQueryStatus);
        TServiceStatusInfo status;
        ASSERT_TRUE(service->Control(winsvc::ControlStop, status));
        ASSERT_TRUE(WaitFor([&] {
            return service->QueryStatus(status) && status.CurrentState == winsvc::StateStopped;
        }));
    }

    // The simulated service writes one line per listener here and removes the file when it stops.
    std::string StateFile() const { return Sandbox.Dir() + "/sim/webserver"; }

    // The sandbox's trusted roots as one PEM file, the client's only trust.
    std::string ExportRoots() {
        const std::string path = Sandbox.Dir() + "/roots.pem";
        FILE* f = std::fopen(path.c_str(), "w");
        auto root = Store.OpenSystemStore("Root");
        root->Enumerate([&](ICertificate& c) {
            TTestX509 x = ParseDer(c.Encoded());
            PEM_write_X509(f, x.get());
            return true;
        });
        std::fclose(f);
        return path;
    }

    // Members are initialised in declaration order, so Sandbox comes first and its Dir() is ready
    // for the registry, service manager and store built from it.
    TSandbox Sandbox;
    TSandboxRegistry Registry{Sandbox.Dir()};
    TSandboxServiceManager Services{Sandbox.Dir()};
    TSandboxCertificateStore Store{Sandbox.Dir()};
    TRecordingSystemInfo System;
};

TEST_F(SimulatedWebServer, ServesHttpsWithTheDefaultCertificateTrustedThroughRoot) {
    TCryptUtils crypt(Store, System);
    // CreateDefaultCertificate returns an empty serial on failure; the last line recorded by
    // System then holds the reason, shown if the assertion fails.
    const std::string serial = crypt.CreateDefaultCertificate(ComputerName);
    ASSERT_FALSE(serial.empty()) << (System.Lines.empty() ? "" : System.Lines.back());
    const int port = FreePort();
    const int redirectPort = FreePort();
    // The expected state below shows the redirect listener on this port.
    WriteFileAtomic(Sandbox.Dir() + "/sim/web-redirect-port", std::to_string(redirectPort));
    // Arguments are port, HTTPS, not local-only, redirect, the serial just made and the
    // certificate's name.
    WriteWebUI(port, true, false, true, serial, "pc1.plant.local, default");
    StartService();
    EXPECT_EQ(ReadText(StateFile()),
              "https 0.0.0.0:" + std::to_string(port) + " certificate " + serial +
                  "\nredirect 0.0.0.0:" + std::to_string(redirectPort) + "\n");

    const std::string roots = ExportRoots();
    const std::string p = std::to_string(port);
    // --fail turns HTTP errors into a nonzero exit status, and --cacert makes the exported roots
    // the only trusted certificates.
    const std::string curl =
        "curl --silent --show-error --fail --max-time 20 --cacert " + roots + " ";
    // Fetching by address succeeds only if the certificate also covers 127.0.0.1.
    TRun byAddress = Shell(curl + "https://127.0.0.1:" + p + "/");
    EXPECT_EQ(byAddress.Status, 0);
    EXPECT_NE(byAddress.Output.find("The system is running on pc1.plant.local."), std::string::npos)
        << byAddress.Output;
    TRun byName = Shell(curl + "--resolve " + ComputerName + std::string(":") + p +
                        ":127.0.0.1 https://" + ComputerName + ":" + p + "/");
    EXPECT_EQ(byName.Status, 0);
    EXPECT_NE(byName.Output.find("<h1>Corvane</h1>"), std::string::npos);
    // Another name on the same address is refused: the names are really checked.
    EXPECT_EQ(Shell(curl + "--resolve other.plant.local:" + p +
                    ":127.0.0.1 https://other.plant.local:" + p + "/")
                  .Status,
              60);

    // Plain requests are sent on to HTTPS, under the name they came with.
    TRun redirect =
        Shell("curl --silent --max-time 20 -o /dev/null -w '%{http_code} %{redirect_url}' "
              "http://127.0.0.1:" +
              std::to_string(redirectPort) + "/status?x=1");
    EXPECT_EQ(redirect.Output, "301 https://127.0.0.1:" + p + "/status?x=1");

    StopService();
    EXPECT_FALSE(FileExists(StateFile()));
    // curl exits with 7 when it cannot connect.
    EXPECT_EQ(Shell(curl + "https://127.0.0.1:" + p + "/").Status, 7) << "nothing listens any more";
}

TEST_F(SimulatedWebServer, LocalOnlyModeServesPlainHttpOnLoopback) {
    const int port = FreePort();
    WriteWebUI(port, false, true, false, "", "");
    StartService();
    // Local-only binds the loopback address, with plain HTTP because Encrypted was written as
    // "False".
    EXPECT_EQ(ReadText(StateFile()), "http 127.0.0.1:" + std::to_string(port) + "\n");
    TRun page =
        Shell("curl --silent --fail --max-time 20 http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(page.Status, 0);
    EXPECT_NE(page.Output.find("running on pc1.plant.local"), std::string::npos);
    TRun missing =
        Shell("curl --silent --max-time 20 -o /dev/null -w '%{http_code}' http://127.0.0.1:" +
              std::to_string(port) + "/other");
    // Without --fail, an unknown path shows up as its status code in the output.
    EXPECT_EQ(missing.Output, "404");
}

TEST_F(SimulatedWebServer, NoHttpsAndNoRedirectWithoutAUsableCertificate) {
    const int port = FreePort();
    WriteFileAtomic(Sandbox.Dir() + "/sim/web-redirect-port", std::to_string(FreePort()));
    // Both HTTPS and redirect are requested and a redirect port is given, yet the state holds only
    // the HTTPS failure line: no redirect listener starts without a certificate.
    WriteWebUI(port, true, false, true, "0123456789", "gone");
    StartService();
    EXPECT_EQ(ReadText(StateFile()),
              "https unavailable certificate 0123456789 is not in the store\n");
    EXPECT_NE(ReadText(Sandbox.Dir() + "/services/Corvane/service.log")
                  .find("web server: no HTTPS: certificate 0123456789 is not in the store"),
              std::string::npos);
}

TEST_F(SimulatedWebServer, TheFlagFileKeepsItFromStarting) {
    // With this flag file present, the service still starts but logs "web server: off" and never
    // writes the state file.
    WriteFileAtomic(Sandbox.Dir() + "/sim/web-off", "");
    auto scm = Services.Open(winsvc::ManagerConnect);
    auto service = scm->OpenService("Corvane", winsvc::AccessStart);
    ASSERT_TRUE(service && service->Start());
    EXPECT_TRUE(WaitFor([&] {
        return ReadText(Sandbox.Dir() + "/services/Corvane/service.log").find("web server: off") !=
               std::string::npos;
    }));
    EXPECT_FALSE(FileExists(StateFile()));
}

TEST(SimulatedWebSettings, ReadAsTheSystemsWebServerReadsThem) {
    TTempFolder temp;
    TSandboxRegistry registry(temp.Dir());
    // The key is created first, before any values are written under it.
    ASSERT_TRUE(
        registry.CreateKey(std::string(ProductsKey) + "Corvane Pro\\WebUI", winreg::KeyWrite));
    struct TCase {
        std::vector<std::pair<const char*, const char*>> Values;
        int Port;
        bool Encrypted, Forward, LocalOnly;
        const char* Host;
        const char* PortProblem;
    };
    // Only the capitalised "True" and "False" that the panel writes are read: "false", "FALSE" and
    // "true" leave the defaults in place. An origin without a scheme such as "pc9" keeps the
    // computer name, and a port that is not a number, or is above 65535, falls back to 443 with
    // the raw text kept in PortProblem.
    const std::vector<TCase> cases = {
        {{}, 443, true, true, false, "pc1.plant.local", ""},
        {{{"Port", "8443"},
          {"Encrypted", "false"},
          {"ForwardHTTP", "FALSE"},
          {"LocalhostUseOnly", "true"},
          {"WebOriginsURL", "https://web.plant.local:8443"}},
         8443,
         true,
         true,
         false,
         "web.plant.local",
         ""},
        {{{"Port", "80"},
          {"Encrypted", "False"},
          {"ForwardHTTP", "False"},
          {"LocalhostUseOnly", "True"},
          {"WebOriginsURL", "http://localhost"}},
         80,
         false,
         false,
         true,
         "localhost",
         ""},
        {{{"Port", "eighty"}, {"WebOriginsURL", "pc9"}},
         443,
         true,
         true,
         false,
         "pc1.plant.local",
         "eighty"},
        {{{"Port", "65536"}}, 443, true, true, false, "pc1.plant.local", "65536"},
        // An origin that names no host: the computer name, as the control panel reads it.
        {{{"WebOriginsURL", "https://"}}, 443, true, true, false, "pc1.plant.local", ""},
    };
    // Every value is blanked first so nothing from the previous case carries over; the first case
    // shows that a blank value reads like a missing one.
    for (auto& c : cases) {
        for (const char* name :
             {"Port", "Encrypted", "ForwardHTTP", "LocalhostUseOnly", "WebOriginsURL"})
            WriteProductValue(registry, "Corvane Pro\\WebUI", name, "");
        for (auto& [name, value] : c.Values)
            WriteProductValue(registry, "Corvane Pro\\WebUI", name, value);
        sim::TWebSettings s = sim::ReadWebSettings(registry, "pc1.plant.local");
        // The trace labels a failure with the case's first value.
        SCOPED_TRACE(c.Values.empty() ? "no values" : c.Values[0].second);
        EXPECT_EQ(s.Port, c.Port);
        EXPECT_EQ(s.Encrypted, c.Encrypted);
        EXPECT_EQ(s.ForwardHTTP, c.Forward);
        EXPECT_EQ(s.LocalOnly, c.LocalOnly);
        EXPECT_EQ(s.HostName, c.Host);
        EXPECT_EQ(s.PortProblem, c.PortProblem);
    }
}

TEST(SimulatedWebRequests, RedirectsNameOnlyWellFormedHostsAndPaths) {
    sim::TRequestHead r;
    // The request line is split into method and target, and the Host header is taken whole, port
    // included; other headers are accepted and ignored.
    ASSERT_TRUE(sim::ParseRequestHead("GET /a?b=1 HTTP/1.1\r\nHost: pc1:8080\r\nAccept: */*", r));
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/a?b=1");
    EXPECT_EQ(r.Host, "pc1:8080");
    // These are rejected: a version other than HTTP/1.1, a missing version, a doubled space, a
    // control byte in the method, a repeated Host header and a header line without a colon.
    for (const char* bad : {"GET / HTTP/2.0", "GET /", "GET  / HTTP/1.1", "G\x01T / HTTP/1.1",
                            "GET / HTTP/1.1\r\nHost: a\r\nHost: b", "GET / HTTP/1.1\r\nno colon"})
        EXPECT_FALSE(sim::ParseRequestHead(bad, r)) << bad;

    struct TCase {
        const char* Host;
        const char* Expected;
    };
    // RedirectHost drops a port and keeps a bracketed IPv6 literal; a slash, a space, a second
    // port, an unclosed bracket or an empty host all give "", meaning no host to redirect to.
    for (auto& c : std::vector<TCase>{{"pc1.plant.local", "pc1.plant.local"},
                                      {"127.0.0.1:8080", "127.0.0.1"},
                                      {"[::1]:80", "[::1]"},
                                      {"evil.com/x", ""},
                                      {"a b", ""},
                                      {"pc1:80:80", ""},
                                      {"[::1", ""},
                                      {"", ""}})
        EXPECT_EQ(sim::RedirectHost(c.Host), c.Expected) << c.Host;
    EXPECT_EQ(sim::RedirectPath("/status?x=1"), "/status?x=1");
    // A target starting with "//", or an absolute URL, becomes "/", so a redirect cannot point to
    // another host.
    EXPECT_EQ(sim::RedirectPath("//evil.com/"), "/");
    EXPECT_EQ(sim::RedirectPath("http://x/"), "/");
    // All five characters &, <, >, " and ' are escaped.
    EXPECT_EQ(sim::HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

} // namespace
