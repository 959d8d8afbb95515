// The Web Server Configuration section's behaviour without a window: the registry values, the
// per-user copy, the certificate list and its actions, on the sandbox's registry and
// certificate stores in a fresh folder, with a view that records what the panel would show.
#include "shell/WebSettingsPresenter.h"

#include "config/CvRegistry.h"
#include "platform/posix/PosixPortListeners.h"
#include "platform/posix/PosixProcessTable.h"
#include "platform/sandbox/SandboxCertificateStore.h"
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/TempFolder.h"
#include "web/CertTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <unistd.h>

using namespace cv;
using cvtest::TTempFolder;

namespace {

// The name the fake system reports and the per-user copy is made for. The default certificate's
// name and the origin URLs come from it.
constexpr const char* Computer = "pc1.plant.local";

// The sandbox's registry, recording the names of the values written, in order.
class TRecordingRegistry : public IRegistry {
public:
    explicit TRecordingRegistry(const std::string& folder) : FInner(folder) {}
    std::vector<std::string> Writes;

    // Keys from both OpenKey and CreateKey are wrapped, so a write through either kind is
    // recorded.
    std::unique_ptr<IRegistryKey> OpenKey(const std::string& path, uint32_t access) override {
        return Wrap(FInner.OpenKey(path, access));
    }
    std::unique_ptr<IRegistryKey> CreateKey(const std::string& path, uint32_t access) override {
        return Wrap(FInner.CreateKey(path, access));
    }
    bool KeyExists(const std::string& path, uint32_t access) override {
        return FInner.KeyExists(path, access);
    }

private:
    // Forwards every call to the wrapped key. Only WriteString records, and it records the name
    // before writing, so a failed write still appears in Writes.
    class TKey : public IRegistryKey {
    public:
        TKey(std::unique_ptr<IRegistryKey> inner, std::vector<std::string>& writes)
            : FKey(std::move(inner)), FWrites(writes) {}
        std::optional<std::string> ReadString(const std::string& name) override {
            return FKey->ReadString(name);
        }
        bool WriteString(const std::string& name, const std::string& value) override {
            FWrites.push_back(name);
            return FKey->WriteString(name, value);
        }
        bool ValueExists(const std::string& name) override { return FKey->ValueExists(name); }

    private:
        std::unique_ptr<IRegistryKey> FKey;
        // This refers to the owning registry's Writes, so a key must not outlive the
        // TRecordingRegistry that wrapped it.
        std::vector<std::string>& FWrites;
    };
    // A null key from the sandbox stays null instead of being hidden behind a wrapper.
    std::unique_ptr<IRegistryKey> Wrap(std::unique_ptr<IRegistryKey> key) {
        return key ? std::make_unique<TKey>(std::move(key), Writes) : nullptr;
    }
    TSandboxRegistry FInner;
};

// What the window would show, as the designed controls start; questions answered from a list.
class TFakeView : public IWebServerPanelView {
public:
    // The presenter overwrites these designer defaults on its first show. Every map is read
    // through operator[], so a control never set reads as empty text or false.
    std::map<TWebControl, std::string> Texts = {{wc_WebServerPort, "443"},
                                                {wc_WebOriginAddress, "localhost"}};
    std::map<TWebControl, bool> Checks = {{wc_UseHTTPS, true}, {wc_ForwardHTTP, true}};
    std::map<TWebControl, bool> Enabled;
    std::map<TWebControl, bool> Visible = {{wc_UnencryptedWarning, false},
                                           {wc_PortInUseWarning, false}};
    std::vector<std::string> Items;
    // Index -1 means nothing is selected; Picture -1 means SetCertificatePicture was never called.
    int Index = -1;
    int Picture = -1;
    bool PortRed = false;
    // Ask takes answers front first; running out fails the test and answers false (No).
    std::deque<bool> Answers;
    std::vector<std::string> Questions;
    std::vector<TWebQuestion> QuestionTypes;
    std::vector<std::string> Errors;
    int SectionOpened = 0;
    std::vector<TWebControl> Focused;

