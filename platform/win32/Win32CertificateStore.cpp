/*
 * Puts the Windows CryptoAPI certificate store, key containers and ASN.1 encoders behind the
 * ICertificate, ICertStoreHandle and IKeyContainer interfaces. Every failure returns false or null
 * and saves the thread's system error in a thread-local, which LastError reports. A certificate
 * either owns its context or borrows one during enumeration. The store accepts certificates from
 * other backends by building a temporary context from their DER encoding and freeing it
 * afterwards. The Encode functions build the extension values that CreateSelfSigned then places
 * into a new certificate.
 */
#include "Win32CertificateStore.h"

#include "Win32Text.h"

#include <windows.h>

#include <ncrypt.h>
#include <wincrypt.h>

namespace cv {

namespace {

// It is thread-local, so a failure on one thread never changes the error another thread reads.
thread_local uint32_t tLastError = 0;

// Must run before anything else can overwrite the thread's last error.
bool Failed() {
    // Returns false so that it can be written as "return Failed();" or as "call() || Failed()".
    tLastError = ::GetLastError();
    return false;
}

template <typename T> std::unique_ptr<T> FailedNull() {
    Failed();
    return nullptr;
}

bool ReadName(CERT_NAME_BLOB* blob, std::string& out) {
    // The first call only measures. The count includes the terminating null, so a five-character
    // name gives 6.
    DWORD n = ::CertNameToStrW(X509_ASN_ENCODING, blob, CERT_SIMPLE_NAME_STR, nullptr, 0);
    if (n == 0)
        return Failed();
    std::wstring text(n, L'\0');
    n = ::CertNameToStrW(X509_ASN_ENCODING, blob, CERT_SIMPLE_NAME_STR, text.data(), n);
    if (n == 0)
        return Failed();
    out = win32::Narrow(std::wstring_view(text.c_str(), n - 1)); // without the terminating null
    return true;
}

bool ToSystemTime(const FILETIME& ft, TSystemTime& out) {
    // The fields are copied as stored in the certificate; no time-zone conversion is made.
    SYSTEMTIME st{};
    if (!::FileTimeToSystemTime(&ft, &st))
        return Failed();
    out = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    return true;
}

// Wraps one certificate context; every accessor reads it directly.
class TWin32Certificate : public ICertificate {
public:
    // Owned contexts are freed with the object; borrowed ones (during enumeration) are not.
    TWin32Certificate(PCCERT_CONTEXT ctx, bool owned) : FCtx(ctx), FOwned(owned) {}
    ~TWin32Certificate() override {
        if (FOwned && FCtx)
            ::CertFreeCertificateContext(FCtx);
    }
    TWin32Certificate(const TWin32Certificate&) = delete;
    TWin32Certificate& operator=(const TWin32Certificate&) = delete;

    PCCERT_CONTEXT Context() const { return FCtx; }

    std::vector<uint8_t> SerialNumber() override {
        // The bytes are returned in the order the context stores them.
        const CRYPT_INTEGER_BLOB& s = FCtx->pCertInfo->SerialNumber;
        return std::vector<uint8_t>(s.pbData, s.pbData + s.cbData);
    }
    bool SubjectName(std::string& out) override { return ReadName(&FCtx->pCertInfo->Subject, out); }
    bool IssuerName(std::string& out) override { return ReadName(&FCtx->pCertInfo->Issuer, out); }
    bool NotBefore(TSystemTime& out) override {
        return ToSystemTime(FCtx->pCertInfo->NotBefore, out);
    }
    bool NotAfter(TSystemTime& out) override { return ToSystemTime(FCtx->pCertInfo->NotAfter, out); }

