// "/Status" and "/Diagnostics" as the program and its console companion run them: always an
// answer, the status line (or the one JSON document) first on standard output, whatever fails
// on the way, within the bound; and the administrator check bounded too.
#include "app/UnattendedCommands.h"

#include "platform/Unavailable.h"
#include "support/RecordingSystemInfo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace cv;
using namespace std::chrono_literals;

namespace {

// What the command wrote, stream by stream, and how it ended.
struct TCapture {
    // Write and Answered may be called from a thread other than the test's, since the command can
    // go on after answering, so both callbacks take this lock before touching the strings or the
    // vector.
    std::mutex Lock;
    std::string Output, Errors;
    // Each status passed to the Answered callback; the tests expect exactly one entry, so a second
    // answer shows as a second element.
    std::vector<int> Answered;

    // The callbacks capture `this`, so this TCapture must outlive every use of the returned
    // context, including work the command leaves running after it returns.
    TCommandContext Context() {
        TCommandContext c;
        c.Write = [this](TStandardStream stream, const std::string& text) {
            std::lock_guard g(Lock);
            (stream == TStandardStream::Output ? Output : Errors) += text;
        };
        c.Answered = [this](int status) {
            std::lock_guard g(Lock);
            Answered.push_back(status);
        };
        // A port with no listener makes the log-service read fail rather than hang. BoundMs 300 is
        // the bound the "no answer within 300 ms" messages below name.
        c.Status.LogServicePort = 1; // nobody answers there
        c.Status.BoundMs = 300;
        c.Status.FeedReadMs = 100;
        return c;
    }
};

// Builds the command line directly, bypassing ParseCommandLine; by default it has no JSON and no
// file.
TCommandLine Line(uint8_t code, bool json = false, std::string file = {}) {
    TCommandLine line;
    line.Code = code;
    line.Json = json;
    line.File = std::move(file);
    return line;
}

// A service manager whose every call waits until the test lets it go.
class THangingServices : public IServiceManager {
public:
    // Blocks every caller until Release sets FReleased, then returns nullptr; the predicate form
    // of wait also rides out spurious wake-ups.
    std::unique_ptr<IServiceManagerHandle> Open(uint32_t) override {
        std::unique_lock l(FLock);
        FChanged.wait(l, [&] { return FReleased; });
        return nullptr;
    }
    uint32_t LastError() const override { return ERROR_ACCESS_DENIED_CODE; }
    // Must be called before the test ends, so that callers still blocked in Open can return.
    void Release() {
        std::lock_guard l(FLock);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReleased = false;
};

// A process table that cannot take a snapshot.
class TNoProcesses : public IProcessTable {
public:
    // Taking a snapshot fails, so no process list can be read.
    bool Snapshot(std::vector<TSnapshotEntry>&) override { return false; }
    std::unique_ptr<IProcessHandle> Open(uint32_t, uint32_t) override { return {}; }
    std::string FileVersion(const std::string&) override { return {}; }
    uint32_t CurrentProcessId() override { return 1; }
    void EnableDebugPrivilege() override {}
    uint32_t LastError() const override { return ERROR_ACCESS_DENIED_CODE; }
};

// Every port unavailable (as without a sandbox), the system a recording one.
TPlatform QuietPlatform() {
    TPlatform p;
    p.System = std::make_shared<cvtest::TRecordingSystemInfo>();
    p.Processes = std::make_shared<TNoProcesses>();
    FillUnavailable(p);
    return p;
}

// Whatever MakePlatform throws, a std::exception or not, the text form must open with "Status:
// UNKNOWN - " plus the reason and still print a Service line. It must return 3, leave standard
// error empty and answer exactly once. The JSON form must carry the same reason as its only entry.
TEST(StatusCommand, AFailureOnTheWayIsStillTheStatusLineFirst) {
    struct TCase {
        const char* What;
        std::function<TPlatform()> Make;
        const char* Reason;
    } cases[] = {
        {"an exception", []() -> TPlatform { throw std::runtime_error("no ports today"); },
         "an unexpected failure: no ports today"},
        {"something that is no exception", []() -> TPlatform { throw 42; },
         "an unexpected failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCapture text;
        TCommandContext context = text.Context();
        context.MakePlatform = c.Make;
        EXPECT_EQ(RunStatusCommand(Line(cmdStatus), context), 3);
        EXPECT_EQ(text.Output.substr(0, text.Output.find('\n')),
                  std::string("Status: UNKNOWN - ") + c.Reason);
        EXPECT_NE(text.Output.find("\nService: unknown ("), std::string::npos) << text.Output;
        EXPECT_EQ(text.Errors, "");
        EXPECT_EQ(text.Answered, std::vector<int>{3});

        TCapture json;
        context = json.Context();
        context.MakePlatform = c.Make;
        EXPECT_EQ(RunStatusCommand(Line(cmdStatus, true), context), 3);
        // nlohmann::json::parse throws on trailing text, so this also proves the output holds
        // nothing besides the document.
        const auto document = nlohmann::json::parse(json.Output); // one document, nothing else
        EXPECT_EQ(document["status"], 3);
        EXPECT_EQ(document["status_text"], "UNKNOWN");
        EXPECT_EQ(document["format"], 1);
        EXPECT_EQ(document["reasons"], nlohmann::json::array({c.Reason}));
        EXPECT_TRUE(document["service"]["state"].is_null());
    }
}

// Platform creation takes 700 ms while the answer is due after 200 ms. The UNKNOWN line is written
// on time, RunStatusCommand itself returns only when the slow step ends, and the late result
// writes no second status line and gives no second answer.
TEST(StatusCommand, AnAnswerThatDoesNotComeInTimeIsUnknownOnce) {
    TCapture text;
    TCommandContext context = text.Context();
    context.StatusAnswerMs = 200;
    context.MakePlatform = [] {
        std::this_thread::sleep_for(700ms); // a step nothing else bounds
        return QuietPlatform();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunStatusCommand(Line(cmdStatus), context), 3);
    // The test has no process to end: the command goes on, and answers no second time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
    EXPECT_EQ(text.Output.substr(0, text.Output.find('\n')),
              "Status: UNKNOWN - no answer within 200 ms");
    // Searching from index 1 skips the "Status:" that opens the first line.
    EXPECT_EQ(text.Output.find("Status:", 1), std::string::npos) << text.Output;
    EXPECT_EQ(text.Answered, std::vector<int>{3});
}

// Open never returns on its own, so the service read must give up after the context's 300 ms and
// the whole command must return well within 2 s.
TEST(StatusCommand, AServiceManagerThatNeverAnswersIsUnknownWithinTheBound) {
    auto services = std::make_shared<THangingServices>();
    TCapture text;
    TCommandContext context = text.Context();
    context.MakePlatform = [&] {
        TPlatform p = QuietPlatform();
        p.Services = services;
        return p;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunStatusCommand(Line(cmdStatus), context), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // rfind with position 0 tests only whether the output starts with the expected text.
    EXPECT_EQ(text.Output.rfind("Status: UNKNOWN - the service's state cannot be read: no answer "
                                "within 300 ms",
                                0),
              0u)
        << text.Output;
    EXPECT_EQ(text.Answered, std::vector<int>{3});
    // Releases the blocked Open and then polls for up to 5 s until the command's abandoned tasks
    // have ended, so none of them is still running when the test's objects go.
    services->Release();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (RunningAbandonedTasks() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
}

// Each failure, namely no file, a throwing platform, a failed administrator check or a check that
// gets no answer, must give exit 1, exactly the expected line on standard error, nothing on
// standard output, no call to the gatherer and no file in the folder.
TEST(DiagnosticsCommand, EveryFailureIsOneLineOnStandardErrorAndNoFile) {
    cvtest::TTempFolder temp;
    const std::string zip = temp.Dir() + "/bundle.zip";
    auto services = std::make_shared<THangingServices>();
    struct TCase {
        const char* What;
        TCommandLine Line;
        std::function<TPlatform()> Make;
        const char* Error;
    } cases[] = {
        {"no file", Line(cmdDiagnostics), QuietPlatform,
         "Vornix Control Panel /Diagnostics: no file named (/Diagnostics FILE)\n"},
        {"a failure on the way", Line(cmdDiagnostics, false, zip),
         []() -> TPlatform { throw std::runtime_error("no ports today"); },
         "Vornix Control Panel /Diagnostics: an unexpected failure: no ports today\n"},
        {"no administrator rights", Line(cmdDiagnostics, false, zip), QuietPlatform,
         "Vornix Control Panel requires Administrator privileges to run.\n"},
        {"a service manager that never answers", Line(cmdDiagnostics, false, zip),
         [&] {
             TPlatform p = QuietPlatform();
             p.Services = services;
             return p;
         },
         "The administrator check had no answer within 300 ms: the service manager does not "
         "answer.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCapture text;
        TCommandContext context = text.Context();
        context.MakePlatform = c.Make;
        bool asked = false;
        const auto start = std::chrono::steady_clock::now();
        // The third argument gathers the bundle's input; it sets `asked`, which shows whether
        // gathering started before the check.
        EXPECT_EQ(RunDiagnosticsCommand(c.Line, context,
                                        [&] {
                                            asked = true;
                                            return TDiagnosticsInput{};
                                        }),
                  1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(text.Errors, c.Error);
        EXPECT_EQ(text.Output, "");
        EXPECT_FALSE(asked) << "nothing is gathered before the check has passed";
        // No finished or partial archive may be left behind.
        EXPECT_TRUE(std::filesystem::is_empty(temp.Dir()));
    }
    services->Release();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (RunningAbandonedTasks() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
}

} // namespace