    std::string Text(TWebControl c) override { return Texts[c]; }
    void SetText(TWebControl c, const std::string& t) override { Texts[c] = t; }
    bool Checked(TWebControl c) override { return Checks[c]; }
    void SetChecked(TWebControl c, bool v) override { Checks[c] = v; }
    void SetEnabled(TWebControl c, bool v) override { Enabled[c] = v; }
    void SetVisible(TWebControl c, bool v) override { Visible[c] = v; }
    void SetFocus(TWebControl c) override { Focused.push_back(c); }
    void SetPortRed(bool red) override { PortRed = red; }
    // The items and the selection are replaced together. Tests then write Index themselves to act
    // as the user's choice, and CertificateItemIndex hands it back.
    void ShowCertificateList(const std::vector<std::string>& texts, int index) override {
        Items = texts;
        Index = index;
    }
    int CertificateItemIndex() override { return Index; }
    void SetCertificatePicture(int index) override { Picture = index; }
    bool Ask(const std::string& q, TWebQuestion type) override {
        Questions.push_back(q);
        QuestionTypes.push_back(type);
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << q;
            return false;
        }
        bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void OpenHTTPConfigSection() override { ++SectionOpened; }
    // A warning notice is stored with a "warning: " prefix, so expected notices must include it.
    void Notice(bool warning, const std::string& text) override {
        Notices.push_back((warning ? "warning: " : "") + text);
    }
    std::vector<std::string> Notices;
};

// Whole days from now to the same moment five years on, less the moment already gone.
int DefaultCertificateDays() {
    using namespace std::chrono;
    // Counts whole days from today to the same date five years on, less one because part of today
    // has passed. For example, five years that include one leap day span 1826 days, which gives an
    // expected caption of 1825 days.
    const year_month_day today{floor<days>(system_clock::now())};
    year_month_day end = today + years(5);
    // If today is 29 February and the target year has no such day, the end moves to that month's
    // last day.
    if (!end.ok()) // 29 February: the last day the month has
        end = year_month_day_last(end.year(), month_day_last(end.month()));
    return static_cast<int>((sys_days(end) - sys_days(today)).count()) - 1;
}

// This is the link label's expected markup; the href is what the window's link click handler
// expects.
std::string Link(const std::string& text) {
    return "<a href=\"WebCertificate\">" + text + "</a>";
}

// Each test gets a fresh folder with a recording sandbox registry holding the installer's eight
// values, sandbox certificate and service stores, the real POSIX port and process tables, and a
// fake system that reports Computer and this process's PID.
class WebSettingsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        Registry = std::make_shared<TRecordingRegistry>(Temp.Dir());
        // The product key must exist before SetValues can write into it.
        Registry->CreateKey(std::string(ProductsKey) + WebUIProduct, winreg::KeyWrite);
        // As the installer leaves them.
        SetValues({{"Port", "443"},
                   {"Encrypted", "True"},
                   {"CertificateName", ""},
                   {"CertificateSerial", ""},
                   {"ForwardHTTP", "True"},
                   {"WebOriginsURL", ""},
                   {"WebOriginsWs", ""},
                   {"LocalhostUseOnly", "False"}});
        Platform.Registry = Registry;
        Platform.Certificates = std::make_shared<TSandboxCertificateStore>(Temp.Dir());
        Platform.System = System;
        Platform.Listeners = std::make_shared<TPosixPortListeners>();
        Platform.Services = std::make_shared<TSandboxServiceManager>(Temp.Dir());
        Platform.Processes = std::make_shared<TPosixProcessTable>();
        // The per-user copy of the settings lives in AppData, so the folder has to exist before
        // TWebServerSettings is built.
        std::filesystem::create_directories(Temp.Dir() + "/AppData");
        Settings = std::make_unique<TWebServerSettings>(Computer, Temp.Dir() + "/AppData");
        // Drops the installer's writes, so Writes shows only what the presenter does.
        Registry->Writes.clear();
    }

    // Each call replaces FPanel, so a reference returned earlier dangles afterwards. The default
    // install folder does not exist, so no listening program counts as the system's own server.
    // The clock is Clock when it is set, and Now() otherwise.
    TWebSettingsPresenter& Panel(std::string installFolder = "/nonexistent/") {
        FPanel = std::make_unique<TWebSettingsPresenter>(View, *Settings, Warning, Platform,
                                                         std::move(installFolder),
                                                         [this] { return Clock.value_or(Now()); });
        return *FPanel;
    }
    // The panel as the window's first show leaves it.
    TWebSettingsPresenter& Shown() {
        // Shows the panel as the window's first show would, then clears rejections and recorded
        // writes so the test starts from a clean warning and an empty log.
        TWebSettingsPresenter& p = Panel();
        p.ShowWebServerSettings(true);
        Warning.ClearRejections();
        Registry->Writes.clear();
        return p;
    }

    void SetValues(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values)
            WriteProductValue(*Registry, WebUIProduct, name, value);
    }
    std::string Value(const std::string& name) {
        return ReadProductValue(*Registry, WebUIProduct, name);
    }
    // The values are read in WriteOrder's order, so expectations compare by position.
    std::vector<std::string> AllValues() {
        std::vector<std::string> out;
        for (const char* name :
             {"Port", "Encrypted", "CertificateName", "CertificateSerial", "ForwardHTTP",
              "WebOriginsURL", "WebOriginsWs", "LocalhostUseOnly"})
            out.push_back(Value(name));
        return out;
    }
    std::string Serial(size_t item) {
        // Valid only after Panel(); at() throws if the list has fewer items.
        return FPanel->CertificateList().Items.at(item).Object->FSerialNumber;
    }
    // A server certificate made with OpenSSL, its key in a container of its own.
    std::string AddServerCertificate(const std::string& name, uint8_t serial) {
        using namespace cvtest;
        TTestCertSpec spec;
        spec.CommonName = name;
        spec.Serial = {serial};
        TTestKey key = MakeTestKey();
        auto& store = static_cast<TSandboxCertificateStore&>(*Platform.Certificates);
        auto cert = store.CreateFromEncoded(MakeCertificateDer(spec, key.get()));
        cert->AddEnhancedKeyUsage(szOID_PKIX_KP_SERVER_AUTH);
        const std::string container = "Keys" + std::to_string(serial);
        TKeyProvInfo info{container, "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                          wincrypt::AtSignature};
        cert->SetKeyProvInfo(&info);
        PutKey(Temp.Dir(), container, key.get());
        // EXPECT rather than ASSERT, because the function returns a value.
        EXPECT_TRUE(store.OpenSystemStore("My")->Add(*cert));
        return SerialNumberText({serial});
    }
    // Sets the text first and then fires the handler, in the order the edit control would.
    void TypePort(const std::string& text) {
        View.Texts[wc_WebServerPort] = text;
        FPanel->WebServerPortChange();
    }

    // The order in which the presenter must write all eight values each time it saves.
    const std::vector<std::string> WriteOrder = {
        "Port",        "Encrypted",     "CertificateName", "CertificateSerial",
        "ForwardHTTP", "WebOriginsURL", "WebOriginsWs",    "LocalhostUseOnly"};
    TTempFolder Temp;
    std::shared_ptr<TRecordingRegistry> Registry;
    // Shared with Platform, so a test can change Name between calls to act as a renamed computer.
    std::shared_ptr<cvtest::TRecordingSystemInfo> System = [] {
        auto system = std::make_shared<cvtest::TRecordingSystemInfo>();
        system->Name = Computer;
        system->ProcessId = static_cast<uint32_t>(getpid());
        return system;
    }();
    TPlatform Platform;
    std::unique_ptr<TWebServerSettings> Settings;
    TSizeWarning Warning;
    TFakeView View;
    std::optional<TDateTime> Clock; // the system's when unset
    std::unique_ptr<TWebSettingsPresenter> FPanel;
};

