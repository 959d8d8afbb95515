/*
 * Keeps the web server's per-user settings file in step with a TWebServerSettingField, and reads
 * the registry values the web server itself uses. The constructor either loads an existing file or
 * writes the field's defaults into a new one. SaveSettings updates the fields and rewrites the
 * four attributes, and LoadSettings reads them back with fallbacks. The free functions convert
 * registry text: origin URLs are built and parsed, and port text is checked.
 */
#include "WebServerSettings.h"

#include "config/CvRegistry.h"
#include "core/Text.h"
#include "settings/DataStore.h"

namespace cv {

namespace {

// An existing attribute is reused so repeated saves never add duplicates; other attributes of the
// element stay as they are.
void WriteAttribute(pugi::xml_node& node, const char* name, const std::string& value) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.c_str());
}

void WriteAttributes(pugi::xml_node node, const TWebServerSettingField& f) {
    WriteAttribute(node, "Port", std::to_string(f.FPort));
    WriteAttribute(node, "HostName", f.FHostName);
    WriteAttribute(node, "UseHTTPS", f.FUseHTTPS ? "true" : "false");
    // The field FForwardHTTP is stored under "RedirectHTTP", the name LoadSettings reads.
    WriteAttribute(node, "RedirectHTTP", f.FForwardHTTP ? "true" : "false");
}

} // namespace

TWebServerSettings::TWebServerSettings(const std::string& ComputerName, const std::string& appData)
    : FComputerName(ComputerName),
      FWebServerSettings(std::make_unique<TAplSettings>(WebSettingsName, appData)),
      FWebServerSettingFields(ComputerName) {
    if (FWebServerSettings->SettingFileExists()) {
        LoadSettings();
        return;
    }
    auto doc = FWebServerSettings->GetSettings();
    // The values come from the field's initializers: 443, the computer name, and HTTPS and
    // redirect on.
    WriteAttributes(doc->document_element(), FWebServerSettingFields);
    // Made while the window is created: a folder that cannot be written must not keep the
    // program from starting. The defaults stay in force and the next save tries again.
    try {
        FWebServerSettings->SaveDocument(*doc);
    } catch (const std::exception&) {
    }
}

TWebServerSettings::~TWebServerSettings() = default;

void TWebServerSettings::LoadSettings() {
    auto doc = FWebServerSettings->GetSettings();
    const pugi::xml_node root = doc->document_element();
    auto& f = FWebServerSettingFields;
    // A missing attribute falls back to 443 and the computer name, and to HTTPS and redirect off.
    f.FPort = ReadIntAttribute(root, "Port", 443);
    f.FHostName = ReadStringAttribute(root, "HostName", FComputerName);
    f.FUseHTTPS = ReadBoolAttribute(root, "UseHTTPS", false);
    f.FForwardHTTP = ReadBoolAttribute(root, "RedirectHTTP", false);
}

void TWebServerSettings::SaveSettings(int32_t Port, const std::string& HostName, bool UseHTTPS,
                                      bool RedirectHTTP) {
    auto& f = FWebServerSettingFields;
    f.FPort = Port;
    f.FHostName = HostName;
    f.FUseHTTPS = UseHTTPS;
    f.FForwardHTTP = RedirectHTTP;
    auto doc = FWebServerSettings->GetSettings();
    WriteAttributes(doc->document_element(), f);
    // Unlike in the constructor, a write failure propagates; the fields already hold the new
    // values by then.
    FWebServerSettings->SaveDocument(*doc);
}

TWebUISettings ReadWebUIValues(IRegistry& registry, const std::string& computerName) {
    auto read = [&](const char* name) { return ReadProductValue(registry, WebUIProduct, name); };
    TWebUISettings s;
    // Text that is not a port gives 443.
    s.Port = PortFromRegistry(read("Port"));
    s.UseHTTPS = read("Encrypted") != "False";
    s.CertName = read("CertificateName");
    s.Serial = read("CertificateSerial");
    s.Redirect = read("ForwardHTTP") != "False";
    s.HostName = HostFromOriginURL(read("WebOriginsURL"), computerName);
    s.LocalOnly = read("LocalhostUseOnly") == "True";
    return s;
}

std::string OriginURL(bool useHTTPS, bool webSocket, const std::string& host, int32_t port) {
    const std::string scheme =
        webSocket ? (useHTTPS ? "wss://" : "ws://") : (useHTTPS ? "https://" : "http://");
    const int32_t defaultPort = useHTTPS ? 443 : 80;
    if (port == defaultPort)
        return scheme + host;
    return scheme + host + ":" + std::to_string(port);
}

std::string HostFromOriginURL(const std::string& url, const std::string& computerName) {
    const std::vector<std::string> parts = SplitAny(url, ":");
    if (parts.size() < 2)
        return computerName;
    const std::string host = ReplaceAll(parts[1], "/", "");
    // "https://" names no host; an empty host name is never used.
    return host.empty() ? computerName : host;
}

bool TryPortFromRegistry(const std::string& value, int32_t& port) {
    // " 8080 " gives 8080; "0", "70000", "abc" or spaces only give 443 and false.
    if (!value.empty() && TryStrToInt(Trim(value), port) && WebPortInRange(port))
        return true;
    port = 443;
    return false;
}

int32_t PortFromRegistry(const std::string& value) {
    int32_t port = 0;
    // The result is ignored: `port` ends as the parsed port or as 443.
    TryPortFromRegistry(value, port);
    return port;
}

std::string TWebServerSettings::GetMyComputerName(ISystemInfo& system) {
    std::string name = system.ComputerName();
    // One trailing NUL is dropped; a name of at most two characters keeps it.
    if (name.size() > 2 && name.back() == '\0')
        name.pop_back();
    return name;
}

} // namespace cv
