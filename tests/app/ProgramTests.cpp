// The built program against a sandbox: the command-line commands.
#include "config/CvRegistry.h"
#include "platform/sandbox/SandboxCertificateStore.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/Sandbox.h"
#include "web/CertTestSupport.h"
#include "web/WebServerSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test's own environment, passed on to the spawned first window.
extern char** environ;

using namespace cv;
using cvtest::TSandbox;

namespace {

// Returns 0 when the manager, the service or the query fails, so 0 means "not read"; WaitForState
// just keeps polling then.
uint32_t StateOf(const std::string& sandbox) {
    TSandboxServiceManager m(sandbox);
    auto scm = m.Open(winsvc::ManagerConnect);
    auto s = scm ? scm->OpenService("Corvane", winsvc::AccessQueryStatus) : nullptr;
    TServiceStatusInfo st;
    return s && s->QueryStatus(st) ? st.CurrentState : 0;
}

// Polls every 50 ms for up to 10 s and returns true at the first match.
bool WaitForState(const std::string& sandbox, uint32_t state) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (StateOf(sandbox) == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The runtime folder is created with owner-only permissions, as an XDG runtime directory requires.
// The offscreen Qt platform lets the program run without a display, and VORNIX_SANDBOX points it
// at the sandbox.
std::vector<std::string> PanelEnvironment(const TSandbox& sb) {
    const std::string runtime = sb.Dir() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {"VORNIX_SANDBOX=" + sb.Dir(), "QT_QPA_PLATFORM=offscreen",
            "XDG_RUNTIME_DIR=" + runtime};
}

// Returns an empty string when the file cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// An administrator's restart script: each command returns once its state is reached, so the
// next one never meets a pending state it would be refused in.
TEST(ProgramCommands, ARestartScriptLeavesTheSystemRunning) {
    // Unlike the test below, this one checks the state at once after each command returns, with no
    // polling. That holds only if /Start and /Stop wait for their state.
    TSandbox sb;
    const auto env = PanelEnvironment(sb);
    ASSERT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
    EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateRunning) << "running when /Start returns";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
        EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateStopped) << "stopped when /Stop returns";
        EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
        EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateRunning);
    }
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
}

// The sandbox is made with "--start-type 4", whose start the program refuses as disabled. Standard
// error goes to a file so the exact message can be matched, and the service must stay stopped.
TEST(ProgramCommands, ARefusedCommandExitsOneAndSaysWhyOnStandardError) {
    TSandbox sb({"--start-type", "4"});
    const std::string errors = sb.Dir() + "/stderr.txt";
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, PanelEnvironment(sb), errors), 1);
    EXPECT_NE(ReadAll(errors).find("Vornix Control Panel /Start: the start was refused: the "
                                   "service is disabled (error 1058)\n"),
              std::string::npos)
        << ReadAll(errors);
    EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateStopped);
}

// "/Stop /start" is a stop, since the lowercase spelling is no switch. The states are polled here
// rather than checked at once.
TEST(ProgramCommands, StartAndStopRunWithoutAWindowAndExitZero) {
    TSandbox sb;
    const std::string runtime = sb.Dir() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"VORNIX_SANDBOX=" + sb.Dir(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + runtime};
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
    EXPECT_TRUE(WaitForState(sb.Dir(), winsvc::StateRunning));
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop", "/start"}, env), 0);
    EXPECT_TRUE(WaitForState(sb.Dir(), winsvc::StateStopped));
    // Stopping a stopped service: the state asked for is there.
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
    // The command mode makes no single-instance test: no block was ever created.
    for (auto& e : std::filesystem::directory_iterator(runtime))
        EXPECT_EQ(e.path().filename().string().find("vornix-block-"), std::string::npos);
}

