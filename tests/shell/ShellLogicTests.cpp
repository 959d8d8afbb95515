/*
 * Tests the control panel's logic without a window: the settings file, the controller's handling
 * of log rows, the message bar's values, the applications tree and the fitting of a stored window
 * rectangle to the monitors. TAppData gives each test an empty AppData folder, and the controller
 * reads its settings from there and saves them back. TRecordingView stands in for the window and
 * records what the controller sends it. TFakeDataSource appends rows and then calls AfterAddData,
 * which is how the controller learns of new rows.
 */
#include "settings/DataStore.h"
#include "shell/Controller.h"
#include "shell/Layout.h"
#include "shell/ViewLogic.h"

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cv;

namespace {

// A roaming AppData folder of its own.
class TAppData : public cvtest::TTempFolder {
public:
    // The root handed to the controller; the current settings file lives in its Vekta subfolder
    // and the older release's file directly in it.
    const std::string& Path() const { return Dir(); }
    std::string Current() const { return Dir() + "/Vekta/VornixControlPanel_Settings.xml"; }
    std::string Older() const { return Dir() + "/VornixControlPanel9_4Settings.xml"; }
    void Write(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a controller reads it.
        std::ofstream(path) << text;
    }
    // A missing file reads as empty.
    std::string Read(const std::string& path) const { return ReadFileBytes(path).value_or(""); }
};

// Keeps only ShowMessage calls, as (kind, text, event number), and UpdatePosition calls, as a
// count plus the last arguments; every other view update is ignored.
struct TRecordingView : IControlPanelView {
    std::vector<std::tuple<uint8_t, std::string, int32_t>> Messages;
    int Positions = 0;
    TDialogLayout Last;
    void StatusUpdate(const std::string&, const std::string&) override {}
    void SysInfoUpdate(TSysInfo) override {}
    void AplStatesUpdate(const TApplicationStates*) override {}
    void ShowMessage(uint8_t kind, const std::string& text, int32_t eventNumber) override {
        Messages.emplace_back(kind, text, eventNumber);
    }
    void UpdatePosition(int32_t top, int32_t left, int32_t height, int32_t width, bool maximized,
                        bool runNotify, bool extended, bool productSetup, const std::string& source,
                        const std::string& target) override {
        ++Positions;
        Last.FTop = top;
        Last.FLeft = left;
        Last.FHeight = height;
        Last.FWidth = width;
        Last.FMaximized = maximized;
        Last.FRunNotify = runNotify;
        Last.FExtended = extended;
        Last.FProductSetup = productSetup;
        Last.FSource = source;
        Last.FTarget = target;
    }
};

// Rows handed in directly, as the reader's hand-over would.
class TFakeDataSource : public TDataSource {
public:
    TFakeDataSource() : TDataSource(dst_Local, "") {}
    int32_t GetRowCount() const override { return static_cast<int32_t>(Rows.size()); }
    const TRow* GetRow(int32_t i) const override {
        // Indexes outside the rows give null, and the controller has to skip them, as
        // OnlyFatalRowsOfABatchBecomeMessages checks.
        return i >= 0 && i < GetRowCount() ? &Rows[static_cast<size_t>(i)] : nullptr;
    }
    void Add(std::vector<TRowContents> batch) {
        // AfterAddData gets the first and last index of the new rows: four rows added to none
        // gives (0, 3), and an empty batch gives (n, n - 1), a range with nothing in it.
        int32_t from = GetRowCount();
        for (auto& c : batch)
            Rows.emplace_back(std::move(c));
        if (AfterAddData)
            AfterAddData(from, GetRowCount() - 1);
    }
    std::vector<TRow> Rows;
};

TRowContents Row(uint8_t severity, std::vector<std::string> lines) {
    TRowContents c;
    c.Severity = TSeverity(severity);
    c.Message = std::move(lines);
    return c;
}

} // namespace

