// The sandbox store's own certificate and key reader against OpenSSL: where it reads, it
// reads the same; where it gives up, the store still shows OpenSSL's reading.
#include "CertTestSupport.h"

#include "platform/sandbox/SandboxCertFields.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <openssl/ec.h>

using namespace cv;
using namespace cv::sandbox;
using namespace cvtest;

namespace {

struct TNameFreer {
    void operator()(X509_NAME* p) const { X509_NAME_free(p); }
};

// A self-signed certificate of `key`, changed by `adjust` before signing.
std::vector<uint8_t> MakeCert(EVP_PKEY* key, const std::function<void(X509*)>& adjust) {
    TTestX509 x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
    std::unique_ptr<X509_NAME, TNameFreer> name(X509_NAME_new());
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    X509_set_subject_name(x.get(), name.get());
    X509_set_issuer_name(x.get(), name.get());
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), key);
    adjust(x.get());
    if (X509_sign(x.get(), key, EVP_sha256()) <= 0)
        throw std::runtime_error("signing the test certificate failed");
    return Der(x.get());
}

void AddUsage(X509* x, std::vector<const char*> oids, int critical, unsigned long flags) {
    EXTENDED_KEY_USAGE* eku = sk_ASN1_OBJECT_new_null();
    for (auto* oid : oids)
        sk_ASN1_OBJECT_push(eku, OBJ_txt2obj(oid, 1));
    X509_add1_ext_i2d(x, NID_ext_key_usage, eku, critical, flags);
    sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
}

void AddRawExtension(X509* x, const char* oid, const std::string& value) {
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(value.data()),
                          static_cast<int>(value.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, octets);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octets);
    ASN1_OBJECT_free(obj);
}

// Entries of one type each: {field, string type, content bytes, set (0: a new RDN, -1: the
// previous one)}.
struct TEntry {
    const char* Field;
    int Type;
    std::string Bytes;
    int Set = 0;
};

void SetSubject(X509* x, const std::vector<TEntry>& entries) {
    std::unique_ptr<X509_NAME, TNameFreer> name(X509_NAME_new());
    for (auto& e : entries)
        X509_NAME_add_entry_by_txt(name.get(), e.Field, e.Type,
                                   reinterpret_cast<const unsigned char*>(e.Bytes.data()),
                                   static_cast<int>(e.Bytes.size()), -1, e.Set);
    X509_set_subject_name(x, name.get());
}

