/*
 * Lists the server certificates of the "My" store through ICertificateStore, fills the certificate
 * picker's list, explains why a chosen serial cannot be used, and creates the default self-signed
 * certificate with its key in ProductKeyContainer. TCertObject holds one certificate's serial,
 * name and validity and derives the remaining days and text from a given moment. TCryptUtils opens
 * a store for each call, walks it through Enumerate callbacks that return false to stop, and
 * releases it before returning. Dates arrive in UTC as TSystemTime and become local TDateTime day
 * counts at the current UTC offset. Failures are written to the system's debug output and surface
 * as empty strings, zero dates, false or nullopt.
 */
#include "CryptUtils.h"

#include "core/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace cv {

namespace {

// The integer count of milliseconds per day, so that the division in DaysBetween truncates
// exactly.
constexpr int64_t MSecsPerDayInt = 86400000;

// Whole days between two date-times, truncated; counted in milliseconds so that 90 days and
// 5 hours never reads as 89.99999 days.
int32_t DaysBetween(TDateTime a, TDateTime b) {
    // fabs makes the argument order irrelevant. For 90 days 5 hours, 90.2083 days become 7 794 000
    // 000 ms, and dividing by 86 400 000 gives 90.
    int64_t ms = std::llround(std::fabs(a - b) * MSecsPerDay);
    return static_cast<int32_t>(ms / MSecsPerDayInt);
}

// Gregorian rule: 2028 and 2000 are leap years, 2100 is not.
bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::string ErrorCodeText(uint32_t code) {
    return std::to_string(code);
}

// A host name holding a separator or quote would otherwise add attributes of its own to the
// subject; such a name is quoted. Any other name goes in as it is.
std::string X500Value(const std::string& value) {
    // A value is quoted when it has a leading or trailing blank or any of the listed characters,
    // and inner quotes are doubled: a"b becomes "a""b". A plain host name passes through
    // unchanged.
    const bool blankEnd = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    if (!blankEnd && value.find_first_of(",;+=\"<>#\r\n") == std::string::npos)
        return value;
    return "\"" + ReplaceAll(value, "\"", "\"\"") + "\"";
}

} // namespace

// ---- TCertObject ----

TCertObject::TCertObject(std::string SerialNumber, std::string Name, TDateTime CertValidFrom,
                         TDateTime CertValidTo, bool IsCorvaneCertificate,
                         const std::string& Issuer)
    : FSerialNumber(std::move(SerialNumber)), FName(std::move(Name)), FValidFrom(CertValidFrom),
      FValidTo(CertValidTo), FIsCorvaneCertificate(IsCorvaneCertificate) {
    // Only an issuer that splits into exactly two comma-separated parts sets FIssuedToComputer, to
    // the first part trimmed: "A, B" gives "A". Any other comma count leaves it empty.
    if (IsCorvaneCertificate && !Issuer.empty()) {
        std::vector<std::string> parts = SplitAny(Issuer, ",");
        if (parts.size() == 2)
            FIssuedToComputer = Trim(parts[0]);
    }
}

void TCertObject::CalculateExpiration() {
    CalculateExpiration(Now());
}

// Valid means now is in [from, to). FValidDays then counts the days left, counts the days until
// the start when the certificate is not yet valid, and is 0 once it has expired.
void TCertObject::CalculateExpiration(TDateTime now) {
    if (FValidFrom <= now && now < FValidTo) {
        FValid = true;
        FValidDays = DaysBetween(now, FValidTo);
    } else if (now < FValidFrom) {
        FValid = false;
        FValidDays = DaysBetween(now, FValidFrom);
    } else {
        FValid = false;
        FValidDays = 0;
    }
}

std::string TCertObject::ValidityText() const {
    return ValidityText(Now());
}