TEST(Settings, FirstRunUsesDefaultsAndSavesAllTenAttributesInOrder) {
    TAppData appData;
    TRecordingView view;
    {
        TControlPanelController c(view, appData.Path());
        // The controller sends the position once while it is being constructed; with no file, the
        // defaults are left 200, top 200, width 600, height 300.
        EXPECT_EQ(view.Positions, 1);
        EXPECT_EQ(std::make_tuple(view.Last.FLeft, view.Last.FTop, view.Last.FWidth,
                                  view.Last.FHeight, view.Last.FMaximized),
                  std::make_tuple(200, 200, 600, 300, false));
        EXPECT_EQ(view.Last.FSource, "C:;D:");
        EXPECT_EQ(view.Last.FTarget, "E:");
        // The arguments are top, left, height, width, then the three flags and source and target,
        // so 80 is Top and 980 is Width; ProductSetup is not passed and is saved as false.
        c.SaveSettings(80, 120, 860, 980, false, true, false, "C:;D:", "E:");
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(appData.Current().c_str()));
    auto root = doc.document_element();
    EXPECT_STREQ(root.name(), "VornixControlPanel");
    std::vector<std::pair<std::string, std::string>> attrs;
    for (auto a : root.attributes())
        attrs.emplace_back(a.name(), a.value());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Left", "120"},          {"Top", "80"},          {"Width", "980"},
        {"Height", "860"},        {"Maximized", "false"}, {"RunNotify", "true"},
        {"Extended", "false"},    {"Target", "E:"},       {"Source", "C:;D:"},
        {"ProductSetup", "false"}};
    EXPECT_EQ(attrs, expected);
}

TEST(Settings, OlderReleaseFileIsMovedUnlessACurrentOneExists) {
    {
        TAppData appData;
        // With no current file, the older file's values are used and the file is moved to the
        // current path.
        appData.Write(appData.Older(), "<VornixControlPanel Left=\"7\" Extended=\"true\"/>");
        TRecordingView view;
        TControlPanelController c(view, appData.Path());
        EXPECT_EQ(view.Last.FLeft, 7);
        EXPECT_TRUE(view.Last.FExtended);
        EXPECT_FALSE(FileExists(appData.Older()));
        EXPECT_TRUE(FileExists(appData.Current()));
    }
    {
        TAppData appData;
        appData.Write(appData.Older(), "<VornixControlPanel Left=\"7\"/>");
        appData.Write(appData.Current(), "<VornixControlPanel Left=\"9\"/>");
        TRecordingView view;
        TControlPanelController c(view, appData.Path());
        EXPECT_EQ(view.Last.FLeft, 9);
        EXPECT_TRUE(FileExists(appData.Older())) << "the older file stays where it is";
    }
}

TEST(Settings, MaximisedCloseKeepsTheRectangleAndOtherContentSurvives) {
    TAppData appData;
    appData.Write(appData.Current(),
                  "<?xml version=\"1.0\"?>\n<!-- kept -->\n<VornixControlPanel Left=\"10\" "
                  "Top=\"20\" Width=\"900\" Height=\"800\" ProductSetup=\"true\" Custom=\"x\">"
                  "<Child/></VornixControlPanel>");
    TRecordingView view;
    {
        TControlPanelController c(view, appData.Path());
        EXPECT_TRUE(view.Last.FProductSetup);
        // For a maximised close the rectangle passed in is ignored: Left, Top, Width and Height
        // keep the 10, 20, 900 and 800 from the file, and only Maximized and the other values
        // change. The comment, the unknown attribute and the child element are kept.
        c.SaveSettings(0, 0, 1024, 1280, true, false, true, "C:", "F:");
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(appData.Current().c_str()));
    auto root = doc.document_element();
    EXPECT_EQ(root.attribute("Left").as_int(), 10);
    EXPECT_EQ(root.attribute("Top").as_int(), 20);
    EXPECT_EQ(root.attribute("Width").as_int(), 900);
    EXPECT_EQ(root.attribute("Height").as_int(), 800);
    EXPECT_STREQ(root.attribute("Maximized").value(), "true");
    EXPECT_STREQ(root.attribute("ProductSetup").value(), "true") << "read, never changed";
    EXPECT_STREQ(root.attribute("Custom").value(), "x");
    EXPECT_TRUE(root.child("Child"));
    EXPECT_STREQ(root.attribute("Target").value(), "F:");
}