TEST(SandboxCertReader, ReadsCertificatesAsOpenSslDoesOrLeavesThemToIt) {
    auto key = MakeTestKey();
    struct TCase {
        const char* What;
        std::function<void(X509*)> Adjust;
        bool OwnReads;
    };
    const std::string longOid = "1.2.3" + [] {
        std::string arcs;
        for (int i = 0; i < 40; ++i)
            arcs += ".123";
        return arcs;
    }();
    const std::vector<TCase> cases = {
        {"plain", [](X509*) {}, true},
        {"a version 1 certificate", [](X509* x) { X509_set_version(x, 0); }, true},
        {"a serial with its top bit set and a long one",
         [](X509* x) {
             BIGNUM* bn = nullptr;
             BN_hex2bn(&bn, "80112233445566778899AABBCCDDEEFF00112233");
             BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
             BN_free(bn);
         },
         true},
        {"names of several string types, one RDN of two values",
         [](X509* x) {
             SetSubject(x, {{"CN", V_ASN1_UTF8STRING,
                             "Gr\xc3\xbc\xc3\x9f"
                             "e, \"quoted\""},
                            {"O", V_ASN1_PRINTABLESTRING, "Vekta"},
                            {"OU", V_ASN1_IA5STRING, "plant", -1},
                            {"title", V_ASN1_BMPSTRING, std::string("\x03\xA9\x00m", 4)},
                            {"L", V_ASN1_T61STRING, "\xE9t\xE9"},
                            {"ST", V_ASN1_UTF8STRING, ""}});
         },
         true},
        {"an end after 2049, written as generalized time",
         [](X509* x) { ASN1_TIME_set_string(X509_getm_notAfter(x), "20600229123456Z"); }, true},
        {"server and client use",
         [](X509* x) {
             AddUsage(x, {"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"}, 1, X509V3_ADD_DEFAULT);
         },
         true},
        {"an empty usage list", [](X509* x) { AddUsage(x, {}, 0, X509V3_ADD_DEFAULT); }, true},
        {"a usage identifier too long for the platform's buffer, and a large arc",
         [&](X509* x) {
             AddUsage(x, {longOid.c_str(), "2.999.18446744073709551615"}, 0, X509V3_ADD_DEFAULT);
         },
         true},
        {"two usage extensions",
         [](X509* x) {
             AddUsage(x, {"1.3.6.1.5.5.7.3.1"}, 0, X509V3_ADD_DEFAULT);
             AddUsage(x, {"1.3.6.1.5.5.7.3.2"}, 0, X509V3_ADD_APPEND);
         },
         true},
        {"a usage extension that is no list",
         [](X509* x) { AddRawExtension(x, "2.5.29.37", std::string("\x04\x00", 2)); }, false},
        {"an arc beyond 64 bits",
         [](X509* x) { AddUsage(x, {"1.2.36893488147419103232"}, 0, X509V3_ADD_DEFAULT); }, false},
        {"a universal string",
         [](X509* x) {
             SetSubject(x, {{"CN", V_ASN1_UNIVERSALSTRING, std::string("\0\0\0a", 4)}});
         },
         false},
        {"a time with fractional seconds",
         [](X509* x) { ASN1_TIME_set_string(X509_getm_notAfter(x), "20600101000000.5Z"); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto der = MakeCert(key.get(), c.Adjust);
        TCertFields own, openssl;
        ASSERT_TRUE(ReadCertificateOpenSsl(der, openssl));
        EXPECT_EQ(ReadCertificateDer(der, own), c.OwnReads);
        if (c.OwnReads) {
            EXPECT_TRUE(own == openssl) << "subject " << own.Subject.value_or("-") << " | "
                                        << openssl.Subject.value_or("-");
        }
    }

    // The fields themselves, on the case of many names and on the long list.
    TCertFields f;
    ASSERT_TRUE(ReadCertificateDer(MakeCert(key.get(), cases[3].Adjust), f));
    EXPECT_EQ(*f.Subject, "\"Gr\xc3\xbc\xc3\x9f"
                          "e, \"\"quoted\"\"\", Vekta + plant, "
                          "\xce\xa9m, \xc3\xa9t\xc3\xa9, \"\"");
    EXPECT_EQ(*f.Issuer, "test");
    ASSERT_TRUE(ReadCertificateDer(MakeCert(key.get(), cases[7].Adjust), f));
    EXPECT_EQ(f.Usage, std::vector<std::string>{"2.999.18446744073709551615"});
    ASSERT_TRUE(ReadCertificateDer(MakeCert(key.get(), cases[4].Adjust), f));
    EXPECT_EQ(*f.NotAfter, (TSystemTime{2060, 2, 29, 12, 34, 56, 0}));
}

TEST(SandboxCertReader, GivesUpOnDamageOrOtherKeysAndTheStoreShowsOpenSslsReading) {
    TTempFolder temp;
    TSandboxCertificateStore store(temp.Dir());
    auto rsa = MakeTestKey();
    auto good = MakeCert(rsa.get(), [](X509*) {});
    TCertFields f;
    ASSERT_TRUE(ReadCertificateDer(good, f));
    std::vector<std::vector<uint8_t>> refused;
    refused.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1)); // cut short
    refused.push_back(good);
    refused.back().push_back(0); // a byte after it
    for (auto& der : refused) {
        EXPECT_FALSE(ReadCertificateDer(der, f));
        EXPECT_FALSE(ReadCertificateOpenSsl(der, f));
        EXPECT_FALSE(store.CreateFromEncoded(der));
    }

    // Another kind of key, and a universal string: OpenSSL's reading reaches the store's user.
    TTestKey ec(EVP_EC_gen("P-256"));
    auto der = MakeCert(ec.get(), [](X509* x) {
        SetSubject(x, {{"CN", V_ASN1_UNIVERSALSTRING, std::string("\0\0\0a\0\0\0b", 8)}});
    });
    EXPECT_FALSE(ReadCertificateDer(der, f));
    ASSERT_TRUE(ReadCertificateOpenSsl(der, f));
    EXPECT_TRUE(f.RsaModulus.empty());
    auto cert = store.CreateFromEncoded(der);
    ASSERT_TRUE(cert);
    std::string subject;
    EXPECT_TRUE(cert->SubjectName(subject));
    EXPECT_EQ(subject, "ab");
    // No RSA key in the certificate: no private key of the store's can match it.
    PutKey(temp.Dir(), "Corvane", rsa.get());
    TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    ASSERT_TRUE(cert->SetKeyProvInfo(&info));
    EXPECT_TRUE(cert->AcquirePrivateKey(0));
    EXPECT_FALSE(cert->AcquirePrivateKey(wincrypt::AcquireCompareKeyFlag));
    EXPECT_EQ(store.LastError(), NTE_BAD_PUBLIC_KEY_CODE);
}