// One window per executable, however it was started: by its full path, relative to the
// working folder, through a link, or with extra separators in the path.
TEST(ProgramInstances, EverySpellingOfThePathFindsTheRunningWindow) {
    // The first window runs with its output discarded, and the test waits up to 20 s for its block
    // file. Three other spellings of the executable's path must each find that window and exit 0,
    // not 124 from `timeout`. The first window must still be running at the end before it is
    // killed and reaped.
    TSandbox sb;
    const auto env = PanelEnvironment(sb);
    // The strings live in envStrings so the pointers collected in envp stay valid until
    // posix_spawn has used them.
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = CONTROL_PANEL_PATH;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t first = 0;
    ASSERT_EQ(posix_spawn(&first, argv[0], &quiet, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // Registered once its block is in the runtime folder.
    const std::string runtime = sb.Dir() + "/runtime";
    // Uses the same "vornix-block-" prefix as the check in
    // StartAndStopRunWithoutAWindowAndExitZero.
    auto registered = [&] {
        for (auto& e : std::filesystem::directory_iterator(runtime))
            if (e.path().filename().string().find("vornix-block-") != std::string::npos)
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!registered() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(registered());

    const std::filesystem::path exe(CONTROL_PANEL_PATH);
    const std::string link = sb.Dir() + "/panel-link";
    std::filesystem::create_symlink(exe, link);
    // Each variable is single-quoted for the `env` command in the shell lines below.
    std::string environment;
    for (const auto& e : env)
        environment += "'" + e + "' ";
    struct TSpelling {
        const char* What;
        std::string Command;
    } spellings[] = {
        {"relative",
         "cd '" + exe.parent_path().string() + "' && exec ./" + exe.filename().string()},
        {"through a link", "exec '" + link + "'"},
        {"extra separators",
         "exec '" + exe.parent_path().string() + "//./" + exe.filename().string() + "'"},
    };
    for (const auto& s : spellings) {
        // A second window would wait for its user: the bound ends it with status 124.
        const cvtest::TRun run =
            cvtest::Shell("env " + environment + "timeout 20 sh -c \"" + s.Command + "\"");
        EXPECT_EQ(run.Status, 0) << s.What << ": a second window opened";
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running.
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first window still runs";
    // SIGKILL cannot be caught; the blocking waitpid then reaps the child so it leaves no zombie.
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
}

// ---------------------------------------------------------------- "/Status" and "/Diagnostics"

namespace {

// Single-quotes for a POSIX shell, with each ' becoming '\'' (close, escaped quote, reopen). For
// example, ab'c becomes 'ab'\''c'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The simulated log service on a port of its own, following the sandbox's system, ended with
// the object.
class TLogService {
public:
    // If the spawn fails, FPid stays 0 and no waiting is done. Otherwise the constructor polls
    // every 20 ms, up to 200 times, for an accepted connection. It never fails outright; a service
    // that never listens shows up as feed errors in the tests.
    TLogService(const std::string& sandbox, uint16_t port) {
        std::vector<std::string> args = {TSandbox::SimPath(),  "logservice", "--port",
                                         std::to_string(port), "--sandbox",  sandbox};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            FPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Listening once a connection is taken.
        for (int i = 0; i < 200 && FPid && !Listening(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGTERM ends the simulated service; waitpid reaps it before the sandbox's folder can go.
    ~TLogService() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }

private:
    static bool Listening(uint16_t port) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }
    pid_t FPid = 0;
};

// A server certificate with its private key in the sandbox's "My" store, valid from
// `fromSeconds` to `toSeconds` around now, selected for the web server with HTTPS on.
void SelectCertificate(const std::string& sandbox, uint8_t serial, long fromSeconds,
                       long toSeconds) {
    // The certificate carries the given serial and validity window plus the server-authentication
    // usage. Its key-provider info names the container "web" in the machine keyset, and the
    // matching key is placed in the sandbox under that name. The registry then selects it by
    // serial with HTTPS on.
    TSandboxCertificateStore store(sandbox);
    cvtest::TTestCertSpec spec;
    spec.CommonName = "pc1.plant.local";
    spec.Serial = {serial};
    spec.NotBeforeSeconds = fromSeconds;
    spec.NotAfterSeconds = toSeconds;
    spec.HasUsageExtension = true;
    spec.UsageExtension = {"1.3.6.1.5.5.7.3.1"}; // server authentication
    auto key = cvtest::MakeTestKey();
    auto cert = store.CreateFromEncoded(cvtest::MakeCertificateDer(spec, key.get()));
    // ASSERT_* in a void function returns from this function only; the calling test goes on.
    ASSERT_TRUE(cert);
    TKeyProvInfo info{"web", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    cert->SetKeyProvInfo(&info);
    cvtest::PutKey(sandbox, "web", key.get());
    ASSERT_TRUE(store.OpenSystemStore("My")->Add(*cert));
    TSandboxRegistry registry(sandbox);
    // Two uppercase hex digits and the terminator, so 0x41 is stored as "41", the serial the JSON
    // checks expect.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", serial);
    WriteProductValue(registry, WebUIProduct, "CertificateSerial", text);
    WriteProductValue(registry, WebUIProduct, "Encrypted", "True");
}

// The program run with `args` in the sandbox, its standard output kept in `output`.
int RunPanel(const TSandbox& sb, uint16_t logPort, const std::string& args, std::string& output) {
    // Each variable is quoted, but `args` is appended as given so the shell splits it into words;
    // callers quote a path with Quote. The result is the shell's exit status.
    std::string command;
    for (const auto& e : PanelEnvironment(sb))
        command += Quote(e) + " ";
    command += "VORNIX_SANDBOX_LOG_PORT=" + std::to_string(logPort) + " " +
               Quote(CONTROL_PANEL_PATH) + " " + args;
    const cvtest::TRun r = cvtest::Shell("env " + command);
    output = r.Output;
    return r.Status;
}

// check_status.py's verdict on the JSON: empty when it holds, else what differs.
std::string CheckStatus(const std::string& json, const std::string& folder,
                        const std::vector<std::string>& expectations) {
    // Overwrites status.json in the folder on each call, then runs the check script with the
    // README path, the file and each expectation as separate quoted arguments.
    const std::string file = folder + "/status.json";
    std::ofstream(file, std::ios::binary) << json;
    std::string command =
        "python3 " + Quote(CHECK_STATUS_SCRIPT) + " " + Quote(README_PATH) + " " + Quote(file);
    for (const auto& e : expectations)
        command += " " + Quote(e);
    const cvtest::TRun r = cvtest::Shell(command);
    return r.Status == 0 ? std::string() : r.Output;
}

} // namespace

// Each case gets a fresh sandbox, certificate 0x41 with its own validity window, and the log
// service when wanted. The service is started when the case runs, and its folder is removed when
// it is not installed. "/Status /Json" must then give the case's exit and fields. "/Json /Stop
// /Status" must behave the same and start with "{", and plain "/Status" must open with the
// matching verdict.
TEST(ProgramStatus, EachInstallationsVerdictAndItsJson) {
    // Seconds per day. An end of 10 days plus an hour gives days_left=10 and a warning, and an end
    // one hour ago gives days_left=0 and CRITICAL.
    constexpr long Day = 86400;
    struct TCase {
        const char* What;
        bool Installed, Running, LogService;
        long CertificateFrom, CertificateTo;
        int Exit;
        std::vector<std::string> Fields;
    };
    const TCase cases[] = {
        {"running with the log service",
         true,
         true,
         true,
         -Day,
         400 * Day,
         0,
         {"status=0", "status_text=\"OK\"", "format=1", "service.state_text=\"Running\"",
          "feed.connected=true", "feed.error=null", "feed.system.received=true",
          "web_server.certificate.state=\"valid\"", "web_server.certificate.serial=\"41\""}},
        {"running without the log service",
         true,
         true,
         false,
         -Day,
         400 * Day,
         1,
         {"status=1", "feed.connected=false", "feed.applications=[]"}},
        {"stopped",
         true,
         false,
         true,
         -Day,
         400 * Day,
         2,
         {"status=2", "service.state=1", "service.state_text=\"Stopped\"",
          "service.start_type_text=\"Manual\"", "service.process_id=null"}},
        {"not installed",
         false,
         false,
         true,
         -Day,
         400 * Day,
         2,
         {"status=2", "service.installed=false", "service.read=false", "service.state=null",
          "service.start_type=null", "reasons=[\"the service is not installed\"]"}},
        {"a certificate ending in ten days",
         true,
         true,
         true,
         -Day,
         10 * Day + 3600,
         1,
         {"status=1", "web_server.certificate.state=\"valid\"",
          "web_server.certificate.days_left=10", "feed.connected=true"}},
        {"an expired certificate",
         true,
         true,
         true,
         -10 * Day,
         -3600,
         2,
         {"status=2", "status_text=\"CRITICAL\"", "web_server.certificate.state=\"expired\"",
          "web_server.certificate.days_left=0", "service.state_text=\"Running\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSandbox sb;
        // The simulated system's web server would want port 443.
        std::ofstream(sb.Dir() + "/sim/web-off");
        SelectCertificate(sb.Dir(), 0x41, c.CertificateFrom, c.CertificateTo);
        // The port is chosen even without a log service, so the feed then fails with "cannot be
        // reached at localhost:<port>".
        const uint16_t port = cvtest::FreePort();
        std::unique_ptr<TLogService> log;
        if (c.LogService)
            log = std::make_unique<TLogService>(sb.Dir(), port);
        if (c.Running) {
            ASSERT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, PanelEnvironment(sb)), 0);
        }
        // Done after the optional start, so the service is gone by the time the command reads it.
        if (!c.Installed)
            std::filesystem::remove_all(sb.Dir() + "/services/Corvane");

        std::string json;
        EXPECT_EQ(RunPanel(sb, port, "/Status /Json", json), c.Exit);
        EXPECT_EQ(CheckStatus(json, sb.Dir(), c.Fields), "");
        // A local ISO 8601 time with seconds and a ±hh:mm offset, for example
        // 2000-01-01T12:00:00+01:00.
        if (c.Running && c.LogService) {
            // The system's start as local time with its offset from UTC.
            const std::regex startup(
                "\"startup_time\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d\"");
            EXPECT_TRUE(std::regex_search(json, startup)) << json;
        }
        if (c.Installed && c.Running && !c.LogService) {
            EXPECT_EQ(CheckStatus(json, sb.Dir(),
                                  {"feed.error=\"the log service cannot be reached at localhost:" +
                                   std::to_string(port) + "\""}),
                      "");
        }
        std::string summary;
        EXPECT_EQ(RunPanel(sb, port, "/Json /Stop /Status", summary), c.Exit)
            << "the last switch wins; /Json anywhere";
        EXPECT_EQ(summary.rfind("{", 0), 0u);
        EXPECT_EQ(RunPanel(sb, port, "/Status", summary), c.Exit);
        // Indexed by the exit value; no case expects 3, so three entries cover all of them.
        const char* verdicts[] = {"Status: OK", "Status: WARNING", "Status: CRITICAL"};
        EXPECT_EQ(summary.rfind(verdicts[c.Exit], 0), 0u) << summary;
        EXPECT_NE(summary.find("\nVersion: "), std::string::npos) << summary;
    }
}

// With the service and the log service running, the bundle goes to a path with a space, which
// Quote keeps as one argument. Output must open with "Diagnostics saved to " plus the path, and
// the bundle script checks the listed member texts, a text that must be absent and index.txt as
// the first member. Without a file, or with a folder that does not exist, the command exits 1 and
// says why.
TEST(ProgramDiagnostics, TheCommandWritesTheBundleOrSaysWhyNot) {
    TSandbox sb;
    std::ofstream(sb.Dir() + "/sim/web-off");
    const uint16_t port = cvtest::FreePort();
    TLogService log(sb.Dir(), port);
    ASSERT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, PanelEnvironment(sb)), 0);
    const std::string zip = sb.Dir() + "/support bundle.zip";
    std::string output;
    ASSERT_EQ(RunPanel(sb, port, "/Diagnostics " + Quote(zip), output), 0);
    EXPECT_EQ(output.rfind("Diagnostics saved to " + zip + "\n", 0), 0u) << output;
    // The rows come from the status read; the settings files were never written here.
    const cvtest::TRun check = cvtest::Shell(
        "python3 " + Quote(CHECK_BUNDLE_SCRIPT) + " " + Quote(zip) +
        " --contains 'feed.txt=Vornix Log Service connected' 'status.json=\"connected\": true'"
        " 'service.txt=State: Running (4)' 'processes.txt=cvkernel.exe'"
        " --missing 'settings/VornixControlPanel_Settings.xml: not written yet' --first index.txt");
    EXPECT_EQ(check.Status, 0) << check.Output;

    const std::string errors = sb.Dir() + "/stderr.txt";
    std::vector<std::string> env = PanelEnvironment(sb);
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Diagnostics"}, env, errors), 1);
    EXPECT_NE(ReadAll(errors).find("Vornix Control Panel /Diagnostics: no file named"),
              std::string::npos)
        << ReadAll(errors);
    EXPECT_EQ(
        TSandbox::Run({CONTROL_PANEL_PATH, "/Diagnostics", sb.Dir() + "/none/b.zip"}, env, errors),
        1);
    // The error line must name the path it could not write.
    EXPECT_NE(ReadAll(errors).find("/none/b.zip"), std::string::npos) << ReadAll(errors);
}

// A monitoring agent under an account without administrator rights gets the verdict of what it
// can read, the status line first; a support script asking for the bundle gets the refusal at
// once, never a box that waits for a person.
TEST(ProgramStatus, WithoutAdministratorRightsStatusAnswersAndDiagnosticsRefuses) {
    // As administrator, /Status is OK. Run with user rights, /Status is UNKNOWN because the
    // certificate's key cannot be read, yet the service line is still there and standard error
    // stays empty; the JSON shows certificate.found as null. /Diagnostics is refused at once with
    // exit 1 and writes no file.
    TSandbox sb;
    std::ofstream(sb.Dir() + "/sim/web-off");
    SelectCertificate(sb.Dir(), 0x41, -86400, 400 * 86400);
    const uint16_t port = cvtest::FreePort();
    TLogService log(sb.Dir(), port);
    ASSERT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, PanelEnvironment(sb)), 0);
    std::string output;
    ASSERT_EQ(RunPanel(sb, port, "/Status", output), 0) << output;

    // The certificate's private key lies in the machine's key store, out of a user's reach:
    // whether the web server can use it is not known.
    const std::string errors = sb.Dir() + "/stderr.txt";
    auto asUser = [&](const std::string& args) {
        // `timeout 30` turns a hang into exit status 124 instead of blocking the test; the braces
        // group the command with its standard-error redirect.
        std::string command = "{ timeout 30 env VORNIX_SANDBOX_RIGHTS=user";
        for (const auto& e : PanelEnvironment(sb))
            command += " " + Quote(e);
        command += " VORNIX_SANDBOX_LOG_PORT=" + std::to_string(port) + " " +
                   Quote(CONTROL_PANEL_PATH) + " " + args + " 2>" + Quote(errors) + "; }";
        return cvtest::Shell(command);
    };
    cvtest::TRun r = asUser("/Status");
    EXPECT_EQ(r.Status, 3) << "124: it waited until the time-out";
    EXPECT_EQ(r.Output.substr(0, r.Output.find('\n')),
              "Status: UNKNOWN - whether the web server's certificate 41 can be used is not "
              "known: it has a private key this account may not read")
        << r.Output;
    EXPECT_NE(r.Output.find("\nService: Running, start type Manual, process id "),
              std::string::npos)
        << "read without administrator rights: " << r.Output;
    EXPECT_EQ(ReadAll(errors), "");

    r = asUser("/Json /Status");
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(CheckStatus(r.Output, sb.Dir(),
                          {"status=3", "service.read=true", "web_server.read=true",
                           "web_server.certificate.found=null", "processes.read=true"}),
              "");

    r = asUser("/Diagnostics x.zip");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(ReadAll(errors), "Vornix Control Panel requires Administrator privileges to run.\n");
    EXPECT_FALSE(std::filesystem::exists(sb.Dir() + "/x.zip"));
    // Stops the service the test started.
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, PanelEnvironment(sb)), 0);
}

