// The sandbox's certificate stores and key containers behave as the units rely on the
// platform's: replace-existing, store order, property write-through, key containers and the
// ways a private key cannot be acquired; and its texts (properties file, X.500 strings).
#include "CertTestSupport.h"
#include "KnownEncodings.h"

#include "platform/ServiceManager.h"
#include "platform/sandbox/SandboxCertText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace cv;
using namespace cvtest;

namespace {

class SandboxCertificateStore : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("VORNIX_SANDBOX_RIGHTS"); }

    std::string MyFolder() const { return TSandboxCertificateStore::StoresFolder(Temp.Dir()) + "/My"; }

    static std::string Sha1Hex(const std::vector<uint8_t>& der) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(der.data(), der.size(), md, &n, EVP_sha1(), nullptr);
        static const char* hex = "0123456789ABCDEF";
        std::string s;
        for (unsigned i = 0; i < n; ++i)
            s += std::string{hex[md[i] >> 4], hex[md[i] & 15]};
        return s;
    }

    std::vector<std::string> Serials(ICertStoreHandle& store) {
        std::vector<std::string> serials;
        store.Enumerate([&](ICertificate& c) {
            auto s = c.SerialNumber();
            serials.push_back(std::string(s.begin(), s.end()));
            return true;
        });
        return serials;
    }

    std::unique_ptr<ICertificate> Cert(uint8_t serial, EVP_PKEY* key) {
        TTestCertSpec spec;
        spec.Serial = {serial};
        return Store.CreateFromEncoded(MakeCertificateDer(spec, key));
    }

    TTempFolder Temp;
    TSandboxCertificateStore Store{Temp.Dir()};
    TTestKey Key = MakeTestKey();
};

