// Reading the personal store for the web server's certificate list: validity texts, the
// computer a default certificate was made for, serial numbers, the listing's filters, the
// list's selection and the debugger lines of failures.
#include "CertTestSupport.h"

#include "platform/Unavailable.h"
#include "support/TempFolder.h"
#include "web/CryptUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cv;
using namespace cvtest;

namespace {

// TDateTime values count days, as the cases' whole-number offsets show (now - 1 is yesterday), so
// one hour is a twenty-fourth of a day.
constexpr double Hour = 1.0 / 24;

// Each case places a certificate window around a fixed noon. The start counts as valid and the end
// does not. The day count is truncated to whole days: 30 hours ahead is 1.25 days and shows as 1,
// and 20 hours left shows as 0 while the certificate is still valid.
TEST(CertObject, ValidityAroundTheEdges) {
    const TDateTime now = EncodeDateTime(2025, 6, 15, 12, 0, 0, 0);
    struct TCase {
        const char* What;
        TDateTime From, To;
        bool Valid;
        int Days;
        const char* Text;
    };
    const TCase cases[] = {
        {"starts in 30 hours", now + 30 * Hour, now + 400, false, 1, "Not valid in 1 days"},
        {"ends in 90 days and 5 hours", now - 10, now + 90 + 5 * Hour, true, 90, "Expires in 90 days"},
        {"ends in 20 hours", now - 10, now + 20 * Hour, true, 0, "Expires in 0 days"},
        {"ended yesterday", now - 400, now - 1, false, 0, "Expired"},
        {"ends this instant", now - 400, now, false, 0, "Expired"},
        {"starts this instant", now, now + 2, true, 2, "Expires in 2 days"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The product flag is false and the issuer empty, so no computer name comes into play
        // here.
        TCertObject cert("01", "name", c.From, c.To, false, "");
        EXPECT_FALSE(cert.FValid);
        EXPECT_EQ(cert.FValidDays, 0) << "nothing is known before the first calculation";
        // CalculateExpiration sets FValid and FValidDays from the time passed in, and ValidityText
        // is then read at that same time.
        cert.CalculateExpiration(now);
        EXPECT_EQ(cert.FValid, c.Valid);
        EXPECT_EQ(cert.FValidDays, c.Days);
        EXPECT_EQ(cert.ValidityText(now), c.Text);
    }
}

// The day count in the text comes from the last CalculateExpiration, but the Expired decision uses
// the time given to ValidityText. Calculated at now with 10.5 days left, the count is 10, and it
// still shows three days later. At now + 11 the end has passed.
TEST(CertObject, ValidityTextKeepsTheDaysOfTheLastCalculation) {
    const TDateTime now = EncodeDateTime(2025, 6, 15, 12, 0, 0, 0);
    TCertObject cert("01", "name", now - 1, now + 10.5, false, "");
    cert.CalculateExpiration(now);
    EXPECT_EQ(cert.ValidityText(now + 3), "Expires in 10 days");
    EXPECT_EQ(cert.ValidityText(now + 11), "Expired") << "the decision is on the time given";
}

// A computer name is taken only when the product flag is set and the issuer splits at commas into
// exactly two parts, the second being default. The first part is trimmed of spaces and tabs, so "
// pc1.plant.local\t, default" gives pc1.plant.local. Three parts, no comma or an empty issuer give
// nothing.
TEST(CertObject, IssuedToComputerOnlyForDefaultCertificates) {
    struct TCase {
        bool Product;
        const char* Issuer;
        const char* Expected;
    };
    const TCase cases[] = {
        {true, "pc1, default", "pc1"},
        {true, " pc1.plant.local\t, default", "pc1.plant.local"},
        {false, "pc1, default", ""},
        {true, "pc1", ""},
        {true, "a, b, default", ""},
        {true, "", ""},
    };
    for (auto& c : cases) {
        TCertObject cert("01", "n", 0, 0, c.Product, c.Issuer);
        EXPECT_EQ(cert.FIssuedToComputer, c.Expected) << c.Issuer << " product " << c.Product;
    }
}

// SerialNumberText reads its bytes least significant first and prints them reversed in upper-case
// hex, two digits per byte. So {0x3C, 0x2B, 0x1A} becomes 1A2B3C, a lone 0x0F keeps its leading
// zero, and no bytes give an empty text.
TEST(CertObject, SerialTextIsMostSignificantByteFirst) {
    EXPECT_EQ(SerialNumberText({0x3C, 0x2B, 0x1A}), "1A2B3C");
    EXPECT_EQ(SerialNumberText({0x0F}), "0F");
    EXPECT_EQ(SerialNumberText({}), "");

    // The same through a certificate made elsewhere: the platform keeps the bytes reversed.
    TTempFolder temp;
    // The sandbox store lives inside the temporary folder, so every certificate made here goes
    // with it when the test ends.
    TSandboxCertificateStore store(temp.Dir());
    TRecordingSystemInfo system;
    TCryptUtils crypt(store, system);
    auto key = MakeTestKey();
    struct TCase {
        std::vector<uint8_t> Serial;
        const char* Text;
    };
    // The spec serial is written most significant byte first, as in the encoded certificate, and
    // GetSerialNumber must give the same text back. DER gives 0x80 0x01 a leading zero byte so it
    // is not read as negative, hence 008001.
    for (auto& c : std::vector<TCase>{{{0x1A, 0x2B, 0x3C}, "1A2B3C"},
                                      // A high first bit is kept positive with a zero byte.
                                      {{0x80, 0x01}, "008001"}}) {
        TTestCertSpec spec;
        spec.Serial = c.Serial;
        auto cert = store.CreateFromEncoded(MakeCertificateDer(spec, key.get()));
        ASSERT_TRUE(cert);
        EXPECT_EQ(crypt.GetSerialNumber(cert.get()), c.Text);
    }
}

// These expectations agree with the widest entry plus 4, with 17 more once there are more entries
// than the 8 given. No entries give 4, a widest of 250 gives 254, eight entries of 100 give 104,
// and nine give 100 + 4 + 17 = 121.
TEST(CertificateList, DroppedWidth) {
    EXPECT_EQ(CertificateListDroppedWidth({}, 8, 17), 4);
    EXPECT_EQ(CertificateListDroppedWidth({120, 250, 90}, 8, 17), 254);
    EXPECT_EQ(CertificateListDroppedWidth(std::vector<int>(8, 100), 8, 17), 104);
    EXPECT_EQ(CertificateListDroppedWidth(std::vector<int>(9, 100), 8, 17), 121);
}

// A sandbox "My" store filled with certificates made by OpenSSL, their keys put into
// containers directly.
class CertificateListing : public ::testing::Test {
protected:
    // The tests fill this positionally, so its field order is part of their meaning: name, title,
    // serial, server usage property, whether there is a usage extension, its entries, container,
    // and whether the key file is written.
    struct TFixture {
        std::string Name;       // common name
        std::string Title;
        uint8_t Serial = 1;
        bool ServerUsageProperty = false;
        bool HasUsageExtension = false;
        std::vector<std::string> UsageExtension;
        std::string Container;  // empty: no key provider information
        bool KeyInContainer = true;
    };

    // Makes a certificate with a fresh key and links it to a machine container when one is named.
    // It writes the key there unless told not to, adds the certificate to "My" and returns its
    // serial text. A named container with no key file gives a certificate whose key cannot be
    // read.
    std::string Add(const TFixture& f) {
        TTestCertSpec spec;
        spec.CommonName = f.Name;
        spec.Title = f.Title;
        spec.Serial = {f.Serial};
        spec.HasUsageExtension = f.HasUsageExtension;
        spec.UsageExtension = f.UsageExtension;
        TTestKey key = MakeTestKey();
        auto cert = Store.CreateFromEncoded(MakeCertificateDer(spec, key.get()));
        // Server usage is set here as a store property, not inside the certificate; the listing
        // accepts either form.
        if (f.ServerUsageProperty)
            cert->AddEnhancedKeyUsage(szOID_PKIX_KP_SERVER_AUTH);
        if (!f.Container.empty()) {
            TKeyProvInfo info{f.Container, "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                              wincrypt::AtSignature};
            cert->SetKeyProvInfo(&info);
            if (f.KeyInContainer)
                PutKey(Temp.Dir(), f.Container, key.get());
        }
        auto my = Store.OpenSystemStore("My");
        EXPECT_TRUE(my->Add(*cert));
        return SerialNumberText({f.Serial});
    }

    // Members are built in this order and destroyed in reverse. The store is made in a folder that
    // already exists, and that folder is removed only after the utilities and the store that use
    // it are gone.
    TTempFolder Temp;
    TSandboxCertificateStore Store{Temp.Dir()};
    TRecordingSystemInfo System;
    TCryptUtils Crypt{Store, System};
};

// Of the six certificates, 0x11 passes by property and 0x12 by extension, both with keys. 0x13 has
// no container, 0x14 names only another usage, 0x15 names no usage, and 0x16 points at a container
// that holds no key.
TEST_F(CertificateListing, OnlyServerCertificatesWithTheirPrivateKeyAreListed) {
    Add({"pc1", "default", 0x11, true, false, {}, "Corvane"});
    Add({"web.plant.local", "", 0x12, false, true, {szOID_PKIX_KP_SERVER_AUTH}, "Other"});
    Add({"pc2", "default", 0x13, true, false, {}, ""});                       // no key
    Add({"client", "", 0x14, false, true, {"1.3.6.1.5.5.7.3.2"}, "Client"});  // client only
    Add({"any", "", 0x15, false, false, {}, "Any"});                          // no usage list
    Add({"gone", "", 0x16, true, false, {}, "Gone", false});                  // key missing

    auto my = Crypt.OpenCertificateStore("My");
    auto list = Crypt.ListServerCertificates(my.get());
    ASSERT_TRUE(list);
    std::vector<std::string> serials;
    for (auto& c : *list)
        serials.push_back(c->FSerialNumber);
    // Sorted so the test does not depend on the order in which the store enumerates.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"11", "12"}));
    for (auto& c : *list) {
        if (c->FSerialNumber == "11") {
            // The listed name joins common name and title with a comma. The computer name is
            // filled in only for the product container with a default title.
            EXPECT_EQ(c->FName, "pc1, default");
            EXPECT_TRUE(c->FIsCorvaneCertificate);
            EXPECT_EQ(c->FIssuedToComputer, "pc1");
        } else {
            EXPECT_EQ(c->FName, "web.plant.local");
            EXPECT_FALSE(c->FIsCorvaneCertificate);
            EXPECT_EQ(c->FIssuedToComputer, "");
        }
    }
    // Only the certificates that passed the usage test were asked for their key.
    std::vector<std::string> lines = System.Lines;
    // One line each for 0x13 and 0x16, the two that passed the usage test but had no readable key;
    // sorted because which is read first is not fixed.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Failed to read certificate private key, error code: 2148073494",
                         "Failed to read certificate private key, error code: 2148081675"}));
    // A null store handle gives no list.
    EXPECT_FALSE(Crypt.ListServerCertificates(nullptr));
}