TEST(Settings, UnreadableFileGivesDefaultsAndAttributeSpellings) {
    TAppData appData;
    // Truncated XML cannot be parsed, so the defaults apply (Left 200).
    appData.Write(appData.Current(), "<VornixControlPanel Left=");
    TRecordingView view;
    TControlPanelController c(view, appData.Path());
    EXPECT_EQ(view.Last.FLeft, 200);

    pugi::xml_document doc;
    auto n = doc.append_child("x");
    struct {
        const char* text;
        bool def;
        bool expected;
    } bools[] = {{"true", false, true}, {"TRUE", false, true}, {"False", true, false},
                 {"1", false, true},    {"-7", false, true},   {"0", true, false},
                 {"yes", true, true},   {"yes", false, false}, {"", true, true}};
    // Any whole number other than 0 reads as true and 0 as false, letter case does not matter for
    // true and false, and text that is not a boolean ("yes", or empty) gives the default.
    for (auto& b : bools) {
        n.remove_attribute("B");
        n.append_attribute("B").set_value(b.text);
        EXPECT_EQ(ReadBoolAttribute(n, "B", b.def), b.expected) << b.text;
    }
    n.append_attribute("I").set_value("12x");
    // "12x" is not an integer as a whole, so the default 5 comes back; a null node also gives the
    // default.
    EXPECT_EQ(ReadIntAttribute(n, "I", 5), 5);
    EXPECT_EQ(ReadIntAttribute(pugi::xml_node(), "I", 6), 6);
    EXPECT_EQ(ReadStringAttribute(n, "missing", "d"), "d");
}

TEST(Controller, OnlyFatalRowsOfABatchBecomeMessages) {
    TAppData appData;
    TRecordingView view;
    TControlPanelController c(view, appData.Path());
    auto ds = std::make_unique<TFakeDataSource>();
    auto* fake = ds.get();
    c.SetDataSource(std::move(ds));
    // Only the severity 1 row becomes a message; its lines are joined with " - " and its event
    // number is 0.
    fake->Add({Row(4, {"info"}), Row(1, {"disk", "full"}), Row(2, {"error"}), Row(5, {})});
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0], std::make_tuple(uint8_t(1), std::string("disk - full"), 0));
    fake->AfterAddData(5, 4); // last below first: nothing
    // Indexes 7 to 9 have no rows, and GetRow gives null for them.
    fake->AfterAddData(7, 9); // indexes without rows are skipped
    EXPECT_EQ(view.Messages.size(), 1u);

    // A batch of many: the first fatal rows one by one, one message for the rest, the rows the
    // reader summed up in one of its own among them.
    std::vector<TRowContents> many;
    // Odd indexes are fatal, half of the 2 * MaxFatalRowsPassedOn + 10 rows, which are 25 by the
    // comment here, so MaxFatalRowsPassedOn is 20.
    for (int i = 0; i < 2 * MaxFatalRowsPassedOn + 10; ++i) // 25 fatal
        many.push_back(Row(i % 2 ? 1 : 4, {"r" + std::to_string(i)}));
    TRowContents summary = Row(1, {MoreSevereMessagesText(1000)});
    summary.Summarized = 1000;
    // The summary row goes in at index 3, after r0, r1 and r2; it is not passed on by itself, so
    // the single messages are still r1, r3 and so on up to r39.
    many.insert(many.begin() + 3, summary);
    view.Messages.clear();
    fake->Add(many);
    ASSERT_EQ(view.Messages.size(), MaxFatalRowsPassedOn + 1u);
    for (int i = 0; i < MaxFatalRowsPassedOn; ++i)
        EXPECT_EQ(std::get<1>(view.Messages[i]), "r" + std::to_string(2 * i + 1));
    // 1005 is the 1000 rows the summary stands for plus the 5 plain fatal rows left after the 20
    // passed on.
    EXPECT_EQ(view.Messages.back(),
              std::make_tuple(uint8_t(1), std::string("1005 more severe messages"), 0));
}

TEST(MessageBar, KindsColoursAndTheSplitText) {
    // With event number 0, kinds 1 and 3 do not show the bar and kind 4 does.
    EXPECT_FALSE(ComputeMessageBar(1, "x", 0).Show);
    EXPECT_FALSE(ComputeMessageBar(3, "x", 0).Show);
    EXPECT_TRUE(ComputeMessageBar(4, "x", 0).Show);
    // Kind 1 is orange, kind 2 yellow and kind 3 blue with white text.
    EXPECT_EQ(ComputeMessageBar(1, "x", 5).Colour, (TRgb{247, 140, 98}));
    EXPECT_EQ(ComputeMessageBar(2, "x", 5).Colour, (TRgb{247, 213, 98}));
    auto info = ComputeMessageBar(3, "x", 5);
    EXPECT_EQ(info.Colour, (TRgb{70, 117, 160}));
    EXPECT_EQ(info.TextColour, (TRgb{255, 255, 255}));

    auto help = ComputeMessageBar(2, "first\r\nsecond", 12001);
    EXPECT_EQ(help.Label, "first");
    EXPECT_EQ(help.HelpContext, "\r\nsecond") << "CR LF gives an empty piece between the lines";
    EXPECT_TRUE(help.ShowHelpContext);
    EXPECT_TRUE(help.ShowHelpImage);

    // Event number 11999 is below 12000, so neither the second piece nor the help picture is
    // shown; a single line at 12000 gets the picture but has no second piece to show.
    auto below = ComputeMessageBar(2, "first\nsecond", 11999);
    EXPECT_EQ(below.HelpContext, "second");
    EXPECT_FALSE(below.ShowHelpContext);
    EXPECT_FALSE(below.ShowHelpImage);
    auto single = ComputeMessageBar(2, "one line", 12000);
    EXPECT_EQ(single.Label, "one line");
    EXPECT_FALSE(single.ShowHelpContext);
    EXPECT_TRUE(single.ShowHelpImage);
}