// The case is chosen again from `now` while the day count comes from CalculateExpiration, so both
// should use the same moment or the text and number can disagree at a boundary.
std::string TCertObject::ValidityText(TDateTime now) const {
    if (FValidFrom <= now && now < FValidTo)
        return "Expires in " + std::to_string(FValidDays) + " days";
    if (now < FValidFrom)
        return "Not valid in " + std::to_string(FValidDays) + " days";
    return "Expired";
}

// ---- the list ----

TCertObject* TCertificateList::Selected() const {
    // ItemIndex −1, or any index outside Items, means nothing is selected.
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size()))
        return nullptr;
    return Items[static_cast<size_t>(ItemIndex)].Object.get();
}

// The width is the widest text plus 4, and the scroll bar's width is added only when there are
// more items than the drop-down shows. For example, widths {120, 80} with 8 visible rows give 124.
int CertificateListDroppedWidth(const std::vector<int>& textWidths, int dropDownCount,
                                int scrollBarWidth) {
    int widest = 0;
    for (int w : textWidths)
        widest = std::max(widest, w);
    int width = widest + 4;
    if (static_cast<int>(textWidths.size()) > dropDownCount)
        width += scrollBarWidth;
    return width;
}

// ---- helpers ----

TSystemTime DefaultCertificateEnd(const TSystemTime& nowUtc) {
    // Five years on, with every other field kept. A start of 29 February moves to the 28th when
    // the target year is not a leap year: 2024-02-29 becomes 2029-02-28.
    TSystemTime end = nowUtc;
    end.Year += 5;
    if (end.Month == 2 && end.Day == 29 && !IsLeapYear(end.Year))
        end.Day = 28;
    return end;
}

TSystemTime CurrentUtcTime() {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // 1970-01-01 is day 25569 of the day count.
    const TDateTime utc = 25569.0 + static_cast<double>(ms) / MSecsPerDay;
    TSystemTime t;
    DecodeDateTime(utc, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds);
    return t;
}

std::string SerialNumberText(const std::vector<uint8_t>& storedBytes) {
    // The store keeps the serial least significant byte first, so the bytes are reversed before
    // hex formatting: stored {01, 02} is formatted as 02 then 01.
    const std::vector<uint8_t> mostSignificantFirst(storedBytes.rbegin(), storedBytes.rend());
    return HexText(mostSignificantFirst.data(), mostSignificantFirst.size());
}

// ---- TCryptUtils ----

TCryptUtils::TCryptUtils(ICertificateStore& store, ISystemInfo& system, TUtcClock utcNow)
    : FStore(store), FSystem(system), FUtcNow(std::move(utcNow)) {}

void TCryptUtils::Debug(const std::string& line) {
    FSystem.DebugOutput(line);
}

TDateTime TCryptUtils::ToLocal(const TSystemTime& utc, bool& ok) {
    TDateTime dt = 0;
    // Invalid date fields set ok to false and return 0. An offset of +120 minutes adds 120 / 1440
    // ≈ 0.083 days.
    ok = TryEncodeDateTime(utc.Year, utc.Month, utc.Day, utc.Hour, utc.Minute, utc.Second,
                           utc.Milliseconds, dt);
    // Local time at the offset in force now, as the platform's file time conversion does.
    return ok ? dt + FSystem.UtcOffsetMinutes() / 1440.0 : 0;
}

std::unique_ptr<ICertStoreHandle> TCryptUtils::OpenCertificateStore(const std::string& Name) {
    // An empty name returns null without any debug line.
    if (Name.empty())
        return nullptr;
    // The name goes to the platform in a buffer of 256 characters with the terminating null.
    std::u16string wide = Utf8ToUtf16(Name);
    if (wide.size() > 255)
        wide.resize(255);
    auto store = FStore.OpenSystemStore(Utf16ToUtf8(wide));
    if (!store)
        Debug("Failed to open certificate store");
    return store;
}

void TCryptUtils::CloseCertificateStore(std::unique_ptr<ICertStoreHandle>& Handle) {
    Handle.reset();
}