// The port is left out only when it is the scheme's own port: 443 for HTTPS, 80 for HTTP. The
// second argument picks the wss or ws form.
TEST(WebOrigins, URLsLeaveOutOnlyTheSchemesOwnPort) {
    struct TCase {
        bool Https;
        int32_t Port;
        const char* Url;
        const char* Ws;
    };
    const TCase cases[] = {
        {true, 443, "https://pc1", "wss://pc1"},
        {true, 8443, "https://pc1:8443", "wss://pc1:8443"},
        {true, 80, "https://pc1:80", "wss://pc1:80"},
        {false, 80, "http://pc1", "ws://pc1"},
        {false, 443, "http://pc1:443", "ws://pc1:443"},
        {false, 8080, "http://pc1:8080", "ws://pc1:8080"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(OriginURL(c.Https, false, "pc1", c.Port), c.Url);
        EXPECT_EQ(OriginURL(c.Https, true, "pc1", c.Port), c.Ws);
    }
}

// Every row first blanks the five values it may set, so earlier rows cannot leak into it.
TEST_F(WebSettingsPanel, RegistryValuesReadExactlyAsWritten) {
    TWebSettingsPresenter& p = Panel();
    struct TCase {
        std::vector<std::pair<std::string, std::string>> Values;
        int32_t Port;
        bool Https, Redirect, LocalOnly;
        const char* Host;
    };
    // Booleans match only the exact text "True" or "False"; "false", "FALSE" and "true" read as
    // the defaults. The host comes from WebOriginsURL only when it has both a scheme and a host;
    // otherwise the computer name is used. A port outside 1..65535 reads as 443, while 65535 is
    // kept.
    const std::vector<TCase> cases = {
        {{}, 443, true, true, false, Computer},
        {{{"Encrypted", "false"}, {"ForwardHTTP", "FALSE"}, {"LocalhostUseOnly", "true"}},
         443,
         true,
         true,
         false,
         Computer},
        {{{"Encrypted", "False"}, {"ForwardHTTP", "False"}, {"LocalhostUseOnly", "True"}},
         443,
         false,
         false,
         true,
         Computer},
        {{{"Port", "8443"}, {"WebOriginsURL", "https://web.plant.local:8443"}},
         8443,
         true,
         true,
         false,
         "web.plant.local"},
        {{{"Port", "80"}, {"WebOriginsURL", "http://pc9"}}, 80, true, true, false, "pc9"},
        {{{"WebOriginsURL", "pc9"}}, 443, true, true, false, Computer},
        {{{"WebOriginsURL", "https://"}}, 443, true, true, false, Computer},
        // Not a port: 443 (the panel goes on and writes it back).
        {{{"Port", "eighty"}}, 443, true, true, false, Computer},
        {{{"Port", "0"}}, 443, true, true, false, Computer},
        {{{"Port", "65536"}}, 443, true, true, false, Computer},
        {{{"Port", "65535"}}, 65535, true, true, false, Computer},
    };
    for (const TCase& c : cases) {
        // The trace names the row by its first value.
        SCOPED_TRACE(c.Values.empty() ? "no values" : c.Values[0].first + "=" + c.Values[0].second);
        SetValues({{"Port", ""},
                   {"Encrypted", ""},
                   {"ForwardHTTP", ""},
                   {"LocalhostUseOnly", ""},
                   {"WebOriginsURL", ""}});
        SetValues(c.Values);
        const TWebUISettings s = p.ReadWebUISettings();
        EXPECT_EQ(s.Port, c.Port);
        EXPECT_EQ(s.UseHTTPS, c.Https);
        EXPECT_EQ(s.Redirect, c.Redirect);
        EXPECT_EQ(s.LocalOnly, c.LocalOnly);
        EXPECT_EQ(s.HostName, c.Host);
    }
}

// Name and serial are returned only while the serial matches a certificate in the store. The name
// itself is returned as stored, without being checked against the certificate.
TEST_F(WebSettingsPanel, ACertificateIsNamedOnlyWhileTheStoreHoldsIt) {
    TWebSettingsPresenter& p = Shown();
    const std::string serial = Serial(0);
    SetValues({{"CertificateName", "anything"}, {"CertificateSerial", serial}});
    TWebUISettings s = p.ReadWebUISettings();
    EXPECT_EQ(s.Serial, serial);
    EXPECT_EQ(s.CertName, "anything");
    SetValues({{"CertificateSerial", "0123456789"}});
    s = p.ReadWebUISettings();
    EXPECT_EQ(s.Serial, "");
    EXPECT_EQ(s.CertName, "");
}

// Booleans are written as True/False, and both origins are derived from HTTPS, host and port: 8443
// over HTTPS keeps its port in the URL.
TEST_F(WebSettingsPanel, ValuesAreWrittenInTheirOrder) {
    TWebSettingsPresenter& p = Panel();
    p.WriteWebUISettings(8443, true, false, "pc1", false, "1A2B", "pc1, default");
    EXPECT_EQ(Registry->Writes, WriteOrder);
    EXPECT_EQ(AllValues(),
              (std::vector<std::string>{"8443", "True", "pc1, default", "1A2B", "False",
                                        "https://pc1:8443", "wss://pc1:8443", "False"}));
}

// With no serial stored, the first show makes a single default certificate for the computer,
// selects it at index 0, and writes all eight values once, in order.
TEST_F(WebSettingsPanel, FirstStartCreatesAndSelectsADefaultCertificateAndWritesAllEight) {
    TWebSettingsPresenter& p = Panel();
    p.ShowWebServerSettings(true);
    ASSERT_EQ(p.CertificateList().Items.size(), 1u);
    EXPECT_EQ(View.Items, std::vector<std::string>{"pc1.plant.local, default"});
    EXPECT_EQ(View.Index, 0);
    const TCertObject& cert = *p.CertificateList().Items[0].Object;
    EXPECT_TRUE(cert.FIsCorvaneCertificate);
    EXPECT_EQ(cert.FIssuedToComputer, Computer);
    EXPECT_EQ(View.Texts[wc_WebServerPort], "443");
    EXPECT_EQ(View.Texts[wc_WebOriginAddress], Computer);
    EXPECT_TRUE(View.Checks[wc_UseHTTPS]);
    EXPECT_TRUE(View.Checks[wc_ForwardHTTP]);
    EXPECT_FALSE(View.Checks[wc_LocalhostUseOnly]);
    EXPECT_EQ(Registry->Writes, WriteOrder);
    EXPECT_EQ(AllValues(),
              (std::vector<std::string>{"443", "True", "pc1.plant.local, default",
                                        cert.FSerialNumber, "True", "https://pc1.plant.local",
                                        "wss://pc1.plant.local", "False"}));
    EXPECT_EQ(View.Picture, 0);
    // The caption's day count must match a validity of five years from now.
    EXPECT_EQ(View.Texts[wc_CertificateLinkLabel],
              Link("Expires in " + std::to_string(DefaultCertificateDays()) + " days"));
    for (TWebControl c : {wc_ForwardHTTP, wc_WebOriginAddress, wc_UseHTTPS, wc_CertificateComboBox,
                          wc_GenerateCertificateLinkLabel, wc_LocalhostUseOnly, wc_WebServerPort})
        EXPECT_TRUE(View.Enabled[c]) << c;
    EXPECT_TRUE(View.Visible[wc_CurCertLabelImage]);
    EXPECT_TRUE(View.Visible[wc_CertificateLinkLabel]);
    EXPECT_FALSE(p.SaveDisabled());

    // The next start finds it by its serial and makes no other.
    Panel().ShowWebServerSettings(true);
    EXPECT_EQ(FPanel->CertificateList().Items.size(), 1u);
    EXPECT_EQ(View.Index, 0);
}

// With local-only stored, no certificate is made and HTTPS shows unchecked even though Encrypted
// reads True; the values are rewritten as HTTP on localhost with the stored port 8080.
TEST_F(WebSettingsPanel, LocalOnlyInTheRegistryMakesNoCertificate) {
    SetValues({{"LocalhostUseOnly", "True"}, {"Port", "8080"}});
    TWebSettingsPresenter& p = Panel();
    p.ShowWebServerSettings(true);
    EXPECT_TRUE(p.CertificateList().Items.empty());
    EXPECT_EQ(View.Texts[wc_WebServerPort], "8080");
    EXPECT_EQ(View.Texts[wc_WebOriginAddress], "localhost");
    EXPECT_FALSE(View.Checks[wc_UseHTTPS]);
    EXPECT_FALSE(View.Enabled[wc_CertificateComboBox]);
    EXPECT_FALSE(View.Visible[wc_CertificateLinkLabel]);
    EXPECT_TRUE(View.Enabled[wc_WebServerPort]);
    EXPECT_EQ(View.Picture, 1);
    EXPECT_EQ(View.Texts[wc_CertificateLinkLabel], NotSelectedText);
    EXPECT_EQ(AllValues(),
              (std::vector<std::string>{"8080", "False", "", "", "False", "http://localhost:8080",
                                        "ws://localhost:8080", "True"}));
}

// A port that is not a number is written back as 443, saving stays enabled, and later edits still
// save.
TEST_F(WebSettingsPanel, APortThatIsNoNumberIsTakenAs443AndThePanelGoesOn) {
    SetValues({{"Port", "eighty"}});
    TWebSettingsPresenter& p = Panel();
    p.ShowWebServerSettings(true);
    EXPECT_FALSE(p.SaveDisabled());
    EXPECT_EQ(View.Texts[wc_WebServerPort], "443");
    EXPECT_EQ(Value("Port"), "443");
    TypePort("8443"); // the panel still answers
    EXPECT_EQ(Value("Port"), "8443");
}

// The rows run in order against one panel. Rejected text turns the box red, sets the out-of-range
// text and is not written, so the registry keeps the last accepted port.
TEST_F(WebSettingsPanel, PortEditsWithinOneTo65535AreSavedOthersTurnRed) {
    TWebSettingsPresenter& p = Shown();
    (void)p;
    struct TCase {
        const char* Text;
        bool Accepted;
    };
    const TCase cases[] = {{"0", false},     {"1", true},    {"", false},     {"65535", true},
                           {"65536", false}, {"8443", true}, {"99999", false}};
    std::string lastSaved = "443";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TypePort(c.Text);
        EXPECT_EQ(View.PortRed, !c.Accepted);
        EXPECT_EQ(Warning.PortValueOutOfRange(), !c.Accepted);
        EXPECT_EQ(Warning.LabelText(), c.Accepted ? RequiresRestartText : ValueOutOfRangeText);
        if (c.Accepted)
            lastSaved = c.Text;
        EXPECT_EQ(Value("Port"), lastSaved) << "the registry keeps the last valid port";
    }
    EXPECT_FALSE(Warning.Visible()) << "the shared panel's visibility is its own rule's";
    // A rejected pool size keeps its message in the shared label.
    Warning.PoolSizeRejected();
    TypePort("444");
    EXPECT_EQ(Warning.LabelText(), ValueOutOfRangeText);
    EXPECT_EQ(Value("Port"), "444");
}

