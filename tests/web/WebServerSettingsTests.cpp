// The per-user copy of the web server's settings ("VornixWebSettings") and the computer name.
#include "web/WebServerSettings.h"

#include "platform/FileSystem.h"
#include "support/RecordingSystemInfo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace cv;
using cvtest::TTempFolder;

namespace {

// Path of the settings file inside the "Vekta" subfolder of the folder given to the settings
// class; the tests use it both to seed the file and to inspect what was saved.
std::string SettingsFile(const TTempFolder& temp) {
    return temp.Dir() + "/Vekta/VornixWebSettings_Settings.xml";
}

// Renders the root element as "Name: a=v b=v" with attributes in document order, so a comparison
// also checks that saved attributes were appended after those already there; a missing or
// unparsable file gives an empty root and so ": ".
std::string Root(const TTempFolder& temp) {
    pugi::xml_document doc;
    doc.load_file(SettingsFile(temp).c_str());
    std::string out;
    for (pugi::xml_attribute a : doc.document_element().attributes())
        out += std::string(out.empty() ? "" : " ") + a.name() + "=" + a.value();
    return std::string(doc.document_element().name()) + ": " + out;
}

// The subfolder is created first because std::ofstream makes no directories; the text is written
// as given, so a case can also supply a file that is not XML.
void WriteSettings(const TTempFolder& temp, const std::string& xml) {
    std::filesystem::create_directories(temp.Dir() + "/Vekta");
    std::ofstream(SettingsFile(temp)) << xml;
}

TEST(WebServerSettings, ANewFileHoldsTheDefaultsForThisComputer) {
    TTempFolder temp;
    // The first argument is the computer name; with no file present, the constructor writes one
    // that uses this name as the host.
    TWebServerSettings settings("pc1.plant.local", temp.Dir());
    EXPECT_EQ(
        Root(temp),
        "VornixWebSettings: Port=443 HostName=pc1.plant.local UseHTTPS=true RedirectHTTP=true");
    const TWebServerSettingField& f = settings.GetActiveSettings();
    EXPECT_EQ(f.Port(), 443);
    EXPECT_EQ(f.HostName(), "pc1.plant.local");
    EXPECT_TRUE(f.UseHTTPS());
    // ForwardHTTP is the accessor for what the file calls RedirectHTTP.
    EXPECT_TRUE(f.ForwardHTTP());
    EXPECT_FALSE(f.UseLocalHostOnly());
}

TEST(WebServerSettings, AnExistingFileIsReadWithTheDefaultsOfMissingAttributes) {
    struct TCase {
        const char* Xml;
        int32_t Port;
        const char* Host;
        bool Https, Redirect;
    };
    // Booleans accept "TRUE" and "1" as true and "yes" or "0" as false; a port that is not a
    // number falls back to 443, and a file that does not parse reads like an empty root.
    const TCase cases[] = {
        // Missing Booleans read as false, unlike those of a new file.
        {"<VornixWebSettings/>", 443, "pc1.plant.local", false, false},
        {"<VornixWebSettings Port=\"8443\" HostName=\"web1\" UseHTTPS=\"TRUE\" "
         "RedirectHTTP=\"0\"/>",
         8443, "web1", true, false},
        {"<VornixWebSettings Port=\"x\" UseHTTPS=\"1\" RedirectHTTP=\"yes\"/>", 443,
         "pc1.plant.local", true, false},
        {"not xml at all", 443, "pc1.plant.local", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        // A fresh folder per case, so the file from one case never leaks into the next.
        TTempFolder temp;
        WriteSettings(temp, c.Xml);
        TWebServerSettings settings("pc1.plant.local", temp.Dir());
        const TWebServerSettingField& f = settings.GetActiveSettings();
        EXPECT_EQ(f.Port(), c.Port);
        EXPECT_EQ(f.HostName(), c.Host);
        EXPECT_EQ(f.UseHTTPS(), c.Https);
        EXPECT_EQ(f.ForwardHTTP(), c.Redirect);
    }
}

TEST(WebServerSettings, SavingKeepsWhatElseTheFileHoldsAndLoadingReadsItAgain) {
    TTempFolder temp;
    WriteSettings(temp, "<VornixWebSettings Theme=\"dark\"><Note>kept</Note></VornixWebSettings>");
    TWebServerSettings settings("pc1", temp.Dir());
    // Arguments are port, host name, UseHTTPS and redirect, in that order.
    settings.SaveSettings(8443, "web.plant.local", false, true);
    EXPECT_EQ(Root(temp), "VornixWebSettings: Theme=dark Port=8443 HostName=web.plant.local "
                          "UseHTTPS=false RedirectHTTP=true");
    // ReadFileBytes returns an optional; value() throws if the file cannot be read, which fails
    // the test.
    EXPECT_NE(ReadFileBytes(SettingsFile(temp)).value().find("<Note>kept</Note>"),
              std::string::npos);

    // Changed behind its back (another instance of the panel): LoadSettings sees it; a host
    // name taken away reads as the computer name again.
    WriteSettings(temp,
                  "<VornixWebSettings Port=\"81\" UseHTTPS=\"false\" RedirectHTTP=\"false\"/>");
    // LoadSettings reads the file again instead of keeping what was saved, so the host name that
    // was removed falls back to the "pc1" given to the constructor.
    settings.LoadSettings();
    EXPECT_EQ(settings.GetActiveSettings().Port(), 81);
    EXPECT_EQ(settings.GetActiveSettings().HostName(), "pc1");
}

#ifndef _WIN32 // a folder's permissions; Windows has no such bits for it
TEST(WebServerSettings, AFolderThatCannotBeWrittenKeepsTheDefaultsAndSavingRaises) {
    // Root ignores the permission bits, so the folder would stay writable and the expected throw
    // would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    TTempFolder temp;
    std::filesystem::create_directories(temp.Dir() + "/Vekta");
    // Mode 0500 gives the owner read and search but no write access, so no file can be created
    // inside the folder.
    chmod((temp.Dir() + "/Vekta").c_str(), 0500);
    TWebServerSettings settings("pc1", temp.Dir()); // the window must still open
    EXPECT_EQ(settings.GetActiveSettings().Port(), 443);
    EXPECT_ANY_THROW(settings.SaveSettings(8443, "pc1", true, true));
    // Write access is restored because entries cannot be deleted from a directory without it; an
    // EXPECT failure does not stop the test, so this line still runs.
    chmod((temp.Dir() + "/Vekta").c_str(), 0700);
}
#endif

// The length counts the null: "pc1\0" (length 4) and "ab\0" (length 3) lose it, while "a\0"
// (length 2) and the empty string come back unchanged.
TEST(WebServerSettings, TheComputerNameLosesATrailingNullOnlyWhenLongerThanTwo) {
    const std::pair<std::string, std::string> cases[] = {
        {"pc1.plant.local", "pc1.plant.local"},
        {std::string("pc1\0", 4), "pc1"},
        {std::string("ab\0", 3), "ab"},
        {std::string("a\0", 2), std::string("a\0", 2)},
        {"", ""},
    };
    cvtest::TRecordingSystemInfo system;
    for (const auto& [given, expected] : cases) {
        // GetMyComputerName gets its name from the system object passed in, so each case only has
        // to set Name.
        system.Name = given;
        EXPECT_EQ(TWebServerSettings::GetMyComputerName(system), expected);
    }
}

} // namespace
