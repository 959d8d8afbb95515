// The registry backend on the real registry: both views of SOFTWARE, string values, missing
// keys and values, and the product registrations found and written in the 32-bit view before
// the 64-bit one. This build is a 64-bit program, so its own view is the 64-bit one; the
// 32-bit view is reached with KEY_WOW64_32KEY (a 64-bit Wine prefix has both views).
#include "config/CvRegistry.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

using namespace cv;

namespace {

// The pid plus the tick count keep concurrent and repeated runs from sharing a key, so TearDown
// deletes only this run's keys.
std::string UniqueProduct() {
    return "VornixTest_" + std::to_string(::GetCurrentProcessId()) + "_" +
           std::to_string(::GetTickCount64());
}

std::wstring Wide(const std::string& s) {
    return win32::Widen(s);
}

// Removes the product's key from one view.
void DeleteProduct(const std::string& product, REGSAM view) {
    HKEY products = nullptr;
    // Nothing happens when the parent key is absent in that view; RegDeleteTreeW removes the key
    // with all its subkeys and values.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vekta\\Products", 0, KEY_ALL_ACCESS | view,
                        &products) == ERROR_SUCCESS) {
        ::RegDeleteTreeW(products, Wide(product).c_str());
        ::RegCloseKey(products);
    }
}

