/*
 * Turns a gathered status report into a verdict and into text. Evaluate clears the level and
 * reasons, then checks the service, then the feed (only while the service runs), then the web
 * server's certificate (always). Every finding goes through Raise, which keeps the highest-ranked
 * level and appends every reason in order. UnansweredReport builds the report for a run that read
 * nothing, and StatusSummary renders the human form. The name tables and the UTC and local-time
 * formatters are shared with the JSON output.
 */
#include "StatusReport.h"

#include "core/Text.h"
#include "service/ServiceStatus.h"

#include <cstdio>
#include <ctime>

namespace cv {

// Any value outside the four known levels is written as "UNKNOWN".
const char* StatusLevelText(TStatusLevel level) {
    switch (level) {
    case sl_Ok:
        return "OK";
    case sl_Warning:
        return "WARNING";
    case sl_Critical:
        return "CRITICAL";
    default:
        return "UNKNOWN";
    }
}

// Everything but warm and hot, including cold and values outside the enum, is written as "COLD".
const char* ApplicationStateName(TApplicationState state) {
    switch (state) {
    case as_Warm:
        return "WARM";
    case as_Hot:
        return "HOT";
    default:
        return "COLD";
    }
}

const char* ShadowingPhaseName(TShadowingPhase phase) {
    static const char* names[] = {"NONE",         "TO_WARM_SEND",   "WARM_SEND",
                                  "TO_HOT_SEND",  "HOT_SEND",       "TO_WARM_RECEIVE",
                                  "WARM_RECEIVE", "TO_HOT_RECEIVE", "HOT_RECEIVE"};
    // The nine names follow the enum order up to sp_Hot_Receive; any larger value falls back to
    // "NONE".
    return phase <= sp_Hot_Receive ? names[phase] : "NONE";
}

std::string UtcTimeText(const TSystemTime& t) {
    char buf[40];
    // The fields are printed as they are, without range checks; the 40-byte buffer leaves room
    // beyond the 20 characters of a normal timestamp.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return buf;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February are counted with the previous year, so each counted year starts in
    // March and a leap day falls last.
    y -= m <= 2;
    // The era is rounded toward minus infinity for negative years, so yoe always lies between 0
    // and 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day of the year is counted from March 1. For m=3, d=1 this gives (0+2)/5+0 = 0; for m=1
    // it gives (153*10+2)/5 = 306, plus d-1.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last constant makes 1970-01-01 give 0. That date gives era 4 and doe 135080, and
    // 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The fields as UTC seconds, whatever zone they were read in.
int64_t FieldSeconds(const std::tm& t) {
    // The broken-down fields are counted as if they were UTC; subtracting the real epoch time from
    // this yields the zone offset.
    return DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * 86400 + t.tm_hour * 3600 +
           t.tm_min * 60 + t.tm_sec;
}

std::string WithOffset(const std::tm& t, int64_t offsetSeconds) {
    // The sign is printed separately from the absolute value, so an offset of -19800 seconds gives
    // 330 minutes and "-05:30", never "-5:-30".
    const int64_t minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  offsetSeconds < 0 ? '-' : '+', int(minutes / 60), int(minutes % 60));
    return buf;
}

} // namespace

std::string LocalTimeText(TDateTime local) {
    // A value of 0 stands for "no time" and gives empty text.
    if (local == 0)
        return {};
    int y, m, d, h, n, sec, ms;
    DecodeDateTime(local, y, m, d, h, n, sec, ms);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = n;
    t.tm_sec = sec;
    // With tm_isdst set to -1, mktime decides whether summer time applies at that date.
    t.tm_isdst = -1; // the rules of that date decide
    const std::time_t at = std::mktime(&t);
    // If mktime cannot place the moment, the result is empty text rather than a guessed offset.
    if (at == std::time_t(-1))
        return {};
    // mktime has put the fields right: a time skipped by a change to summer time moves on.
    return WithOffset(t, FieldSeconds(t) - static_cast<int64_t>(at));
}

std::string LocalTimeNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    // The offset is derived the same way as in LocalTimeText: the local fields read as UTC, minus
    // the current epoch time.
    return WithOffset(t, FieldSeconds(t) - static_cast<int64_t>(now));
}

std::string FeedRowText(const TRow& row) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(row.Timestamp(), y, m, d, h, n, s, ms);
    char time[40];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, n, s, ms);
    std::string severity = SeverityText(row.Severity());
    // A severity without a text name is written as its number, so the column is never empty.
    if (severity.empty())
        severity = std::to_string(int(row.Severity()));
    // A missing category or application leaves an empty field between the tabs, so every row has
    // six columns.
    return std::string(time) + '\t' + severity + '\t' + row.Source() + '\t' +
           (row.HasCategory() ? row.Category() : std::string()) + '\t' +
           (row.HasApplication() ? std::to_string(row.Application()) : std::string()) + '\t' +
           row.AllLinesCombined();
}