    bool EnhancedKeyUsage(std::vector<std::string>& oids) override {
        oids.clear();
        DWORD size = 0;
        // Flags 0 reads both the extension and the property; the first call only gets the size.
        if (!::CertGetEnhancedKeyUsage(FCtx, 0, nullptr, &size))
            return Failed();
        std::vector<BYTE> buffer(size);
        auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
        if (!::CertGetEnhancedKeyUsage(FCtx, 0, usage, &size))
            return Failed();
        // An empty list leaves CRYPT_E_NOT_FOUND (every use) or 0 (no use) as the last error.
        tLastError = ::GetLastError();
        for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
            oids.emplace_back(usage->rgpszUsageIdentifier[i]);
        return true;
    }
    bool AddEnhancedKeyUsage(const std::string& oid) override {
        // The identifier is added to the context's property, not to the encoded certificate.
        return ::CertAddEnhancedKeyUsageIdentifier(FCtx, oid.c_str()) || Failed();
    }
    // Only checks that the private key can be acquired; the handle is released right away, with
    // the NCrypt or the CryptoAPI release depending on the key spec.
    bool AcquirePrivateKey(uint32_t flags) override {
        HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
        DWORD spec = 0;
        BOOL callerFrees = FALSE;
        if (!::CryptAcquireCertificatePrivateKey(FCtx, flags, nullptr, &key, &spec, &callerFrees))
            return Failed();
        if (callerFrees) {
            if (spec == CERT_NCRYPT_KEY_SPEC)
                ::NCryptFreeObject(key);
            else
                ::CryptReleaseContext(key, 0);
        }
        return true;
    }
    bool GetKeyProvInfo(TKeyProvInfo& out) override {
        DWORD size = 0;
        if (!::CertGetCertificateContextProperty(FCtx, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
            return Failed();
        std::vector<BYTE> buffer(size);
        if (!::CertGetCertificateContextProperty(FCtx, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                                 &size))
            return Failed();
        auto* info = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(buffer.data());
        // A missing container or provider name comes back as an empty string.
        out.ContainerName =
            info->pwszContainerName ? win32::Narrow(info->pwszContainerName) : std::string();
        out.ProviderName = info->pwszProvName ? win32::Narrow(info->pwszProvName) : std::string();
        out.ProviderType = info->dwProvType;
        out.Flags = info->dwFlags;
        out.KeySpec = info->dwKeySpec;
        return true;
    }
    bool SetKeyProvInfo(const TKeyProvInfo* info) override {
        // A null info removes the key provider property from the context.
        if (!info)
            return ::CertSetCertificateContextProperty(FCtx, CERT_KEY_PROV_INFO_PROP_ID, 0,
                                                       nullptr) ||
                   Failed();
        std::wstring container = win32::Widen(info->ContainerName);
        std::wstring provider = win32::Widen(info->ProviderName);
        CRYPT_KEY_PROV_INFO kpi{};
        kpi.pwszContainerName = container.data();
        // An empty provider name is passed as null, which selects the default provider for the
        // type.
        kpi.pwszProvName = provider.empty() ? nullptr : provider.data();
        kpi.dwProvType = info->ProviderType;
        kpi.dwFlags = info->Flags;
        kpi.dwKeySpec = info->KeySpec;
        return ::CertSetCertificateContextProperty(FCtx, CERT_KEY_PROV_INFO_PROP_ID, 0, &kpi) ||
               Failed();
    }
    std::vector<uint8_t> Encoded() override {
        return std::vector<uint8_t>(FCtx->pbCertEncoded, FCtx->pbCertEncoded + FCtx->cbCertEncoded);
    }

private:
    PCCERT_CONTEXT FCtx;
    bool FOwned;
};

class TWin32StoreHandle : public ICertStoreHandle {
public:
    explicit TWin32StoreHandle(HCERTSTORE store) : FStore(store) {}
    // Closes with flags 0, so the close does not force contexts still open from this store.
    ~TWin32StoreHandle() override { ::CertCloseStore(FStore, 0); }
    TWin32StoreHandle(const TWin32StoreHandle&) = delete;
    TWin32StoreHandle& operator=(const TWin32StoreHandle&) = delete;

    void Enumerate(const std::function<bool(ICertificate&)>& visit) override {
        PCCERT_CONTEXT ctx = nullptr;
        // Each call frees the previous context, so the loop leaks nothing; at the end the function
        // returns null and nothing is left to free.
        while ((ctx = ::CertEnumCertificatesInStore(FStore, ctx)) != nullptr) {
            // This wrapper borrows the context, which is valid only during the visit call; visit
            // must not keep it.
            TWin32Certificate cert(ctx, false);
            if (!visit(cert)) {
                ::CertFreeCertificateContext(ctx); // the walk's own reference
                break;
            }
        }
    }
    bool Add(ICertificate& cert) override {
        PCCERT_CONTEXT ctx = ContextOf(cert);
        if (!ctx)
            return false;
        // An equal certificate already in the store is replaced.
        BOOL ok = ::CertAddCertificateContextToStore(FStore, ctx, CERT_STORE_ADD_REPLACE_EXISTING,
                                                     nullptr);
        if (!ok)
            Failed();
        // Only a context made by ContextOf from another backend's encoding is freed here.
        if (!dynamic_cast<TWin32Certificate*>(&cert))
            ::CertFreeCertificateContext(ctx);
        return ok;
    }
    bool Delete(ICertificate& cert) override {
        PCCERT_CONTEXT ctx = ContextOf(cert);
        if (!ctx)
            return false;
        // Finds the store's own copy matching the given certificate; that copy is the one deleted.
        PCCERT_CONTEXT found = ::CertFindCertificateInStore(FStore, X509_ASN_ENCODING, 0,
                                                            CERT_FIND_EXISTING, ctx, nullptr);
        if (!found)
            Failed();
        if (!dynamic_cast<TWin32Certificate*>(&cert))
            ::CertFreeCertificateContext(ctx);
        // Deleting frees the found context, also on failure.
        return found && (::CertDeleteCertificateFromStore(found) || Failed());
    }

private:
    // A certificate of this backend, or a new context from another's encoding (freed by the
    // caller then).
    static PCCERT_CONTEXT ContextOf(ICertificate& cert) {
        // A certificate of this backend lends its own context, so nothing is created or freed.
        if (auto* own = dynamic_cast<TWin32Certificate*>(&cert))
            return own->Context();
        std::vector<uint8_t> der = cert.Encoded();
        // Another backend's certificate is rebuilt from its DER encoding; a bad encoding gives
        // null and records the error.
        PCCERT_CONTEXT ctx = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                            static_cast<DWORD>(der.size()));
        if (!ctx)
            Failed();
        return ctx;
    }

    HCERTSTORE FStore;
};

class TWin32KeyContainer : public IKeyContainer {
public:
    explicit TWin32KeyContainer(HCRYPTPROV prov) : FProv(prov) {}
    // The provider handle is released when the container object is destroyed.
    ~TWin32KeyContainer() override { ::CryptReleaseContext(FProv, 0); }
    TWin32KeyContainer(const TWin32KeyContainer&) = delete;
    TWin32KeyContainer& operator=(const TWin32KeyContainer&) = delete;

