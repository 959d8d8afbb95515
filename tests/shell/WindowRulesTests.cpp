// The window's width rules and the process list's mode per panel, without a window.
#include "shell/FeedFreshness.h"
#include "shell/ProcessListMode.h"
#include "shell/WindowWidths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cv;

namespace {

// Passed to Collapse as the collapsed width. Every Collapse step below expects this value back,
// whatever width the window had before.
constexpr int Minimum = 239; // the left column and the strip
// Passed to Expand as the screen width. Only an Expand made while maximised returns it.
constexpr int Screen = 1280;

} // namespace

// Each case is a short history of the window; the widths it takes on the way are checked.
TEST(WindowWidths, ThroughExpandCollapseMaximiseAndRestore) {
    // One action on the width rules. Do returns the client width the window is given. Steps that
    // only set state return 0, so their Width is 0 too.
    struct TStep {
        const char* What;
        std::function<int(TWindowWidths&)> Do; // the client width taken, 0 for none
        int Width;
    };
    // A named history of steps, replayed in order on one object.
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"first start: the strip expands to 750",
         {{"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 750}}},
        {"a width set while expanded is kept for the next expand",
         {{"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 750},
          {"collapse at 980", [](TWindowWidths& w) { return w.Collapse(980, false, Minimum); },
           Minimum},
          {"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 980}}},
        {"never narrower than 750 when expanded",
         {{"collapse at 400", [](TWindowWidths& w) { return w.Collapse(400, false, Minimum); },
           Minimum},
          {"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 750}}},
        {"the stored layout's width reopens expanded at it",
         {{"stored 1100",
           [](TWindowWidths& w) {
               // A stored layout width. With it, the next Expand that is not maximised gives 1100
               // instead of the default 750.
               w.SetEnlargedWidth(1100);
               return 0;
           },
           0},
          {"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 1100}}},
        {"maximised, expanding takes the screen",
         {{"expand maximised", [](TWindowWidths& w) { return w.Expand(true, Screen); }, Screen}}},
        {"collapsing while maximised keeps the width from before",
         {{"collapse at 900", [](TWindowWidths& w) { return w.Collapse(900, false, Minimum); },
           Minimum},
          {"maximise",
           [](TWindowWidths& w) {
               // Only marks the window maximised. The later Collapse(Screen, true, …) keeps the
               // 900 from before, so the last Expand gives 900 and not 1280.
               w.Maximized();
               return 0;
           },
           0},
          {"expand", [](TWindowWidths& w) { return w.Expand(true, Screen); }, Screen},
          {"collapse maximised", [](TWindowWidths& w) { return w.Collapse(Screen, true, Minimum); },
           Minimum},
          {"expand", [](TWindowWidths& w) { return w.Expand(false, Screen); }, 900}}},
        {"restored from maximised, an expanded window widens back",
         {{"stored 1000",
           [](TWindowWidths& w) {
               w.SetEnlargedWidth(1000);
               return 0;
           },
           0},
          {"maximise",
           [](TWindowWidths& w) {
               // With 1000 stored, restoring an expanded window at 760 widens it back to 1000. The
               // second restore returns 0 because no Maximized came between the two restores.
               w.Maximized();
               return 0;
           },
           0},
          {"restore at 760", [](TWindowWidths& w) { return w.Restored(true, 760); }, 1000},
          {"restore again", [](TWindowWidths& w) { return w.Restored(true, 760); }, 0}}},
        {"restored from maximised, a collapsed or wide enough window stays",
         {{"maximise",
           [](TWindowWidths& w) {
               // Here each restore after a maximise returns 0. The collapsed window stays as it
               // is, and the expanded one at 800 is already wide enough.
               w.Maximized();
               return 0;
           },
           0},
          {"restore collapsed", [](TWindowWidths& w) { return w.Restored(false, Minimum); }, 0},
          {"maximise",
           [](TWindowWidths& w) {
               w.Maximized();
               return 0;
           },
           0},
          {"restore at 800", [](TWindowWidths& w) { return w.Restored(true, 800); }, 0}}},
        {"a restore without a maximise before changes nothing",
         {{"restore", [](TWindowWidths& w) { return w.Restored(true, 300); }, 0}}},
    };
    // Each case starts from a fresh object and FirstShow, so a width remembered in one history
    // never reaches another.
    for (auto& c : cases) {
        TWindowWidths w;
        w.FirstShow();
        for (auto& s : c.Steps)
            EXPECT_EQ(s.Do(w), s.Width) << c.Name << ": " << s.What;
    }
}

// Each panel maps to one mode. The editor maps to nullopt, so the process list keeps the mode it
// had.
TEST(ProcessListMode, OnePerPanel) {
    EXPECT_EQ(ProcessListMode(TWindowPanel::Sections), countActive);
    EXPECT_EQ(ProcessListMode(TWindowPanel::MessageHistory), countActive);
    EXPECT_EQ(ProcessListMode(TWindowPanel::Processes), fullActive);
    EXPECT_EQ(ProcessListMode(TWindowPanel::Collapsed), notActive);
    EXPECT_EQ(ProcessListMode(TWindowPanel::Editor), std::nullopt) << "the editor changes nothing";
}

TEST(FeedFreshness, StaleFromTheFirstLossUntilTheNextBatch) {
    // TDateTime counts in days: 0.5 / 24 is half an hour, 0.1 is 2 h 24 min, and 1.2 passes
    // midnight.
    const TDateTime nine = EncodeDateTime(2026, 12, 13, 9, 12, 5, 0);
    TFeedFreshness f;
    EXPECT_FALSE(f.Stale());
    EXPECT_EQ(f.Text(nine), "");
    // ReaderEvent returns true only when the line changes. The first Connecting makes the feed
    // stale since 09:12:05.
    EXPECT_TRUE(f.ReaderEvent(dse_Connecting, nine));
    EXPECT_EQ(f.Text(nine + 0.5 / 24), "No connection to the log service since 09:12:05");
    // Once the feed is stale, later losses return false and StaleSince stays at the first loss.
    EXPECT_FALSE(f.ReaderEvent(dse_Disconnected, nine + 0.1)) << "stale since the first";
    EXPECT_FALSE(f.ReaderEvent(dse_Connected, nine + 0.1)) << "connected is not live yet";
    EXPECT_TRUE(f.Stale());
    // nine + 1.2 falls on the next day, so the text adds the date of the loss.
    EXPECT_EQ(f.Text(nine + 1.2), "No connection to the log service since 2026-12-13 09:12:05")
        << "another day names the date";
    // Only a status batch ends staleness. A second batch finds nothing to clear and returns false.
    EXPECT_TRUE(f.StatusBatch());
    EXPECT_FALSE(f.Stale());
    EXPECT_FALSE(f.StatusBatch());
    // While the feed is live, none of these three events makes it stale.
    for (TDataSourceEvent other : {dse_Connected, dse_MissedMessages, dse_GenericError})
        EXPECT_FALSE(f.ReaderEvent(other, nine)) << int(other);
    // A new loss starts a new stale period at its own time.
    EXPECT_TRUE(f.ReaderEvent(dse_Disconnected, nine + 2));
    EXPECT_DOUBLE_EQ(f.StaleSince(), nine + 2);
}

// A silent feed is not a stale one: the line says when data last came and nothing is greyed;
// new data clears it, and a lost connection says more than silence.
TEST(FeedFreshness, ASilentFeedSaysWhenDataLastCame) {
    // The 400 ms are dropped in the text, which shows whole seconds.
    const TDateTime lastData = EncodeDateTime(2026, 12, 13, 14, 2, 11, 400);
    TFeedFreshness f;
    EXPECT_TRUE(f.Silence(true, lastData));
    EXPECT_FALSE(f.Stale()) << "silence greys nothing";
    EXPECT_EQ(f.Text(lastData + 0.5 / 24), "last data at 14:02:11");
    // Half a day after 14:02:11 is 02:02:11 on the next day, so the date is named.
    EXPECT_EQ(f.Text(lastData + 0.5), "last data at 2026-12-13 14:02:11") << "once not today";
    EXPECT_TRUE(f.Silence(true, lastData)) << "told again after midnight: drawn again, dated";
    // Ending the silence empties the line and returns true. Ending it again changes nothing and
    // returns false.
    EXPECT_TRUE(f.Silence(false, lastData + 0.6));
    EXPECT_EQ(f.Text(lastData + 0.6), "");
    EXPECT_FALSE(f.Silence(false, lastData + 0.7));

    // The Disconnected at lastData + 0.1 (16:26:11) replaces the silence line. The silence told
    // while stale is still kept: after the status batch, the line falls back to 14:02:11.
    EXPECT_TRUE(f.Silence(true, lastData));
    EXPECT_TRUE(f.ReaderEvent(dse_Disconnected, lastData + 0.1));
    EXPECT_EQ(f.Text(lastData + 0.2), "No connection to the log service since 16:26:11");
    EXPECT_FALSE(f.Silent()) << "the lost connection ends the silence";
    EXPECT_FALSE(f.Silence(true, lastData)) << "while stale the line speaks of the connection";
    EXPECT_TRUE(f.StatusBatch());
    EXPECT_EQ(f.Text(lastData + 0.2), "last data at 14:02:11");
}