// A later save from another control uses the last accepted port, 8443, not the rejected 70000.
TEST_F(WebSettingsPanel, SavingWithABadPortFieldKeepsTheLastValidPort) {
    TWebSettingsPresenter& p = Shown();
    TypePort("8443");
    TypePort("70000");
    View.Checks[wc_ForwardHTTP] = false;
    p.ForwardHttpClick();
    EXPECT_EQ(Value("Port"), "8443");
    EXPECT_EQ(Value("ForwardHTTP"), "False");
    EXPECT_EQ(Value("WebOriginsURL"), "https://pc1.plant.local:8443");
}

TEST_F(WebSettingsPanel, SwitchingHttpsResetsThePortAndNoKeepsItOn) {
    TWebSettingsPresenter& p = Shown();
    TypePort("8443");
    View.Checks[wc_ForwardHTTP] = false;
    p.ForwardHttpClick();

    // No: HTTPS stays on with its port, and redirect comes on again.
    View.Checks[wc_UseHTTPS] = false;
    // No: the checkbox is put back, redirect is turned on again and enabled, and the port stays
    // 8443.
    View.Answers = {false};
    p.UseHTTPSClick();
    EXPECT_EQ(View.Questions, std::vector<std::string>{DisableHttpsQuestion});
    EXPECT_TRUE(View.Checks[wc_UseHTTPS]);
    EXPECT_EQ(View.Texts[wc_WebServerPort], "8443");
    EXPECT_TRUE(View.Checks[wc_ForwardHTTP]);
    EXPECT_TRUE(View.Enabled[wc_ForwardHTTP]);
    EXPECT_FALSE(View.Visible[wc_UnencryptedWarning]);
    EXPECT_EQ(Value("ForwardHTTP"), "True");
    EXPECT_EQ(Value("Port"), "8443");

    // Yes: plain HTTP on 80.
    View.Checks[wc_UseHTTPS] = false;
    // Yes: the port becomes 80 and redirect is unchecked and disabled; the certificate selection
    // stays in the registry.
    View.Answers = {true};
    p.UseHTTPSClick();
    EXPECT_EQ(View.Texts[wc_WebServerPort], "80");
    EXPECT_FALSE(View.Checks[wc_ForwardHTTP]);
    EXPECT_FALSE(View.Enabled[wc_ForwardHTTP]);
    EXPECT_FALSE(View.Enabled[wc_CertificateComboBox]);
    EXPECT_FALSE(View.Visible[wc_CertificateLinkLabel]);
    EXPECT_TRUE(View.Visible[wc_UnencryptedWarning]);
    EXPECT_EQ(AllValues()[0], "80");
    EXPECT_EQ(Value("Encrypted"), "False");
    EXPECT_EQ(Value("WebOriginsURL"), "http://pc1.plant.local");
    EXPECT_EQ(Value("CertificateSerial"), Serial(0)) << "the selection stays";

    // On again: 443, no question; a red port is black again.
    View.PortRed = true;
    Warning.PortRejected();
    View.Checks[wc_UseHTTPS] = true;
    p.UseHTTPSClick();
    EXPECT_EQ(View.Questions.size(), 2u);
    EXPECT_EQ(View.Texts[wc_WebServerPort], "443");
    EXPECT_FALSE(View.PortRed);
    EXPECT_FALSE(Warning.PortValueOutOfRange());
    EXPECT_FALSE(View.Visible[wc_UnencryptedWarning]);
    EXPECT_EQ(Value("WebOriginsURL"), "https://pc1.plant.local");
}