    bool GenerateKey(uint32_t keySpec, uint32_t flags) override {
        HCRYPTKEY key = 0;
        // With CryptGenKey the key is stored in the container; the handle only refers to it.
        if (!::CryptGenKey(FProv, keySpec, flags, &key))
            return Failed();
        ::CryptDestroyKey(key); // the key stays in the container
        return true;
    }

private:
    HCRYPTPROV FProv;
};

template <typename TStruct>
bool EncodeObject(const char* structType, const TStruct* value, std::vector<uint8_t>& out) {
    // The first call measures the size and the second fills the buffer; the second resize keeps
    // the size actually written, which may be smaller.
    DWORD size = 0;
    if (!::CryptEncodeObject(X509_ASN_ENCODING, structType, value, nullptr, &size))
        return Failed();
    out.resize(size);
    if (!::CryptEncodeObject(X509_ASN_ENCODING, structType, value, out.data(), &size))
        return Failed();
    out.resize(size);
    return true;
}

} // namespace

uint32_t TWin32CertificateStore::LastError() const { return tLastError; }

std::unique_ptr<ICertStoreHandle> TWin32CertificateStore::OpenSystemStore(const std::string& name) {
    std::wstring w = win32::Widen(name);
    // Opens the named system store of the local machine, not the current user's.
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                       CERT_SYSTEM_STORE_LOCAL_MACHINE, w.c_str());
    if (!store)
        return FailedNull<ICertStoreHandle>();
    return std::make_unique<TWin32StoreHandle>(store);
}

std::unique_ptr<IKeyContainer> TWin32CertificateStore::AcquireContext(const std::string& container,
                                                                      const std::string& provider,
                                                                      uint32_t providerType,
                                                                      uint32_t flags) {
    std::wstring c = win32::Widen(container);
    std::wstring p = win32::Widen(provider);
    HCRYPTPROV prov = 0;
    // An empty provider is passed as null, which selects the default provider of providerType.
    if (!::CryptAcquireContextW(&prov, c.c_str(), provider.empty() ? nullptr : p.c_str(),
                                providerType, flags))
        return FailedNull<IKeyContainer>();
    return std::make_unique<TWin32KeyContainer>(prov);
}

bool TWin32CertificateStore::EncodeName(const std::string& x500, std::vector<uint8_t>& out) {
    std::wstring w = win32::Widen(x500);
    DWORD size = 0;
    // Parses an X.500 string, then encodes it in the same two-step way as EncodeObject.
    if (!::CertStrToNameW(X509_ASN_ENCODING, w.c_str(), CERT_X500_NAME_STR, nullptr, nullptr,
                          &size, nullptr))
        return Failed();
    out.resize(size);
    if (!::CertStrToNameW(X509_ASN_ENCODING, w.c_str(), CERT_X500_NAME_STR, nullptr, out.data(),
                          &size, nullptr))
        return Failed();
    out.resize(size);
    return true;
}

bool TWin32CertificateStore::EncodeAltNames(const std::vector<TAltName>& names,
                                            std::vector<uint8_t>& out) {
    // dns and ips are reserved to the full count, so push_back never reallocates and every pointer
    // stored in entries stays valid until the encode.
    std::vector<std::wstring> dns;
    dns.reserve(names.size());
    std::vector<std::vector<uint8_t>> ips;
    ips.reserve(names.size());
    std::vector<CERT_ALT_NAME_ENTRY> entries(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].Kind == TAltName::an_DnsName) {
            dns.push_back(win32::Widen(names[i].DnsName));
            entries[i].dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
            entries[i].pwszDNSName = dns.back().data();
        } else {
            ips.push_back(names[i].IpAddress);
            entries[i].dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
            entries[i].IPAddress.cbData = static_cast<DWORD>(ips.back().size());
            entries[i].IPAddress.pbData = ips.back().data();
        }
    }
    CERT_ALT_NAME_INFO info{};
    info.cAltEntry = static_cast<DWORD>(entries.size());
    info.rgAltEntry = entries.data();
    return EncodeObject(szOID_SUBJECT_ALT_NAME2, &info, out);
}