namespace {

// Levels are compared by rank, not by their numbers, because UNKNOWN (3) must stay below CRITICAL
// (2). A lower level never replaces a higher one, but its reason is still appended.
void Raise(TStatusReport& r, TStatusLevel level, std::string reason) {
    // Critical outranks unknown, which outranks a warning.
    auto rank = [](TStatusLevel l) {
        switch (l) {
        case sl_Critical:
            return 3;
        case sl_Unknown:
            return 2;
        case sl_Warning:
            return 1;
        default:
            return 0;
        }
    };
    if (rank(level) > rank(r.Level))
        r.Level = level;
    r.Reasons.push_back(std::move(reason));
}

void EvaluateFeed(TStatusReport& r) {
    const TFeedReport& f = r.Feed;
    // If the feed could not be reached, nothing more about it is known, so this is the only feed
    // reason.
    if (!f.Connected) {
        Raise(r, sl_Warning,
              "the log service cannot be reached at " + f.Host + ":" + std::to_string(f.Port));
        return;
    }
    if (f.Applications.empty()) {
        Raise(r, sl_Warning, "the log service reported no application");
        return;
    }
    // One warning is given per application that did not report its state.
    for (const auto& a : f.Applications)
        if (!a.StateReported)
            Raise(r, sl_Warning,
                  "application " + std::to_string(a.Number) + " " + a.Name + " reported no state");
}

void EvaluateCertificate(TStatusReport& r) {
    const TWebReport& w = r.Web;
    // Unreadable settings give UNKNOWN even before it is known whether HTTPS is in use.
    if (!w.Read) {
        Raise(r, sl_Unknown,
              "the web server's settings cannot be read" +
                  (w.Error.empty() ? std::string() : ": " + w.Error));
        return;
    }
    if (!w.UseHTTPS)
        return; // the certificate is not in use
    const TCertificateReport& c = w.Certificate;
    if (c.Serial.empty()) {
        Raise(r, sl_Warning, "the web server uses HTTPS but no certificate is selected");
        return;
    }
    // This is checked before Found, since a certificate whose key could not be looked at is
    // reported as not found too.
    if (c.KeyUnreadable) {
        Raise(r, sl_Unknown,
              "whether the web server's certificate " + c.Serial +
                  " can be used is not known: it " + c.Problem);
        return;
    }
    if (!c.Found) {
        Raise(r, sl_Warning,
              "the web server's certificate " + c.Serial + " " +
                  (c.Problem.empty() ? std::string("cannot be used") : c.Problem));
        return;
    }
    // " at <UTC time>" is added only when the end of validity is known.
    const std::string at = c.HasNotAfter ? " at " + UtcTimeText(c.NotAfter) : std::string();
    switch (c.State) {
    case cs_Expired:
        Raise(r, sl_Critical, "the web server's certificate expired" + at);
        break;
    case cs_NotYetValid:
        Raise(r, sl_Warning, "the web server's certificate is not valid yet");
        break;
    case cs_Valid:
        // The comparison is strict: 29 days left warns, 30 does not.
        if (c.DaysLeft < CertificateWarningDays)
            Raise(r, sl_Warning,
                  "the web server's certificate ends in " + std::to_string(c.DaysLeft) + " days," +
                      at);
        break;
    }
}

} // namespace

// Level and Reasons are reset first, so Evaluate can run again on the same report without reasons
// piling up.
void Evaluate(TStatusReport& r) {
    r.Level = sl_Ok;
    r.Reasons.clear();
    const TServiceReport& s = r.Service;
    if (!s.Installed) {
        Raise(r, sl_Critical, "the service is not installed");
    } else if (!s.Read) {
        Raise(r, sl_Unknown,
              "the service's state cannot be read" +
                  (s.Error.empty() ? std::string() : ": " + s.Error));
    } else {
        // The lower-cased state text is built before the switch and used in the warning and
        // critical reasons.
        const std::string state = LowerCase(TCvService::StatusText(int32_t(s.State)));
        switch (s.State) {
        case winsvc::StateRunning:
            EvaluateFeed(r);
            break;
        case winsvc::StateStartPending:
        case winsvc::StateContinuePending:
            Raise(r, sl_Warning, "the service is " + state);
            break;
        case winsvc::StateStopped:
        case winsvc::StateStopPending:
        case winsvc::StatePausePending:
        case winsvc::StatePaused:
            Raise(r, sl_Critical, "the service is " + state);
            break;
        // Any state not listed above gives UNKNOWN and names its raw number.
        default:
            Raise(r, sl_Unknown,
                  "the service reports the unknown state " + std::to_string(s.State));
        }
    }
    // The certificate is judged whatever the service's state, so a stopped service with an expired
    // certificate gives two reasons.
    EvaluateCertificate(r);
}