TEST_F(WebSettingsPanel, LocalOnlyOnAndOffReturnsTheSettingsBeforeIt) {
    struct TCase {
        const char* Name;
        const char* PortMeanwhile; // typed while local-only is on; null for none
    };
    // Each row starts from a fresh Shown panel, over the same registry and per-user copy.
    for (const TCase& c :
         {TCase{"plain round trip", nullptr}, TCase{"port changed meanwhile", "8080"}}) {
        SCOPED_TRACE(c.Name);
        TWebSettingsPresenter& p = Shown();
        TypePort("8443");
        View.Texts[wc_WebOriginAddress] = "web.plant.local";
        p.WebServerOriginAddressChange();
        View.Checks[wc_ForwardHTTP] = false;
        p.ForwardHttpClick();
        const std::string serial = Value("CertificateSerial");

        // Turning local-only on saves the current settings into the per-user copy and writes HTTP
        // on port 80 for localhost. The certificate name and serial stay in the registry.
        View.Checks[wc_LocalhostUseOnly] = true;
        p.LocalHostOnlyClick();
        EXPECT_EQ(AllValues(), (std::vector<std::string>{"80", "False", "pc1.plant.local, default",
                                                         serial, "False", "http://localhost",
                                                         "ws://localhost", "True"}));
        for (TWebControl ctl : {wc_ForwardHTTP, wc_WebOriginAddress, wc_UseHTTPS,
                                wc_CertificateComboBox, wc_GenerateCertificateLinkLabel})
            EXPECT_FALSE(View.Enabled[ctl]) << ctl;
        EXPECT_FALSE(View.Visible[wc_CurCertLabelImage]);
        EXPECT_TRUE(View.Enabled[wc_WebServerPort]);
        const TWebServerSettingField& kept = Settings->GetActiveSettings();
        EXPECT_EQ(kept.Port(), 8443);
        EXPECT_EQ(kept.HostName(), "web.plant.local");
        EXPECT_TRUE(kept.UseHTTPS());
        EXPECT_FALSE(kept.ForwardHTTP());
        // A port typed while local-only is on reaches the registry, but the copy keeps 8443.
        if (c.PortMeanwhile) {
            TypePort(c.PortMeanwhile);
            EXPECT_EQ(Value("Port"), c.PortMeanwhile);
            EXPECT_EQ(Settings->GetActiveSettings().Port(), 8443) << "the copy stays as it was";
        }

        // Turning it off restores the port, host and both checkboxes from the copy and selects the
        // certificate again.
        View.Checks[wc_LocalhostUseOnly] = false;
        p.LocalHostOnlyClick();
        EXPECT_EQ(View.Texts[wc_WebServerPort], "8443");
        EXPECT_EQ(View.Texts[wc_WebOriginAddress], "web.plant.local");
        EXPECT_TRUE(View.Checks[wc_UseHTTPS]);
        EXPECT_FALSE(View.Checks[wc_ForwardHTTP]);
        EXPECT_EQ(View.Index, 0);
        EXPECT_EQ(AllValues(),
                  (std::vector<std::string>{"8443", "True", "pc1.plant.local, default", serial,
                                            "False", "https://web.plant.local:8443",
                                            "wss://web.plant.local:8443", "False"}));
        for (TWebControl ctl :
             {wc_ForwardHTTP, wc_WebOriginAddress, wc_UseHTTPS, wc_CertificateComboBox})
            EXPECT_TRUE(View.Enabled[ctl]) << ctl;
        EXPECT_EQ(View.Picture, 0);
    }
}

