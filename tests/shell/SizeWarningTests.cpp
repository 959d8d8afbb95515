// The shared warning panel and the pool-size change event: what the label says, when the
// panel shows, and when the combo box turns red.
#include "support/TempFolder.h"

#include "core/Assert.h"
#include "platform/FileSystem.h"
#include "shell/PoolSizeChange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cv;

namespace {

// Each test gets a fresh parameter file holding both pool sizes (512 and 256, with CRLF line
// ends), an editor over it, and a warning whose OnChange counts notifications. Colours records, in
// call order, each colour handed to the combo box.
class PoolSizeChange : public ::testing::Test {
protected:
    void SetUp() override {
        File = Tmp.Dir() + "/kernel_params.par";
        // The CRLF endings matter: the stopped-edit test compares the rewritten file byte for
        // byte, so the editor must keep them when it changes one value.
        WriteFileAtomic(File, "MEMORY_POOL_SIZE = 512\r\nMAX_PRIVATE_MEMORY_POOL_SIZE = 256\r\n");
        // The editor is built after the file is written, so 512 and 256 are the values it starts
        // from.
        Editor = std::make_unique<TSysConfigParEditor>(File);
        Warning.OnChange = [this] { ++Changes; };
    }

    // Routes an edit through PrivePoolSizeChange with the fixture's editor and warning; the lambda
    // appends each colour request, where true means red.
    TSaveValue Edit(const std::string& text, int tag, bool running) {
        return PrivePoolSizeChange(*Editor, Warning, text, tag, running,
                                   [this](bool red) { Colours.push_back(red); });
    }

