// The JSON form of the report. Field names are part of the program's interface (README).
#include "StatusReport.h"

#include "service/ServiceStatus.h"

#include <nlohmann/json.hpp>

namespace cv {

namespace {

using TJson = nlohmann::ordered_json; // fields in the order the README lists them

// An empty error text becomes null, so an item that did not fail shows "error": null rather than
// an empty string.
TJson ErrorValue(const std::string& error) {
    return error.empty() ? TJson(nullptr) : TJson(error);
}

// Every state other than valid and not yet valid becomes "expired", including values outside the
// enum; the caller asks for it only when the certificate was found.
const char* CertificateStateName(TCertificateState state) {
    switch (state) {
    case cs_Valid:
        return "valid";
    case cs_NotYetValid:
        return "not_yet_valid";
    default:
        return "expired";
    }
}

// Unknown is null, always; never 0, an empty text or a stand-in value.
template <class T> TJson Known(bool known, const T& value) {
    return known ? TJson(value) : TJson(nullptr);
}

// Only start types 0 and 1 are named here; every other value returns nullptr so that the caller
// falls back to TCvService::StartTypeText.
const char* StartTypeName(int32_t startType) {
    switch (startType) {
    case 0:
        return "Boot";
    case 1:
        return "System";
    default:
        return nullptr;
    }
}

} // namespace

// Level and Reasons are written as they stand, so Evaluate or UnansweredReport must have filled
// them first; otherwise the default level, UNKNOWN, is written with no reasons.
std::string StatusJson(const TStatusReport& r) {
    TJson j;
    j["status"] = int(r.Level);
    j["status_text"] = StatusLevelText(r.Level);
    j["reasons"] = r.Reasons;
    j["version"] = r.Version;
    j["format"] = StatusJsonFormat;

    const TServiceReport& s = r.Service;
    // The start type counts as known only when the service was read, the value is not negative and
    // it is not TCvService::StartTypeUnavailable; in every other case both start type fields are
    // null.
    const bool startTypeKnown =
        s.Read && s.StartType >= 0 && s.StartType != TCvService::StartTypeUnavailable;
    // The name is looked up even when the start type is unknown; the ternary below tests it for
    // nullptr before building a std::string from it.
    const char* startTypeName = StartTypeName(s.StartType);
    j["service"] = {
        {"name", TCvService::ServiceName},
        {"installed", s.Installed},
        {"read", s.Read},
        {"state", Known(s.Read, s.State)},
        {"state_text", Known(s.Read, TCvService::StatusText(int32_t(s.State)))},
        {"start_type", Known(startTypeKnown, s.StartType)},
        {"start_type_text",
         Known(startTypeKnown, startTypeName ? std::string(startTypeName)
                                             : TCvService::StartTypeText(s.StartType))},
        {"process_id", Known(s.Read && s.ProcessId != 0, s.ProcessId)},
        {"error", ErrorValue(s.Error)},
    };

    const TProcessCountReport& p = r.Processes;
    j["processes"] = {
        {"read", p.Read},
        {"kernel", Known(p.Read, p.Kernel)},
        {"client", Known(p.Read, p.Client)},
        {"error", ErrorValue(p.Error)},
    };

    const TFeedReport& f = r.Feed;
    const TSysInfo& i = f.SysInfo;
    // The array is made explicitly, so a feed with no applications writes [] rather than null.
    TJson applications = TJson::array();
    for (const auto& a : f.Applications)
        applications.push_back({
            {"number", a.Number},
            {"name", a.Name},
            {"state", Known(a.StateReported, ApplicationStateName(a.State))},
            {"shadowing_phase", ShadowingPhaseName(a.Phase)},
        });
    // A system field is written only if its key came in a batch. For example, with SysInfoReceived
    // true but no "SITE" key, "site" is null whatever i.Site holds.
    auto sent = [&](const char* key, const std::string& value) {
        return Known(f.SysInfoReceived && f.SysInfoKeys.count(key) > 0, value);
    };
    // LocalTimeText gives empty text for 0 or for a moment the system cannot place; that empty
    // text then becomes null.
    const std::string startup = LocalTimeText(i.StartupDateTime.Load());
    j["feed"] = {
        {"host", f.Host},
        {"port", f.Port},
        {"connected", f.Connected},
        {"system",
         {
             {"received", f.SysInfoReceived},
             {"package", sent("PACKAGE", i.Package)},
             {"customer", sent("CUSTOMER", i.Customer)},
             {"site", sent("SITE", i.Site)},
             {"system_id", sent("SYSTEMID", i.SystemID)},
             {"base_system", sent("BASESYSTEM", i.BaseSystem)},
             {"startup_time", Known(f.SysInfoReceived && !startup.empty(), startup)},
             {"certificate_serial", sent("CERTIFICATE", i.CertificateSerial)},
         }},
        {"applications", applications},
        {"error", ErrorValue(f.Error)},
    };

    const TWebReport& w = r.Web;
    const TCertificateReport& c = w.Certificate;
    // The serial is known only when the settings were read and one is selected; "found" can be
    // true only for a selected serial.
    const bool selected = w.Read && !c.Serial.empty();
    const bool found = selected && c.Found;
    j["web_server"] = {
        {"read", w.Read},
        {"port", Known(w.Read, w.Port)},
        {"https", Known(w.Read, w.UseHTTPS)},
        {"redirect_http", Known(w.Read, w.Redirect)},
        {"local_only", Known(w.Read, w.LocalOnly)},
        {"host_name", Known(w.Read, w.HostName)},
        {"certificate",
         {
             {"serial", Known(selected, c.Serial)},
             {"found", Known(w.Read && !c.KeyUnreadable, found)},
             {"problem", Known(selected && !found && !c.Problem.empty(), c.Problem)},
             {"subject", Known(found, c.Subject)},
             {"not_after", Known(found && c.HasNotAfter, UtcTimeText(c.NotAfter))},
             {"days_left", Known(found, c.DaysLeft)},
             {"state", Known(found, CertificateStateName(c.State))},
         }},
        {"error", ErrorValue(w.Error)},
    };
    // Text from the feed is not checked for UTF-8 on the way in; a broken sequence must not
    // cost the whole report.
    return j.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

} // namespace cv