// The copy holds 8443 and web.plant.local with HTTPS. Leaving local-only with an empty list makes
// a default certificate named for that host, not for the computer.
TEST_F(WebSettingsPanel, LeavingLocalOnlyWithAnEmptyListMakesACertificateForTheHost) {
    SetValues({{"LocalhostUseOnly", "True"}});
    Settings->SaveSettings(8443, "web.plant.local", true, true);
    TWebSettingsPresenter& p = Panel();
    p.ShowWebServerSettings(true);
    ASSERT_TRUE(p.CertificateList().Items.empty());
    View.Checks[wc_LocalhostUseOnly] = false;
    p.LocalHostOnlyClick();
    EXPECT_EQ(View.Items, std::vector<std::string>{"web.plant.local, default"});
    EXPECT_EQ(View.Index, 0);
    EXPECT_EQ(Value("CertificateName"), "web.plant.local, default");
    EXPECT_EQ(Value("WebOriginsURL"), "https://web.plant.local:8443");
}

TEST_F(WebSettingsPanel, AHandEditedCopyWithoutPortOrHostStillGivesAUsablePanel) {
    TWebSettingsPresenter& p = Shown();
    View.Checks[wc_LocalhostUseOnly] = true;
    p.LocalHostOnlyClick();
    // A port of 123456 and a blank host, with HTTPS off.
    Settings->SaveSettings(123456, " ", false, false); // as if edited by hand
    View.Checks[wc_LocalhostUseOnly] = false;
    p.LocalHostOnlyClick();
    // The panel falls back to port 80, because HTTPS is off in the copy, and to the computer's
    // name; the URL therefore carries no port.
    EXPECT_EQ(View.Texts[wc_WebServerPort], "80");
    EXPECT_EQ(View.Texts[wc_WebOriginAddress], Computer);
    EXPECT_EQ(Value("WebOriginsURL"), "http://pc1.plant.local");
}

TEST_F(WebSettingsPanel, AnEmptyHostNameIsRefusedAndTheComputerNamePutBack) {
    TWebSettingsPresenter& p = Shown();
    SetValues({{"WebOriginsURL", "https://stale"}});
    // Leaving the field saves even when nothing changed.
    p.WebServerOriginAddressChange();
    EXPECT_EQ(Value("WebOriginsURL"), "https://pc1.plant.local");
    EXPECT_TRUE(View.Errors.empty());

    // Empty and spaces-only hosts are both refused: an error is shown, the computer's name is put
    // back, the field gets focus, and the URL is still rewritten.
    for (const char* empty : {"", "  "}) {
        View.Errors.clear();
        View.Texts[wc_WebOriginAddress] = empty;
        SetValues({{"WebOriginsURL", "https://stale"}});
        p.WebServerOriginAddressChange();
        EXPECT_EQ(View.Errors, std::vector<std::string>{EmptyHostNameText});
        EXPECT_EQ(View.Texts[wc_WebOriginAddress], Computer);
        EXPECT_EQ(View.Focused.back(), wc_WebOriginAddress);
        EXPECT_EQ(Value("WebOriginsURL"), "https://pc1.plant.local");
    }
}

TEST_F(WebSettingsPanel, ACertificateChoiceIsSavedOnlyWithAValidPort) {
    TWebSettingsPresenter& p = Shown();
    const std::string other = AddServerCertificate("web.plant.local", 0x42);
    p.CertificateDropDown(); // the list is read again as it drops down
    ASSERT_EQ(View.Items.size(), 2u);
    ASSERT_EQ(Serial(static_cast<size_t>(View.Index)), Value("CertificateSerial"))
        << "the selection is kept";
    // The index of the added certificate, found by serial, so the test does not depend on the
    // order the store lists them in.
    const int first = Serial(0) == other ? 0 : 1;
    const std::string firstSerial = other;

    View.Index = first; // the user's choice
    p.CertificateChange();
    EXPECT_EQ(Value("CertificateSerial"), firstSerial);
    EXPECT_EQ(Warning.LabelText(), RequiresRestartText);

    // With the port rejected, a certificate choice is not written and the label keeps the
    // out-of-range text.
    TypePort("0");
    View.Index = 1 - first;
    p.CertificateChange();
    EXPECT_EQ(Value("CertificateSerial"), firstSerial) << "not saved with an invalid port";
    EXPECT_EQ(Warning.LabelText(), ValueOutOfRangeText);

    // Dropping down refills and keeps the selection by serial.
    p.CertificateDropDown();
    // The unsaved choice stays selected after the refill, because selection follows the serial the
    // view held.
    EXPECT_EQ(Serial(static_cast<size_t>(View.Index)), Serial(static_cast<size_t>(1 - first)));
}

TEST_F(WebSettingsPanel, TheLinkFollowsTheClockThroughExpiry) {
    TWebSettingsPresenter& p = Shown();
    const TCertObject& cert = *p.CertificateList().Items[0].Object;
    struct TCase {
        TDateTime At;
        int Picture;
        std::string Caption;
    };
    // Whole days are counted down: 90.25 days left reads 90. From 30 days the warning picture (3)
    // is shown, while 31 still shows 0. Twenty hours reads "0 days"; at FValidTo the certificate
    // is expired (2), and so is a time 30 hours before FValidFrom, which reads "Not valid in 1
    // days".
    const TCase cases[] = {
        {cert.FValidTo - 90.25, 0, Link("Expires in 90 days")},
        {cert.FValidTo - 31.25, 0, Link("Expires in 31 days")},
        {cert.FValidTo - 30.25, 3, Link("Expires in 30 days")}, // the warning look from here
        {cert.FValidTo - 20.0 / 24, 3, Link("Expires in 0 days")},
        {cert.FValidTo, 2, Link("Expired")},
        {cert.FValidFrom - 30.0 / 24, 2, Link("Not valid in 1 days")},
    };
    for (const TCase& c : cases) {
        Clock = c.At;
        p.UpdateCertificateLink();
        EXPECT_EQ(View.Picture, c.Picture);
        EXPECT_EQ(View.Texts[wc_CertificateLinkLabel], c.Caption);
    }
    // With nothing selected, the not-selected picture (1) and text are shown.
    View.Index = -1;
    p.UpdateCertificateLink();
    EXPECT_EQ(View.Picture, 1);
    EXPECT_EQ(View.Texts[wc_CertificateLinkLabel], NotSelectedText);
}

