// The sandbox's registry file: two views of SOFTWARE, Windows' letter-case rules, rights,
// and no lost values when several processes write at once.
#include "support/TempFolder.h"

#include "platform/FileSystem.h"
#include "platform/sandbox/SandboxRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cv;

namespace {

// Read and write rights together, used wherever a test creates keys or writes values.
constexpr uint32_t All = winreg::KeyRead | winreg::KeyWrite;

// SOFTWARE keeps separate 32-bit and 64-bit views; an explicit view flag picks one, and no flag
// picks the process's own view, which is 32-bit only when the wow64 marker file exists. Keys
// outside SOFTWARE have a single view.
TEST(SandboxRegistry, SoftwareHasTwoViewsOtherKeysOneAndTheOwnViewFollowsTheProcessWidth) {
    // A sandbox with the wow64 file runs a 32-bit process on 64-bit Windows; without it the
    // process is a 64-bit one, whose own view is the 64-bit view.
    for (const bool wow64 : {true, false}) {
        SCOPED_TRACE(wow64 ? "32-bit process" : "64-bit process");
        cvtest::TTempFolder tmp;
        // The marker is an empty file; only its presence counts.
        if (wow64)
            WriteFileAtomic(tmp.Dir() + "/wow64", "");
        TSandboxRegistry reg(tmp.Dir());
        ASSERT_TRUE(reg.CreateKey("SOFTWARE\\Vekta", All | winreg::KeyWow64_32Key)
                        ->WriteString("Path", "32"));
        // A key created only in the 32-bit view does not exist in the 64-bit view.
        EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Vekta", winreg::KeyRead | winreg::KeyWow64_64Key));
        EXPECT_EQ(reg.KeyExists("SOFTWARE\\Vekta", winreg::KeyRead), wow64);
        ASSERT_TRUE(reg.CreateKey("SOFTWARE\\Vekta", All | winreg::KeyWow64_64Key)
                        ->WriteString("Path", "64"));
        EXPECT_EQ(reg.OpenKey("SOFTWARE\\Vekta", winreg::KeyRead | winreg::KeyWow64_32Key)
                      ->ReadString("Path"),
                  "32");
        EXPECT_EQ(reg.OpenKey("SOFTWARE\\Vekta", winreg::KeyRead | winreg::KeyWow64_64Key)
                      ->ReadString("Path"),
                  "64");
        EXPECT_EQ(reg.OpenKey("SOFTWARE\\Vekta", winreg::KeyRead)->ReadString("Path"),
                  wow64 ? "32" : "64");

        // SYSTEM has one view, so a value written through the 32-bit flag reads back through the
        // 64-bit flag.
        ASSERT_TRUE(
            reg.CreateKey("SYSTEM\\Shared", All | winreg::KeyWow64_32Key)->WriteString("v", "one"));
        EXPECT_EQ(reg.OpenKey("SYSTEM\\Shared", winreg::KeyRead | winreg::KeyWow64_64Key)
                      ->ReadString("v"),
                  "one");
    }
}

TEST(SandboxRegistry, PathsAndNamesIgnoreLetterCaseAndKeepTheirCreatedCase) {
    cvtest::TTempFolder tmp;
    WriteFileAtomic(tmp.Dir() + "/wow64", ""); // a 32-bit process: its SOFTWARE is the 32-bit one
    TSandboxRegistry reg(tmp.Dir());
    ASSERT_TRUE(reg.CreateKey("\\SOFTWARE\\Vekta\\Products\\Corvane Pro\\WebUI", All)
                    ->WriteString("Port", "443"));
    // Leading and trailing backslashes are ignored, and path parts match in any letter case.
    auto key = reg.OpenKey("software\\VEKTA\\products\\corvane pro\\webui\\", winreg::KeyRead);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("PORT"), "443");
    EXPECT_TRUE(key->ValueExists("port"));
    // A write under another case replaces the value instead of adding a second one.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\vekta\\Products\\Corvane Pro\\WebUI", All)
                    ->WriteString("PORT", "8443"));
    EXPECT_EQ(key->ReadString("Port"), "8443");
    // The file stores each key as a section named with its view prefix and the case it was created
    // in; the value name keeps the case of its first write, so "PORT" appears nowhere in the file.
    std::string file = ReadFileBytes(TSandboxRegistry::FilePath(tmp.Dir())).value_or("");
    EXPECT_NE(file.find("[32\\SOFTWARE\\Vekta\\Products\\Corvane Pro\\WebUI]"), std::string::npos);
    EXPECT_EQ(file.find("PORT"), std::string::npos) << file;
}

