// The bundle put in order before it is written: the index first with what each member is, names
// kept apart, and the whole under its limit; and the report's JSON, where unknown is null.
#include "status/Diagnostics.h"
#include "status/StatusReport.h"

#include "platform/Sha256.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

using namespace cv;

namespace {

// Builds a member copied from a file: Verbatim is set, and Source and SourceSize are recorded so
// the index can print the path and the file's full size. Cut marks that only part of the file was
// kept.
TBundleMember File(const std::string& name, std::string bytes, const std::string& source,
                   uint64_t sourceSize, bool cut = false) {
    TBundleMember m;
    m.Name = name;
    m.Bytes = std::move(bytes);
    m.Source = source;
    m.SourceSize = sourceSize;
    m.Cut = cut;
    m.Verbatim = true;
    m.ReadTime = "2025-06-19T10:15:30+02:00";
    return m;
}

// Builds a member the program made itself, with no Source. Whole marks a member that may not be
// cut, so under the limit it is either kept entire or left out, as the limit test expects for the
// certificate.
TBundleMember Made(const std::string& name, std::string bytes, bool whole = false) {
    TBundleMember m;
    m.Name = name;
    m.Bytes = std::move(bytes);
    m.Whole = whole;
    m.ReadTime = "2025-06-19T10:15:31+02:00";
    return m;
}

// The facts, in order, are the creation time, computer, program version, who asked, the 4 MB
// figure the index quotes as how much of each file is read, and the bundle limit. The limit is 64
// MB unless a test lowers it.
TBundleFacts Facts(uint64_t limit = 64 * 1024 * 1024) {
    return {"2025-06-19T10:15:32+02:00",       "pc1.plant.local", "1.0.0",
            "the command line (/Diagnostics)", 4 * 1024 * 1024,   limit};
}

// The index's block for one member: from its numbered line to the next.
std::string Block(const std::string& index, const std::string& name) {
    // Each member's heading is its number, a dot, a space and its name ending the line. An absent
    // name yields an empty string, so an equality check against it fails visibly.
    auto at = index.find(". " + name + "\n");
    if (at == std::string::npos)
        return {};
    // Steps back to the start of the heading line so the number is included. On the first line
    // rfind gives npos, and npos + 1 wraps to 0.
    at = index.rfind('\n', at) + 1;
    // The block ends at the newline after its "read:" line, the last field each member prints, so
    // the result carries no trailing newline.
    const auto end = index.find("\n", index.find("   read: ", at));
    return index.substr(at, end - at);
}

// Three members plus one missing item give four zip entries. The index is put in front and the
// rest keep their input order, so status.json is number 2 in the index and the cut log is number
// 4.
TEST(BundleArrangement, TheIndexComesFirstAndSaysWhatEachMemberIs) {
    std::vector<TBundleMember> members;
    members.push_back(Made("status.json", "{}\n"));
    members.push_back(File("files/kernel_params.par", "pool=1\n",
                           "/opt/Corvane/sys/active/sys_/kernel_params.par", 7));
    members.push_back(
        File("files/huge.log", std::string(100, 'x'), "/opt/Corvane/huge.log", 104857600, true));
    std::vector<TMissingItem> missing = {
        {"files/kernel_setup.lum", "skipped: \"/opt/Corvane/kernel_setup.lum\" is a FIFO"}};
    // missing is passed by reference; the limit test below shows ArrangeBundle can append to it.
    const std::vector<TZipMember> zip = ArrangeBundle(std::move(members), missing, Facts());

    ASSERT_EQ(zip.size(), 4u);
    EXPECT_EQ(zip[0].Name, "index.txt");
    EXPECT_EQ(zip[1].Name, "status.json");
    const std::string& index = zip[0].Bytes;
    for (const char* line :
         {"Created: 2025-06-19T10:15:32+02:00\n", "Computer: pc1.plant.local\n",
          "Program version: 1.0.0\n", "Made by: the command line (/Diagnostics)\n",
          "  files/kernel_params.par  (/opt/Corvane/sys/active/sys_/kernel_params.par)\n",
          "  files/kernel_setup.lum: skipped: \"/opt/Corvane/kernel_setup.lum\" is a FIFO\n"})
        EXPECT_NE(index.find(line), std::string::npos) << line << "\n" << index;
    // A made member shows "made by the program" instead of a path. Its size is the bytes kept, and
    // the hash is taken over those bytes.
    EXPECT_EQ(Block(index, "status.json"), "2. status.json\n"
                                           "   source: made by the program\n"
                                           "   size: 3 bytes\n"
                                           "   cut: no\n"
                                           "   sha256: " +
                                               Sha256Hex("{}\n") +
                                               "\n"
                                               "   read: 2025-06-19T10:15:31+02:00");
    // The cut log keeps 100 of its 104857600 bytes. The index gives the source's full size beside
    // the path and says the kept part is the end of the file.
    EXPECT_EQ(Block(index, "files/huge.log"),
              "4. files/huge.log\n"
              "   source: /opt/Corvane/huge.log (104857600 bytes)\n"
              "   size: 100 bytes\n"
              "   cut: yes, the last 100 bytes of the file (each file is read up to its last 4 "
              "MB)\n"
              "   sha256: " +
                  Sha256Hex(std::string(100, 'x')) +
                  "\n"
                  "   read: 2025-06-19T10:15:30+02:00");
    // Copied files appear as "name  (path)"; a made member must never be listed that way.
    EXPECT_EQ(index.find("status.json  ("), std::string::npos) << "made, not copied";
}

// The first member keeps its name, and later ones get -2, -3 before the extension, so
// "files/product.xml" becomes "files/product-2.xml". A name without an extension gets the suffix
// at its end, so "notes" becomes "notes-2".
TEST(BundleArrangement, MembersOfOneNameAreKeptApart) {
    std::vector<TBundleMember> members;
    members.push_back(File("files/product.xml", "<a/>", "/opt/A/product.xml", 4));
    members.push_back(File("files/product.xml", "<b/>", "/opt/B/product.xml", 4));
    members.push_back(File("files/product.xml", "<c/>", "/opt/C/product.xml", 4));
    members.push_back(Made("notes", "n"));
    members.push_back(Made("notes", "m"));
    std::vector<TMissingItem> missing;
    const std::vector<TZipMember> zip = ArrangeBundle(std::move(members), missing, Facts());
    std::vector<std::string> names;
    for (const auto& m : zip)
        names.push_back(m.Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"index.txt", "files/product.xml", "files/product-2.xml",
                                        "files/product-3.xml", "notes", "notes-2"}));
    // Renaming keeps input order, so the second entry after the index holds B's bytes.
    EXPECT_EQ(zip[2].Bytes, "<b/>");
    EXPECT_NE(zip[0].Bytes.find("files/product-2.xml  (/opt/B/product.xml)"), std::string::npos);
}