// The store keeps validity in UTC, and the listing shifts both ends by the offset the system
// reports. Here that offset is 120 minutes, so the start moves two hours while the span stays the
// same.
TEST_F(CertificateListing, DatesAreLocalAtTheOffsetInForce) {
    Add({"pc1", "", 0x21, true, false, {}, "Corvane"});
    auto my = Store.OpenSystemStore("My");
    TSystemTime before{}, after{};
    my->Enumerate([&](ICertificate& c) {
        c.NotBefore(before);
        c.NotAfter(after);
        return true;
    });
    System.OffsetMinutes = 120;
    auto list = Crypt.ListServerCertificates(my.get());
    ASSERT_EQ(list->size(), 1u);
    const TDateTime utcFrom = EncodeDateTime(before.Year, before.Month, before.Day, before.Hour,
                                             before.Minute, before.Second, 0);
    EXPECT_NEAR((*list)[0]->FValidFrom, utcFrom + 2 * Hour, 1e-9);
    // The span between the two ends is checked as 30 days and one hour.
    EXPECT_NEAR((*list)[0]->FValidTo - (*list)[0]->FValidFrom, 30 + 1 * Hour, 1e-6);
}

// Selection follows the serial text, not the position. After that certificate is deleted, the
// refill finds no match and leaves the index at -1 rather than moving it to another entry.
TEST_F(CertificateListing, FillSelectsBySerialAndLeavesNothingSelectedAfterADeletion) {
    Add({"first", "", 0x31, true, false, {}, "A"});
    const std::string second = Add({"second", "", 0x32, true, false, {}, "B"});

    TCertificateList list;
    ASSERT_TRUE(Crypt.FillCertificateList(second, list));
    ASSERT_EQ(list.Items.size(), 2u);
    ASSERT_NE(list.Selected(), nullptr);
    EXPECT_EQ(list.Selected()->FSerialNumber, second);
    // The item text here is the common name alone, since the title is empty.
    EXPECT_EQ(list.Items[static_cast<size_t>(list.ItemIndex)].Text, "second");

    auto my = Store.OpenSystemStore("My");
    my->Enumerate([&](ICertificate& c) {
        if (SerialNumberText(c.SerialNumber()) == second) {
            EXPECT_TRUE(my->Delete(c));
        }
        return true;
    });
    ASSERT_TRUE(Crypt.FillCertificateList(second, list));
    EXPECT_EQ(list.Items.size(), 1u);
    EXPECT_EQ(list.ItemIndex, -1);
    EXPECT_EQ(list.Selected(), nullptr);
    EXPECT_FALSE(Crypt.CertificateExists(second));
}

