/*
 * Keeps the web server's registry values, the panel shown through IWebServerPanelView and the
 * certificate list in step. ShowWebServerSettings fills the panel from the registry or from
 * TWebServerSettings' local copy, and the control handlers save the panel back with
 * SaveWebServerSettings, which reads every value from the view. FSaveDisabled is set while the
 * panel is filled, so the events that filling fires return without saving. FCertificates holds the
 * certificate entries and is mirrored into the view's combo box, whose item index is the
 * selection. ReadWebUISettings records an unusable stored certificate in FUnusableSerial and
 * FUnusableReason, and AnnounceCertificateChange reports it once and clears it.
 */
#include "WebSettingsPresenter.h"

#include "config/CvRegistry.h"
#include "core/Text.h"
#include "web/PortHolder.h"

#include <cmath>
#include <cstdio>

namespace cv {

namespace {

// Booleans are stored in the registry as the texts "True" and "False".
const char* BoolText(bool b) {
    return b ? "True" : "False";
}

// Sets a flag for the length of a scope; cleared also when the scope is left by an exception,
// so a failure while the panel is filled never leaves it deaf to the user.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    // The flag is cleared to false rather than restored, so callers only open a scope after
    // checking that the flag is false.
    ~TFlagScope() { FFlag = false; }
    // A copy would clear the flag a second time, possibly while the first scope is still open.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

// `holder` is the warning text returned by CheckPortHolder; it becomes the first sentence of the
// question asked in ConfirmPortBeforeStart.
std::string PortInUseQuestion(const std::string& holder) {
    return holder + ".\r\nThe web server cannot use the port while that program holds it.\r\n\r\n"
                    "Start Vornix anyway?";
}

// The view, the settings copy and the size warning are held by reference, so they must outlive the
// presenter.
TWebSettingsPresenter::TWebSettingsPresenter(IWebServerPanelView& view,
                                             TWebServerSettings& settings,
                                             TSizeWarning& sizeWarning, TPlatform platform,
                                             std::string installFolder, TClock clock)
    : FView(view), FWebServerSettings(settings), FSizeWarning(sizeWarning),
      FPlatform(std::move(platform)), FInstallFolder(std::move(installFolder)),
      FClock(std::move(clock)), FCrypt(*FPlatform.Certificates, *FPlatform.System) {}

TDateTime TWebSettingsPresenter::CurrentTime() const {
    // A supplied clock replaces Now() for every expiry check and daily notice.
    return FClock ? FClock() : Now();
}

std::string TWebSettingsPresenter::GetMyComputerName() {
    // A supplied name source replaces the system's computer name everywhere, including the default
    // certificate's host.
    if (FNameSource)
        return FNameSource();
    return TWebServerSettings::GetMyComputerName(*FPlatform.System);
}

// ---------------------------------------------------------------- registry values

TWebUISettings TWebSettingsPresenter::ReadWebUISettings() {
    TWebUISettings s = ReadWebUIValues(*FPlatform.Registry, GetMyComputerName());
    FUnusableSerial.clear();
    FUnusableReason.clear();
    // The reason is looked up before the existence check, so a stored serial that is unusable is
    // remembered even if the store no longer holds it.
    if (!s.Serial.empty()) {
        FUnusableReason = FCrypt.UnusableCertificateReason(s.Serial);
        if (!FUnusableReason.empty())
            FUnusableSerial = s.Serial;
    }
    // A serial the store does not hold is dropped with its name, leaving the panel with no
    // selection.
    if (s.Serial.empty() || !FCrypt.CertificateExists(s.Serial)) {
        s.Serial.clear();
        s.CertName.clear();
    }
    return s;
}

void TWebSettingsPresenter::WriteWebUISettings(int32_t Port, bool UseHTTPS, bool LocalOnly,
                                               const std::string& HostName, bool Redirect,
                                               const std::string& Serial,
                                               const std::string& CertName) {
    IRegistry& reg = *FPlatform.Registry;
    // Both origin URLs are composed from the same scheme, host and port and differ only in
    // OriginURL's second argument.
    const std::pair<const char*, std::string> values[] = {
        {"Port", std::to_string(Port)},
        {"Encrypted", BoolText(UseHTTPS)},
        {"CertificateName", CertName},
        {"CertificateSerial", Serial},
        {"ForwardHTTP", BoolText(Redirect)},
        {"WebOriginsURL", OriginURL(UseHTTPS, false, HostName, Port)},
        {"WebOriginsWs", OriginURL(UseHTTPS, true, HostName, Port)},
        {"LocalhostUseOnly", BoolText(LocalOnly)},
    };
    for (const auto& [name, value] : values)
        WriteProductValue(reg, WebUIProduct, name, value);
}

bool TWebSettingsPresenter::PanelPort(int32_t& port) {
    const std::string text = FView.Text(wc_WebServerPort);
    // Only a non-empty text that parses and lies in range counts: "8080" gives true, "" or "abc"
    // give false.
    return !text.empty() && TryStrToInt(text, port) && PortInRange(port);
}

int32_t TWebSettingsPresenter::PortToSave() {
    int32_t port = 0;
    if (PanelPort(port))
        return port;
    // An invalid field falls back to the stored port, so a half-typed port never overwrites a good
    // stored one.
    return PortFromRegistry(ReadProductValue(*FPlatform.Registry, WebUIProduct, "Port"));
}

void TWebSettingsPresenter::PutPort(int32_t port) {
    FView.SetText(wc_WebServerPort, std::to_string(port));
    // The field holds a port again.
    FView.SetPortRed(false);
    FSizeWarning.PortCleared();
}

// Every value comes from the view, so the panel must be filled before this is called.
void TWebSettingsPresenter::SaveWebServerSettings() {
    WriteWebUISettings(PortToSave(), FView.Checked(wc_UseHTTPS), FView.Checked(wc_LocalhostUseOnly),
                       FView.Text(wc_WebOriginAddress), FView.Checked(wc_ForwardHTTP),
                       SelectedCertificateSerial(), SelectedCertificateText());
}

void TWebSettingsPresenter::SaveLocalCopy() {
    // The local copy holds only port, host, HTTPS and redirect; local-only and the certificate are
    // not part of it.
    FWebServerSettings.SaveSettings(PortToSave(), FView.Text(wc_WebOriginAddress),
                                    FView.Checked(wc_UseHTTPS), FView.Checked(wc_ForwardHTTP));
}

// ---------------------------------------------------------------- filling the panel

void TWebSettingsPresenter::ShowWebServerSettings(bool FromRegistry) {
    // A call made while the panel is being filled is ignored.
    if (FSaveDisabled)
        return;
    // Every SetChecked and SetText below may fire a control handler; each of them sees the flag
    // and returns.
    TFlagScope disabled(FSaveDisabled);
    TWebUISettings s;
    bool localOnly = false;
    if (FromRegistry) {
        s = ReadWebUISettings();
        localOnly = s.LocalOnly;
    } else {
        localOnly = FView.Checked(wc_LocalhostUseOnly);
    }
    FView.SetChecked(wc_LocalhostUseOnly, localOnly);
    FView.SetEnabled(wc_LocalhostUseOnly, true);

    // Reads back the state just set, which equals localOnly.
    if (FView.Checked(wc_LocalhostUseOnly)) {
        int32_t port = s.Port;
        if (!FromRegistry) {
            // The settings in force before the switch.
            SaveLocalCopy();
            // Switching to local-only from the panel sets port 80; reading from the registry keeps
            // the stored port.
            port = 80;
        }
        FView.SetChecked(wc_UseHTTPS, false);
        FView.SetChecked(wc_ForwardHTTP, false);
        FView.SetText(wc_WebOriginAddress, "localhost");
        PutPort(port);
    } else if (FromRegistry) {
        FView.SetChecked(wc_UseHTTPS, s.UseHTTPS);
        FView.SetChecked(wc_ForwardHTTP, s.Redirect);
        FView.SetText(wc_WebOriginAddress, s.HostName);
        PutPort(s.Port);
    } else {
        // Leaving local-only restores the local copy saved when it was switched on.
        FWebServerSettings.LoadSettings();
        const TWebServerSettingField& f = FWebServerSettings.GetActiveSettings();
        FView.SetChecked(wc_UseHTTPS, f.UseHTTPS());
        FView.SetChecked(wc_ForwardHTTP, f.ForwardHTTP());
        // A hand-edited copy may hold no port or no host; the scheme's port and this computer
        // stand in for them.
        FView.SetText(wc_WebOriginAddress,
                      Trim(f.HostName()).empty() ? GetMyComputerName() : f.HostName());
        // For example, a copy holding port 0 with HTTPS shows 443, and without HTTPS shows 80.
        PutPort(PortInRange(f.Port()) ? f.Port() : (f.UseHTTPS() ? 443 : 80));
        // An empty list gets a default certificate made for the host just shown; a list without a
        // valid selection falls back to its first entry.
        if (FCertificates.Items.empty()) {
            ApplyDefaultCertificate(FView.Text(wc_WebOriginAddress));
        } else if (!SelectedCertificate()) {
            FCertificates.ItemIndex = 0;
            MirrorCertificateList();
        }
        UpdateCertificateLink();
    }

    if (FromRegistry) {
        // The list is refilled around the stored serial, which ReadWebUISettings has already
        // cleared when the store lacks it.
        if (!s.Serial.empty())
            FillCertificateList(s.Serial);
        std::string made;
        // When nothing is left and the server is not local-only, a default certificate is made for
        // this computer and its serial remembered for the notice.
        if (FCertificates.Items.empty() && !FView.Checked(wc_LocalhostUseOnly)) {
            const std::string computer = GetMyComputerName();
            FView.SetText(wc_WebOriginAddress, computer);
            ApplyDefaultCertificate(computer);
            made = SelectedCertificateSerial();
        }
        // The registry always holds normalised values and freshly composed URLs.
        SaveWebServerSettings();
        UpdateCertificateLink();
        AnnounceCertificateChange(made);
    }

    const bool enabled = !localOnly;
    // These controls follow local-only; the port field stays enabled in both modes.
    for (TWebControl c : {wc_ForwardHTTP, wc_WebOriginAddress, wc_UseHTTPS, wc_CertificateComboBox,
                          wc_GenerateCertificateLinkLabel})
        FView.SetEnabled(c, enabled);
    FView.SetVisible(wc_CurCertLabelImage, enabled);
    FView.SetVisible(wc_CertificateLinkLabel, enabled);
    FView.SetEnabled(wc_WebServerPort, true);

    int32_t port = 0;
    // 0 is passed when the field holds no valid port.
    CheckPortHolder(PanelPort(port) ? port : 0);
}

// ---------------------------------------------------------------- the controls' events

void TWebSettingsPresenter::WebServerPortChange() {
    if (FSaveDisabled)
        return;
    // The red mark and the size warning are reset first, then set again only if the new text is
    // rejected.
    FView.SetPortRed(false);
    FSizeWarning.PortCleared();
    int32_t port = 0;
    if (PanelPort(port)) {
        FSizeWarning.PortAccepted();
        // Only a valid port is saved; an invalid one leaves the registry as it was.
        SaveWebServerSettings();
        CheckPortHolder(port);
    } else {
        FSizeWarning.PortRejected();
        FView.SetPortRed(true);
        CheckPortHolder(0);
    }
}

// The guard keeps the focus loss caused by the error box from starting a second check.
void TWebSettingsPresenter::WebServerOriginAddressChange() {
    // The error box takes the focus from the field; that is no second leave.
    if (FSaveDisabled || FInHostNameCheck)
        return;
    TFlagScope checking(FInHostNameCheck);
    // An empty host is refused: the error is shown, this computer's name is put back and the focus
    // returned, after which that name is saved.
    if (Trim(FView.Text(wc_WebOriginAddress)).empty()) {
        FView.ShowError(EmptyHostNameText);
        FView.SetText(wc_WebOriginAddress, GetMyComputerName());
        FView.SetFocus(wc_WebOriginAddress);
    }
    if (!Trim(FView.Text(wc_WebOriginAddress)).empty())
        SaveWebServerSettings();
}

void TWebSettingsPresenter::UseHTTPSClick() {
    if (FSaveDisabled)
        return;
    {
        // Inside the scope the port and check changes below fire no saves; one save follows after
        // the scope.
        TFlagScope disabled(FSaveDisabled);
        // Checking HTTPS sets 443; unchecking asks first, and a refusal checks the box again,
        // leaving the port as it was.
        if (FView.Checked(wc_UseHTTPS)) {
            PutPort(443);
        } else if (FView.Ask(DisableHttpsQuestion, wq_Confirmation)) {
            PutPort(80);
        } else {
            FView.SetChecked(wc_UseHTTPS, true);
        }
        const bool https = FView.Checked(wc_UseHTTPS);
        FView.SetEnabled(wc_CertificateComboBox, https);
        FView.SetVisible(wc_CurCertLabelImage, https);
        FView.SetVisible(wc_CertificateLinkLabel, https);
        FView.SetEnabled(wc_ForwardHTTP, https);
        // Redirect follows HTTPS: turned on with it and off without it.
        FView.SetChecked(wc_ForwardHTTP, https);
    }
    FView.SetVisible(wc_UnencryptedWarning, !FView.Checked(wc_UseHTTPS));
    SaveWebServerSettings();
    int32_t port = 0;
    CheckPortHolder(PanelPort(port) ? port : 0);
}

void TWebSettingsPresenter::ForwardHttpClick() {
    if (!FSaveDisabled)
        SaveWebServerSettings();
}

void TWebSettingsPresenter::LocalHostOnlyClick() {
    if (FSaveDisabled)
        return;
    // The local copy is saved before the switch so that leaving local-only can restore it.
    if (FView.Checked(wc_LocalhostUseOnly)) {
        try {
            SaveLocalCopy();
        } catch (...) {
            // Nothing was switched: the box says so again.
            FView.SetChecked(wc_LocalhostUseOnly, false);
            // The error is rethrown so that Forward can show it.
            throw;
        }
    }
    // Fills the panel from the current check state, then saves the result.
    ShowWebServerSettings(false);
    SaveWebServerSettings();
}

void TWebSettingsPresenter::CertificateChange() {
    if (FSaveDisabled)
        return;
    int32_t port = 0;
    // A certificate choice is saved only while the port field is valid.
    if (PanelPort(port)) {
        FSizeWarning.SettingSaved();
        SaveWebServerSettings();
    }
    UpdateCertificateLink();
}

void TWebSettingsPresenter::CertificateDropDown() {
    // Refilling from the store keeps the current selection by its serial.
    FillCertificateList(SelectedCertificateSerial());
}

// ---------------------------------------------------------------- certificates

TCertObject* TWebSettingsPresenter::SelectedCertificate() {
    // The user's choice in the box is the selection.
    const int index = FView.CertificateItemIndex();
    // Every selection query resyncs ItemIndex with the view: with three entries, an index of 5 or
    // -1 becomes -1.
    FCertificates.ItemIndex =
        index >= 0 && index < static_cast<int>(FCertificates.Items.size()) ? index : -1;
    return FCertificates.Selected();
}

std::string TWebSettingsPresenter::SelectedCertificateText() {
    return SelectedCertificate()
               ? FCertificates.Items[static_cast<size_t>(FCertificates.ItemIndex)].Text
               : std::string();
}

std::string TWebSettingsPresenter::SelectedCertificateSerial() {
    TCertObject* c = SelectedCertificate();
    return c ? c->FSerialNumber : std::string();
}

bool TWebSettingsPresenter::SelectedCertificateValidAt(TDateTime now) {
    TCertObject* c = SelectedCertificate();
    // CalculateExpiration below updates the certificate's FValid and FValidDays, which
    // UpdateCertificateLink then reads.
    if (!c || SelectedCertificateText().empty())
        return false;
    c->CalculateExpiration(now);
    return c->FValid;
}

bool TWebSettingsPresenter::SelectedCertificateValid() {
    return SelectedCertificateValidAt(CurrentTime());
}

void TWebSettingsPresenter::UpdateCertificateLink() {
    // The picture is reset first, then set from the state: 2 when not valid, 3 when valid but
    // ending, 0 when valid, 1 with no selection.
    FView.SetCertificatePicture(-1);
    TCertObject* c = SelectedCertificate();
    if (c && !SelectedCertificateText().empty()) {
        const TDateTime now = CurrentTime();
        const bool valid = SelectedCertificateValidAt(now);
        // Near its end the link takes the warning look, and the bar says so once a day.
        const bool ending = valid && c->FValidDays <= CertificateExpiryWarningDays;
        FView.SetCertificatePicture(!valid ? 2 : ending ? 3 : 0);
        FView.SetText(wc_CertificateLinkLabel, std::string("<a href=\"") + WebCertificateLink +
                                                   "\">" + c->ValidityText(now) + "</a>");
        // The whole-day part of the time marks the day, so a second check on the same day gives no
        // second notice.
        const auto today = static_cast<int64_t>(std::floor(now));
        if (ending && today != FExpiryWarnedDay) {
            FExpiryWarnedDay = today;
            FView.Notice(true, CertificateExpiryText(c->FValidDays, c->FValidTo));
        }
    } else {
        FView.SetCertificatePicture(1);
        FView.SetText(wc_CertificateLinkLabel, NotSelectedText);
    }
}

void TWebSettingsPresenter::MirrorCertificateList() {
    std::vector<std::string> texts;
    texts.reserve(FCertificates.Items.size());
    for (const auto& item : FCertificates.Items)
        texts.push_back(item.Text);
    // The view receives the texts and the index together, so its box and FCertificates agree.
    FView.ShowCertificateList(texts, FCertificates.ItemIndex);
}

void TWebSettingsPresenter::FillCertificateList(const std::string& Serial) {
    // When the store cannot be opened the entries stay; the width is set again either way.
    FCrypt.FillCertificateList(Serial, FCertificates);
    MirrorCertificateList();
}

void TWebSettingsPresenter::ApplyDefaultCertificate(const std::string& HostName) {
    // The serial returned for the new certificate selects it in the refilled list.
    FillCertificateList(FCrypt.CreateDefaultCertificate(HostName));
}

void TWebSettingsPresenter::ReplaceWithDefaultCertificate() {
    // Only a valid selection needs confirming; a missing or expired one is replaced without
    // asking.
    if (SelectedCertificateValid() && !FView.Ask(ReplaceCertificateQuestion, wq_Confirmation))
        return;
    const std::string computer = GetMyComputerName();
    FView.SetText(wc_WebOriginAddress, computer);
    ApplyDefaultCertificate(computer);
    SaveWebServerSettings();
    // Refilling from the registry re-reads the selection and announces the change.
    ShowWebServerSettings(true);
}

void TWebSettingsPresenter::AnnounceCertificateChange(const std::string& madeSerial) {
    std::string made;
    if (!madeSerial.empty())
        for (const auto& item : FCertificates.Items)
            if (item.Object && item.Object->FSerialNumber == madeSerial)
                made = "the new default certificate \"" + item.Object->FName + "\" (serial " +
                       madeSerial + ")";
    // The stored certificate counts as cleared when it was unusable and something else, or
    // nothing, is selected now.
    const bool cleared = !FUnusableSerial.empty() && SelectedCertificateSerial() != FUnusableSerial;
    std::string text;
    if (cleared) {
        text = "The web server's certificate (serial " + FUnusableSerial + ") " + FUnusableReason +
               "; ";
        text += made.empty() ? std::string("no certificate is selected now.")
                             : made + " is selected instead.";
    } else if (!made.empty()) {
        // `made` always starts with "the", so capitalising its first letter opens the sentence.
        made[0] = 'T';
        text = made + " was made for the web server and is selected.";
    }
    // Cleared after each call, so an unusable certificate is reported once.
    FUnusableSerial.clear();
    if (!text.empty())
        FView.Notice(false, text);
}

// For example, 1 day gives "in 1 day", 0 or less gives "today", and the date part of validTo is
// written as year-month-day.
std::string CertificateExpiryText(int32_t days, TDateTime validTo) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(validTo, y, mo, d, h, mi, s, ms);
    // 16 bytes hold the formatted date for four-digit years; snprintf truncates anything longer.
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo, d);
    const std::string when = days <= 0   ? std::string("today")
                             : days == 1 ? std::string("in 1 day")
                                         : "in " + std::to_string(days) + " days";
    return "The web server certificate expires " + when + " (on " + date + ")";
}

