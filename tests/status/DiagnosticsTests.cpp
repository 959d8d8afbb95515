// The diagnostics bundle from a sample installation, opened with Python's own zip reader: the
// members, the public certificates without any private key, a file that cannot be read, and
// the target replaced whole or not at all.
#include "status/Diagnostics.h"

#include "core/MainThread.h"
#include "support/Loopback.h"
#include "support/Processes.h"
#include "support/Sandbox.h"
#include "web/CryptUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cv;
using namespace cvtest;
namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// check_bundle.py's verdict: empty when the bundle holds, else what differs.
std::string CheckBundle(const std::string& zip, const std::vector<std::string>& arguments) {
    std::string command = "python3 " + Quote(CHECK_BUNDLE_SCRIPT) + " " + Quote(zip);
    for (const auto& a : arguments)
        command += " " + Quote(a);
    const TRun r = Shell(command);
    return r.Status == 0 ? std::string() : "status " + std::to_string(r.Status) + ": " + r.Output;
}

std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : ",") + n;
    return s;
}

class DiagnosticsBundle : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread();
        Sandbox.Activate();
        Platform = CreatePlatform();
        Options.LogServicePort = FreePort();
        Options.FeedReadMs = 200;
        Options.BoundMs = 1000;
    }

    void WriteSettingsFiles() const {
        const fs::path folder = Sandbox.Dir() + "/AppData/Roaming/Vekta";
        fs::create_directories(folder);
        std::ofstream(folder / "VornixControlPanel_Settings.xml")
            << "<VornixControlPanel Width=\"921\"/>";
        std::ofstream(folder / "VornixWebSettings_Settings.xml")
            << "<VornixWebSettings Port=\"443\"/>";
    }

    TDiagnosticsResult Make(const std::string& target, TDiagnosticsInput input = {}) {
        input.SettingsNames = {"VornixControlPanel", "VornixWebSettings"};
        TDiagnosticsJob job(Platform, target, std::move(input), Options);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.Step() && std::chrono::steady_clock::now() < end)
            CheckSynchronize(std::chrono::milliseconds(10));
        EXPECT_EQ(job.Percent(), 100);
        return job.Result();
    }

    // Every file of the sandbox's key containers.
    std::vector<std::string> KeyFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(Sandbox.Dir() + "/crypto"))
            if (e.is_regular_file())
                out.push_back(e.path().string());
        return out;
    }

    static std::string OnlyFileIn(const std::string& folder, const std::string& extension) {
        std::string found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == extension) {
                EXPECT_TRUE(found.empty()) << "more than one " << extension << " in " << folder;
                found = e.path().string();
            }
        return found;
    }

    TSandbox Sandbox;
    TPlatform Platform;
    TStatusOptions Options;
};

const std::vector<std::string> InstallationMembers = {"status.json",
                                                      "environment.txt",
                                                      "service.txt",
                                                      "files/kernel_params.par",
                                                      "files/product.xml",
                                                      "files/kernel_setup.lum",
                                                      "files/stop_sequence.lum",
                                                      "registry.txt",
                                                      "processes.txt",
                                                      "certificates.txt",
                                                      "messages.txt",
                                                      "feed.txt"};