// Two certificates share serial 41, and the later of the two in list order, index 1, is the one
// selected.
TEST_F(CertificateListing, OfSeveralWithTheSameSerialTheLastIsSelected) {
    Add({"one", "", 0x41, true, false, {}, "A"});
    Add({"two", "", 0x41, true, false, {}, "B"});
    TCertificateList list;
    ASSERT_TRUE(Crypt.FillCertificateList("41", list));
    ASSERT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.ItemIndex, 1);
}

// Existence looks only for a matching serial in "My". A certificate with neither usage nor key
// counts, and no key is read, so no debugger line is written.
TEST_F(CertificateListing, ExistenceIgnoresUsageAndKey) {
    const std::string noKey = Add({"nokey", "", 0x51, false, false, {}, ""});
    EXPECT_TRUE(Crypt.CertificateExists(noKey));
    EXPECT_FALSE(Crypt.CertificateExists("52"));
    EXPECT_FALSE(Crypt.CertificateExists(""));
    EXPECT_TRUE(System.Lines.empty());
}

// With a store that never opens, the fill fails without touching the list, so the kept item and
// its selection remain.
TEST(CertificateStoreFailures, AStoreThatCannotBeOpenedLeavesTheListAsItWas) {
    TUnavailableCertificateStore store;
    TRecordingSystemInfo system;
    TCryptUtils crypt(store, system);
    TCertificateList list;
    list.Items.push_back({"kept", std::make_unique<TCertObject>("01", "kept", 0, 1, false, "")});
    list.ItemIndex = 0;
    EXPECT_FALSE(crypt.FillCertificateList("01", list));
    EXPECT_EQ(list.Items.size(), 1u);
    EXPECT_EQ(list.ItemIndex, 0);
    EXPECT_FALSE(crypt.CertificateExists("01"));
    EXPECT_FALSE(crypt.OpenCertificateStore(""));
    // Three attempts to open give two lines, one from the fill and one from the existence check.
    EXPECT_EQ(system.Lines, (std::vector<std::string>(2, "Failed to open certificate store")))
        << "an empty name opens nothing, silently";
}