TEST(SandboxCertReader, ReadsTheStoresKeyFilesAndLeavesOtherFormsToOpenSsl) {
    auto key = MakeTestKey();
    const std::string pem = KeyPem(key.get());
    std::vector<uint8_t> n1, e1, n2, e2;
    ASSERT_TRUE(ReadRsaPrivateKeyPem(pem, n1, e1));
    ASSERT_TRUE(ReadRsaPrivateKeyOpenSsl(pem, n2, e2));
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e1, (std::vector<uint8_t>{0x01, 0x00, 0x01}));

    // The older RSA-only form, line ends of another system, damage: never read differently.
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string traditional(data, static_cast<size_t>(size));
    BIO_free(bio);
    std::string crlf;
    for (char c : pem)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string* other : {&traditional, static_cast<const std::string*>(&crlf)}) {
        EXPECT_FALSE(ReadRsaPrivateKeyPem(*other, n1, e1));
        EXPECT_TRUE(ReadRsaPrivateKeyOpenSsl(*other, n1, e1));
        EXPECT_EQ(n1, n2);
    }
    for (size_t at : {size_t{40}, size_t{120}, pem.size() - 40}) {
        std::string damaged = pem;
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        std::vector<uint8_t> n3, e3;
        if (ReadRsaPrivateKeyPem(damaged, n1, e1)) {
            ASSERT_TRUE(ReadRsaPrivateKeyOpenSsl(damaged, n3, e3));
            EXPECT_EQ(n1, n3);
        }
    }

    // A key file in the older form still matches its certificate through OpenSSL.
    TTempFolder temp;
    TSandboxCertificateStore store(temp.Dir());
    PutKey(temp.Dir(), "Corvane", key.get());
    const std::string file =
        TSandboxCertificateStore::KeysFolder(temp.Dir(), true) + "/Corvane/signature.pem";
    std::ofstream(file, std::ios::trunc) << traditional;
    auto cert = store.CreateFromEncoded(MakeCert(key.get(), [](X509*) {}));
    ASSERT_TRUE(cert);
    TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    ASSERT_TRUE(cert->SetKeyProvInfo(&info));
    EXPECT_TRUE(cert->AcquirePrivateKey(wincrypt::AcquireCompareKeyFlag));
    std::ofstream(file, std::ios::trunc)
        << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    EXPECT_FALSE(cert->AcquirePrivateKey(0));
    EXPECT_EQ(store.LastError(), NTE_KEYSET_ENTRY_BAD_CODE);
}

} // namespace