TEST(SandboxRegistry, CreatingAKeyCreatesItsParents) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\A", winreg::KeyRead));
    ASSERT_TRUE(reg.CreateKey("SOFTWARE\\A\\B\\C", All));
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\A", winreg::KeyRead));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\A\\B", winreg::KeyRead));
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\A\\B\\C", winreg::KeyRead));
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\A\\X", winreg::KeyRead));
    // A doubled backslash makes an empty path part, which makes the path invalid; an empty path
    // cannot be created.
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\\\A", winreg::KeyRead)) << "an empty key name is invalid";
    EXPECT_FALSE(reg.CreateKey("", All));
}

TEST(SandboxRegistry, MissingValueIsNulloptAndValuesRoundTripAnyText) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    auto key = reg.CreateKey("SOFTWARE\\T", All);
    EXPECT_EQ(key->ReadString("Path"), std::nullopt);
    EXPECT_FALSE(key->ValueExists("Path"));
    // Names and values with '=', brackets, ';', CRLF, '%', UTF-8 bytes and empty text must survive
    // storage unchanged.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"", "default value"},
        {"a=b", "x=y"},
        {"[section]", "[v]"},
        {";c", ";d"},
        {"multi", "line\r\ntwo"},
        {"pct", "100% %41"},
        {"utf8", "Gr\xc3\xb6\xc3\x9f"
                 "e"},
        {"empty", ""},
    };
    for (auto& [n, v] : values)
        ASSERT_TRUE(key->WriteString(n, v)) << n;
    // A fresh instance reads from the file, so this checks what was stored on disk.
    TSandboxRegistry again(tmp.Dir());
    auto reread = again.OpenKey("SOFTWARE\\T", winreg::KeyRead);
    for (auto& [n, v] : values)
        EXPECT_EQ(reread->ReadString(n), v) << n;
}

TEST(SandboxRegistry, AccessMaskIsHonoured) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    reg.CreateKey("SOFTWARE\\T", All)->WriteString("v", "1");
    // A query-only handle cannot write, and a set-only handle cannot read.
    auto readOnly = reg.OpenKey("SOFTWARE\\T", winreg::KeyQueryValue);
    EXPECT_FALSE(readOnly->WriteString("v", "2"));
    auto writeOnly = reg.OpenKey("SOFTWARE\\T", winreg::KeySetValue);
    EXPECT_EQ(writeOnly->ReadString("v"), std::nullopt);
    EXPECT_EQ(readOnly->ReadString("v"), "1");
}

TEST(SandboxRegistry, StandardUserMayReadButNotWrite) {
    cvtest::TTempFolder tmp;
    TSandboxRegistry reg(tmp.Dir());
    reg.CreateKey("SOFTWARE\\T", All)->WriteString("v", "1");
    // "user" rights allow opening for read but refuse opening or creating for write; the variable
    // is cleared afterwards so other tests run with full rights.
    setenv("VORNIX_SANDBOX_RIGHTS", "user", 1);
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\T", winreg::KeyRead));
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\T", winreg::KeyWrite));
    EXPECT_FALSE(reg.CreateKey("SOFTWARE\\U", winreg::KeyWrite));
    unsetenv("VORNIX_SANDBOX_RIGHTS");
}

TEST(SandboxRegistry, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    cvtest::TTempFolder tmp;
    // The key exists before the fork, so children only open it.
    TSandboxRegistry(tmp.Dir()).CreateKey("SOFTWARE\\Shared", All);
    constexpr int Processes = 4, Values = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child reports through its exit code and ends with _exit, which skips atexit handlers
        // and static destructors, so gtest's state in the child is never torn down or reported.
        if (pid == 0) {
            TSandboxRegistry reg(tmp.Dir());
            auto key = reg.OpenKey("SOFTWARE\\Shared", All);
            bool ok = key != nullptr;
            for (int v = 0; ok && v < Values; ++v)
                ok = key->WriteString("p" + std::to_string(p) + "v" + std::to_string(v), "x");
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh instance must see all 4 × 25 = 100 values written by the children.
    auto key = TSandboxRegistry(tmp.Dir()).OpenKey("SOFTWARE\\Shared", winreg::KeyRead);
    for (int p = 0; p < Processes; ++p)
        for (int v = 0; v < Values; ++v)
            EXPECT_TRUE(key->ValueExists("p" + std::to_string(p) + "v" + std::to_string(v)))
                << p << " " << v;
}

} // namespace