// Under a 5 MB limit, a.log (2 MB) fits first. The 2 MB certificate is Whole and would leave too
// little room, so it moves to missing. b.log (3 MB plus 3 bytes) is then cut to its tail, which
// keeps "END".
TEST(BundleArrangement, TheWholeStaysUnderTheLimit) {
    constexpr uint64_t MB = 1024 * 1024;
    std::vector<TBundleMember> members;
    members.push_back(File("files/a.log", std::string(2 * MB, 'a'), "/opt/a.log", 2 * MB));
    members.push_back(Made("certificates/My/01.cer", std::string(2 * MB, 'c'), true));
    members.push_back(File("files/b.log", std::string(3 * MB, 'b') + "END", "/opt/b.log", 3 * MB));
    std::vector<TMissingItem> missing;
    const std::vector<TZipMember> zip = ArrangeBundle(std::move(members), missing, Facts(5 * MB));
    uint64_t total = 0;
    // Estimates the archive size: each member's bytes, plus its name twice (zip stores it in the
    // local header and the central directory), plus 256 bytes of allowance.
    for (const auto& m : zip)
        total += m.Bytes.size() + m.Name.size() * 2 + 256;
    EXPECT_LT(total, 5 * MB);
    ASSERT_EQ(zip.size(), 3u) << "the certificate stays whole or goes";
    EXPECT_EQ(zip[1].Bytes, std::string(2 * MB, 'a')) << "what came first stays whole";
    EXPECT_EQ(zip[2].Name, "files/b.log");
    EXPECT_EQ(zip[2].Bytes.substr(zip[2].Bytes.size() - 3), "END") << "the end is kept";
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].What, "certificates/My/01.cer");
    EXPECT_NE(missing[0].Reason.find("left out: the bundle stays under 5 MB"), std::string::npos);
    EXPECT_NE(Block(zip[0].Bytes, "files/b.log").find("cut: yes, the last"), std::string::npos);
    EXPECT_NE(zip[0].Bytes.find("certificates/My/01.cer: left out"), std::string::npos);
}

// ---------------------------------------------------------------- the report's JSON

using TJson = nlohmann::json;