bool TCryptUtils::HasEnhancedKeyUsage(ICertificate* Cert, const std::string& Oid) {
    std::vector<std::string> oids;
    // A null certificate and unreadable usage are both logged and treated as the usage being
    // absent.
    if (!Cert || !Cert->EnhancedKeyUsage(oids)) {
        Debug("Failed to read certificate usage");
        return false;
    }
    return std::find(oids.begin(), oids.end(), Oid) != oids.end();
}

bool TCryptUtils::HasPrivateKey(ICertificate* Cert) {
    if (!Cert) {
        Debug("Failed to read certificate private key. The provided context is nil.");
        return false;
    }
    // The key must also belong to the certificate: every new default certificate replaces
    // the key in the one container "Corvane", and an older certificate naming that container
    // could no longer serve.
    if (!Cert->AcquirePrivateKey(wincrypt::AcquirePreferNcryptKeyFlag |
                                 wincrypt::AcquireCompareKeyFlag)) {
        Debug("Failed to read certificate private key, error code: " +
              ErrorCodeText(FStore.LastError()));
        return false;
    }
    return true;
}

std::string TCryptUtils::GetSubjectName(ICertificate* Cert) {
    std::string name;
    if (!Cert) {
        Debug("Failed to read certificate subject field");
        return {};
    }
    return Cert->SubjectName(name) ? name : std::string();
}

std::string TCryptUtils::GetIssuerName(ICertificate* Cert) {
    std::string name;
    if (!Cert) {
        Debug("Failed to read certificate issuer field");
        return {};
    }
    return Cert->IssuerName(name) ? name : std::string();
}

TDateTime TCryptUtils::LocalDateOrDebug(bool read, const TSystemTime& utc, const char* failure) {
    // When `read` is false the conversion is skipped. Both a failed read and an invalid date log
    // `failure` once and return 0.
    bool ok = read;
    const TDateTime local = ok ? ToLocal(utc, ok) : 0;
    if (!ok) {
        Debug(failure);
        return 0;
    }
    return local;
}

TDateTime TCryptUtils::GetNotBefore(ICertificate* Cert) {
    TSystemTime t;
    // The && never dereferences a null Cert, and `t` is then ignored because `read` is false.
    return LocalDateOrDebug(Cert && Cert->NotBefore(t), t,
                            "Failed to read certificate valid from date");
}

TDateTime TCryptUtils::GetNotAfter(ICertificate* Cert) {
    TSystemTime t;
    return LocalDateOrDebug(Cert && Cert->NotAfter(t), t,
                            "Failed to read certificate valid to date");
}

std::string TCryptUtils::GetSerialNumber(ICertificate* Cert) {
    if (!Cert) {
        Debug("Failed to read certificate serial number");
        return {};
    }
    return SerialNumberText(Cert->SerialNumber());
}

// Returns false without a debug line when Cert is null, when the provider info is unreadable or
// when the container name differs.
bool TCryptUtils::HasProductKeyContainer(ICertificate* Cert) {
    TKeyProvInfo info;
    return Cert && Cert->GetKeyProvInfo(info) && info.ContainerName == ProductKeyContainer;
}

bool TCryptUtils::IsServerCertificate(ICertificate& cert) {
    // The usage is checked first, so the private key is acquired only for certificates meant for
    // server authentication.
    return HasEnhancedKeyUsage(&cert, szOID_PKIX_KP_SERVER_AUTH) && HasPrivateKey(&cert);
}

std::optional<TCertObjectList> TCryptUtils::ListServerCertificates(ICertStoreHandle* Store) {
    if (!Store)
        return std::nullopt;
    TCertObjectList list;
    // Returning true continues the walk, so every server certificate is collected. A field that
    // cannot be read becomes empty or 0 rather than dropping the entry.
    Store->Enumerate([&](ICertificate& cert) {
        if (IsServerCertificate(cert)) {
            std::string name = GetSubjectName(&cert);
            TDateTime from = GetNotBefore(&cert);
            TDateTime to = GetNotAfter(&cert);
            bool product = HasProductKeyContainer(&cert);
            std::string issuer = GetIssuerName(&cert);
            list.push_back(std::make_unique<TCertObject>(GetSerialNumber(&cert), std::move(name),
                                                         from, to, product, issuer));
        }
        return true;
    });
    return list;
}

