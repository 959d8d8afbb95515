// The verdict of "/Status" by the monitoring convention, and its JSON when the feed sends text
// that is not UTF-8.
#include "status/StatusReport.h"

#include "platform/ServiceManager.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

// A healthy installation: running, the feed connected with every application's state, a
// certificate with a year left.
TStatusReport Healthy() {
    // Each field is set so that every check passes; each case below breaks exactly one thing.
    TStatusReport r;
    r.Service.Read = true;
    r.Service.State = winsvc::StateRunning;
    r.Feed.Host = "localhost";
    r.Feed.Port = 21850;
    r.Feed.Connected = true;
    // The fifth field is whether the state was reported; the "without its state" case clears it
    // for index 1, number 2, hence "application 2 SCADA".
    r.Feed.Applications = {{1, "MAIN", as_Hot, sp_None, true},
                           {2, "SCADA", as_Warm, sp_None, true}};
    r.Web.Read = true;
    r.Web.UseHTTPS = true;
    r.Web.Certificate.Serial = "1A2B";
    r.Web.Certificate.Found = true;
    r.Web.Certificate.State = cs_Valid;
    // The warning starts below 30 days: the cases show 29 warns and 30 stays OK.
    r.Web.Certificate.DaysLeft = 365;
    r.Web.Certificate.HasNotAfter = true;
    // Printed as 2030-01-02T03:04:05Z in the expired reason and in the summary's "ends in" reason.
    r.Web.Certificate.NotAfter = {2030, 1, 2, 3, 4, 5, 0};
    return r;
}

