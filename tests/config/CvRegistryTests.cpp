// Product values through both registry views, and the install folders derived from them.
#include "support/TempFolder.h"

#include "config/CvRegistry.h"
#include "platform/FileSystem.h"
#include "platform/sandbox/SandboxRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using namespace cv;

namespace {

// Read and write access together; Register adds exactly one view flag to it, so each call lands in
// only one registry view.
constexpr uint32_t All = winreg::KeyRead | winreg::KeyWrite;

// Creates the product key under ProductsKey in the 64-bit view when view64 is true, else in the
// 32-bit view, and writes "Path" only when path holds a value, so a case can have the key without
// the value. ASSERT_TRUE here ends only this helper, not the calling test.
void Register(IRegistry& reg, bool view64, const std::string& product,
              std::optional<std::string> path) {
    auto key = reg.CreateKey(ProductsKey + product,
                             All | (view64 ? winreg::KeyWow64_64Key : winreg::KeyWow64_32Key));
    ASSERT_TRUE(key);
    if (path) {
        ASSERT_TRUE(key->WriteString("Path", *path));
    }
}

// One row of the view table: whether each view has the key, the Path written there if any, and the
// string ReadProductValue must return, where an empty Expected means nothing was found.
struct TViewCase {
    const char* Name;
    bool Key32;
    std::optional<std::string> Path32;
    bool Key64;
    std::optional<std::string> Path64;
    std::string Expected;
};

TEST(ProductRegistry, ViewTable) {
    const TViewCase cases[] = {
        {"only 32-bit", true, "C:\\V32\\", false, {}, "C:\\V32\\"},
        {"only 64-bit: second try", false, {}, true, "C:\\V64\\", "C:\\V64\\"},
        {"both: 32-bit wins", true, "C:\\V32\\", true, "C:\\V64\\", "C:\\V32\\"},
        {"neither", false, {}, false, {}, ""},
        // The 32-bit key opens, so the 64-bit view is never asked.
        {"32-bit key without the value", true, {}, true, "C:\\V64\\", ""},
    };
    // The same answers whatever the program's own view: the sandbox's process is a 32-bit one
    // with its wow64 file, a 64-bit one without.
    for (const bool wow64 : {true, false}) {
        // Each row gets a fresh temporary folder and sandbox registry, so no key written for an
        // earlier row is seen.
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (wow64 ? ", 32-bit process" : ", 64-bit process"));
            cvtest::TTempFolder tmp;
            // The empty "wow64" file is what makes the sandbox act as a 32-bit process.
            if (wow64)
                WriteFileAtomic(tmp.Dir() + "/wow64", "");
            TSandboxRegistry reg(tmp.Dir());
            if (c.Key32)
                Register(reg, false, "VORNIX", c.Path32);
            if (c.Key64)
                Register(reg, true, "VORNIX", c.Path64);
            // Traced for "32-bit key without the value": the 32-bit key opens, its Path is
            // missing, and the answer is "" even though the 64-bit view holds C:\V64\.
            EXPECT_EQ(ReadProductValue(reg, "VORNIX", "Path"), c.Expected);
        }
    }
}

TEST(ProductRegistry, WriteGoesToTheFirstViewThatHasTheKey) {
    cvtest::TTempFolder tmp; // a 64-bit process: its own view is the 64-bit one
    TSandboxRegistry reg(tmp.Dir());
    // Only the 64-bit view has the key here, so the write must use it rather than create a key in
    // the 32-bit view.
    Register(reg, true, "Corvane Pro\\WebUI", {});
    WriteProductValue(reg, "Corvane Pro\\WebUI", "Port", "8443");
    EXPECT_FALSE(reg.KeyExists(std::string(ProductsKey) + "Corvane Pro\\WebUI",
                               winreg::KeyRead | winreg::KeyWow64_32Key))
        << "no key may be created in the 32-bit view";
    EXPECT_EQ(ReadProductValue(reg, "Corvane Pro\\WebUI", "Port"), "8443");

    // Once the 32-bit view also has the key it comes first: "443" is written and read there, while
    // the 64-bit value stays "8443".
    Register(reg, false, "Corvane Pro\\WebUI", {});
    WriteProductValue(reg, "Corvane Pro\\WebUI", "Port", "443");
    EXPECT_EQ(ReadProductValue(reg, "Corvane Pro\\WebUI", "Port"), "443");
    auto key64 = reg.OpenKey(std::string(ProductsKey) + "Corvane Pro\\WebUI",
                             winreg::KeyRead | winreg::KeyWow64_64Key);
    // key64 is used unchecked because the first Register call created that key.
    EXPECT_EQ(key64->ReadString("Port"), "8443");
}

TEST(ProductRegistry, WriteWithoutKeyWritesNothing) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    // With the key in neither view, the write creates it in neither.
    WriteProductValue(reg, "Nothing", "Path", "x");
    EXPECT_FALSE(reg.KeyExists(std::string(ProductsKey) + "Nothing",
                               winreg::KeyRead | winreg::KeyWow64_32Key));
    EXPECT_FALSE(reg.KeyExists(std::string(ProductsKey) + "Nothing",
                               winreg::KeyRead | winreg::KeyWow64_64Key));
}