    cvtest::TTempFolder Tmp;
    std::string File;
    std::unique_ptr<TSysConfigParEditor> Editor;
    TSizeWarning Warning;
    std::vector<bool> Colours;
    int Changes = 0;
};

TEST_F(PoolSizeChange, ChangeWhileRunningWarnsAndChangingBackHidesAgain) {
    // Running with a new value: the edit reports value_changed and the panel shows the restart
    // text with the pool-size flag set.
    EXPECT_EQ(Edit("768", scpp_Memory_Pool_Size, true), value_changed);
    EXPECT_TRUE(Warning.Visible());
    EXPECT_EQ(Warning.LabelText(), "Requires Vornix restart");
    EXPECT_TRUE(Warning.PoolSizeChanged());
    EXPECT_GT(Changes, 0);

    // 512 matches the value the editor started from, so the result is value_ok and both the panel
    // and the flag clear.
    EXPECT_EQ(Edit("512", scpp_Memory_Pool_Size, true), value_ok);
    EXPECT_FALSE(Warning.Visible());
    EXPECT_FALSE(Warning.PoolSizeChanged());
}

TEST_F(PoolSizeChange, ChangeWhileStoppedWritesTheFileButShowsNothing) {
    // Stopped: the value is saved, yet no restart warning appears, because the new size only
    // applies at the next start.
    EXPECT_EQ(Edit("1024", scpp_Memory_Pool_Size, false), value_changed);
    EXPECT_FALSE(Warning.Visible());
    EXPECT_FALSE(Warning.PoolSizeChanged());
    EXPECT_EQ(ReadFileBytes(File).value_or(""),
              "MEMORY_POOL_SIZE = 1024\r\nMAX_PRIVATE_MEMORY_POOL_SIZE = 256\r\n");
}

TEST_F(PoolSizeChange, StoppingTheServiceHidesTheRestartWarning) {
    Edit("1024", scpp_Memory_Pool_Size, true);
    ASSERT_TRUE(Warning.Visible());
    // A stop clears both the panel and the pool-size flag.
    Warning.ServiceNotRunning();
    EXPECT_FALSE(Warning.Visible());
    EXPECT_FALSE(Warning.PoolSizeChanged());

    // A start takes the file's values as the original ones: the same value is no change.
    Editor->GetOriginalValues();
    EXPECT_EQ(Edit("1024", scpp_Memory_Pool_Size, true), value_ok);
    EXPECT_FALSE(Warning.Visible());
}

TEST_F(PoolSizeChange, RejectedTextTurnsRedAndShowsOutOfRangeEvenWhenStopped) {
    // 2561 is rejected even while stopped. The colour goes false and then true, so the box is
    // reset before it turns red, and the editor keeps 512.
    EXPECT_EQ(Edit("2561", scpp_Memory_Pool_Size, false), value_fail);
    EXPECT_EQ(Colours, (std::vector<bool>{false, true}));
    EXPECT_EQ(Warning.LabelText(), "Value out of range");
    EXPECT_TRUE(Warning.Visible());
    EXPECT_TRUE(Warning.PoolValueOutOfRange());
    EXPECT_EQ(Editor->GetParameter(scpp_Memory_Pool_Size), 512);

    // The next edit, in either box, clears the rejection.
    Colours.clear();
    EXPECT_EQ(Edit("256", scpp_Private_Pool_Size, false), value_ok);
    // Accepted text makes a single colour request, and it is false.
    EXPECT_EQ(Colours, (std::vector<bool>{false}));
    EXPECT_FALSE(Warning.Visible());
    EXPECT_FALSE(Warning.PoolValueOutOfRange());
}

TEST_F(PoolSizeChange, BlanksAroundTheTextAreIgnored) {
    // The text is trimmed before it is parsed, so "  384 " saves 384.
    EXPECT_EQ(Edit("  384 ", scpp_Memory_Pool_Size, false), value_changed);
    EXPECT_EQ(Editor->GetParameter(scpp_Memory_Pool_Size), 384);
}

TEST_F(PoolSizeChange, TagSelectsTheParameterAndAnUnknownTagIsRejected) {
    // The tag selects the parameter: the private pool becomes 512 and the memory pool keeps its
    // 512.
    EXPECT_EQ(Edit("512", scpp_Private_Pool_Size, false), value_changed);
    EXPECT_EQ(Editor->GetParameter(scpp_Private_Pool_Size), 512);
    EXPECT_EQ(Editor->GetParameter(scpp_Memory_Pool_Size), 512);
    // Tags 0 and 7 match neither parameter, so both edits fail.
    EXPECT_EQ(Edit("512", 0, false), value_fail);
    EXPECT_EQ(Edit("512", 7, false), value_fail);
}

TEST_F(PoolSizeChange, OutOfRangePortKeepsItsLabelAndThePanel) {
    // Once a port rejection is recorded, pool edits, whether running or stopped, keep its label
    // and the panel.
    Warning.PortRejected();
    EXPECT_EQ(Edit("768", scpp_Memory_Pool_Size, true), value_changed);
    EXPECT_EQ(Warning.LabelText(), "Value out of range");
    EXPECT_TRUE(Warning.Visible());
    EXPECT_EQ(Edit("512", scpp_Memory_Pool_Size, false), value_ok);
    EXPECT_EQ(Warning.LabelText(), "Value out of range");
    EXPECT_TRUE(Warning.Visible());
}

TEST_F(PoolSizeChange, FailedWriteClearsTheFlagsButLeavesThePanelAsItWas) {
    Edit("2561", scpp_Memory_Pool_Size, true);
    ASSERT_TRUE(Warning.Visible());
    // The editor points into a folder that does not exist, so its write throws.
    TSysConfigParEditor unwritable(Tmp.Dir() + "/missing/p.par");
    EXPECT_THROW(PrivePoolSizeChange(unwritable, Warning, "512", scpp_Memory_Pool_Size, true),
                 cv::Exception);
    // The out-of-range flag is cleared before the exception leaves the call, while the label and
    // visibility stay as they were.
    EXPECT_FALSE(Warning.PoolValueOutOfRange());
    EXPECT_TRUE(Warning.Visible());
    EXPECT_EQ(Warning.LabelText(), "Value out of range");
}

// Rejections need the panel whether or not the service runs; a saved size change needs it only
// while the service is running.
TEST(SizeWarning, NeededRule) {
    // Each state as the sections bring it about.
    struct {
        const char* What;
        std::function<void(TSizeWarning&)> Make;
        bool Running, Needed;
    } cases[] = {
        {"nothing", [](TSizeWarning&) {}, true, false},
        {"port rejected", [](TSizeWarning& w) { w.PortRejected(); }, false, true},
        {"pool size rejected", [](TSizeWarning& w) { w.PoolSizeRejected(); }, false, true},
        {"changed, stopped", [](TSizeWarning& w) { w.PoolSizeSaved(true); }, false, false},
        {"changed, running", [](TSizeWarning& w) { w.PoolSizeSaved(true); }, true, true},
    };
    for (auto& c : cases) {
        // A fresh warning for each case, so no state carries over from the previous row.
        TSizeWarning w;
        c.Make(w);
        EXPECT_EQ(w.SizeWarningNeeded(c.Running), c.Needed) << c.What;
    }
}

} // namespace