TEST(StatusJson, WhatWasNotReadIsNullAndTheFormatIsOne) {
    // An unanswered report reads as status 3 with the reason listed once. Service, processes and
    // web_server are each marked unread with that reason as the error, and the feed port passed in
    // is kept.
    const TJson j = TJson::parse(StatusJson(UnansweredReport("no answer within 2900 ms", 21850)));
    EXPECT_EQ(j["status"], 3);
    EXPECT_EQ(j["format"], 1);
    EXPECT_EQ(j["reasons"], TJson::array({"no answer within 2900 ms"}));
    for (const char* item : {"service", "processes", "web_server"}) {
        EXPECT_EQ(j[item]["read"], false) << item;
        EXPECT_EQ(j[item]["error"], "no answer within 2900 ms") << item;
    }
    for (const char* field : {"state", "state_text", "start_type", "start_type_text", "process_id"})
        EXPECT_TRUE(j["service"][field].is_null()) << field;
    EXPECT_TRUE(j["processes"]["kernel"].is_null());
    for (const char* field : {"port", "https", "redirect_http", "local_only", "host_name"})
        EXPECT_TRUE(j["web_server"][field].is_null()) << field;
    for (auto& [key, value] : j["web_server"]["certificate"].items())
        EXPECT_TRUE(value.is_null()) << key;
    EXPECT_EQ(j["feed"]["port"], 21850);
    EXPECT_EQ(j["feed"]["connected"], false);
    // "received" is the one system field not expected to be null when nothing came.
    for (auto& [key, value] : j["feed"]["system"].items()) {
        if (key != "received") {
            EXPECT_TRUE(value.is_null()) << key;
        }
    }
}

// State 1 and start type 0 match the Windows service constants for stopped and boot start. The
// test expects them named "Stopped" and "Boot".
TEST(StatusJson, AServiceReadHasItsStateAndOnlyAProcessThatRuns) {
    TStatusReport r = UnansweredReport("x", 21850);
    r.Service = {};
    r.Service.Read = true;
    r.Service.State = 1;
    r.Service.StartType = 0;
    TJson j = TJson::parse(StatusJson(r));
    EXPECT_EQ(j["service"]["state"], 1);
    EXPECT_EQ(j["service"]["state_text"], "Stopped");
    EXPECT_EQ(j["service"]["start_type_text"], "Boot") << "a known start type has a name";
    EXPECT_TRUE(j["service"]["process_id"].is_null()) << "stopped: no process";
    EXPECT_TRUE(j["service"]["error"].is_null());
    r.Service.StartType = 5; // its configuration could not be read
    j = TJson::parse(StatusJson(r));
    // A start type outside the named ones makes both start_type and start_type_text null, rather
    // than giving a number with no name.
    EXPECT_TRUE(j["service"]["start_type"].is_null());
    EXPECT_TRUE(j["service"]["start_type_text"].is_null());
}

// SysInfoKeys lists the keys the feed actually sent. "site" was sent empty and so comes out as "",
// while customer and startup_time were not sent and stay null.
TEST(StatusJson, SystemInformationTheFeedDidNotSendIsNull) {
    TStatusReport r = UnansweredReport("x", 21850);
    r.Feed.Connected = true;
    r.Feed.SysInfoReceived = true;
    r.Feed.SysInfo.Package = "Corvane Pro 9.4";
    r.Feed.SysInfo.Site = "";
    r.Feed.SysInfoKeys = {"PACKAGE", "SITE"};
    const TJson j = TJson::parse(StatusJson(r));
    EXPECT_EQ(j["feed"]["system"]["package"], "Corvane Pro 9.4");
    EXPECT_EQ(j["feed"]["system"]["site"], "") << "sent empty is not unknown";
    EXPECT_TRUE(j["feed"]["system"]["customer"].is_null());
    EXPECT_TRUE(j["feed"]["system"]["startup_time"].is_null());
}

#ifndef _WIN32
// Local times carry the offset in force at that moment, summer or winter.
TEST(StatusTimes, LocalTimesCarryTheirOffsetFromUtc) {
    // TZ is saved so it can be restored at the end; otherwise later tests in the process would run
    // in the changed zone.
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    // This POSIX rule puts standard time one hour ahead of UTC, with summer time from the last
    // Sunday of March to the last Sunday of October at 03:00. June therefore gets +02:00 and
    // January +01:00, and tzset makes the C library reread TZ.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(LocalTimeText(EncodeDateTime(2025, 6, 19, 8, 15, 30, 0)),
              "2025-06-19T08:15:30+02:00");
    EXPECT_EQ(LocalTimeText(EncodeDateTime(2025, 1, 19, 8, 15, 30, 0)),
              "2025-01-19T08:15:30+01:00");
    // This zone is 3:30 behind UTC with no summer time, so the offset is -03:30 in any month and
    // also for the current time.
    setenv("TZ", "<-0330>3:30", 1);
    tzset();
    EXPECT_EQ(LocalTimeText(EncodeDateTime(2025, 1, 19, 8, 15, 30, 0)),
              "2025-01-19T08:15:30-03:30");
    // A time of zero stands for no time and gives an empty string.
    EXPECT_EQ(LocalTimeText(0), "") << "no time";
    // substr(19) skips the date and clock part, which is 19 characters long, leaving only the
    // offset.
    EXPECT_EQ(LocalTimeNowText().substr(19), "-03:30");
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset is called again so the restored TZ takes effect for the tests that follow.
    tzset();
}
#endif

} // namespace
