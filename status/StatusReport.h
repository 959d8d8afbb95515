#pragma once
// What "/Status" reports: the service, the process counts, the log feed, the web server's
// settings and certificate, and the program's version, with one verdict by the convention of
// monitoring plugins (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN) and the reasons for it.
#include "core/DateTime.h"
#include "notify/Model.h"
#include "platform/CertificateStore.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace cv {

enum TStatusLevel : uint8_t { sl_Ok = 0, sl_Warning = 1, sl_Critical = 2, sl_Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
const char* StatusLevelText(TStatusLevel level);

// A certificate ending sooner than this many days is a warning.
constexpr int32_t CertificateWarningDays = 30;

struct TServiceReport {
    bool Read = false;      // the state was read
    bool Installed = true;  // false only when the manager says there is no such service
    uint32_t State = 0;     // the service states (1 stopped ... 7 paused); 0 when not read
    int32_t StartType = 5;  // 0 to 4, or 5 when it cannot be read
    uint32_t ProcessId = 0; // 0 while stopped or not known
    std::string Error;      // why the state was not read
};

// The version of the JSON's fields; raised whenever a field changes its meaning.
constexpr int StatusJsonFormat = 1;

struct TProcessCountReport {
    bool Read = false; // a snapshot of the processes was taken
    int32_t Kernel = 0;
    int32_t Client = 0;
    std::string Error;
};

struct TApplicationReport {
    int32_t Number = 0;
    std::string Name;
    TApplicationState State = as_Cold;
    TShadowingPhase Phase = sp_None;
    bool StateReported = false; // an "AS" key gave the state; otherwise it is only assumed cold
};

struct TFeedReport {
    std::string Host;
    uint16_t Port = 0;
    bool Connected = false; // a connection was made while the feed was read
    bool SysInfoReceived = false;
    TSysInfo SysInfo;
    std::set<std::string> SysInfoKeys; // the "SYS.INFO." keys that came, without the prefix
    std::vector<TApplicationReport> Applications; // by number
    std::vector<std::string> Rows;                // the rows received, as FeedRowText gives them
    std::string Error;
};

enum TCertificateState : uint8_t { cs_Valid = 0, cs_NotYetValid = 1, cs_Expired = 2 };

struct TCertificateReport {
    std::string Serial;  // as the web server's settings name it; empty: none selected
    bool Found = false;  // "My" holds a server certificate with that serial and its key
    std::string Problem; // when not: why the web server cannot use it ("is not in the ...")
    // Its private key could not be looked at for want of rights: whether it can be used is
    // not known.
    bool KeyUnreadable = false;
    std::string Subject; // simple name format
    bool HasNotAfter = false;
    TSystemTime NotAfter; // UTC
    TCertificateState State = cs_Expired;
    int32_t DaysLeft = 0; // whole days to the end of validity; 0 once it has ended
};

struct TWebReport {
    bool Read = false;
    int32_t Port = 443;
    bool UseHTTPS = true;
    bool LocalOnly = false;
    std::string HostName;
    bool Redirect = true;
    TCertificateReport Certificate;
    std::string Error;
};

struct TStatusReport {
    std::string Version;
    TServiceReport Service;
    TProcessCountReport Processes;
    TFeedReport Feed;
    TWebReport Web;
    // Set by Evaluate.
    TStatusLevel Level = sl_Unknown;
    std::vector<std::string> Reasons;
};

// The verdict: CRITICAL when the service is stopped (or stopping, paused), not installed, or
// the certificate in use has expired; else UNKNOWN when the service's state or the web
// server's settings cannot be read; else WARNING when the service is starting, or running
// while the feed cannot be reached or reports no application or one without its state, or
// the certificate in use ends within CertificateWarningDays, is not valid yet or is missing;
// else OK. The certificate counts only while the web server uses HTTPS.
void Evaluate(TStatusReport& report);

// The report of a run that read nothing: every item not read for `why`, UNKNOWN for `why`.
TStatusReport UnansweredReport(const std::string& why, uint16_t logServicePort);

// The human summary: the status line first ("Status: <STATE> - <why>"), then one line per
// item, each ending with "\n".
std::string StatusSummary(const TStatusReport& report);
// One JSON object with the fields the README lists, ending with "\n".
std::string StatusJson(const TStatusReport& report);

// One feed row as a line: time, severity, source, category, application and the lines,
// tab-separated.
std::string FeedRowText(const TRow& row);

// "COLD", "WARM", "HOT"; "NONE", "TO_WARM_SEND", ... as the feed spells them.
const char* ApplicationStateName(TApplicationState state);
const char* ShadowingPhaseName(TShadowingPhase phase);

// yyyy-mm-ddThh:nn:ssZ
std::string UtcTimeText(const TSystemTime& t);
// A local date-time with the offset from UTC in force at that moment,
// yyyy-mm-ddThh:nn:ss+hh:mm; empty for 0 (no time) or a moment the system cannot place.
std::string LocalTimeText(TDateTime local);
// Now, the same way.
std::string LocalTimeNowText();

// The program's version, "major.minor.patch".
std::string ProgramVersion();

} // namespace cv