TEST_F(SandboxCertificateStore, AddingTheSameCertificateReplacesItWithItsNewProperties) {
    auto my = Store.OpenSystemStore("My");
    ASSERT_TRUE(my);
    auto cert = Cert(7, Key.get());
    TKeyProvInfo info{"First", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    ASSERT_TRUE(cert->SetKeyProvInfo(&info));
    ASSERT_TRUE(my->Add(*cert));
    info.ContainerName = "Second";
    ASSERT_TRUE(cert->SetKeyProvInfo(&info));
    ASSERT_TRUE(cert->AddEnhancedKeyUsage("1.3.6.1.5.5.7.3.1"));
    ASSERT_TRUE(my->Add(*cert));

    int count = 0;
    my->Enumerate([&](ICertificate& c) {
        ++count;
        TKeyProvInfo read;
        EXPECT_TRUE(c.GetKeyProvInfo(read));
        EXPECT_EQ(read.ContainerName, "Second");
        std::vector<std::string> oids;
        EXPECT_TRUE(c.EnhancedKeyUsage(oids));
        EXPECT_EQ(oids, std::vector<std::string>{"1.3.6.1.5.5.7.3.1"});
        return true;
    });
    EXPECT_EQ(count, 1);
}

TEST_F(SandboxCertificateStore, EnumeratesInThumbprintOrderAndStopsWhenAsked) {
    auto my = Store.OpenSystemStore("My");
    std::vector<std::string> expected;
    for (uint8_t serial = 1; serial <= 5; ++serial) {
        auto cert = Cert(serial, Key.get());
        ASSERT_TRUE(my->Add(*cert));
        expected.push_back(Sha1Hex(cert->Encoded()));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> walked;
    my->Enumerate([&](ICertificate& c) {
        walked.push_back(Sha1Hex(c.Encoded()));
        return true;
    });
    EXPECT_EQ(walked, expected);
    int visits = 0;
    my->Enumerate([&](ICertificate&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
}

TEST_F(SandboxCertificateStore, StoreNamesIgnoreLetterCaseAndNewStoresAreCreated) {
    auto my = Store.OpenSystemStore("My");
    auto cert = Cert(9, Key.get());
    ASSERT_TRUE(my->Add(*cert));
    EXPECT_EQ(Serials(*Store.OpenSystemStore("my")).size(), 1u);
    EXPECT_TRUE(Store.OpenSystemStore("Other"));
    EXPECT_TRUE(std::filesystem::is_directory(TSandboxCertificateStore::StoresFolder(Temp.Dir()) + "/Other"));
    EXPECT_FALSE(Store.OpenSystemStore("../escape"));
    EXPECT_FALSE(Store.OpenSystemStore(""));
}

TEST_F(SandboxCertificateStore, PropertyChangesReachTheStoreOnlyForItsOwnCertificates) {
    auto my = Store.OpenSystemStore("My");
    auto cert = Cert(3, Key.get());
    TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    cert->SetKeyProvInfo(&info);
    ASSERT_TRUE(my->Add(*cert));
    // The object that was added stays apart from the store's copy.
    ASSERT_TRUE(cert->SetKeyProvInfo(nullptr));
    bool hasInfo = false;
    my->Enumerate([&](ICertificate& c) {
        TKeyProvInfo read;
        hasInfo = c.GetKeyProvInfo(read);
        // A certificate read from the store writes through.
        EXPECT_TRUE(c.SetKeyProvInfo(nullptr));
        return true;
    });
    EXPECT_TRUE(hasInfo);
    my->Enumerate([&](ICertificate& c) {
        TKeyProvInfo read;
        EXPECT_FALSE(c.GetKeyProvInfo(read));
        EXPECT_EQ(Store.LastError(), CRYPT_E_NOT_FOUND_CODE);
        return true;
    });
    ASSERT_TRUE(my->Delete(*cert));
    EXPECT_TRUE(Serials(*my).empty());
    EXPECT_FALSE(my->Delete(*cert));
    EXPECT_EQ(Store.LastError(), CRYPT_E_NOT_FOUND_CODE);
}

TEST_F(SandboxCertificateStore, KeyContainersAreFoldersOfOwnerOnlyKeyFiles) {
    EXPECT_FALSE(
        Store.AcquireContext("Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset));
    EXPECT_EQ(Store.LastError(), NTE_BAD_KEYSET_CODE);
    auto c = Store.AcquireContext("Corvane", "", wincrypt::ProvRsaFull,
                                  wincrypt::MachineKeyset | wincrypt::NewKeyset);
    ASSERT_TRUE(c);
    EXPECT_FALSE(Store.AcquireContext("Corvane", "", wincrypt::ProvRsaFull,
                                      wincrypt::MachineKeyset | wincrypt::NewKeyset));
    EXPECT_EQ(Store.LastError(), NTE_EXISTS_CODE);
    ASSERT_TRUE(c->GenerateKey(wincrypt::AtSignature, (1024u << 16) | wincrypt::Exportable));

    const std::string keys = TSandboxCertificateStore::KeysFolder(Temp.Dir(), true);
    EXPECT_EQ(FileMode(keys + "/Corvane/signature.pem"), 0600u);
    EXPECT_EQ(FileMode(keys + "/Corvane"), 0700u);
    EXPECT_EQ(FileMode(keys), 0700u);
    EXPECT_EQ(FileMode(Temp.Dir() + "/crypto"), 0700u);
    EXPECT_NE(ReadText(keys + "/Corvane/signature.pem").find("BEGIN PRIVATE KEY"), std::string::npos);

    // A container name cannot reach outside the keys folder.
    ASSERT_TRUE(Store.AcquireContext("../../x", "", wincrypt::ProvRsaFull,
                                     wincrypt::MachineKeyset | wincrypt::NewKeyset));
    EXPECT_FALSE(std::filesystem::exists(Temp.Dir() + "/x"));

    struct TBadCall {
        uint32_t Type;
        std::string Provider;
        uint32_t Flags;
        uint32_t Error;
    };
    for (const TBadCall& bad : std::vector<TBadCall>{
             {99, "", wincrypt::MachineKeyset, NTE_PROV_TYPE_NOT_DEF_CODE},
             {wincrypt::ProvRsaFull, "Some Provider", wincrypt::MachineKeyset,
              NTE_KEYSET_NOT_DEF_CODE},
             {wincrypt::ProvRsaFull, "", wincrypt::MachineKeyset | 0x10000, NTE_BAD_FLAGS_CODE},
         }) {
        EXPECT_FALSE(Store.AcquireContext("Corvane", bad.Provider, bad.Type, bad.Flags));
        EXPECT_EQ(Store.LastError(), bad.Error);
    }
    EXPECT_FALSE(c->GenerateKey(wincrypt::AtSignature, 100u << 16));
    EXPECT_EQ(Store.LastError(), NTE_BAD_FLAGS_CODE);
}

TEST_F(SandboxCertificateStore, PrivateKeyTestFailsAsThePlatformDoes) {
    const std::string keyFile =
        TSandboxCertificateStore::KeysFolder(Temp.Dir(), true) + "/Corvane/signature.pem";
    TTestKey other = MakeTestKey();
    struct TCase {
        const char* What;
        std::function<void()> Arrange;
        bool WithInfo;
        uint32_t Flags;
        bool Acquired;
        uint32_t Error;
    };
    const uint32_t compare = wincrypt::AcquirePreferNcryptKeyFlag | wincrypt::AcquireCompareKeyFlag;
    std::vector<TCase> cases = {
        {"matching key", [&] { PutKey(Temp.Dir(), "Corvane", Key.get()); }, true, compare, true, 0},
        {"no key provider information", [] {}, false, compare, false, CRYPT_E_NO_KEY_PROPERTY_CODE},
        {"no container", [&] { std::filesystem::remove_all(Temp.Dir() + "/crypto"); }, true,
         compare, false, NTE_BAD_KEYSET_CODE},
        {"container without the key",
         [&] {
             PutKey(Temp.Dir(), "Corvane", Key.get());
             std::filesystem::remove(keyFile);
         },
         true, compare, false, NTE_NO_KEY_CODE},
        {"damaged key file",
         [&] {
             PutKey(Temp.Dir(), "Corvane", Key.get());
             std::ofstream(keyFile) << "-----BEGIN PRIVATE KEY-----\ngarbage\n";
         },
         true, compare, false, NTE_KEYSET_ENTRY_BAD_CODE},
        {"key file that is a folder",
         [&] {
             std::filesystem::remove_all(Temp.Dir() + "/crypto");
             std::filesystem::create_directories(keyFile);
         },
         true, compare, false, NTE_KEYSET_ENTRY_BAD_CODE},
        {"another certificate's key, compared",
         [&] {
             std::filesystem::remove_all(Temp.Dir() + "/crypto");
             PutKey(Temp.Dir(), "Corvane", other.get());
         },
         true, compare, false, NTE_BAD_PUBLIC_KEY_CODE},
        {"another certificate's key, not compared", [] {}, true,
         wincrypt::AcquirePreferNcryptKeyFlag, true, 0},
        {"standard user",
         [&] {
             PutKey(Temp.Dir(), "Corvane", Key.get());
             setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
         },
         true, compare, false, ERROR_ACCESS_DENIED_CODE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Arrange();
        auto cert = Cert(1, Key.get());
        TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                          wincrypt::AtSignature};
        if (c.WithInfo)
            cert->SetKeyProvInfo(&info);
        EXPECT_EQ(cert->AcquirePrivateKey(c.Flags), c.Acquired);
        if (!c.Acquired) {
            EXPECT_EQ(Store.LastError(), c.Error);
        }
    }
}

// The store makes RSA keys only, but lists whatever certificate it is given: one of another
// kind of key is read, and no key of the store's matches it.
TEST_F(SandboxCertificateStore, ACertificateOfAnotherKindOfKeyIsListedButMatchesNoStoreKey) {
    TTestKey ec(EVP_EC_gen("P-256"));
    TTestCertSpec spec;
    spec.CommonName = "ec";
    auto cert = Store.CreateFromEncoded(MakeCertificateDer(spec, ec.get()));
    ASSERT_TRUE(cert);
    std::string subject;
    EXPECT_TRUE(cert->SubjectName(subject));
    EXPECT_EQ(subject, "ec");
    PutKey(Temp.Dir(), "Corvane", Key.get());
    TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    ASSERT_TRUE(cert->SetKeyProvInfo(&info));
    EXPECT_TRUE(cert->AcquirePrivateKey(0));
    EXPECT_FALSE(cert->AcquirePrivateKey(wincrypt::AcquireCompareKeyFlag));
    EXPECT_EQ(Store.LastError(), NTE_BAD_PUBLIC_KEY_CODE);
}

TEST_F(SandboxCertificateStore, StandardUserCannotChangeTheMachineStores) {
    auto my = Store.OpenSystemStore("My");
    auto cert = Cert(5, Key.get());
    ASSERT_TRUE(my->Add(*cert));
    setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
    auto again = Store.OpenSystemStore("My");
    ASSERT_TRUE(again) << "reading stays allowed";
    EXPECT_EQ(Serials(*again).size(), 1u);
    EXPECT_FALSE(again->Add(*cert));
    EXPECT_EQ(Store.LastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_FALSE(again->Delete(*cert));
    EXPECT_FALSE(Store.OpenSystemStore("NewStore"));
    EXPECT_FALSE(Store.AcquireContext("Corvane", "", wincrypt::ProvRsaFull,
                                      wincrypt::MachineKeyset | wincrypt::NewKeyset));
    EXPECT_EQ(Store.LastError(), ERROR_ACCESS_DENIED_CODE);
}

TEST_F(SandboxCertificateStore, UsageListJoinsExtensionAndProperty) {
    const std::string server = "1.3.6.1.5.5.7.3.1", client = "1.3.6.1.5.5.7.3.2";
    struct TCase {
        const char* What;
        bool HasExtension;
        std::vector<std::string> Extension;
        bool HasProperty;
        std::vector<std::string> Property;
        std::vector<std::string> Expected;
        uint32_t ErrorWhenEmpty;
    };
    std::vector<TCase> cases = {
        {"neither: every use", false, {}, false, {}, {}, CRYPT_E_NOT_FOUND_CODE},
        {"extension only", true, {server, client}, false, {}, {server, client}, 0},
        {"property only", false, {}, true, {client}, {client}, 0},
        {"both: the uses on both lists", true, {server, client}, true, {client}, {client}, 0},
        {"both, nothing in common: no use", true, {client}, true, {server}, {}, 0},
    };
    uint8_t serial = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTestCertSpec spec;
        spec.Serial = {serial++};
        spec.HasUsageExtension = c.HasExtension;
        spec.UsageExtension = c.Extension;
        auto cert = Store.CreateFromEncoded(MakeCertificateDer(spec, Key.get()));
        for (auto& oid : c.Property)
            cert->AddEnhancedKeyUsage(oid);
        std::vector<std::string> oids;
        ASSERT_TRUE(cert->EnhancedKeyUsage(oids));
        EXPECT_EQ(oids, c.Expected);
        if (oids.empty()) {
            EXPECT_EQ(Store.LastError(), c.ErrorWhenEmpty);
        }
    }
}

TEST_F(SandboxCertificateStore, DamagedFilesInAStoreAreSkipped) {
    auto my = Store.OpenSystemStore("My");
    auto cert = Cert(1, Key.get());
    ASSERT_TRUE(my->Add(*cert));
    std::ofstream(MyFolder() + "/0000.cer") << "not a certificate";
    auto der = cert->Encoded();
    der.push_back(0);
    std::ofstream(MyFolder() + "/1111.cer", std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    // A hostile properties file next to the good certificate: no crash, nothing invented.
    for (auto& e : std::filesystem::directory_iterator(MyFolder()))
        if (e.path().extension() == ".properties")
            std::ofstream(e.path()) << "KeyContainer=X\nKeyProviderType=1\nKeyFlags=99999999999\n"
                                       "KeySpec=2\nEnhancedKeyUsage=1.2,not-an-oid,,3\n\x01\x02=\n";
    int count = 0;
    my->Enumerate([&](ICertificate& c) {
        ++count;
        TKeyProvInfo info;
        EXPECT_FALSE(c.GetKeyProvInfo(info)) << "a bad number makes the entry absent";
        std::vector<std::string> oids;
        EXPECT_TRUE(c.EnhancedKeyUsage(oids));
        EXPECT_EQ(oids, std::vector<std::string>{"1.2"});
        return true;
    });
    EXPECT_EQ(count, 1);
}

TEST_F(SandboxCertificateStore, NamesReadInTheSimpleFormat) {
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(Store.EncodeName("CN=pc1.plant.local, T=default", encoded));
    auto key = MakeTestKey();
    PutKey(Temp.Dir(), "Corvane", key.get());
    TKeyProvInfo info{"Corvane", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                      wincrypt::AtSignature};
    struct TCase {
        const char* X500;
        const char* Simple;
    };
    for (auto& c : std::vector<TCase>{
             {"CN=pc1.plant.local, T=default", "pc1.plant.local, default"},
             {"CN=\"a, b\"; O=Vekta + OU=Plant", "\"a, b\", Vekta + Plant"},
             {"CN=\"He said \"\"hi\"\"\"", "\"He said \"\"hi\"\"\""},
             {"OID.2.5.4.3=x, 2.5.4.12=y", "x, y"},
             {"CN=Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
         }) {
        SCOPED_TRACE(c.X500);
        std::vector<uint8_t> name;
        ASSERT_TRUE(Store.EncodeName(c.X500, name));
        TSystemTime end{2030, 1, 1, 0, 0, 0, 0};
        auto cert = Store.CreateSelfSigned(name, info, "1.2.840.113549.1.1.11", end, {});
        ASSERT_TRUE(cert);
        std::string subject, issuer;
        EXPECT_TRUE(cert->SubjectName(subject));
        EXPECT_TRUE(cert->IssuerName(issuer));
        EXPECT_EQ(subject, c.Simple);
        EXPECT_EQ(issuer, c.Simple);
    }
    for (const char* bad : {"CN", "CN=\"open", "XX=1", "CN=a\"b", "CN=#0102", "=x"}) {
        std::vector<uint8_t> name;
        EXPECT_FALSE(Store.EncodeName(bad, name)) << bad;
        EXPECT_EQ(Store.LastError(), CRYPT_E_INVALID_X500_STRING_CODE) << bad;
    }
}

TEST_F(SandboxCertificateStore, EncodesTheExtensionsAsThePlatformDoes) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(Store.EncodeName("CN=pc1, T=default", out));
    EXPECT_EQ(out, NamePc1Default);
    std::vector<TAltName> names(2);
    names[0].Kind = TAltName::an_IpAddress;
    names[0].IpAddress = {0x7F, 0, 0, 1};
    names[1].DnsName = "pc1";
    ASSERT_TRUE(Store.EncodeAltNames(names, out));
    EXPECT_EQ(out, AltNamesLoopbackPc1);
    ASSERT_TRUE(Store.EncodeBasicConstraints(true, false, 0, out));
    EXPECT_EQ(out, BasicConstraintsCa);
    ASSERT_TRUE(Store.EncodeKeyIdentifier({0x01, 0x02}, out));
    EXPECT_EQ(out, KeyIdentifier0102);
    names[1].DnsName = "gr\xc3\xbc\xc3\x9f";
    EXPECT_FALSE(Store.EncodeAltNames(names, out));
    EXPECT_EQ(Store.LastError(), CRYPT_E_INVALID_IA5_STRING_CODE);
}

TEST(SandboxCertText, PropertiesRoundTripAndQuoting) {
    sandbox::TCertProperties p;
    p.KeyProvInfo = TKeyProvInfo{"odd=name,\n%", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                                 wincrypt::AtSignature};
    p.EnhancedKeyUsage = std::vector<std::string>{"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"};
    EXPECT_EQ(sandbox::ParseProperties(sandbox::FormatProperties(p)), p);
    sandbox::TCertProperties emptyUsage;
    emptyUsage.EnhancedKeyUsage.emplace();
    EXPECT_EQ(sandbox::ParseProperties(sandbox::FormatProperties(emptyUsage)), emptyUsage);
    EXPECT_EQ(sandbox::ParseProperties(""), sandbox::TCertProperties{});

    EXPECT_EQ(sandbox::QuoteNameValue("pc1"), "pc1");
    EXPECT_EQ(sandbox::QuoteNameValue(""), "\"\"");
    EXPECT_EQ(sandbox::QuoteNameValue(" lead"), "\" lead\"");
    EXPECT_EQ(sandbox::QuoteNameValue("a;b"), "\"a;b\"");
}

} // namespace