// Installed keeps its default of true, so Evaluate would not call the service missing; the level
// and reason are set directly here, not by Evaluate.
TStatusReport UnansweredReport(const std::string& why, uint16_t logServicePort) {
    TStatusReport r;
    r.Version = ProgramVersion();
    r.Service.Error = why;
    r.Processes.Error = why;
    r.Feed.Host = "localhost";
    r.Feed.Port = logServicePort;
    r.Feed.Error = why;
    r.Web.Error = why;
    r.Level = sl_Unknown;
    r.Reasons = {why};
    return r;
}

std::string StatusSummary(const TStatusReport& r) {
    std::string out = std::string("Status: ") + StatusLevelText(r.Level);
    for (size_t i = 0; i < r.Reasons.size(); ++i)
        out += (i == 0 ? " - " : "; ") + r.Reasons[i];
    out += "\n";

    const TServiceReport& s = r.Service;
    out += "Service: ";
    if (!s.Installed)
        out += "not installed";
    else if (!s.Read)
        out += "unknown (" + s.Error + ")";
    else
        out += TCvService::StatusText(int32_t(s.State)) + ", start type " +
               TCvService::StartTypeText(s.StartType) +
               (s.ProcessId ? ", process id " + std::to_string(s.ProcessId) : std::string());
    out += "\n";

    const TProcessCountReport& p = r.Processes;
    out += "Processes: ";
    out += p.Read ? std::to_string(p.Kernel) + " kernel, " + std::to_string(p.Client) + " client"
                  : "not read (" + p.Error + ")";
    out += "\n";

    const TFeedReport& f = r.Feed;
    const std::string where = f.Host + ":" + std::to_string(f.Port);
    out +=
        "Log feed: " + (f.Connected ? "connected to " + where : "not connected (" + where + ")") +
        "\n";
    // The system line prints the stored StartupTime text as it is, with "-" when empty, not the
    // offset form used in the JSON.
    if (f.SysInfoReceived) {
        const TSysInfo& i = f.SysInfo;
        out += "System: package " + i.Package + ", base system " + i.BaseSystem + ", system ID " +
               i.SystemID + ", customer " + i.Customer + ", site " + i.Site + ", started " +
               (i.StartupTime.empty() ? std::string("-") : i.StartupTime) + "\n";
    }
    // "None reported" is printed only while connected; a feed that was not reached prints no
    // application lines.
    if (f.Connected && f.Applications.empty())
        out += "Applications: none reported\n";
    for (const auto& a : f.Applications)
        out += "Application " + std::to_string(a.Number) + " " + a.Name + ": " +
               (a.StateReported ? ApplicationStateName(a.State) : "no state") + ", shadowing " +
               ShadowingPhaseName(a.Phase) + "\n";

    const TWebReport& w = r.Web;
    out += "Web server: ";
    if (!w.Read)
        out += "unknown (" + w.Error + ")";
    else
        out += "port " + std::to_string(w.Port) + ", HTTPS " + (w.UseHTTPS ? "on" : "off") +
               ", redirect " + (w.Redirect ? "on" : "off") + ", local-only " +
               (w.LocalOnly ? "on" : "off") + ", host name " + w.HostName;
    out += "\n";
    // The certificate line appears whenever the settings were read, even with HTTPS off, though
    // Evaluate then ignores the certificate.
    if (w.Read) {
        const TCertificateReport& c = w.Certificate;
        out += "Certificate: ";
        if (c.Serial.empty())
            out += "none selected";
        else if (!c.Found)
            out += "serial " + c.Serial + " " +
                   (c.Problem.empty() ? std::string("cannot be used") : c.Problem);
        else {
            out += "\"" + c.Subject + "\", serial " + c.Serial;
            if (c.HasNotAfter)
                out += ", ends " + UtcTimeText(c.NotAfter);
            // An expired or not yet valid certificate shows its state in place of the days left.
            out += c.State == cs_Expired       ? std::string(", expired")
                   : c.State == cs_NotYetValid ? std::string(", not valid yet")
                                               : ", " + std::to_string(c.DaysLeft) + " days left";
        }
        out += "\n";
    }
    out += "Version: " + r.Version + "\n";
    return out;
}

} // namespace cv
