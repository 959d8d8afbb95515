// The JSON form of the report. Field names are part of the program's interface (README).
#include "StatusReport.h"

#include "service/ServiceStatus.h"

#include <nlohmann/json.hpp>

namespace cv {

namespace {

using TJson = nlohmann::ordered_json; // fields in the order the README lists them

TJson ErrorValue(const std::string& error) {
    return error.empty() ? TJson(nullptr) : TJson(error);
}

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

} // namespace

std::string StatusJson(const TStatusReport& r) {
    TJson j;
    j["status"] = int(r.Level);
    j["status_text"] = StatusLevelText(r.Level);
    j["reasons"] = r.Reasons;
    j["version"] = r.Version;

    const TServiceReport& s = r.Service;
    j["service"] = {
        {"name", TCvService::ServiceName},
        {"installed", s.Installed},
        {"read", s.Read},
        {"state", s.State},
        {"state_text", TCvService::StatusText(int32_t(s.State))},
        {"start_type", s.StartType},
        {"start_type_text", TCvService::StartTypeText(s.StartType)},
        {"process_id", s.ProcessId},
        {"error", ErrorValue(s.Error)},
    };

    const TProcessCountReport& p = r.Processes;
    j["processes"] = {
        {"read", p.Read},
        {"kernel", p.Read ? TJson(p.Kernel) : TJson(nullptr)},
        {"client", p.Read ? TJson(p.Client) : TJson(nullptr)},
        {"error", ErrorValue(p.Error)},
    };

    const TFeedReport& f = r.Feed;
    const TSysInfo& i = f.SysInfo;
    TJson applications = TJson::array();
    for (const auto& a : f.Applications)
        applications.push_back({
            {"number", a.Number},
            {"name", a.Name},
            {"state", a.StateReported ? TJson(ApplicationStateName(a.State)) : TJson(nullptr)},
            {"shadowing_phase", ShadowingPhaseName(a.Phase)},
        });
    j["feed"] = {
        {"host", f.Host},
        {"port", f.Port},
        {"connected", f.Connected},
        {"system",
         {
             {"received", f.SysInfoReceived},
             {"package", i.Package},
             {"customer", i.Customer},
             {"site", i.Site},
             {"system_id", i.SystemID},
             {"base_system", i.BaseSystem},
             {"startup_time", i.StartupTime},
             {"certificate_serial", i.CertificateSerial},
         }},
        {"applications", applications},
        {"error", ErrorValue(f.Error)},
    };

    const TWebReport& w = r.Web;
    const TCertificateReport& c = w.Certificate;
    const bool found = !c.Serial.empty() && c.Found;
    j["web_server"] = {
        {"read", w.Read},
        {"port", w.Port},
        {"https", w.UseHTTPS},
        {"redirect_http", w.Redirect},
        {"local_only", w.LocalOnly},
        {"host_name", w.HostName},
        {"certificate",
         {
             {"serial", c.Serial.empty() ? TJson(nullptr) : TJson(c.Serial)},
             {"found", found},
             {"problem", found || c.Problem.empty() ? TJson(nullptr) : TJson(c.Problem)},
             {"subject", found ? TJson(c.Subject) : TJson(nullptr)},
             {"not_after",
              found && c.HasNotAfter ? TJson(UtcTimeText(c.NotAfter)) : TJson(nullptr)},
             {"days_left", found ? TJson(c.DaysLeft) : TJson(nullptr)},
             {"state", found ? TJson(CertificateStateName(c.State)) : TJson(nullptr)},
         }},
        {"error", ErrorValue(w.Error)},
    };
    // Text from the feed is not checked for UTF-8 on the way in; a broken sequence must not
    // cost the whole report.
    return j.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

} // namespace cv