bool TWin32CertificateStore::EncodeBasicConstraints(bool isCA, bool hasPathLength,
                                                    uint32_t pathLength, std::vector<uint8_t>& out) {
    CERT_BASIC_CONSTRAINTS2_INFO info{};
    info.fCA = isCA;
    // dwPathLenConstraint counts only when hasPathLength is true.
    info.fPathLenConstraint = hasPathLength;
    info.dwPathLenConstraint = pathLength;
    return EncodeObject(szOID_BASIC_CONSTRAINTS2, &info, out);
}

bool TWin32CertificateStore::EncodeKeyIdentifier(const std::vector<uint8_t>& keyId,
                                                 std::vector<uint8_t>& out) {
    CRYPT_DATA_BLOB blob{};
    // The blob needs a non-const pointer, so the caller's bytes are copied.
    std::vector<uint8_t> copy = keyId;
    blob.cbData = static_cast<DWORD>(copy.size());
    blob.pbData = copy.data();
    return EncodeObject(szOID_SUBJECT_KEY_IDENTIFIER, &blob, out);
}

std::unique_ptr<ICertificate>
TWin32CertificateStore::CreateSelfSigned(const std::vector<uint8_t>& subject,
                                         const TKeyProvInfo& keyProvInfo,
                                         const std::string& signatureOid, const TSystemTime& end,
                                         const std::vector<TCertExtension>& extensions) {
    // The subject, names, OID and extension values are copied into local buffers because the API
    // structs take non-const pointers; every copy lives until the create call returns.
    std::vector<uint8_t> subjectCopy = subject;
    CERT_NAME_BLOB name{static_cast<DWORD>(subjectCopy.size()), subjectCopy.data()};
    std::wstring container = win32::Widen(keyProvInfo.ContainerName);
    std::wstring provider = win32::Widen(keyProvInfo.ProviderName);
    CRYPT_KEY_PROV_INFO kpi{};
    kpi.pwszContainerName = container.data();
    kpi.pwszProvName = provider.empty() ? nullptr : provider.data();
    kpi.dwProvType = keyProvInfo.ProviderType;
    kpi.dwFlags = keyProvInfo.Flags;
    kpi.dwKeySpec = keyProvInfo.KeySpec;
    std::string oid = signatureOid;
    CRYPT_ALGORITHM_IDENTIFIER alg{};
    alg.pszObjId = oid.data();
    SYSTEMTIME endTime{};
    endTime.wYear = static_cast<WORD>(end.Year);
    endTime.wMonth = static_cast<WORD>(end.Month);
    endTime.wDay = static_cast<WORD>(end.Day);
    endTime.wHour = static_cast<WORD>(end.Hour);
    endTime.wMinute = static_cast<WORD>(end.Minute);
    endTime.wSecond = static_cast<WORD>(end.Second);
    endTime.wMilliseconds = static_cast<WORD>(end.Milliseconds);
    std::vector<std::string> oids;
    // Reserving first keeps oids and values from reallocating, so the pointers stored in ext stay
    // valid.
    oids.reserve(extensions.size());
    std::vector<std::vector<uint8_t>> values;
    values.reserve(extensions.size());
    std::vector<CERT_EXTENSION> ext(extensions.size());
    for (size_t i = 0; i < extensions.size(); ++i) {
        oids.push_back(extensions[i].Oid);
        values.push_back(extensions[i].Value);
        ext[i].pszObjId = oids.back().data();
        ext[i].fCritical = extensions[i].Critical;
        ext[i].Value.cbData = static_cast<DWORD>(values.back().size());
        ext[i].Value.pbData = values.back().data();
    }
    CERT_EXTENSIONS exts{static_cast<DWORD>(ext.size()), ext.data()};
    // A null start time means the certificate starts now; the certificate is signed with the key
    // named in kpi.
    PCCERT_CONTEXT ctx = ::CertCreateSelfSignCertificate(0, &name, 0, &kpi, &alg, nullptr, &endTime,
                                                         &exts);
    if (!ctx)
        return FailedNull<ICertificate>();
    // The new certificate owns its context, which is freed when the object is destroyed.
    return std::make_unique<TWin32Certificate>(ctx, true);
}

std::unique_ptr<ICertificate> TWin32CertificateStore::CreateFromEncoded(const std::vector<uint8_t>& der) {
    // The context is created from a copy of the bytes, and the returned certificate owns it.
    PCCERT_CONTEXT ctx = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                        static_cast<DWORD>(der.size()));
    if (!ctx)
        return FailedNull<ICertificate>();
    return std::make_unique<TWin32Certificate>(ctx, true);
}

} // namespace cv