bool TCryptUtils::VisitSelectedServerCertificate(const std::string& Serial,
                                                 const std::function<void(ICertificate&)>& visit) {
    auto store = OpenCertificateStore("My");
    if (!store)
        return false;
    // The list takes the last match: find its place, then visit it.
    int at = -1, position = 0;
    store->Enumerate([&](ICertificate& cert) {
        if (IsServerCertificate(cert) && GetSerialNumber(&cert) == Serial)
            at = position;
        ++position;
        return true;
    });
    bool visited = false;
    if (at >= 0) {
        position = 0;
        store->Enumerate([&](ICertificate& cert) {
            if (position++ != at)
                return true;
            visit(cert);
            visited = true;
            return false;
        });
    }
    CloseCertificateStore(store);
    return visited;
}

std::string TCryptUtils::UnusableCertificateReason(const std::string& Serial) {
    auto store = OpenCertificateStore("My");
    if (!store)
        return "is not in the certificate store";
    bool found = false, usable = false, serverUse = false;
    // The walk stops at the first usable match, while serverUse accumulates over every match seen.
    // If one match lacks server usage and a later one has it but no key, the result is "has no
    // usable private key".
    store->Enumerate([&](ICertificate& cert) {
        if (GetSerialNumber(&cert) != Serial)
            return true;
        found = true;
        serverUse = serverUse || HasEnhancedKeyUsage(&cert, szOID_PKIX_KP_SERVER_AUTH);
        usable = IsServerCertificate(cert);
        return !usable;
    });
    CloseCertificateStore(store);
    if (usable)
        return {};
    if (!found)
        return "is not in the certificate store";
    return serverUse ? "has no usable private key" : "is not meant for server authentication";
}

bool TCryptUtils::CertificateExists(const std::string& Serial) {
    auto store = OpenCertificateStore("My");
    if (!store)
        return false;
    bool found = false;
    store->Enumerate([&](ICertificate& cert) {
        // The walk stops at the first certificate with this serial, whatever its usage.
        found = GetSerialNumber(&cert) == Serial;
        return !found;
    });
    CloseCertificateStore(store);
    return found;
}

bool TCryptUtils::FillCertificateList(const std::string& Serial, TCertificateList& List) {
    auto store = OpenCertificateStore("My");
    if (!store)
        return false;
    // The list is cleared only once the store has opened, so a failure leaves it as it was.
    List.Items.clear();
    List.ItemIndex = -1;
    if (auto certs = ListServerCertificates(store.get())) {
        for (auto& cert : *certs) {
            // A later certificate with the same serial moves ItemIndex onto itself, so the last
            // match is the one selected.
            const bool match = cert->FSerialNumber == Serial;
            std::string text = cert->FName;
            List.Items.push_back({std::move(text), std::move(cert)});
            if (match)
                List.ItemIndex = static_cast<int>(List.Items.size()) - 1;
        }
    }
    CloseCertificateStore(store);
    return true;
}