// Each case starts from a fresh Healthy report, applies one change, evaluates it and checks the
// level and the start of the first reason.
TEST(StatusVerdict, FollowsTheMonitoringConvention) {
    struct TCase {
        const char* What;
        void (*Change)(TStatusReport&);
        TStatusLevel Level;
        // Compared as a prefix, so an expected reason without the ": detail" part still matches a
        // longer one.
        const char* Reason; // the first reason; empty for none
    };
    const TCase cases[] = {
        {"healthy", [](TStatusReport&) {}, sl_Ok, ""},
        {"feed not reached", [](TStatusReport& r) { r.Feed.Connected = false; }, sl_Warning,
         "the log service cannot be reached at localhost:21850"},
        {"no application", [](TStatusReport& r) { r.Feed.Applications.clear(); }, sl_Warning,
         "the log service reported no application"},
        {"an application without its state",
         [](TStatusReport& r) { r.Feed.Applications[1].StateReported = false; }, sl_Warning,
         "application 2 SCADA reported no state"},
        {"certificate ends in 29 days", [](TStatusReport& r) { r.Web.Certificate.DaysLeft = 29; },
         sl_Warning, "the web server's certificate ends in 29 days"},
        {"certificate ends in 30 days", [](TStatusReport& r) { r.Web.Certificate.DaysLeft = 30; },
         sl_Ok, ""},
        {"certificate expired", [](TStatusReport& r) { r.Web.Certificate.State = cs_Expired; },
         sl_Critical, "the web server's certificate expired at 2030-01-02T03:04:05Z"},
        {"certificate not valid yet",
         [](TStatusReport& r) { r.Web.Certificate.State = cs_NotYetValid; }, sl_Warning,
         "the web server's certificate is not valid yet"},
        {"no certificate selected", [](TStatusReport& r) { r.Web.Certificate.Serial.clear(); },
         sl_Warning, "the web server uses HTTPS but no certificate is selected"},
        {"selected certificate gone",
         [](TStatusReport& r) {
             r.Web.Certificate.Found = false;
             r.Web.Certificate.Problem = "is not in the certificate store";
         },
         sl_Warning, "the web server's certificate 1A2B is not in the certificate store"},
        {"expired certificate while HTTPS is off",
         [](TStatusReport& r) {
             // With HTTPS off the certificate is not judged at all, even when it has expired.
             r.Web.UseHTTPS = false;
             r.Web.Certificate.State = cs_Expired;
         },
         sl_Ok, ""},
        {"stopped", [](TStatusReport& r) { r.Service.State = winsvc::StateStopped; }, sl_Critical,
         "the service is stopped"},
        {"stopped: the feed no longer matters",
         [](TStatusReport& r) {
             // Only the first reason is checked, and it must be the stop rather than the feed.
             r.Service.State = winsvc::StateStopped;
             r.Feed.Connected = false;
         },
         sl_Critical, "the service is stopped"},
        {"paused", [](TStatusReport& r) { r.Service.State = winsvc::StatePaused; }, sl_Critical,
         "the service is paused"},
        {"starting", [](TStatusReport& r) { r.Service.State = winsvc::StateStartPending; },
         sl_Warning, "the service is start pending"},
        {"not installed",
         [](TStatusReport& r) {
             // Resetting the whole struct first means only Installed decides the reason.
             r.Service = {};
             r.Service.Installed = false;
         },
         sl_Critical, "the service is not installed"},
        {"state not read",
         [](TStatusReport& r) {
             // With Service reset it counts as not read, and the reason ends with this Error after
             // a colon.
             r.Service = {};
             r.Service.Error = "no answer within 2600 ms";
         },
         sl_Unknown, "the service's state cannot be read: no answer within 2600 ms"},
        {"state not read, certificate expired: critical outranks unknown",
         [](TStatusReport& r) {
             // The level comes from the certificate, yet the first reason is still the service's.
             r.Service = {};
             r.Web.Certificate.State = cs_Expired;
         },
         sl_Critical, "the service's state cannot be read"},
        {"state not read, certificate ending: unknown outranks a warning",
         [](TStatusReport& r) {
             // Together with the case above this gives the ranking Critical over Unknown over
             // Warning.
             r.Service = {};
             r.Web.Certificate.DaysLeft = 3;
         },
         sl_Unknown, "the service's state cannot be read"},
        {"web settings not read",
         [](TStatusReport& r) {
             // Web settings left unread make the verdict Unknown, just as the service's do.
             r.Web = {};
             r.Web.Error = "no answer within 2600 ms";
         },
         sl_Unknown, "the web server's settings cannot be read: no answer within 2600 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TStatusReport r = Healthy();
        c.Change(r);
        Evaluate(r);
        EXPECT_EQ(r.Level, c.Level);
        // An empty expected reason means no reasons at all; the streamed front() runs only when
        // that expectation fails, that is when Reasons is not empty.
        if (*c.Reason == 0) {
            EXPECT_TRUE(r.Reasons.empty()) << r.Reasons.front();
        } else {
            // ASSERT returns from the whole test, so front() is never called on an empty list, but
            // the remaining cases are skipped.
            ASSERT_FALSE(r.Reasons.empty());
            // rfind with position 0 only looks at the start, so equal to 0 means "begins with".
            EXPECT_EQ(r.Reasons.front().rfind(c.Reason, 0), 0u) << r.Reasons.front();
        }
    }
}

TEST(StatusVerdict, TheSummaryOpensWithTheVerdictAndItsReasons) {
    TStatusReport r = Healthy();
    r.Feed.Connected = false;
    r.Web.Certificate.DaysLeft = 5;
    Evaluate(r);
    const std::string text = StatusSummary(r);
    // Reasons are joined with "; " in the order feed then certificate, and the certificate's
    // reason adds ", at" and the end date; if there is no newline, find gives npos and substr
    // takes the whole text.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Status: WARNING - the log service cannot be reached at localhost:21850; the web "
              "server's certificate ends in 5 days, at 2030-01-02T03:04:05Z");
}

TEST(StatusJson, TextThatIsNotUtf8CostsOnlyThatText) {
    TStatusReport r = Healthy();
    // A byte that is not valid UTF-8 in the middle of an application's name.
    r.Feed.Applications[0].Name = "MA\xFFIN";
    // A lead byte cut off at the end of the text, with no continuation after it.
    r.Feed.SysInfo.Site = "Pl\xC3";
    Evaluate(r);
    std::string json;
    ASSERT_NO_THROW(json = StatusJson(r));
    // The bad byte is replaced in place, and the letters around it and the quotes are kept.
    EXPECT_NE(json.find("\"MA\xEF\xBF\xBDIN\""), std::string::npos) << json;
    // The rest of the document is still written, with the OK level as status 0.
    EXPECT_NE(json.find("\"status\": 0"), std::string::npos);
}

} // namespace