// Each read given a null certificate returns its empty value and writes one line, in call order.
// The product container check is the exception: it returns false without a line, so eight calls
// give seven lines.
TEST(CertificateStoreFailures, EveryReadWithoutACertificateSaysSo) {
    TUnavailableCertificateStore store;
    TRecordingSystemInfo system;
    TCryptUtils crypt(store, system);
    EXPECT_FALSE(crypt.HasEnhancedKeyUsage(nullptr, szOID_PKIX_KP_SERVER_AUTH));
    EXPECT_FALSE(crypt.HasPrivateKey(nullptr));
    EXPECT_EQ(crypt.GetSubjectName(nullptr), "");
    EXPECT_EQ(crypt.GetIssuerName(nullptr), "");
    EXPECT_EQ(crypt.GetNotBefore(nullptr), 0);
    EXPECT_EQ(crypt.GetNotAfter(nullptr), 0);
    EXPECT_EQ(crypt.GetSerialNumber(nullptr), "");
    EXPECT_FALSE(crypt.HasProductKeyContainer(nullptr));
    EXPECT_EQ(system.Lines, (std::vector<std::string>{
                                "Failed to read certificate usage",
                                "Failed to read certificate private key. The provided context is nil.",
                                "Failed to read certificate subject field",
                                "Failed to read certificate issuer field",
                                "Failed to read certificate valid from date",
                                "Failed to read certificate valid to date",
                                "Failed to read certificate serial number",
                            }));
}

} // namespace