// Start goes ahead unless the certificate is flagged by FIsCorvaneCertificate, names another
// computer and the user agrees to open the configuration section.
bool TWebSettingsPresenter::ConfirmCertificateBeforeStart() {
    TCertObject* c = SelectedCertificate();
    if (!c || SelectedCertificateText().empty())
        return true;
    if (!c->FIsCorvaneCertificate)
        return true;
    // SameText compares the issued-to name with this computer's name.
    if (SameText(c->FIssuedToComputer, GetMyComputerName()))
        return true;
    if (FView.Ask(CertificateChangedQuestion, wq_Confirmation)) {
        FView.OpenHTTPConfigSection();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- who holds the port

std::string TWebSettingsPresenter::CheckPortHolder(int32_t port) {
    std::string warning;
    // Out-of-range ports are not looked up, so the warning is empty and hidden.
    if (PortInRange(port))
        warning = PortInUseWarning(
            *FPlatform.Listeners, static_cast<uint16_t>(port),
            SystemWebServer(*FPlatform.Services, *FPlatform.Processes, FInstallFolder));
    FView.SetText(wc_PortInUseWarning, warning);
    FView.SetVisible(wc_PortInUseWarning, !warning.empty());
    return warning;
}

bool TWebSettingsPresenter::ConfirmPortBeforeStart() {
    // The stored port is checked, not the panel's field, since the server starts from the
    // registry.
    const int32_t port =
        PortFromRegistry(ReadProductValue(*FPlatform.Registry, WebUIProduct, "Port"));
    const std::string holder = CheckPortHolder(port);
    if (holder.empty())
        return true;
    // The user's answer decides whether start goes ahead despite the held port.
    return FView.Ask(PortInUseQuestion(holder), wq_Warning);
}

} // namespace cv
