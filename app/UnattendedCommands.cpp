/*
 * Runs the two commands that work without a window. Each one drives a job by calling Step until it
 * reports completion, with CheckSynchronize between steps. Each slow dependency has a bound: a
 * TDeadline for the whole status answer, a polled TBoundedTask for the administrator check, and a
 * short wait for abandoned tasks after a failed diagnostics run. Text goes out through the
 * context's Write, and the exit status through its Answered callback when one is set.
 */
#include "UnattendedCommands.h"

#include "core/MainThread.h"
#include "status/BoundedTask.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace cv {

namespace {

using namespace std::chrono_literals;

// Calls `onTime` on a thread of its own when `ms` pass before it is destroyed.
class TDeadline {
public:
    TDeadline(int ms, std::function<void()> onTime)
        : FThread([this, ms, onTime = std::move(onTime)] {
              std::unique_lock l(FLock);
              if (FChanged.wait_for(l, std::chrono::milliseconds(ms), [this] { return FDone; }))
                  return;
              l.unlock();
              onTime();
          }) {}
    // Blocks until the thread has ended; if onTime is already running, destruction waits for it,
    // which keeps whatever onTime captured by reference alive.
    ~TDeadline() {
        {
            std::lock_guard g(FLock);
            FDone = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDone = false;
    // Declared after the lock, the condition and the flag, so all three exist before the thread
    // that uses them starts.
    std::thread FThread;
};

std::string FailureText(const std::exception* e) {
    return e ? std::string("an unexpected failure: ") + e->what()
             : std::string("an unexpected failure");
}

// Gives a task given up on a moment to let go of what it holds (a writer removing its file).
void LetAbandonedTasksEnd(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    // Polls every 10 ms and returns as soon as no abandoned task runs or the bound passes,
    // whichever comes first.
    while (RunningAbandonedTasks() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
}

} // namespace

uint16_t LogServicePortInUse() {
    return SandboxLogServicePort(SandboxFolder(), std::getenv("VORNIX_SANDBOX_LOG_PORT"))
        .value_or(LogServicePort);
}

bool CheckAdministratorRights(const TPlatform& platform, int boundMs, std::string& why) {
    // A system that is not NT passes without asking the service manager.
    if (platform.System && !platform.System->IsNtPlatform())
        return true;
    if (!platform.Services) {
        why = AdministratorRightsText;
        return false;
    }
    // A service manager that hangs must not hang the command with it.
    TBoundedTask<bool> check([services = platform.Services] {
        return services->Open(winsvc::ManagerAllAccess) != nullptr; // closes at once
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // Polls every 5 ms; with a bound of 2000 ms the loop gives up after about 2000 ms and reports
    // that the manager does not answer.
    while (!check.Done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    if (!check.Done()) {
        why = "The administrator check had no answer within " + std::to_string(boundMs) +
              " ms: the service manager does not answer.";
        return false;
    }
    if (!check.Error().empty()) {
        why = "The administrator check failed: " + check.Error();
        return false;
    }
    if (!check.Take()) {
        why = AdministratorRightsText;
        return false;
    }
    return true;
}

int RunStatusCommand(const TCommandLine& line, TCommandContext& context) {
    SetMainThread();
    const uint16_t port = context.Status.LogServicePort;
    // One answer, from whoever comes first: the command or the clock.
    std::atomic<bool> answered{false};
    auto answer = [&](const TStatusReport& report) {
        bool expected = false;
        // Only the first caller flips the flag from false to true; a later caller, clock or
        // command, writes nothing and gets false.
        if (!answered.compare_exchange_strong(expected, true))
            return false;
        context.Write(TStandardStream::Output,
                      line.Json ? StatusJson(report) : StatusSummary(report));
        return true;
    };
    auto done = [&](int status) {
        if (context.Answered)
            context.Answered(status);
        return status;
    };
    // Stays UNKNOWN; it is returned only when the clock answered first and Answered, if set, did
    // not end the process.
    int status = sl_Unknown;
    {
        // The clock's answer reports UNKNOWN with the bound in its reason, "no answer within 2900
        // ms" with the default.
        TDeadline deadline(context.StatusAnswerMs, [&] {
            if (answer(UnansweredReport(
                    "no answer within " + std::to_string(context.StatusAnswerMs) + " ms", port)))
                done(sl_Unknown);
        });
        try {
            const TPlatform platform = context.MakePlatform();
            TStatusJob job(platform, context.Status);
            while (!job.Step())
                CheckSynchronize(10ms);
            const TStatusReport report = job.TakeReport();
            // Answered before the job's clean-up, which stops the feed's reader.
            if (answer(report))
                return done(report.Level);
        } catch (const std::exception& e) {
            if (answer(UnansweredReport(FailureText(&e), port)))
                return done(sl_Unknown);
        } catch (...) {
            if (answer(UnansweredReport(FailureText(nullptr), port)))
                return done(sl_Unknown);
        }
    }
    // The clock answered first.
    return status;
}

int RunDiagnosticsCommand(const TCommandLine& line, TCommandContext& context,
                          const std::function<TDiagnosticsInput()>& input) {
    SetMainThread();
    auto fail = [&](const std::string& why) {
        context.Write(TStandardStream::Error, "Vornix Control Panel /Diagnostics: " + why + "\n");
        return 1;
    };
    // Checked before the platform is made, so a missing file name is refused without making any
    // ports.
    if (line.File.empty())
        return fail("no file named (/Diagnostics FILE)");
    int status = 1;
    try {
        const TPlatform platform = context.MakePlatform();
        std::string refused;
        if (!CheckAdministratorRights(platform, context.Status.BoundMs, refused)) {
            context.Write(TStandardStream::Error, refused + "\n");
            return 1;
        }
        TDiagnosticsResult result;
        {
            // The job sits in its own scope, so it is destroyed, clean-up included, before its
            // result is judged and reported.
            TDiagnosticsJob job(platform, line.File, input(), context.Status);
            while (!job.Step())
                CheckSynchronize(10ms);
            result = job.Result();
        }
        if (!result.Written) {
            // A failed run first lets abandoned tasks end, for up to one second, before the reason
            // is written.
            LetAbandonedTasksEnd(1s);
            return fail(result.Error);
        }
        std::string text = "Diagnostics saved to " + line.File + "\n";
        // The saved line comes first, then one "Missing: what: reason" line for each item the
        // bundle lacks, all written in a single call.
        for (const auto& m : result.Missing)
            text += "Missing: " + m.What + ": " + m.Reason + "\n";
        context.Write(TStandardStream::Output, text);
        status = 0;
    } catch (const std::exception& e) {
        LetAbandonedTasksEnd(1s);
        return fail(FailureText(&e));
    } catch (...) {
        LetAbandonedTasksEnd(1s);
        return fail(FailureText(nullptr));
    }
    return status;
}

} // namespace cv