std::string TCryptUtils::CreateDefaultCertificate(const std::string& HostName) {
    std::string result;
    auto my = OpenCertificateStore("My");
    if (!my) {
        Debug("CreateDefaultCertificate: No store handle provided");
        return result;
    }
    // Everything below ends in the last step: "My", the container handle and the encodings
    // are released as their objects go.
    auto container = FStore.AcquireContext(ProductKeyContainer, "", wincrypt::ProvRsaFull,
                                           wincrypt::MachineKeyset);
    // Opens the existing key container and creates it only when opening fails.
    if (!container)
        container = FStore.AcquireContext(ProductKeyContainer, "", wincrypt::ProvRsaFull,
                                          wincrypt::MachineKeyset | wincrypt::NewKeyset);
    if (!container) {
        Debug("CreateDefaultCertificate: Failed to acquire context, error code: " +
              ErrorCodeText(FStore.LastError()));
        return result;
    }
    // The flags carry the key length in their upper 16 bits (2048) and the exportable flag in the
    // lower bits.
    if (!container->GenerateKey(wincrypt::AtSignature, (2048u << 16) | wincrypt::Exportable)) {
        Debug("CreateDefaultCertificate: Failed to generate keys, error code: " +
              ErrorCodeText(FStore.LastError()));
        return result;
    }
    // The handle is released here; the certificate reaches the key through the container name in
    // keyProvInfo.
    container.reset();

    std::vector<uint8_t> subject;
    // The subject is "CN=<host>, T=default" with the host quoted when needed. An encoding failure
    // returns the empty result without a debug line.
    if (!FStore.EncodeName("CN=" + X500Value(HostName) + ", T=default", subject))
        return result;

    std::vector<TAltName> altNames(2);
    altNames[0].Kind = TAltName::an_IpAddress;
    altNames[0].IpAddress = {0x7F, 0x00, 0x00, 0x01};
    altNames[1].Kind = TAltName::an_DnsName;
    altNames[1].DnsName = HostName;
    std::vector<TCertExtension> extensions(3);
    // The three extensions are subjectAltName, basicConstraints (marked critical) and
    // subjectKeyIdentifier, in that order, matching the encoders below.
    extensions[0].Oid = "2.5.29.17";
    extensions[0].Critical = false;
    extensions[1].Oid = "2.5.29.19";
    extensions[1].Critical = true;
    extensions[2].Oid = "2.5.29.14";
    extensions[2].Critical = false;
    // The key identifier is the encoded subject itself, not a hash of the key.
    if (!FStore.EncodeAltNames(altNames, extensions[0].Value) ||
        !FStore.EncodeBasicConstraints(true, false, 0, extensions[1].Value) ||
        !FStore.EncodeKeyIdentifier(subject, extensions[2].Value))
        return result;

    TKeyProvInfo keyProvInfo;
    keyProvInfo.ContainerName = ProductKeyContainer;
    keyProvInfo.ProviderType = wincrypt::ProvRsaFull;
    keyProvInfo.Flags = wincrypt::MachineKeyset;
    keyProvInfo.KeySpec = wincrypt::AtSignature;
    // The certificate is valid for five years from the injected UTC clock, with the 29 February
    // case handled by DefaultCertificateEnd.
    auto cert = FStore.CreateSelfSigned(subject, keyProvInfo, szOID_RSA_SHA256RSA,
                                        DefaultCertificateEnd(FUtcNow()), extensions);
    if (!cert) {
        Debug("CreateDefaultCertificate: Failed to create self-signed certificate, error code: " +
              ErrorCodeText(FStore.LastError()));
        return result;
    }
    cert->AddEnhancedKeyUsage(szOID_PKIX_KP_SERVER_AUTH);
    if (!my->Add(*cert)) {
        Debug("CreateDefaultCertificate: Failed to add certificate to store, error code: " +
              ErrorCodeText(FStore.LastError()));
        return result;
    }
    // From here the result is non-empty: failures in the root store step below are only logged and
    // do not change the returned serial.
    result = GetSerialNumber(cert.get());

    // A copy without the link to the private key makes the certificate trusted here.
    if (auto root = OpenCertificateStore("Root"); !root) {
        Debug("CreateDefaultCertificate: Failed to open root store, error code: " +
              ErrorCodeText(FStore.LastError()));
    } else if (!cert->SetKeyProvInfo(nullptr)) {
        Debug("CreateDefaultCertificate: Failed to remove private key from root certificate, "
              "error code: " +
              ErrorCodeText(FStore.LastError()));
    } else if (!root->Add(*cert)) {
        Debug("CreateDefaultCertificate: Failed to add certificate to root store, error code: " +
              ErrorCodeText(FStore.LastError()));
    }
    return result;
}

} // namespace cv