// A service manager that never answers: the status line and UNKNOWN within the command's
// bound, and the administrator check of "/Diagnostics" gives up as well.
TEST(ProgramStatus, AServiceManagerThatNeverAnswersIsUnknownWithinTheBound) {
    // The flag file makes the sandbox's service manager stop answering. The program's bound shows
    // as 2600 ms in the messages, and both forms of /Status and the administrator check of
    // /Diagnostics must finish in under 4 s. The flag is removed at the end.
    TSandbox sb;
    std::ofstream(sb.Dir() + "/" + TSandboxServiceManager::HungManagerFlag);
    const uint16_t port = cvtest::FreePort();
    struct TCase {
        const char* Args;
        int Exit;
        const char* FirstLine; // how standard output opens; the JSON's first reason for "/Json"
    } cases[] = {
        {"/Status", 3,
         "Status: UNKNOWN - the service's state cannot be read: no answer within 2600 ms"},
        {"/Status /Json", 3, "the service's state cannot be read: no answer within 2600 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args);
        const auto start = std::chrono::steady_clock::now();
        std::string output;
        EXPECT_EQ(RunPanel(sb, port, c.Args, output), c.Exit);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(4000))
            << "the command answers within 3 s of its start";
        // The text form is checked by its opening line, and the JSON form by the check script and
        // its first reason.
        if (std::string(c.Args).find("/Json") == std::string::npos)
            EXPECT_EQ(output.rfind(c.FirstLine, 0), 0u) << output;
        else {
            EXPECT_EQ(
                CheckStatus(output, sb.Dir(),
                            {"status=3", "service.read=false", "service.installed=true",
                             "service.state=null", "service.error=\"no answer within 2600 ms\""}),
                "");
            // Matches the pretty-printed layout, with a four-space indent, so only the first entry
            // of "reasons" can satisfy it.
            EXPECT_NE(output.find(std::string("\"reasons\": [\n    \"") + c.FirstLine + "\""),
                      std::string::npos)
                << output;
        }
    }
    const std::string errors = sb.Dir() + "/stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Diagnostics", sb.Dir() + "/x.zip"},
                            PanelEnvironment(sb), errors),
              1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(ReadAll(errors), "The administrator check had no answer within 2600 ms: the "
                               "service manager does not answer.\n");
    // The check failed before anything was written.
    EXPECT_FALSE(std::filesystem::exists(sb.Dir() + "/x.zip"));
    std::filesystem::remove(sb.Dir() + "/" + TSandboxServiceManager::HungManagerFlag);
}