TEST(ProductRegistry, OpenProductKeyReturnsNothingForAMissingKey) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    EXPECT_FALSE(OpenProductKey(reg, "VORNIX", winreg::KeyQueryValue, false));
    Register(reg, true, "VORNIX", "p");
    // The key exists only in the 64-bit view, so with the last argument false nothing is returned;
    // with true it is found.
    EXPECT_FALSE(OpenProductKey(reg, "VORNIX", winreg::KeyQueryValue, false));
    auto r = OpenProductKey(reg, "VORNIX", winreg::KeyQueryValue, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ReadRegKey("Path"), "p");
    // A value the key lacks reads as an empty string.
    EXPECT_EQ(r->ReadRegKey("Other"), "");
}

TEST(Reg, FailedOpenIsRememberedButNotReportedAsOpen) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    // r starts with no key open, so the first write fails.
    TReg r(reg, All);
    EXPECT_FALSE(r.WriteRegKey("v", "x")) << "no key open";
    EXPECT_FALSE(r.OpenRegKey("\\SOFTWARE\\Missing"));
    // The failed open still records the path as the current key, yet reads and writes keep
    // failing.
    EXPECT_EQ(r.CurrentKey(), "\\SOFTWARE\\Missing");
    EXPECT_FALSE(r.OpenRegKey("\\SOFTWARE\\Missing"));
    EXPECT_FALSE(r.WriteRegKey("v", "x"));
    EXPECT_EQ(r.ReadRegKey("v"), "");

    EXPECT_TRUE(r.CreateRegKey("\\SOFTWARE\\Missing"));
    EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\Missing"));
    // Opening another, missing key fails; reopening the created key afterwards succeeds again.
    EXPECT_FALSE(r.OpenRegKey("\\SOFTWARE\\Other"));
    EXPECT_TRUE(r.OpenRegKey("\\SOFTWARE\\Missing"));
    EXPECT_TRUE(r.OpenRegKey("\\SOFTWARE\\Missing")) << "the open key answers at once";
    EXPECT_TRUE(r.WriteRegKey("v", "x"));
    EXPECT_EQ(r.ReadRegKey("v"), "x");
}

// Files is the set of paths the existence callback reports as present; Warden, Visible and
// Services are the expected results.
struct TFolderCase {
    const char* Name;
    std::optional<std::string> WardenPath; // registered "Corvane Pro\Warden" Path
    std::optional<std::string> ServicesPath;
    std::set<std::string> Files;
    std::string Warden;
    bool Visible;
    std::string Services;
};

TEST(ResolveFolders, WardenFallbackAndServicesTable) {
    // Registered as the VORNIX Path and expected back unchanged as CvFolder.
    const std::string cv = "C:\\Vornix\\";
    const std::string regTool = "D:\\Vekta\\Vekta.Warden\\Vekta.Warden.exe";
    const std::string ownTool = "C:\\Vornix\\prog\\utils\\security\\Vekta.Warden.exe";
    const TFolderCase cases[] = {
        {"registered tool",
         "D:\\Vekta\\",
         "D:\\Pro\\",
         {regTool, ownTool},
         "D:\\Vekta\\Vekta.Warden",
         true,
         "D:\\Pro\\Services"},
        {"registered but missing: installation's copy",
         "D:\\Vekta\\",
         "D:\\Pro\\",
         {ownTool},
         "C:\\Vornix\\prog\\utils\\security",
         true,
         "D:\\Pro\\Services"},
        {"not registered: installation's copy",
         std::nullopt,
         "D:\\Pro\\",
         {ownTool},
         "C:\\Vornix\\prog\\utils\\security",
         true,
         "D:\\Pro\\Services"},
        {"nowhere: link hidden",
         std::nullopt,
         std::nullopt,
         {},
         "C:\\Vornix\\prog\\utils\\security",
         false,
         ""},
        {"registered, missing, no copy: hidden",
         "D:\\Vekta\\",
         "D:\\Pro\\",
         {},
         "C:\\Vornix\\prog\\utils\\security",
         false,
         "D:\\Pro\\Services"},
        {"paths joined without separator",
         "D:\\Vekta",
         "D:\\Pro",
         {"D:\\VektaVekta.Warden\\Vekta.Warden.exe"},
         "D:\\VektaVekta.Warden",
         true,
         "D:\\ProServices"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cvtest::TTempFolder tmp;
        TSandboxRegistry reg(tmp.Dir());
        // VORNIX and Warden go in the 32-bit view, Services in the 64-bit one, so resolving reads
        // from both views.
        Register(reg, false, "VORNIX", cv);
        if (c.WardenPath)
            Register(reg, false, "Corvane Pro\\Warden", c.WardenPath);
        if (c.ServicesPath)
            Register(reg, true, "Corvane Pro\\Services", c.ServicesPath);
        TInstallFolders f =
            ResolveFolders(reg, [&](const std::string& p) { return c.Files.count(p) > 0; });
        EXPECT_EQ(f.CvFolder, cv);
        EXPECT_EQ(f.WardenFolder, c.Warden);
        EXPECT_EQ(f.CyberSecurityVisible, c.Visible);
        EXPECT_EQ(f.SysServicesFolder, c.Services);
    }
}

// With nothing registered CvFolder is empty, so the Warden folder is only the relative suffix and
// the Services folder stays empty.
TEST(ResolveFolders, NothingRegisteredLeavesRelativePaths) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    TInstallFolders f = ResolveFolders(reg, [](const std::string&) { return false; });
    EXPECT_EQ(f.CvFolder, "");
    EXPECT_EQ(f.WardenFolder, "prog\\utils\\security");
    EXPECT_FALSE(f.CyberSecurityVisible);
    EXPECT_EQ(f.SysServicesFolder, "");
}

} // namespace
