/*
 * Keeps a sandbox's certificate stores and RSA key containers as plain files under the sandbox
 * folder, and reports failures through a per-thread platform error code. A store is a folder under
 * certificates/LocalMachine holding, for each certificate, <thumbprint>.cer with its DER bytes and
 * <thumbprint>.properties with its properties. Key containers are folders under crypto/UserKeys or
 * crypto/MachineKeys holding signature.pem and exchange.pem. Enumerate decodes a store's
 * certificates under a shared file lock into TSandboxCertificate objects that cache their fields.
 * Later property changes on those objects go back to disk through PersistProperties under an
 * exclusive lock. CreateSelfSigned signs with a key that a container's GenerateKey wrote earlier.
 */
#include "SandboxCertificateStore.h"

#include "SandboxCertText.h"
#include "core/DateTime.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/ServiceManager.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv {

using sandbox::TCertProperties;

namespace {

// Holds the code of the last failure on this thread, and LastError returns it, so it has to be
// read on the thread that made the call. Most successful calls leave it as it was;
// EnhancedKeyUsage is the exception and sets it on success too.
thread_local uint32_t tLastError = 0;

constexpr uint32_t ERROR_INVALID_PARAMETER_VALUE = 87;
constexpr uint32_t PROV_RSA_AES_VALUE = 24;
constexpr uint32_t CRYPT_SILENT_VALUE = 0x40;
// Files larger than this are no certificate, property or key file of ours.
constexpr off_t MaxCertificateFile = 1 << 20;
// Limit for property and key files: 64 KiB, that is 65536 bytes.
constexpr off_t MaxSmallFile = 64 << 10;

// Records the code for LastError and returns false, so a failure can be written as `return
// Fail(code)` or `ok || Fail(code)`.
bool Fail(uint32_t code) {
    tLastError = code;
    return false;
}

template <typename T> std::unique_ptr<T> FailNull(uint32_t code) {
    tLastError = code;
    return nullptr;
}

// Only the exact value "user" in this environment variable removes rights; an unset variable or
// any other value counts as administrator. This gates store writes and machine keys.
bool IsAdministrator() {
    const char* rights = std::getenv("VORNIX_SANDBOX_RIGHTS");
    return !(rights && std::string(rights) == "user");
}

// Deleters let the OpenSSL objects below be freed on every early return.
struct TX509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct TPKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TNameFree {
    void operator()(X509_NAME* p) const { X509_NAME_free(p); }
};
struct TBioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using TX509Ptr = std::unique_ptr<X509, TX509Free>;
using TPKeyPtr = std::unique_ptr<EVP_PKEY, TPKeyFree>;
using TNamePtr = std::unique_ptr<X509_NAME, TNameFree>;
using TBioPtr = std::unique_ptr<BIO, TBioFree>;

// Hex text of the SHA-1 digest of the DER bytes; a certificate's two files in a store are named by
// it. The result is empty if digesting fails.
std::string Thumbprint(const std::vector<uint8_t>& der) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!EVP_Digest(der.data(), der.size(), md, &n, EVP_sha1(), nullptr))
        return {};
    return HexText(md, n);
}

TX509Ptr ParseDer(std::span<const uint8_t> der) {
    const unsigned char* p = der.data();
    // d2i_X509 moves p past what it decoded, which lets the check below see whether anything is
    // left over.
    TX509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // For example, a 900-byte certificate followed by 4 stray bytes leaves p 4 bytes short of the
    // end, so nothing is returned.
    if (x && p != der.data() + der.size())
        x.reset(); // trailing bytes: not one certificate
    return x;
}

// i2d output of any OpenSSL object into a byte vector.
template <typename T, typename F> bool Encode(T* object, F i2d, std::vector<uint8_t>& out) {
    // The first call, with a null output, only measures. The second call writes into the sized
    // buffer, and its length has to match the first.
    int n = i2d(object, nullptr);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    unsigned char* p = out.data();
    return i2d(object, &p) == n;
}

// ---- files ----

// Reads a regular file of at most `limit` bytes; errno tells why not.
bool ReadSmallFile(const std::string& path, off_t limit, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // A path that is not a regular file, or that fstat already shows to be over the limit, is
    // refused with EINVAL. Callers map that to their generic error, not to "not found".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // Interrupted reads are retried rather than treated as errors.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, so the read's own error is restored for the caller, which
            // turns it into a platform code.
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        // The file can grow after fstat, so the size is checked again after each chunk and reading
        // stops once it passes the limit.
        if (static_cast<off_t>(out.size()) > limit) {
            ::close(fd);
            errno = EINVAL;
            return false;
        }
    }
    ::close(fd);
    return true;
}