// The product's key in one view, made and read with the registry calls themselves, so the
// backend under test is not its own witness.
bool RawProductKeyExists(const std::string& product, REGSAM view) {
    HKEY key = nullptr;
    const std::wstring path = L"SOFTWARE\\Vekta\\Products\\" + Wide(product);
    // True exactly when the key opens in the given view with query rights.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void RawWrite(const std::string& product, REGSAM view, const std::string& name,
              const std::string& value) {
    HKEY key = nullptr;
    const std::wstring path = L"SOFTWARE\\Vekta\\Products\\" + Wide(product);
    // RegCreateKeyExW also creates any missing parent keys. The ASSERT returns only from this
    // helper, and the calling test goes on.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring data = Wide(value);
    ::RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

std::optional<std::string> RawRead(const std::string& product, REGSAM view,
                                   const std::string& name) {
    HKEY key = nullptr;
    const std::wstring path = L"SOFTWARE\\Vekta\\Products\\" + Wide(product);
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    wchar_t data[512] = {};
    // One wchar_t less than the buffer, so the zeroed last slot always stays a terminator. Longer
    // values fail and read as missing.
    DWORD size = sizeof data - sizeof(wchar_t);
    const LONG rc =
        ::RegGetValueW(key, nullptr, Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, data, &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return win32::Narrow(data);
}

// Each test gets a new product name, and TearDown deletes it from both views, whichever view the
// test wrote to.
class Win32Registry : public ::testing::Test {
protected:
    void SetUp() override {
        Product = UniqueProduct();
        // Path starts with a backslash; the tests drop it with substr(1) when they pass it to the
        // raw API.
        Path = std::string(ProductsKey) + Product;
    }
    void TearDown() override {
        DeleteProduct(Product, KEY_WOW64_32KEY);
        DeleteProduct(Product, KEY_WOW64_64KEY);
    }
    std::string Product;
    std::string Path;
    TWin32Registry Reg;
};

// A key written only in the 32-bit view is absent both in the 64-bit view and in the default view.
// Once both views have a value, each view returns its own.
TEST_F(Win32Registry, ViewsAreSeparateForSoftware) {
    auto k32 = Reg.CreateKey(Path, winreg::KeyRead | winreg::KeyWrite | winreg::KeyWow64_32Key);
    ASSERT_TRUE(k32);
    ASSERT_TRUE(k32->WriteString("Path", "C:\\V32\\"));
    EXPECT_FALSE(Reg.KeyExists(Path, winreg::KeyRead | winreg::KeyWow64_64Key));
    EXPECT_FALSE(Reg.OpenKey(Path, winreg::KeyRead | winreg::KeyWow64_64Key));
    EXPECT_FALSE(Reg.OpenKey(Path, winreg::KeyRead))
        << "a 64-bit program's own view is the 64-bit one";

    auto k64 = Reg.CreateKey(Path, winreg::KeyRead | winreg::KeyWrite | winreg::KeyWow64_64Key);
    ASSERT_TRUE(k64);
    ASSERT_TRUE(k64->WriteString("Path", "C:\\V64\\"));
    EXPECT_EQ(Reg.OpenKey(Path, winreg::KeyRead | winreg::KeyWow64_32Key)->ReadString("Path"),
              "C:\\V32\\");
    EXPECT_EQ(Reg.OpenKey(Path, winreg::KeyRead | winreg::KeyWow64_64Key)->ReadString("Path"),
              "C:\\V64\\");
    EXPECT_EQ(Reg.OpenKey(Path, winreg::KeyRead)->ReadString("Path"), "C:\\V64\\");
}

TEST_F(Win32Registry, ProductValueFoundInThe64BitView) {
    ASSERT_TRUE(Reg.CreateKey(Path, winreg::KeyWrite | winreg::KeyWow64_64Key)
                    ->WriteString("Path", "D:\\X\\"));
    // The 32-bit view has no key here, so the value must come from the 64-bit view.
    EXPECT_EQ(ReadProductValue(Reg, Product, "Path"), "D:\\X\\");
    WriteProductValue(Reg, Product, "Port", "8443");
    EXPECT_EQ(ReadProductValue(Reg, Product, "Port"), "8443");
    // A missing value and a missing product both read as "", not as an error.
    EXPECT_EQ(ReadProductValue(Reg, Product, "Missing"), "");
    EXPECT_EQ(ReadProductValue(Reg, Product + "_none", "Path"), "");
}

TEST_F(Win32Registry, StringsRoundTripAndOtherTypesReadAsMissing) {
    auto key = Reg.CreateKey(Path, winreg::KeyRead | winreg::KeyWrite);
    ASSERT_TRUE(key);
    // Split into two literals so that the hex escape \x9f does not run on into the following 'e'.
    const std::string text = "Gr\xc3\xb6\xc3\x9f"
                             "e \xe2\x82\xac";
    ASSERT_TRUE(key->WriteString("Text", text));
    ASSERT_TRUE(key->WriteString("Empty", ""));
    EXPECT_EQ(key->ReadString("Text"), text);
    EXPECT_EQ(key->ReadString("Empty"), "");
    EXPECT_TRUE(key->ValueExists("Text"));
    EXPECT_FALSE(key->ValueExists("None"));
    // A missing value reads as nullopt, while a value set to "" reads back as "".
    EXPECT_EQ(key->ReadString("None"), std::nullopt);

    HKEY raw = nullptr;
    // The raw API needs a path under HKLM with no leading backslash. It stores value types that
    // the backend cannot write.
    ASSERT_EQ(
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(Path.substr(1)).c_str(), 0, KEY_SET_VALUE, &raw),
        ERROR_SUCCESS);
    DWORD number = 7;
    ::RegSetValueExW(raw, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    // sizeof includes the terminating null.
    const wchar_t expand[] = L"%WINDIR%\\x";
    ::RegSetValueExW(raw, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand),
                     sizeof expand);
    // Stored without its terminator, as a careless writer may leave it.
    const wchar_t bare[] = {L'a', L'b', L'c'};
    ::RegSetValueExW(raw, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare);
    ::RegCloseKey(raw);
    // A DWORD reads as missing, REG_EXPAND_SZ reads as its unexpanded text, and an unterminated
    // REG_SZ is still read in full.
    EXPECT_EQ(key->ReadString("Number"), std::nullopt);
    EXPECT_EQ(key->ReadString("Expand"), "%WINDIR%\\x");
    EXPECT_EQ(key->ReadString("Bare"), "abc");
}

TEST_F(Win32Registry, AccessMaskIsPassedOn) {
    ASSERT_TRUE(Reg.CreateKey(Path, winreg::KeyWrite));
    auto readOnly = Reg.OpenKey(Path, winreg::KeyQueryValue);
    ASSERT_TRUE(readOnly);
    // The key was opened with query rights only, so writing is refused.
    EXPECT_FALSE(readOnly->WriteString("v", "x"));
    EXPECT_TRUE(Reg.KeyExists(Path, winreg::KeyQueryValue));
    EXPECT_TRUE(Reg.KeyExists(Path.substr(1), winreg::KeyQueryValue))
        << "with or without leading \\";
    // A missing subkey gives a null key.
    EXPECT_FALSE(Reg.OpenKey(Path + "\\Missing", winreg::KeyRead));
}

// The registrations the program reads: in the 32-bit view only, the 64-bit view only, or both
// with different paths. The install folders come from the 32-bit view when it has the key, and
// a web setting is written into the first view that has the product's key, in the same order.
TEST(Win32ProductRegistrations, TheThirtyTwoBitViewIsAskedFirstForReadingAndWriting) {
    // The keys the program reads, and the trees the test removes again.
    const std::vector<std::string> trees = {"VORNIX", "Corvane Pro"};
    // The test ends by deleting these trees, so it skips when either view already holds one of
    // them.
    for (const auto& p : trees)
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            if (RawProductKeyExists(p, view))
                GTEST_SKIP() << "this computer has a real registration of " << p
                             << "; the test never touches one";
    // Removes both trees from both views when the scope ends, also when an ASSERT ends the test
    // early; Remove is also called between cases so that each case starts from empty views.
    struct TRemoveTrees {
        const std::vector<std::string>& Trees;
        void Remove() const {
            for (const auto& p : Trees)
                for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
                    DeleteProduct(p, view);
        }
        ~TRemoveTrees() { Remove(); }
    } removeTrees{trees};

    struct TCase {
        const char* Name;
        bool In32, In64;
        const char* Folders; // "32" or "64": whose paths the folders are
        // The view that WriteProductValue is expected to write into.
        REGSAM WrittenTo;
    };
    const TCase cases[] = {
        {"32-bit view only", true, false, "32", KEY_WOW64_32KEY},
        {"64-bit view only", false, true, "64", KEY_WOW64_64KEY},
        {"both views, different paths", true, true, "32", KEY_WOW64_32KEY},
    };
    TWin32Registry reg;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Writes every value in each view the case has, tagged "32" or "64" so the view a value
        // came from can be told; for example, the 64-bit view's port is "4464".
        for (const auto& [view, tag] : {std::pair{REGSAM(KEY_WOW64_32KEY), std::string("32")},
                                        std::pair{REGSAM(KEY_WOW64_64KEY), std::string("64")}}) {
            if (view == KEY_WOW64_32KEY ? !c.In32 : !c.In64)
                continue;
            RawWrite("VORNIX", view, "Path", "C:\\Corvane" + tag + "\\");
            RawWrite("Corvane Pro\\Warden", view, "Path", "C:\\Warden" + tag + "\\");
            RawWrite("Corvane Pro\\Services", view, "Path", "C:\\Pro" + tag + "\\");
            RawWrite("Corvane Pro\\WebUI", view, "Port", "44" + tag);
        }
        const std::string t = c.Folders;
        // The predicate says a file exists only for the warden executable under the folder of the
        // expected view's tag.
        const TInstallFolders f = ResolveFolders(reg, [&](const std::string& file) {
            return file == "C:\\Warden" + t + "\\Vekta.Warden\\Vekta.Warden.exe";
        });
        EXPECT_EQ(f.CvFolder, "C:\\Corvane" + t + "\\");
        EXPECT_EQ(f.WardenFolder, "C:\\Warden" + t + "\\Vekta.Warden");
        EXPECT_TRUE(f.CyberSecurityVisible);
        EXPECT_EQ(f.SysServicesFolder, "C:\\Pro" + t + "\\Services");
        EXPECT_EQ(ReadProductValue(reg, "Corvane Pro\\WebUI", "Port"), "44" + t);

        WriteProductValue(reg, "Corvane Pro\\WebUI", "Port", "8443");
        // The view that must not receive the write.
        const REGSAM other = c.WrittenTo == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        EXPECT_EQ(RawRead("Corvane Pro\\WebUI", c.WrittenTo, "Port"), "8443");
        // With both views, the other view keeps its own tagged port; with one view, the write must
        // not create a key in the other view.
        if (c.In32 && c.In64)
            EXPECT_EQ(RawRead("Corvane Pro\\WebUI", other, "Port"),
                      other == KEY_WOW64_64KEY ? "4464" : "4432")
                << "the other registration keeps its value";
        else
            EXPECT_FALSE(RawProductKeyExists("Corvane Pro\\WebUI", other))
                << "no key is made in the view without the registration";

        removeTrees.Remove();
    }
}

} // namespace