// Near its end, the certificate is named in the message bar once a day, whatever the number of
// times the link is drawn.
TEST_F(WebSettingsPanel, ACertificateNearItsEndIsAnnouncedOnceADay) {
    TWebSettingsPresenter& p = Shown();
    const TCertObject& cert = *p.CertificateList().Items[0].Object;
    // Noon of the day, `daysBefore` days before the certificate's last day.
    const TDateTime lastDay = std::floor(cert.FValidTo);
    // Midday of the day that lies daysBefore days before the certificate's last day.
    auto noon = [&](int daysBefore) { return lastDay - daysBefore + 0.5; };
    auto said = [&](TDateTime at) {
        // The remaining time is rounded to whole milliseconds before the integer division into
        // days, so floating-point error cannot lose a day.
        const auto days = std::llround((cert.FValidTo - at) * 86400000.0) / 86400000;
        return "warning: " + CertificateExpiryText(static_cast<int32_t>(days), cert.FValidTo);
    };
    struct TStep {
        TDateTime At;
        bool Says;
    } steps[] = {
        {noon(40), false}, {noon(12), true}, {noon(12) + 0.2, false},      // the same day
        {noon(11), true},  {noon(1), true},  {cert.FValidTo + 0.5, false}, // expired
    };
    for (const auto& step : steps) {
        Clock = step.At;
        View.Notices.clear();
        p.UpdateCertificateLink();
        std::vector<std::string> expected;
        if (step.Says)
            expected.push_back(said(step.At));
        EXPECT_EQ(View.Notices, expected) << lastDay - step.At;
    }
    // The line itself.
    const TDateTime end = EncodeDateTime(2026, 12, 25, 10, 0, 0, 0);
    // Plural days, a singular 1 day, and "today" for 0, each followed by the end date.
    EXPECT_EQ(CertificateExpiryText(12, end),
              "The web server certificate expires in 12 days (on 2026-12-25)");
    EXPECT_EQ(CertificateExpiryText(1, end),
              "The web server certificate expires in 1 day (on 2026-12-25)");
    EXPECT_EQ(CertificateExpiryText(0, end),
              "The web server certificate expires today (on 2026-12-25)");
}

// A notice is given when a certificate is made on a first show or replaces a stored serial the
// store lacks; both name the new serial.
TEST_F(WebSettingsPanel, ACertificateReplacedOrMadeWithoutTheUserIsAnnounced) {
    // None configured: the first show makes one and says so.
    TWebSettingsPresenter& p = Shown();
    (void)p;
    ASSERT_EQ(View.Notices.size(), 1u);
    EXPECT_EQ(View.Notices[0].rfind("The new default certificate \"", 0), 0u) << View.Notices[0];
    EXPECT_NE(View.Notices[0].find("(serial " + Value("CertificateSerial") + ") was made"),
              std::string::npos);

    // Configured, but gone from the store: the next first show says why it was replaced.
    struct TCase {
        const char* Serial;
        const char* Reason;
    } cases[] = {{"0123456789", "is not in the certificate store"}};
    for (const auto& c : cases) {
        SetValues({{"CertificateSerial", c.Serial}});
        View.Notices.clear();
        TWebSettingsPresenter& again = Panel();
        again.ShowWebServerSettings(true);
        ASSERT_EQ(View.Notices.size(), 1u) << c.Serial;
        const std::string& n = View.Notices[0];
        EXPECT_EQ(n.rfind(std::string("The web server's certificate (serial ") + c.Serial + ") " +
                              c.Reason + "; the new default certificate \"",
                          0),
                  0u)
            << n;
        EXPECT_NE(n.find("is selected instead."), std::string::npos) << n;
    }

    // A usable certificate configured: nothing to say.
    View.Notices.clear();
    // A new presenter with a usable serial stored produces no notice.
    TWebSettingsPresenter& quiet = Panel();
    quiet.ShowWebServerSettings(true);
    EXPECT_TRUE(View.Notices.empty());
}

TEST_F(WebSettingsPanel, StartAsksWhenTheDefaultCertificateWasMadeForAnotherName) {
    TWebSettingsPresenter& p = Shown();
    struct TCase {
        const char* Name;
        std::deque<bool> Answers;
        bool Asked, Starts;
    };
    // The computer names are compared case-insensitively. For a changed name, Yes opens the
    // section and refuses the start, while No lets it go on.
    const TCase cases[] = {
        {"pc1.plant.local", {}, false, true},
        {"PC1.Plant.LOCAL", {}, false, true},
        {"pc2.plant.local", {true}, true, false},
        {"pc2.plant.local", {false}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.Answers.empty() ? ""
                                            : c.Answers[0]    ? " Yes"
                                                              : " No"));
        System->Name = c.Name;
        View.Questions.clear();
        View.SectionOpened = 0;
        View.Answers = c.Answers;
        EXPECT_EQ(p.ConfirmCertificateBeforeStart(), c.Starts);
        EXPECT_EQ(View.Questions.size(), c.Asked ? 1u : 0u);
        EXPECT_EQ(View.SectionOpened, c.Asked && !c.Starts ? 1 : 0);
    }
    // The question from the last row that asked; its lines are separated by CRLF.
    EXPECT_EQ(View.Questions.at(0),
              "Looks like Vornix default certificate is in use and the computer configuration has "
              "changed.\r\nIt is recommended to update the certificate to match the current "
              "configuration.\r\nCerticate can be updated by clicking \"Generate Vornix Default "
              "Certificate...\" link\r\nin Web Server Configuration options.\r\n\r\nDo you want to "
              "open it now prior to starting?");
    // Nothing selected: nothing to ask.
    View.Index = -1;
    View.Questions.clear();
    EXPECT_TRUE(p.ConfirmCertificateBeforeStart());
    EXPECT_TRUE(View.Questions.empty());
}