TEST_F(DiagnosticsBundle, HoldsWhatSupportNeedsAndNoPrivateKey) {
    WriteSettingsFiles();
    // A default certificate: its private key lies in the machine's key container.
    TCryptUtils crypt(*Platform.Certificates, *Platform.System);
    const std::string serial = crypt.CreateDefaultCertificate("pc1.plant.local");
    ASSERT_FALSE(serial.empty());
    const std::vector<std::string> keys = KeyFiles();
    ASSERT_FALSE(keys.empty());

    TDiagnosticsInput input;
    input.HasWindow = true;
    input.MessageHistory = "2025-06-15 12:00:00\tError\t4711\tDisk full";
    input.FeedRows = {"2025-06-15 12:00:01.000\tINFO\tKernel\tSYS\t\tSystem started"};
    input.Environment = {"Test OS 1", "6.4.2", {"screen-1, 1280x1024 at 0,0, scale 1.5, 144 dpi"}};
    const std::string zip = Sandbox.Dir() + "/out/bundle.zip";
    fs::create_directories(Sandbox.Dir() + "/out");
    const TDiagnosticsResult result = Make(zip, input);
    ASSERT_TRUE(result.Written) << result.Error;
    EXPECT_TRUE(result.Missing.empty())
        << result.Missing.front().What << ": " << result.Missing.front().Reason;

    std::vector<std::string> members = InstallationMembers;
    members.push_back("settings/VornixControlPanel_Settings.xml");
    members.push_back("settings/VornixWebSettings_Settings.xml");
    members.push_back("certificates/My/" + serial + ".cer");
    members.push_back("certificates/Root/" + serial + ".cer");
    EXPECT_EQ(result.Members.size(), members.size());
    std::vector<std::string> arguments = {"--members", Join(members), "--forbid"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const std::string certificates = Sandbox.Dir() + "/certificates/LocalMachine/";
    arguments.insert(
        arguments.end(),
        {"--same", "certificates/My/" + serial + ".cer=" + OnlyFileIn(certificates + "My", ".cer"),
         "certificates/Root/" + serial + ".cer=" + OnlyFileIn(certificates + "Root", ".cer"),
         "files/kernel_params.par=" + Sandbox.Dir() + "/Corvane/sys/active/sys_/kernel_params.par",
         "--contains", "messages.txt=Disk full", "feed.txt=System started",
         "environment.txt=Operating system: Test OS 1", "environment.txt=scale 1.5",
         "service.txt=State: Stopped (1)", "certificates.txt=Private key linked: yes",
         "certificates.txt=Serial: " + serial,
         "registry.txt=[\\SOFTWARE\\Vekta\\Products\\VORNIX] 32-bit view",
         "status.json=\"status_text\": \"CRITICAL\""});
    EXPECT_EQ(CheckBundle(zip, arguments), "");
}

TEST_F(DiagnosticsBundle, AFileThatCannotBeReadIsNamedWithItsReasonAndTheBundleIsStillWritten) {
    // The parameter file is a folder now; the settings files were never written.
    const std::string parameters = Sandbox.Dir() + "/Corvane/sys/active/sys_/kernel_params.par";
    fs::remove(parameters);
    fs::create_directory(parameters);
    const std::string zip = Sandbox.Dir() + "/bundle.zip";
    const TDiagnosticsResult result = Make(zip);
    ASSERT_TRUE(result.Written) << result.Error;
    ASSERT_EQ(result.Missing.size(), 3u);
    EXPECT_EQ(result.Missing[2].What, "files/kernel_params.par");

    std::vector<std::string> members = InstallationMembers;
    members.erase(std::find(members.begin(), members.end(), "files/kernel_params.par"));
    members.push_back("missing.txt");
    EXPECT_EQ(CheckBundle(zip, {"--members", Join(members), "--missing",
                                "files/kernel_params.par: Cannot read file", "Is a directory",
                                "settings/VornixControlPanel_Settings.xml: Cannot read file",
                                "--contains", "messages.txt=The command line shows no messages"}),
              "");
}

TEST_F(DiagnosticsBundle, TheTargetIsReplacedWholeOrNotAtAll) {
    const std::string folder = Sandbox.Dir() + "/out";
    fs::create_directories(folder);
    const std::string zip = folder + "/bundle.zip";
    std::ofstream(zip) << "an older file in the way";
    TDiagnosticsResult result = Make(zip);
    ASSERT_TRUE(result.Written) << result.Error;
    EXPECT_EQ(CheckBundle(zip, {}), "");
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename(), "bundle.zip") << "nothing is left beside it";

    const std::string nowhere = Sandbox.Dir() + "/no-such-folder/bundle.zip";
    result = Make(nowhere);
    EXPECT_FALSE(result.Written);
    EXPECT_NE(result.Error.find(nowhere), std::string::npos) << result.Error;
    EXPECT_FALSE(fs::exists(Sandbox.Dir() + "/no-such-folder"));
}

} // namespace