// A private key file: created 0600 beside its place, flushed, renamed into it.
bool WriteSecretFile(const std::string& path, const std::string& bytes) {
    // The process id in the temporary name keeps processes writing the same key from sharing one
    // temporary file.
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    // O_NOFOLLOW refuses a symbolic link at the temporary path. The 0600 mode applies only when
    // the file is created, so fchmod also sets it on a leftover file that is reused and truncated
    // here.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // fsync comes before the rename so the renamed file already holds its bytes. close runs
    // whatever ok is, so the descriptor is released on every path.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // rename replaces any earlier key file in one step. On failure the temporary file is removed
    // and the old key stays in place.
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

// Creates the folder and its missing parents below `base` with the mode (0700 for keys).
bool MakeFolders(const std::string& base, const std::string& relative, mode_t mode) {
    // Each non-empty component of `relative` is created if missing, then checked to be a
    // directory, then set to `mode` if its permission bits differ. So a doubled or leading slash
    // is harmless, and existing folders on the way are changed too. Example: base "/s" and
    // relative "crypto/UserKeys/Default" touch /s/crypto, /s/crypto/UserKeys and
    // /s/crypto/UserKeys/Default.
    std::string path = base;
    for (auto& part : SplitAny(relative, "/")) {
        if (part.empty())
            continue;
        path += "/" + part;
        if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if ((st.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0)
            return false;
    }
    return true;
}

// A container's name as a file name: anything but letters, digits, "-" and "_" as %XX.
std::string ContainerFileName(const std::string& name) {
    // Since "%" itself is escaped, distinct names give distinct file names. "/" and "." are
    // escaped as well, so the result is one path component and can never be "..". Example: "My
    // Key.1" becomes "My%20Key%2E1".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}

const char* KeyFileName(uint32_t keySpec) {
    // Any spec other than AtSignature maps to exchange.pem; callers check the spec before calling.
    return keySpec == wincrypt::AtSignature ? "signature.pem" : "exchange.pem";
}

// Exclusive for changes, shared for reading a store; across threads and processes alike.
class TStoreLock {
public:
    // flock locks belong to the open file, and each lock object opens its own, so two threads of
    // one process exclude each other just as two processes do. If the lock file cannot be opened,
    // the object holds no lock and the caller goes on. The lock ends when the descriptor is
    // closed.
    TStoreLock(const std::string& sandbox, bool exclusive) {
        MakeFolders(sandbox, "certificates", 0755);
        FFd = ::open((sandbox + "/certificates/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (FFd >= 0)
            while (::flock(FFd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
    }
    ~TStoreLock() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    int FFd = -1;
};

// ---- keys ----

std::string KeyFolder(const std::string& sandbox, const std::string& container, bool machine) {
    // An empty container name means the container "Default".
    std::string name = container.empty() ? std::string("Default") : container;
    return TSandboxCertificateStore::KeysFolder(sandbox, machine) + "/" + ContainerFileName(name);
}

TPKeyPtr KeyFail(uint32_t code) {
    tLastError = code;
    return nullptr;
}

// The key file a key provider information names, with the platform's error when it cannot
// be read.
bool ReadPrivateKeyFile(const std::string& sandbox, const TKeyProvInfo& info, std::string& pem) {
    // Checks run in this order, and the first failure decides the code: a named provider, then
    // machine keys without rights, then a missing container folder, then a bad key spec, then the
    // key file itself.
    const bool machine = (info.Flags & wincrypt::MachineKeyset) != 0;
    if (!info.ProviderName.empty())
        return Fail(NTE_KEYSET_NOT_DEF_CODE);
    if (machine && !IsAdministrator())
        return Fail(ERROR_ACCESS_DENIED_CODE);
    const std::string folder = KeyFolder(sandbox, info.ContainerName, machine);
    struct stat st {};
    // Only EACCES from stat reports access denied; any other stat failure, or a path that is not a
    // folder, counts as a missing keyset.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(errno == EACCES ? ERROR_ACCESS_DENIED_CODE : NTE_BAD_KEYSET_CODE);
    if (info.KeySpec != wincrypt::AtSignature && info.KeySpec != wincrypt::AtKeyExchange)
        return Fail(NTE_NO_KEY_CODE);
    const std::string path = folder + "/" + KeyFileName(info.KeySpec);
    if (!ReadSmallFile(path, MaxSmallFile, pem)) {
        // ENOENT means the container exists but this key was never generated. Every other failure,
        // including the EINVAL from ReadSmallFile's size and type check, reports a damaged entry.
        uint32_t code = errno == ENOENT                     ? NTE_NO_KEY_CODE
                        : errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED_CODE
                                                            : NTE_KEYSET_ENTRY_BAD_CODE;
        return Fail(code);
    }
    return true;
}

// An RSA private key; null for anything else.
TPKeyPtr ParsePrivateKeyPem(std::string_view pem) {
    TBioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // PEM_read_bio_PrivateKey takes whatever key type the PEM holds, so non-RSA keys are dropped
    // here and callers only ever see RSA.
    TPKeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        key.reset();
    return key;
}

// The private key a key provider information names, with the platform's error when not.
TPKeyPtr LoadPrivateKey(const std::string& sandbox, const TKeyProvInfo& info) {
    // Errors from reading the file keep ReadPrivateKeyFile's code. A file that is readable but
    // holds no RSA key reports NTE_KEYSET_ENTRY_BAD_CODE.
    std::string pem;
    if (!ReadPrivateKeyFile(sandbox, info, pem))
        return nullptr;
    TPKeyPtr key = ParsePrivateKeyPem(pem);
    if (!key)
        return KeyFail(NTE_KEYSET_ENTRY_BAD_CODE);
    return key;
}

// An RSA key's public half as big-endian magnitudes.
bool RsaParts(const EVP_PKEY* key, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent) {
    // EVP_PKEY_get_bn_param allocates n and e. BN_free accepts null, so both are released on every
    // path, including partial failure.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    const bool ok = key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1;
    if (ok) {
        modulus.resize(static_cast<size_t>(BN_num_bytes(n)));
        exponent.resize(static_cast<size_t>(BN_num_bytes(e)));
        // BN_bn2bin writes the big-endian magnitude with no leading zeros, sized by BN_num_bytes.
        // Example: the exponent 65537 gives the three bytes 01 00 01.
        BN_bn2bin(n, modulus.data());
        BN_bn2bin(e, exponent.data());
    }
    BN_free(n);
    BN_free(e);
    return ok;
}

// A container folder that AcquireContext has found or created. Generating a key for a spec
// replaces any earlier key for that spec.
class TSandboxKeyContainer : public IKeyContainer {
public:
    TSandboxKeyContainer(std::string folder, bool machine)
        : FFolder(std::move(folder)), FMachine(machine) {}

    bool GenerateKey(uint32_t keySpec, uint32_t flags) override {
        if (keySpec != wincrypt::AtSignature && keySpec != wincrypt::AtKeyExchange)
            return Fail(NTE_BAD_ALGID_CODE);
        // The key size is the upper 16 bits of flags, and the lower bits are ignored here.
        // Example: flags 0x08000000 gives 0x0800 = 2048 bits; an upper half of 0 also takes 2048.
        uint32_t bits = flags >> 16;
        if (bits == 0)
            bits = 2048;
        // Sizes must lie between 512 and 16384 and be whole bytes: 1000 passes (1000 % 8 == 0),
        // 1001 does not.
        if (bits < 512 || bits > 16384 || bits % 8 != 0)
            return Fail(NTE_BAD_FLAGS_CODE);
        if (FMachine && !IsAdministrator())
            return Fail(ERROR_ACCESS_DENIED_CODE);
        TPKeyPtr key(EVP_RSA_gen(bits));
        if (!key)
            return Fail(NTE_BAD_FLAGS_CODE);
        TBioPtr bio(BIO_new(BIO_s_mem()));
        // With no cipher, the key is written unencrypted, in the "BEGIN PRIVATE KEY" form that
        // ParsePrivateKeyPem reads back.
        if (!bio ||
            !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
            return Fail(NTE_BAD_FLAGS_CODE);
        char* data = nullptr;
        // data points into the BIO's own buffer, so it is turned into a string while bio is still
        // alive.
        long n = BIO_get_mem_data(bio.get(), &data);
        if (!WriteSecretFile(FFolder + "/" + KeyFileName(keySpec),
                             std::string(data, static_cast<size_t>(n))))
            return Fail(errno == EACCES ? ERROR_ACCESS_DENIED_CODE : NTE_BAD_KEYSET_CODE);
        return true;
    }

private:
    std::string FFolder;
    bool FMachine;
};

// ---- certificates ----

bool ToSystemTime(const ASN1_TIME* t, TSystemTime& out) {
    std::tm tm{};
    // ASN1_TIME_to_tm accepts both certificate time forms.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return false;
    // struct tm counts years from 1900 and months from 0, hence the offsets; milliseconds are set
    // to zero.
    out.Year = tm.tm_year + 1900;
    out.Month = tm.tm_mon + 1;
    out.Day = tm.tm_mday;
    out.Hour = tm.tm_hour;
    out.Minute = tm.tm_min;
    out.Second = tm.tm_sec;
    out.Milliseconds = 0;
    return true;
}

// Values without keys, RDNs joined by ", ", values of one RDN by " + ".
bool SimpleName(const X509_NAME* name, std::string& out) {
    // X509_NAME_ENTRY_set gives the index of the RDN an entry belongs to, and entries sharing it
    // form one multi-valued RDN. Example: CN "a" in set 0, then O "b" and OU "c" both in set 1,
    // give "a, b + c". A name with no entries gives "" and true.
    out.clear();
    if (!name)
        return false;
    int previousSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        int set = X509_NAME_ENTRY_set(e);
        if (i > 0)
            out += set == previousSet ? " + " : ", ";
        previousSet = set;
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(e);
        unsigned char* utf8 = nullptr;
        // ASN1_STRING_to_UTF8 returns a negative length for string types it cannot convert, and
        // otherwise allocates a buffer that the caller frees with OPENSSL_free.
        int n = ASN1_STRING_to_UTF8(&utf8, data);
        if (n < 0) {
            // Not a character string: shown in hexadecimal, as the platform does.
            out +=
                HexText(ASN1_STRING_get0_data(data), static_cast<size_t>(ASN1_STRING_length(data)));
            continue;
        }
        out += sandbox::QuoteNameValue(
            std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)));
        OPENSSL_free(utf8);
    }
    return true;
}

// Writes a certificate's properties into the store it came from.
bool PersistProperties(const std::string& sandbox, const std::string& storeFolder,
                       const std::string& thumbprint, const TCertProperties& props);

// What the store shows of a certificate, read once when it is listed or made.
struct TCertFields {
    std::vector<uint8_t> Serial;                // the INTEGER's content octets, as encoded
    std::optional<std::string> Subject, Issuer; // the simple name format; none: unreadable
    std::optional<TSystemTime> NotBefore, NotAfter;
    enum TUsageKind : uint8_t {
        uk_Absent,     // no extended key usage extension
        uk_Listed,     // Usage holds its identifiers (dotted, 127 characters at most)
        uk_Unreadable, // not decodable, or more than one
    } UsageKind = uk_Absent;
    // Filled only when UsageKind is uk_Listed. An identifier whose dotted form needs 128 or more
    // characters is skipped, so this list can be shorter than the extension.
    std::vector<std::string> Usage;
    // The public key's modulus and exponent without leading zeros; empty unless RSA.
    std::vector<uint8_t> RsaModulus, RsaExponent;
};

// False when the bytes are not exactly one certificate.
bool ReadFields(std::span<const uint8_t> der, TCertFields& out) {
    // out is reset first, so a false return leaves every field empty. After a successful parse, a
    // part that fails to read leaves only its own field empty and does not fail the whole call.
    out = {};
    TX509Ptr x = ParseDer(der);
    if (!x)
        return false;
    // The content octets of the encoded INTEGER, a leading zero kept.
    std::vector<uint8_t> serial;
    // The i2d output is tag, length, then content; the tag byte at index 0 is skipped and the
    // length is read in short or long form. Example: 02 03 00 FF 01 gives len 3 at pos 2, and 2 +
    // 3 == 5 == size, so Serial is 00 FF 01. A long form such as 02 81 80 gives count 1, len 0x80
    // and pos 3.
    if (Encode(X509_get0_serialNumber(x.get()), i2d_ASN1_INTEGER, serial) && serial.size() >= 2) {
        size_t pos = 1;
        size_t len = serial[pos++];
        if (len & 0x80) {
            size_t count = len & 0x7F;
            len = 0;
            for (size_t i = 0; i < count && pos < serial.size(); ++i)
                len = len << 8 | serial[pos++];
        }
        // Serial is set only when the decoded length accounts for exactly the bytes that are left;
        // otherwise it stays empty.
        if (pos + len == serial.size())
            out.Serial.assign(serial.begin() + static_cast<std::ptrdiff_t>(pos), serial.end());
    }
    std::string name;
    if (SimpleName(X509_get_subject_name(x.get()), name))
        out.Subject = name;
    if (SimpleName(X509_get_issuer_name(x.get()), name))
        out.Issuer = name;
    TSystemTime t;
    if (ToSystemTime(X509_get0_notBefore(x.get()), t))
        out.NotBefore = t;
    if (ToSystemTime(X509_get0_notAfter(x.get()), t))
        out.NotAfter = t;
    // X509_get_ext_d2i leaves critical at -1 when the extension is absent and sets -2 when it
    // occurs more than once. It also returns null when the extension cannot be decoded. So a null
    // result with critical != -1 means the extension is present but unusable.
    int critical = -1;
    auto* usage = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(x.get(), NID_ext_key_usage, &critical, nullptr));
    if (usage) {
        out.UsageKind = TCertFields::uk_Listed;
        for (int i = 0; i < sk_ASN1_OBJECT_num(usage); ++i) {
            char buf[128];
            // With no_name set to 1, OBJ_obj2txt writes only the dotted number form. It returns
            // the full length even when it truncates, so n >= 128 marks an identifier too long for
            // the buffer.
            int n = OBJ_obj2txt(buf, sizeof buf, sk_ASN1_OBJECT_value(usage, i), 1);
            if (n > 0 && n < static_cast<int>(sizeof buf))
                out.Usage.emplace_back(buf, static_cast<size_t>(n));
        }
        EXTENDED_KEY_USAGE_free(usage);
    } else if (critical != -1) {
        out.UsageKind = TCertFields::uk_Unreadable;
    }
    // X509_get0_pubkey can return null, and RsaParts fails for that and for non-RSA keys; the two
    // vectors are then left empty.
    if (!RsaParts(X509_get0_pubkey(x.get()), out.RsaModulus, out.RsaExponent)) {
        out.RsaModulus.clear();
        out.RsaExponent.clear();
    }
    return true;
}

// The public half of an RSA private key file, without leading zeros.
bool ReadRsaPublicHalf(std::string_view pem, std::vector<uint8_t>& modulus,
                       std::vector<uint8_t>& exponent) {
    // Used to compare a key file with a certificate's public key.
    TPKeyPtr key = ParsePrivateKeyPem(pem);
    return key && RsaParts(key.get(), modulus, exponent);
}

// A certificate's DER bytes, its cached fields, its properties and the folder of its store.
// Enumerate sets the folder; CreateSelfSigned and CreateFromEncoded leave it empty, so their
// property changes stay in memory only.
class TSandboxCertificate : public ICertificate {
public:
    TSandboxCertificate(std::string sandbox, std::vector<uint8_t> der, TCertFields fields,
                        TCertProperties props, std::string storeFolder = {})
        : FSandbox(std::move(sandbox)), FDer(std::move(der)), FFields(std::move(fields)),
          FProps(std::move(props)), FStoreFolder(std::move(storeFolder)) {}

    std::vector<uint8_t> SerialNumber() override {
        // Serial holds the encoded big-endian bytes, and they are returned reversed, least
        // significant first: 00 FF 01 becomes 01 FF 00.
        return std::vector<uint8_t>(FFields.Serial.rbegin(), FFields.Serial.rend());
    }
    bool SubjectName(std::string& out) override {
        out = FFields.Subject.value_or(std::string());
        // Fail returns false, so an unreadable name gives false with the code set and an empty
        // out.
        return FFields.Subject || Fail(CRYPT_E_ASN1_BADTAG_CODE);
    }
    bool IssuerName(std::string& out) override {
        out = FFields.Issuer.value_or(std::string());
        return FFields.Issuer || Fail(CRYPT_E_ASN1_BADTAG_CODE);
    }
    bool NotBefore(TSystemTime& out) override {
        if (FFields.NotBefore)
            out = *FFields.NotBefore;
        return FFields.NotBefore || Fail(ERROR_INVALID_PARAMETER_VALUE);
    }
    bool NotAfter(TSystemTime& out) override {
        if (FFields.NotAfter)
            out = *FFields.NotAfter;
        return FFields.NotAfter || Fail(ERROR_INVALID_PARAMETER_VALUE);
    }
    bool EnhancedKeyUsage(std::vector<std::string>& oids) override {
        oids.clear();
        // The results are: an unusable extension fails; no extension and no property gives true,
        // an empty list and CRYPT_E_NOT_FOUND_CODE; both present gives their intersection in the
        // extension's order; one present gives that one. Example: extension {A, B} and property
        // {B, C} give {B}.
        if (FFields.UsageKind == TCertFields::uk_Unreadable)
            return Fail(CRYPT_E_ASN1_BADTAG_CODE); // there but not decodable, or more than one
        const bool fromExtension = FFields.UsageKind == TCertFields::uk_Listed;
        // The optional's presence is what counts. A property holding an empty list gives an empty
        // result with code 0, which differs from having no property at all.
        const auto& fromProperty = FProps.EnhancedKeyUsage;
        if (!fromExtension && !fromProperty) {
            tLastError = CRYPT_E_NOT_FOUND_CODE; // good for every use
            return true;
        }
        if (fromExtension && fromProperty) {
            for (auto& oid : FFields.Usage)
                if (std::find(fromProperty->begin(), fromProperty->end(), oid) !=
                    fromProperty->end())
                    oids.push_back(oid);
        } else {
            oids = fromExtension ? FFields.Usage : *fromProperty;
        }
        tLastError = 0;
        return true;
    }
    bool AddEnhancedKeyUsage(const std::string& oid) override {
        if (!sandbox::IsOid(oid))
            return Fail(ERROR_INVALID_PARAMETER_VALUE);
        // The change is made on a copy so that FProps changes only after Store succeeds. An
        // identifier already in the list is not added twice.
        TCertProperties props = FProps;
        if (!props.EnhancedKeyUsage)
            props.EnhancedKeyUsage.emplace();
        auto& list = *props.EnhancedKeyUsage;
        if (std::find(list.begin(), list.end(), oid) == list.end())
            list.push_back(oid);
        return Store(std::move(props));
    }
    bool AcquirePrivateKey(uint32_t flags) override {
        // This only checks that the named key file holds an RSA key and, with the compare flag,
        // that its public half equals the certificate's. The key itself is not kept.
        if (!FProps.KeyProvInfo)
            return Fail(CRYPT_E_NO_KEY_PROPERTY_CODE);
        std::string pem;
        if (!ReadPrivateKeyFile(FSandbox, *FProps.KeyProvInfo, pem))
            return false;
        std::vector<uint8_t> modulus, exponent;
        if (!ReadRsaPublicHalf(pem, modulus, exponent))
            return Fail(NTE_KEYSET_ENTRY_BAD_CODE);
        // A certificate without an RSA key has an empty RsaModulus, so with the compare flag it
        // fails whatever the key file holds.
        if ((flags & wincrypt::AcquireCompareKeyFlag) &&
            (FFields.RsaModulus.empty() || modulus != FFields.RsaModulus ||
             exponent != FFields.RsaExponent))
            return Fail(NTE_BAD_PUBLIC_KEY_CODE);
        return true;
    }
    bool GetKeyProvInfo(TKeyProvInfo& out) override {
        if (!FProps.KeyProvInfo)
            return Fail(CRYPT_E_NOT_FOUND_CODE);
        out = *FProps.KeyProvInfo;
        return true;
    }
    bool SetKeyProvInfo(const TKeyProvInfo* info) override {
        TCertProperties props = FProps;
        // A null info removes the key provider information property.
        if (info)
            props.KeyProvInfo = *info;
        else
            props.KeyProvInfo.reset();
        return Store(std::move(props));
    }
    std::vector<uint8_t> Encoded() override { return FDer; }

    // Add uses this to copy all properties when the certificate comes from one of these stores.
    const TCertProperties& Properties() const { return FProps; }

private:
    bool Store(TCertProperties props) {
        // The write goes to disk before memory is updated, so a failed write leaves the object as
        // it was. The thumbprint is computed again from FDer each time.
        if (!FStoreFolder.empty() &&
            !PersistProperties(FSandbox, FStoreFolder, Thumbprint(FDer), props))
            return false;
        FProps = std::move(props);
        return true;
    }

    std::string FSandbox;
    std::vector<uint8_t> FDer;
    TCertFields FFields;
    TCertProperties FProps;
    std::string FStoreFolder; // empty: in no store
};

bool PersistProperties(const std::string& sandbox, const std::string& storeFolder,
                       const std::string& thumbprint, const TCertProperties& props) {
    // The whole .properties file is rewritten under the exclusive lock.
    if (!IsAdministrator())
        return Fail(ERROR_ACCESS_DENIED_CODE);
    TStoreLock lock(sandbox, true);
    const std::string base = storeFolder + "/" + thumbprint;
    // Checking for the .cer file first keeps a certificate deleted after enumeration from getting
    // a stray properties file again.
    if (!FileExists(base + ".cer"))
        return Fail(CRYPT_E_NOT_FOUND_CODE); // deleted meanwhile
    try {
        WriteFileAtomic(base + ".properties", sandbox::FormatProperties(props));
    } catch (const std::exception&) {
        // Any exception from WriteFileAtomic is reported as access denied.
        return Fail(ERROR_ACCESS_DENIED_CODE);
    }
    return true;
}

class TSandboxStoreHandle : public ICertStoreHandle {
public:
    TSandboxStoreHandle(std::string sandbox, std::string folder)
        : FSandbox(std::move(sandbox)), FFolder(std::move(folder)) {}

    // Every certificate is read and decoded while the shared lock is held, and the lock is dropped
    // before visit runs. A callback that calls Add or Delete takes an exclusive lock through
    // another open file, and that would wait forever on a shared lock still held here.
    void Enumerate(const std::function<bool(ICertificate&)>& visit) override {
        std::vector<std::unique_ptr<TSandboxCertificate>> certs;
        {
            TStoreLock lock(FSandbox, false);
            std::vector<std::string> names;
            if (DIR* d = ::opendir(FFolder.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    std::string name = e->d_name;
                    // Only ".cer" names count, and they are sorted, so the listing comes in
                    // thumbprint order whatever order readdir returns.
                    if (EndsWith(name, ".cer"))
                        names.push_back(name.substr(0, name.size() - 4));
                }
                ::closedir(d);
            }
            std::sort(names.begin(), names.end());
            for (auto& name : names) {
                std::string der, props;
                // Unreadable, non-regular or oversize files are skipped without an error.
                if (!ReadSmallFile(FFolder + "/" + name + ".cer", MaxCertificateFile, der))
                    continue;
                std::vector<uint8_t> bytes(der.begin(), der.end());
                TCertFields fields;
                if (!ReadFields(bytes, fields))
                    continue; // not a certificate: the platform would not list it either
                TCertProperties p;
                // A missing or unreadable properties file means empty properties.
                if (ReadSmallFile(FFolder + "/" + name + ".properties", MaxSmallFile, props))
                    p = sandbox::ParseProperties(props);
                certs.push_back(std::make_unique<TSandboxCertificate>(
                    FSandbox, std::move(bytes), std::move(fields), std::move(p), FFolder));
            }
        }
        // visit returns false to stop the enumeration early.
        for (auto& c : certs)
            if (!visit(*c))
                break;
    }

    bool Add(ICertificate& cert) override {
        if (!IsAdministrator())
            return Fail(ERROR_ACCESS_DENIED_CODE);
        std::vector<uint8_t> der = cert.Encoded();
        TCertProperties props;
        // Certificates of this store keep all their properties. Other implementations contribute
        // only their key provider information.
        if (auto* own = dynamic_cast<TSandboxCertificate*>(&cert)) {
            props = own->Properties();
        } else {
            TKeyProvInfo info;
            if (cert.GetKeyProvInfo(info))
                props.KeyProvInfo = info;
        }
        // Bytes that are not exactly one certificate are refused before any file is written.
        if (!ParseDer(der))
            return Fail(CRYPT_E_ASN1_BADTAG_CODE);
        const std::string base = FFolder + "/" + Thumbprint(der);
        TStoreLock lock(FSandbox, true);
        try {
            // Properties are written before the certificate. Enumerate lists only .cer files, so a
            // stop between the two writes leaves an ignored properties file and never a
            // certificate without its properties. Adding a certificate that is already stored
            // overwrites both files.
            WriteFileAtomic(base + ".properties", sandbox::FormatProperties(props));
            WriteFileAtomic(base + ".cer", std::string(der.begin(), der.end()));
        } catch (const std::exception&) {
            return Fail(ERROR_ACCESS_DENIED_CODE);
        }
        return true;
    }

    bool Delete(ICertificate& cert) override {
        if (!IsAdministrator())
            return Fail(ERROR_ACCESS_DENIED_CODE);
        // The stored copy is found by the thumbprint of the encoding, so any certificate object
        // with the same bytes deletes it.
        const std::string base = FFolder + "/" + Thumbprint(cert.Encoded());
        TStoreLock lock(FSandbox, true);
        if (!FileExists(base + ".cer"))
            return Fail(CRYPT_E_NOT_FOUND_CODE);
        ::unlink((base + ".cer").c_str());
        ::unlink((base + ".properties").c_str());
        return true;
    }

private:
    std::string FSandbox;
    std::string FFolder;
};

bool IsPrintable(const std::string& s) {
    for (char c : s) {
        // The PrintableString character set: letters, digits, space and ' ( ) + , - . / : = ?. An
        // empty string passes; "a@b" does not, because "@" is missing from the set.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

bool IsAscii(const std::string& s) {
    // True when no byte has its high bit set, which makes the string IA5.
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

bool IsUtf8(const std::string& s) {
    // Accepts the string when converting it to UTF-16 and back gives the same bytes.
    return Utf16ToUtf8(Utf8ToUtf16(s)) == s;
}

const EVP_MD* DigestOfSignature(const std::string& oid) {
    if (oid == "1.2.840.113549.1.1.11")
        return EVP_sha256();
    if (oid == "1.2.840.113549.1.1.12")
        return EVP_sha384();
    if (oid == "1.2.840.113549.1.1.13")
        return EVP_sha512();
    // An empty identifier takes the same digest as this one; any identifier not listed gives null,
    // which CreateSelfSigned reports as NTE_BAD_ALGID_CODE.
    if (oid == "1.2.840.113549.1.1.5" || oid.empty())
        return EVP_sha1(); // the platform's default
    return nullptr;
}

bool ToTimeT(const TSystemTime& t, time_t& out) {
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    // The struct is filled before the checks, but it is used only after they pass. Example: Hour
    // 24 or a Year before 1601 returns false.
    if (!IsValidDate(t.Year, t.Month, t.Day) || t.Hour < 0 || t.Hour > 23 || t.Minute < 0 ||
        t.Minute > 59 || t.Second < 0 || t.Second > 59 || t.Year < 1601)
        return false;
    // timegm reads the fields as UTC, so the local time zone has no effect.
    out = ::timegm(&tm);
    return true;
}

} // namespace

TSandboxCertificateStore::TSandboxCertificateStore(std::string sandbox)
    : FSandbox(std::move(sandbox)) {}

std::string TSandboxCertificateStore::StoresFolder(const std::string& sandbox) {
    // Stores always live under LocalMachine, whatever the caller opens.
    return sandbox + "/certificates/LocalMachine";
}

std::string TSandboxCertificateStore::KeysFolder(const std::string& sandbox, bool machine) {
    return sandbox + (machine ? "/crypto/MachineKeys" : "/crypto/UserKeys");
}

uint32_t TSandboxCertificateStore::LastError() const {
    // This is the calling thread's last code, shared by every store object on that thread.
    return tLastError;
}

std::unique_ptr<ICertStoreHandle>
TSandboxCertificateStore::OpenSystemStore(const std::string& name) {
    // The checks keep name a single path component: no separators, no "." or "..", and no embedded
    // NUL, which a std::string can hold.
    if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return FailNull<ICertStoreHandle>(ERROR_INVALID_PARAMETER_VALUE);
    const std::string stores = StoresFolder(FSandbox);
    std::string folder;
    // Existing stores match without regard to case, so "my" opens a folder named "My". When more
    // than one folder matches, the last one readdir returns is used.
    if (DIR* d = ::opendir(stores.c_str())) {
        while (dirent* e = ::readdir(d))
            if (SameText(e->d_name, name))
                folder = stores + "/" + e->d_name;
        ::closedir(d);
    }
    // A new store gets the caller's spelling, and it is created under the exclusive lock so it
    // does not appear halfway through an enumeration.
    if (folder.empty()) {
        // Opening a store that is not there creates it, as the platform does.
        if (!IsAdministrator())
            return FailNull<ICertStoreHandle>(ERROR_ACCESS_DENIED_CODE);
        TStoreLock lock(FSandbox, true);
        if (!MakeFolders(FSandbox, "certificates/LocalMachine/" + name, 0755))
            return FailNull<ICertStoreHandle>(ERROR_ACCESS_DENIED_CODE);
        folder = stores + "/" + name;
    }
    return std::make_unique<TSandboxStoreHandle>(FSandbox, folder);
}

std::unique_ptr<IKeyContainer>
TSandboxCertificateStore::AcquireContext(const std::string& container, const std::string& provider,
                                         uint32_t providerType, uint32_t flags) {
    // Only NewKeyset, MachineKeyset and the silent flag are accepted; the silent flag has no
    // further effect here.
    if (flags & ~(wincrypt::NewKeyset | wincrypt::MachineKeyset | CRYPT_SILENT_VALUE))
        return FailNull<IKeyContainer>(NTE_BAD_FLAGS_CODE);
    if (providerType != wincrypt::ProvRsaFull && providerType != PROV_RSA_AES_VALUE)
        return FailNull<IKeyContainer>(NTE_PROV_TYPE_NOT_DEF_CODE);
    if (!provider.empty())
        return FailNull<IKeyContainer>(NTE_KEYSET_NOT_DEF_CODE);
    const bool machine = (flags & wincrypt::MachineKeyset) != 0;
    const std::string folder = KeyFolder(FSandbox, container, machine);
    struct stat st {};
    const bool exists = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // With NewKeyset the container must not exist yet; without it, it must exist. Only machine
    // containers need administrator rights.
    if (flags & wincrypt::NewKeyset) {
        if (exists)
            return FailNull<IKeyContainer>(NTE_EXISTS_CODE);
        if (machine && !IsAdministrator())
            return FailNull<IKeyContainer>(ERROR_ACCESS_DENIED_CODE);
        // The folder's last component is the escaped container name, so the relative path names
        // the same folder KeyFolder built.
        const std::string relative = std::string("crypto/") +
                                     (machine ? "MachineKeys/" : "UserKeys/") +
                                     folder.substr(folder.rfind('/') + 1);
        // The 0700 mode also goes onto the crypto and keys folders on the way, because MakeFolders
        // sets the mode of each component.
        if (!MakeFolders(FSandbox, relative, 0700))
            return FailNull<IKeyContainer>(ERROR_ACCESS_DENIED_CODE);
    } else if (!exists) {
        return FailNull<IKeyContainer>(NTE_BAD_KEYSET_CODE);
    }
    return std::make_unique<TSandboxKeyContainer>(folder, machine);
}

bool TSandboxCertificateStore::EncodeName(const std::string& x500, std::vector<uint8_t>& out) {
    sandbox::TNameRdns rdns;
    if (!sandbox::ParseX500Name(x500, rdns))
        return Fail(CRYPT_E_INVALID_X500_STRING_CODE);
    TNamePtr name(X509_NAME_new());
    if (!name)
        return Fail(ERROR_INVALID_PARAMETER_VALUE);
    // The first attribute of each RDN passes set 0 and so starts a new RDN; later attributes pass
    // -1 and join it. Example: an RDN {O "a", OU "b"} becomes one SET with two entries, which
    // SimpleName shows as "a + b".
    for (auto& rdn : rdns) {
        bool first = true;
        for (auto& attr : rdn) {
            // With no_name set to 1, only dotted numeric identifiers are accepted here.
            ASN1_OBJECT* obj = OBJ_txt2obj(attr.Oid.c_str(), 1);
            if (!obj)
                return Fail(CRYPT_E_INVALID_X500_STRING_CODE);
            int type;
            // E-mail and domain components are IA5 strings; everything else printable when it
            // can be, else UTF-8.
            const bool ia5 =
                attr.Oid == "1.2.840.113549.1.9.1" || attr.Oid == "0.9.2342.19200300.100.1.25";
            // Example: "Test CA 1" is printable; "a@b" and non-ASCII text go as UTF-8.
            if (ia5)
                type = V_ASN1_IA5STRING;
            else if (IsPrintable(attr.Value))
                type = V_ASN1_PRINTABLESTRING;
            else
                type = V_ASN1_UTF8STRING;
            // IA5 values must be ASCII, and every value must be valid UTF-8. Any failure on an IA5
            // attribute reports the IA5 code, even when the cause is the UTF-8 check or the add
            // itself.
            bool ok = (!ia5 || IsAscii(attr.Value)) && IsUtf8(attr.Value) &&
                      X509_NAME_add_entry_by_OBJ(
                          name.get(), obj, type,
                          reinterpret_cast<const unsigned char*>(attr.Value.data()),
                          static_cast<int>(attr.Value.size()), -1, first ? 0 : -1) == 1;
            ASN1_OBJECT_free(obj);
            if (!ok)
                return Fail(ia5 ? CRYPT_E_INVALID_IA5_STRING_CODE
                                : CRYPT_E_INVALID_X500_STRING_CODE);
            first = false;
        }
    }
    if (!Encode(name.get(), i2d_X509_NAME, out))
        return Fail(CRYPT_E_INVALID_X500_STRING_CODE);
    return true;
}

bool TSandboxCertificateStore::EncodeAltNames(const std::vector<TAltName>& names,
                                              std::vector<uint8_t>& out) {
    GENERAL_NAMES* gens = sk_GENERAL_NAME_new_null();
    if (!gens)
        return Fail(ERROR_INVALID_PARAMETER_VALUE);
    bool ok = true;
    uint32_t error = ERROR_INVALID_PARAMETER_VALUE;
    // DNS names go in as IA5 strings and must be ASCII. Every other kind goes in as an IP address
    // with its raw bytes. An empty list encodes an empty SEQUENCE.
    for (auto& n : names) {
        GENERAL_NAME* g = GENERAL_NAME_new();
        ASN1_STRING* s = nullptr;
        if (n.Kind == TAltName::an_DnsName) {
            if (!IsAscii(n.DnsName)) {
                error = CRYPT_E_INVALID_IA5_STRING_CODE;
                ok = false;
            } else if ((s = ASN1_IA5STRING_new()) &&
                       ASN1_STRING_set(s, n.DnsName.data(), static_cast<int>(n.DnsName.size()))) {
                GENERAL_NAME_set0_value(g, GEN_DNS, s);
                // GENERAL_NAME_set0_value hands s to g, so s is cleared to keep the free below
                // from releasing it a second time; freeing null does nothing.
                s = nullptr;
            } else {
                ok = false;
            }
        } else if ((s = ASN1_OCTET_STRING_new()) &&
                   ASN1_STRING_set(s, n.IpAddress.data(), static_cast<int>(n.IpAddress.size()))) {
            GENERAL_NAME_set0_value(g, GEN_IPADD, s);
            s = nullptr;
        } else {
            ok = false;
        }
        ASN1_STRING_free(s);
        // On the first failure the name not yet pushed is freed and the loop stops. error stays
        // generic unless a DNS name was not ASCII.
        if (!ok || !g || !sk_GENERAL_NAME_push(gens, g)) {
            GENERAL_NAME_free(g);
            ok = false;
            break;
        }
    }
    ok = ok && Encode(gens, i2d_GENERAL_NAMES, out);
    // Freeing the stack also frees every name pushed onto it.
    GENERAL_NAMES_free(gens);
    return ok || Fail(error);
}

bool TSandboxCertificateStore::EncodeBasicConstraints(bool isCA, bool hasPathLength,
                                                      uint32_t pathLength,
                                                      std::vector<uint8_t>& out) {
    BASIC_CONSTRAINTS* bc = BASIC_CONSTRAINTS_new();
    if (!bc)
        return Fail(ERROR_INVALID_PARAMETER_VALUE);
    // False is the default value of this field, so it is left out of the encoding; 0xFF marks
    // true.
    bc->ca = isCA ? 0xFF : 0;
    bool ok = true;
    // The path length is encoded only when asked for. Example: isCA true with pathLength 0
    // describes a CA that may not have CAs below it.
    if (hasPathLength) {
        bc->pathlen = ASN1_INTEGER_new();
        ok = bc->pathlen && ASN1_INTEGER_set_uint64(bc->pathlen, pathLength);
    }
    ok = ok && Encode(bc, i2d_BASIC_CONSTRAINTS, out);
    BASIC_CONSTRAINTS_free(bc);
    return ok || Fail(ERROR_INVALID_PARAMETER_VALUE);
}

bool TSandboxCertificateStore::EncodeKeyIdentifier(const std::vector<uint8_t>& keyId,
                                                   std::vector<uint8_t>& out) {
    ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
    // Example: an empty keyId gives the two bytes 04 00.
    bool ok = s && ASN1_OCTET_STRING_set(s, keyId.data(), static_cast<int>(keyId.size())) &&
              Encode(s, i2d_ASN1_OCTET_STRING, out);
    ASN1_OCTET_STRING_free(s);
    return ok || Fail(ERROR_INVALID_PARAMETER_VALUE);
}

std::unique_ptr<ICertificate>
TSandboxCertificateStore::CreateSelfSigned(const std::vector<uint8_t>& subject,
                                           const TKeyProvInfo& keyProvInfo,
                                           const std::string& signatureOid, const TSystemTime& end,
                                           const std::vector<TCertExtension>& extensions) {
    // Input is checked before any work is done, then the key is loaded. A key failure keeps
    // LoadPrivateKey's code. The certificate returned belongs to no store, and its properties
    // carry keyProvInfo.
    const EVP_MD* digest = DigestOfSignature(signatureOid);
    if (!digest)
        return FailNull<ICertificate>(NTE_BAD_ALGID_CODE);
    time_t endTime = 0;
    if (!ToTimeT(end, endTime))
        return FailNull<ICertificate>(ERROR_INVALID_PARAMETER_VALUE);
    const unsigned char* p = subject.data();
    TNamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(subject.size())));
    // The subject must be exactly one encoded name, with no bytes after it.
    if (!name || p != subject.data() + subject.size())
        return FailNull<ICertificate>(CRYPT_E_ASN1_BADTAG_CODE);
    TPKeyPtr key = LoadPrivateKey(FSandbox, keyProvInfo);
    if (!key)
        return nullptr;

    TX509Ptr x(X509_new());
    // Version value 2 denotes a version 3 certificate, which extensions need.
    if (!x || !X509_set_version(x.get(), 2))
        return FailNull<ICertificate>(ERROR_INVALID_PARAMETER_VALUE);
    // A positive 16-byte serial drawn at random.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return FailNull<ICertificate>(NTE_BAD_FLAGS_CODE);
    // Clearing the top bit keeps the INTEGER positive without a sign byte. A zero first byte is
    // set to 1 so the serial stays 16 bytes long; otherwise BN_bin2bn would drop it. Example: a
    // first byte 0x80 becomes 0x00 and then 0x01.
    serial[0] &= 0x7F;
    if (serial[0] == 0)
        serial[0] = 0x01;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER* sn = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
    BN_free(bn);
    bool ok = sn && X509_set_serialNumber(x.get(), sn);
    ASN1_INTEGER_free(sn);
    // The subject is also the issuer. notBefore is now and notAfter is `end`, and the public key
    // comes from the private key.
    ok = ok && X509_set_subject_name(x.get(), name.get()) &&
         X509_set_issuer_name(x.get(), name.get()) &&
         X509_gmtime_adj(X509_getm_notBefore(x.get()), 0) &&
         ASN1_TIME_set(X509_getm_notAfter(x.get()), endTime) && X509_set_pubkey(x.get(), key.get());
    for (auto& e : extensions) {
        if (!ok)
            break;
        // Each extension's value is used as its encoded content exactly as given. The first
        // failure ends the loop and fails the call.
        ASN1_OBJECT* obj = OBJ_txt2obj(e.Oid.c_str(), 1);
        ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
        X509_EXTENSION* ext = nullptr;
        ok = obj && value &&
             ASN1_OCTET_STRING_set(value, e.Value.data(), static_cast<int>(e.Value.size())) &&
             (ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, e.Critical ? 1 : 0, value)) &&
             X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
        ASN1_OCTET_STRING_free(value);
        ASN1_OBJECT_free(obj);
    }
    if (!ok)
        return FailNull<ICertificate>(ERROR_INVALID_PARAMETER_VALUE);
    // X509_sign returns the signature length, so zero or less means failure.
    if (X509_sign(x.get(), key.get(), digest) <= 0)
        return FailNull<ICertificate>(NTE_BAD_ALGID_CODE);
    std::vector<uint8_t> der;
    if (!Encode(x.get(), i2d_X509, der))
        return FailNull<ICertificate>(ERROR_INVALID_PARAMETER_VALUE);
    TCertProperties props;
    props.KeyProvInfo = keyProvInfo;
    TCertFields fields;
    // The fields are read back from the new DER so the result answers like a certificate listed
    // from a store.
    if (!ReadFields(der, fields))
        return FailNull<ICertificate>(ERROR_INVALID_PARAMETER_VALUE);
    return std::make_unique<TSandboxCertificate>(FSandbox, std::move(der), std::move(fields),
                                                 std::move(props));
}

std::unique_ptr<ICertificate>
TSandboxCertificateStore::CreateFromEncoded(const std::vector<uint8_t>& der) {
    TCertFields fields;
    if (!ReadFields(der, fields))
        return FailNull<ICertificate>(CRYPT_E_ASN1_BADTAG_CODE);
    return std::make_unique<TSandboxCertificate>(FSandbox, der, std::move(fields),
                                                 TCertProperties{});
}

// Returns the named key as unencrypted PEM, or empty on any failure. Only failures inside
// GetKeyProvInfo and LoadPrivateKey leave a code; for this store's certificates a missing property
// reports CRYPT_E_NOT_FOUND_CODE.
std::string TSandboxCertificateStore::PrivateKeyPem(ICertificate& cert) {
    TKeyProvInfo info;
    if (!cert.GetKeyProvInfo(info))
        return {};
    TPKeyPtr key = LoadPrivateKey(FSandbox, info);
    if (!key)
        return {};
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return {};
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // The buffer belongs to bio, so it is copied into the string before bio is freed.
    return std::string(data, static_cast<size_t>(n));
}

} // namespace cv
