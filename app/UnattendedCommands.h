#pragma once
// "/Status" and "/Diagnostics": the commands a monitoring agent, a script or a support
// engineer runs, carried out without a window or any widget, each step within a bound, and
// always with an answer. Qt-free: the program and its console companion run the same code.
//
// "/Status" needs no administrator rights: it reads what it can, and its first line on
// standard output is always the status line ("Status: <STATE> - <why>"; with "/Json" one JSON
// document instead), failures and an answer that does not come in time included (UNKNOWN,
// exit status 3). "/Diagnostics FILE" keeps the administrator check, bounded as well; it says
// where it saved the bundle on standard output and exits 0, or says why not on standard error
// and exits 1, leaving no file behind.
#include "app/CommandLine.h"
#include "platform/Console.h"
#include "platform/Platform.h"
#include "status/Diagnostics.h"
#include "status/StatusGatherer.h"

#include <functional>
#include <string>

namespace cv {

struct TCommandContext {
    // The ports; made inside the command, so a failure there is answered too.
    std::function<TPlatform()> MakePlatform = CreatePlatform;
    // Where the text goes: the program's console writer unless a test says otherwise.
    std::function<void(TStandardStream, const std::string&)> Write =
        [](TStandardStream stream, const std::string& text) { WriteStandardText(stream, text); };
    // Called with the exit status once the answer is written; the program ends there
    // (std::_Exit), so nothing runs its clean-up under an item given up on. Tests leave it
    // empty and the command returns.
    std::function<void(int)> Answered;
    TStatusOptions Status;
    // "/Status" answers by then, whatever happens on the way: the items' bound and a little.
    int StatusAnswerMs = 2900;
};

// The log service's port the commands and the window read: the system's, or in a sandbox the
// one VORNIX_SANDBOX_LOG_PORT names.
uint16_t LogServicePortInUse();

// Exit statuses: the verdict (0 to 3) for "/Status"; 0 or 1 for "/Diagnostics".
int RunStatusCommand(const TCommandLine& line, TCommandContext& context);
// `input` gives what the bundle takes from the caller (the settings files' names, the
// environment); it is asked once the administrator check has passed.
int RunDiagnosticsCommand(const TCommandLine& line, TCommandContext& context,
                          const std::function<TDiagnosticsInput()>& input);

// The administrator check: the local service manager opened with full rights, within
// `boundMs`. False with the reason for the person when refused or unanswered.
bool CheckAdministratorRights(const TPlatform& platform, int boundMs, std::string& why);

// The line the window shows in its box when the check fails.
inline constexpr const char* AdministratorRightsText =
    "Vornix Control Panel requires Administrator privileges to run.";

} // namespace cv