TEST_F(WebSettingsPanel, ReplacingAsksOnlyWhileTheCertificateIsValid) {
    TWebSettingsPresenter& p = Shown();
    const std::string original = Serial(0);
    TypePort("8443");
    View.Texts[wc_WebOriginAddress] = "web.plant.local";
    p.WebServerOriginAddressChange();

    // While the certificate is valid, replacing asks first; No keeps the list and the stored
    // serial.
    View.Answers = {false};
    p.ReplaceWithDefaultCertificate();
    EXPECT_EQ(View.Questions, std::vector<std::string>{ReplaceCertificateQuestion});
    EXPECT_EQ(View.Items.size(), 1u);
    EXPECT_EQ(Value("CertificateSerial"), original);

    // Expired: replaced without a question, and the host becomes the computer's name again.
    View.Questions.clear();
    // One day past the end of validity, so the replacement goes ahead without a question.
    Clock = p.CertificateList().Items[0].Object->FValidTo + 1;
    System->Name = "pc2.plant.local";
    p.ReplaceWithDefaultCertificate();
    EXPECT_TRUE(View.Questions.empty());
    // The new key replaced the old one in the container: only the new certificate can serve.
    ASSERT_EQ(View.Items.size(), 1u);
    ASSERT_EQ(View.Index, 0);
    const std::string serial = Serial(0);
    EXPECT_NE(serial, original);
    EXPECT_EQ(View.Items[static_cast<size_t>(View.Index)], "pc2.plant.local, default");
    // The port stays 8443, redirect reads True again, and the host and certificate name follow the
    // new computer name.
    EXPECT_EQ(AllValues(), (std::vector<std::string>{"8443", "True", "pc2.plant.local, default",
                                                     serial, "True", "https://pc2.plant.local:8443",
                                                     "wss://pc2.plant.local:8443", "False"}));
    EXPECT_EQ(View.Texts[wc_WebOriginAddress], "pc2.plant.local");
}

TEST_F(WebSettingsPanel, AFailedDefaultCertificateLeavesNothingSelectedAndWritesEmptyNames) {
    // The machine key folder cannot be made: no key, no certificate.
    std::filesystem::create_directories(Temp.Dir() + "/crypto");
    std::ofstream(Temp.Dir() + "/crypto/MachineKeys") << "not a folder";
    TWebSettingsPresenter& p = Panel();
    p.ShowWebServerSettings(true);
    EXPECT_TRUE(View.Items.empty());
    EXPECT_EQ(View.Picture, 1);
    EXPECT_EQ(View.Texts[wc_CertificateLinkLabel], NotSelectedText);
    EXPECT_EQ(Value("CertificateName"), "");
    EXPECT_EQ(Value("CertificateSerial"), "");
    EXPECT_EQ(Value("Port"), "443");
}

// ---------------------------------------------------------------- who holds the port

using cvtest::OwnExeName;
using TListener = cvtest::TLoopbackListener;

TEST_F(WebSettingsPanel, APortHeldByAnotherProgramIsNamedAndStartAsks) {
    // A loopback listener held by this process, so the process table names this test's own
    // executable and PID.
    TListener listener;
    const std::string port = std::to_string(listener.Port);
    const std::string holder = "Port " + port + " is in use by " + OwnExeName() + " (PID " +
                               std::to_string(getpid()) + ")";
    TWebSettingsPresenter& p = Shown();
    EXPECT_FALSE(View.Visible[wc_PortInUseWarning]);

    TypePort(port);
    EXPECT_TRUE(View.Visible[wc_PortInUseWarning]);
    EXPECT_EQ(View.Texts[wc_PortInUseWarning], holder);
    EXPECT_EQ(Value("Port"), port) << "the port is saved all the same";
    EXPECT_EQ(Warning.LabelText(), RequiresRestartText) << "the size warning keeps its own text";

    // The first call gets No and refuses the start; the second gets Yes. The question is asked as
    // a warning.
    View.Answers = {false, true};
    EXPECT_FALSE(p.ConfirmPortBeforeStart());
    EXPECT_TRUE(p.ConfirmPortBeforeStart());
    ASSERT_EQ(View.Questions.size(), 2u);
    EXPECT_EQ(View.Questions[0], holder + ".\r\nThe web server cannot use the port while that "
                                          "program holds it.\r\n\r\nStart Vornix anyway?");
    EXPECT_EQ(View.QuestionTypes[0], wq_Warning);

    // A rejected port hides it; a free one too, and Start does not ask.
    TypePort("0");
    EXPECT_FALSE(View.Visible[wc_PortInUseWarning]);
    std::string freePort;
    {
        // The listener closes at the end of the block, leaving its port free when it is typed.
        TListener closed; // free again once it closes
        freePort = std::to_string(closed.Port);
    }
    View.Questions.clear();
    TypePort(freePort);
    EXPECT_FALSE(View.Visible[wc_PortInUseWarning]);
    EXPECT_TRUE(p.ConfirmPortBeforeStart());
    EXPECT_TRUE(View.Questions.empty());

    // The system's own web server (a program below the install folder) may hold its port.
    TypePort(port);
    // The install folder is now this test's executable folder, so the listener counts as the
    // system's own server: no warning and no question. The port shown is the one saved by the
    // earlier edit.
    TWebSettingsPresenter& own =
        Panel(std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
    own.ShowWebServerSettings(true);
    EXPECT_EQ(View.Texts[wc_WebServerPort], port);
    EXPECT_FALSE(View.Visible[wc_PortInUseWarning]);
    EXPECT_TRUE(own.ConfirmPortBeforeStart());
    EXPECT_TRUE(View.Questions.empty());
}

} // namespace