TEST(ApplicationsTree, NodesByNumberAndHints) {
    TApplicationStates s;
    s.SetAN(12, "WEB");
    s.SetAN(3, "MAIN");
    s.SetAS(3, as_Hot);
    s.SetSP(3, sp_Hot_Send);
    s.SetAN(7, "ALARMS");
    s.SetAS(7, as_Warm);
    // Nodes come out sorted by application number, with text "number: name"; Hot plus HOT_SEND
    // gives image 5 and selected image 10.
    auto nodes = BuildApplicationNodes(s);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].Text, "3: MAIN");
    EXPECT_EQ(nodes[1].Text, "7: ALARMS");
    EXPECT_EQ(nodes[2].Text, "12: WEB");
    EXPECT_EQ(std::make_pair(nodes[0].ImageIndex, nodes[0].SelectedIndex), std::make_pair(5, 10));
    // The hint is built from the image and selected index pair; (0, 0) gives no hint.
    EXPECT_EQ(ApplicationHint(5, 10), "Hot Shadowing phase: HOT_SEND");
    EXPECT_EQ(ApplicationHint(4, 6), "Warm");
    EXPECT_EQ(ApplicationHint(3, 14), "Cold Shadowing phase: HOT_RECEIVE");
    EXPECT_EQ(ApplicationHint(0, 0), "");
}

TEST(WindowRect, StoredRectanglesAreFittedToTheMonitorsThereAre) {
    const TScreenRect primary{0, 0, 1280, 860};
    const TScreenRect second{1280, 0, 1920, 1040};
    // The largest 32-bit value, so that adding a position and a size overflows in 32 bits.
    const int64_t maxInt = 2147483647;
    struct {
        const char* Name;
        TScreenRect Stored;
        std::vector<TScreenRect> Monitors;
        TScreenRect Fitted;
    } cases[] = {
        {"inside stays", {20, 20, 921, 825}, {primary}, {20, 20, 921, 825}},
        {"huge", {0, 0, maxInt, maxInt}, {primary}, {0, 0, 1280, 860}},
        {"huge from far away", {maxInt, maxInt, maxInt, maxInt}, {primary}, {0, 0, 1280, 860}},
        {"negative size", {20, 20, -5, -300}, {primary}, {20, 20, 260, 540}},
        {"zero size", {20, 20, 0, 0}, {primary}, {20, 20, 260, 540}},
        {"partly off to the right", {1000, 20, 921, 825}, {primary}, {359, 20, 921, 825}},
        {"negative position", {-3000, -100, 921, 825}, {primary}, {0, 0, 921, 825}},
        {"off every screen", {5000, 5000, 921, 825}, {primary}, {359, 35, 921, 825}},
        {"on a second monitor", {1500, 100, 1800, 1000}, {primary, second}, {1400, 40, 1800, 1000}},
        {"second monitor gone", {1500, 100, 1800, 1000}, {primary}, {0, 0, 1280, 860}},
        {"mostly on the second", {1200, 0, 900, 800}, {primary, second}, {1280, 0, 900, 800}},
        {"monitor below the minimum", {50, 50, 921, 825}, {{0, 0, 200, 400}}, {0, 0, 260, 540}},
    };
    // The minimum size is 260 by 540. For "partly off to the right", left 1000 + width 921 passes
    // 1280, so left becomes 1280 - 921 = 359. For "on a second monitor", the rectangle is moved
    // inside the second monitor's right edge at 3200, giving left 1400, and its bottom at 1040,
    // giving top 40.
    for (const auto& c : cases)
        EXPECT_EQ(FitWindowRect(c.Stored, c.Monitors, 260, 540), c.Fitted) << c.Name;
}
