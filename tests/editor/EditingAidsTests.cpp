// The editing aids on a real editing component beside the search frame, headless: folding,
// the line-number margin, going to a match or an error; completion, indentation and their keys.
#include "EditorFixture.h"

#include "editor/SearchFrameLogic.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QWheelEvent>

using namespace cv;

namespace {

using EditingAidsTest = cvtest::TEditorFixture;

TEST_F(EditingAidsTest, FoldingTheCaretsBlockHidesItAndLeavesTextAndStylesAlone) {
    // The fold margin is already set up by the fixture's wiring, before any text is loaded, with
    // the width and folder mask the aids define.
    EXPECT_EQ(Editor->GetMarginWidthN(LumoFoldMargin), LumoFoldMarginWidth);
    EXPECT_EQ(Editor->GetMarginMaskN(LumoFoldMargin), SciMaskFolders);
    const std::string text = "#BLOCK\r\n  #SET A = 1\r\n  #LOOP X < 2\r\n    #SET B = \"y\" ; c\r\n"
                             "  #LOOP_END\r\n#BLOCK_END\r\n#SET C = 3";
    Load(text);
    // Collects one style byte per position, so comparing the result before and after shows that
    // folding restyles nothing.
    auto styles = [&] {
        std::string s;
        for (int i = 0; i < Editor->GetLength(); ++i)
            s += static_cast<char>(Editor->GetStyleAt(i));
        return s;
    };
    const std::string before = styles();
    Editor->SetEmptySelection(Editor->PositionFromLine(3) + 6);
    EXPECT_TRUE(Aids->FoldCaretBlock(true));
    EXPECT_EQ(HiddenLines(), (std::vector<int>{3, 4})) << "the LOOP, the innermost block";
    EXPECT_EQ(Editor->LineFromPosition(Editor->GetCurrentPos()), 2) << "the caret stays in sight";
    Editor->SetEmptySelection(Editor->PositionFromLine(1));
    EXPECT_TRUE(Aids->FoldCaretBlock(true));
    EXPECT_EQ(HiddenLines(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Editor->GetText(), text);
    EXPECT_EQ(styles(), before);
    Editor->SetEmptySelection(0);
    EXPECT_TRUE(Aids->FoldCaretBlock(false));
    EXPECT_EQ(HiddenLines(), (std::vector<int>{3, 4})) << "the inner block stays folded";
    Editor->SetEmptySelection(Editor->PositionFromLine(6));
    EXPECT_FALSE(Aids->FoldCaretBlock(true)) << "no block around the last line";
}

TEST_F(EditingAidsTest, FoldingStylesAheadToTheBlocksEndAndAnEditThatEndsTheBlockShowsIt) {
    std::string text = "#BLOCK\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "  #SET A = " + std::to_string(i) + "\r\n";
    text += "#BLOCK_END\r\n#SET B = 1";
    Editor->SetText(text);
    Editor->Colourise(0, 40);
    ASSERT_LT(Editor->GetEndStyled(), 1000);
    Editor->SetEmptySelection(0);
    ASSERT_TRUE(Aids->FoldCaretBlock(true));
    EXPECT_FALSE(Editor->GetLineVisible(3001)) << "the closing line belongs to the block";
    EXPECT_TRUE(Editor->GetLineVisible(3002));
    // The opening keyword broken: nothing is folded any more, and nothing stays hidden.
    Editor->InsertText(6, "X");
    // Inserting X at 6 turns the keyword into BLOCKX, which opens nothing. After restyling, the
    // header is gone, and the lines it hid have to be shown again rather than left hidden.
    Editor->Colourise(0, -1);
    for (int line : {1, 1500, 3001})
        EXPECT_TRUE(Editor->GetLineVisible(line)) << line;
}

// 20160 lines that each end in CR LF make 20161 lines, five digits, so the margin must fit the
// width of "20161" in the line-number style. Reloading one line drops it back to the fixed base
// width.
TEST_F(EditingAidsTest, TheLineNumberMarginWidensForMoreDigits) {
    EXPECT_EQ(Editor->GetMarginWidthN(0), LumoMarginWidth);
    std::string text;
    for (int i = 0; i < 20160; ++i)
        text += "#SET A = 1\r\n";
    Editor->SetText(text);
    const int wide = Editor->GetMarginWidthN(0);
    EXPECT_GE(wide, Editor->TextWidth(SciStyleLineNumber, "20161"));
    Editor->SetText("A");
    EXPECT_EQ(Editor->GetMarginWidthN(0), LumoMarginWidth) << "and narrows again";
}

// Targets are positions in the text with the bar removed. For keywords the caret lands on the
// partner's word just after its #: in the first case the last BLOCK_END's # is at 32, so the
// target is 33, and the inner BLOCK pair is passed over.
TEST_F(EditingAidsTest, GoToMatchJumpsToThePartnerKeywordOrBrace) {
    struct TCase {
        const char* Text; // "|" the caret
        int Target;       // -1: no match, the caret stays
    } cases[] = {
        {"#BLO|CK\r\n  #BLOCK\r\n  #BLOCK_END\r\n#BLOCK_END", 33},
        {"#BLOCK\r\n#BLOCK_E|ND", 1},
        {"#SET A = F(|B, (C))", 18}, // the brace before the caret: after its partner
        {"#SET A = F|(B, (C))", 17}, // the brace at the caret: onto its partner
        {"#SET A = F(B, (C))|", 11},
        {"#CA|SE X", -1}, // an unmatched block word
        {"#SET A = |1", -1},
    };
    for (const TCase& c : cases) {
        std::string text = c.Text;
        // In "#SET A = F(B, (C))" the outer braces are at 10 and 17. A caret at 11 follows the (
        // at 10 and lands after its partner, at 18. A caret at 10 lands on 17. A caret at 18,
        // after the last ), lands at 11.
        const int caret = static_cast<int>(text.find('|'));
        Load(text);
        // A failed match must leave the caret where the bar was.
        EXPECT_EQ(Aids->GoToMatch(), c.Target >= 0) << c.Text;
        EXPECT_EQ(Editor->GetCurrentPos(), c.Target >= 0 ? c.Target : caret) << c.Text;
    }
}

TEST_F(EditingAidsTest, GoToErrorStepsThroughTheSquigglesBothWaysAndStops) {
    std::string text = "#FOO\r\nA*B\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "#SET A = 1\r\n";
    text += "#BAR";
    Editor->SetText(text);
    Editor->Colourise(0, 20); // only the top is styled, as a window shows it
    Editor->SetEmptySelection(0);
    std::vector<std::string> found;
    // Each successful step selects the error's text; the loop ends at the first false return,
    // which comes after #BAR.
    while (Aids->GoToError(true))
        found.push_back(Editor->GetSelText());
    EXPECT_EQ(found, (std::vector<std::string>{"#FOO", "*", "#BAR"}));
    EXPECT_EQ(Editor->GetSelText(), "#BAR") << "the last one stays selected";
    found.clear();
    // Going back from the selection on #BAR visits the other two in reverse order and stops after
    // #FOO.
    while (Aids->GoToError(false))
        found.push_back(Editor->GetSelText());
    EXPECT_EQ(found, (std::vector<std::string>{"*", "#FOO"}));
}

TEST_F(EditingAidsTest, MarkingAnErrorRowInAFoldedBlockUnfoldsIt) {
    Load("#BLOCK\r\n  #SET A = 1\r\n#BLOCK_END");
    ASSERT_TRUE(Aids->FoldCaretBlock(true));
    ASSERT_FALSE(Editor->GetLineVisible(1));
    // Row 2 and column 3 count from 1, naming line index 1 and offset 2 within it. That spot is
    // inside the folded body, which the call has to unfold before it places the caret and the
    // marker.
    Frame->MarkErrorRow(2, 3);
    EXPECT_TRUE(Editor->GetLineVisible(1));
    EXPECT_EQ(Editor->GetCurrentPos(), Editor->PositionFromLine(1) + 2);
    EXPECT_EQ(LinesWithMarker(LumoMarkerErrorRow), std::vector<int>{1});
}

TEST_F(EditingAidsTest, AnElseOpenedOnTheClosingLineFoldsApartFromTheThenBranch) {
    Load("#IF X #THEN #BLOCK\r\n  #SET A = 1\r\n#BLOCK_END #ELSE #BLOCK\r\n  #SET A = 2\r\n"
         "#BLOCK_END\r\n#SET B = 1");
    Editor->SetEmptySelection(Editor->PositionFromLine(1));
    ASSERT_TRUE(Aids->FoldCaretBlock(true));
    EXPECT_EQ(HiddenLines(), std::vector<int>{1}) << "the THEN branch alone";
    EXPECT_EQ(Editor->GetLastChild(0), 1);
    Editor->SetEmptySelection(Editor->PositionFromLine(3));
    ASSERT_TRUE(Aids->FoldCaretBlock(true));
    EXPECT_EQ(HiddenLines(), (std::vector<int>{1, 3, 4}));
    // Ctrl+] from the THEN branch's BLOCK goes to the line the fold ends before.
    Editor->SetEmptySelection(14);
    ASSERT_TRUE(Aids->GoToMatch());
    EXPECT_EQ(Editor->LineFromPosition(Editor->GetCurrentPos()), 2);
}

TEST_F(EditingAidsTest, ZoomingRefitsTheLineNumberMargin) {
    // The window is shown and exposed so that the viewport has a real size and receives the wheel
    // events.
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "#SET A = 1\r\n";
    Load(text);
    // 151 lines need three digits, so at every zoom the margin must hold "999" in the line-number
    // style plus the padding.
    auto fits = [&] {
        return Editor->GetMarginWidthN(0) >=
               Editor->TextWidth(SciStyleLineNumber, "999") + LumoLineNumberPadding;
    };
    const int before = Editor->GetMarginWidthN(0);
    ASSERT_TRUE(fits());
    // Ctrl+wheel over the text, as a person zooms.
    const QPoint at(Editor->viewport()->width() / 2, 20);
    for (int i = 0; i < 6; ++i) {
        // Six notches of 120 with Ctrl held, sent straight to the viewport, raise the zoom above
        // 0, and the margin must widen for the larger digits.
        QWheelEvent wheel(at, Editor->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Editor->viewport(), &wheel);
    }
    EXPECT_GT(Editor->GetZoom(), 0);
    EXPECT_TRUE(fits()) << Editor->GetMarginWidthN(0);
    EXPECT_GT(Editor->GetMarginWidthN(0), before);
    // And the keys: Ctrl+Minus back down, Ctrl+Plus up again.
    Editor->setFocus();
    const int zoomed = Editor->GetZoom();
    QTest::keyClick(Editor, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(Editor->GetZoom(), zoomed);
    // Ctrl+Plus after Ctrl+Minus gives back the same zoom, so the two keys step by equal amounts.
    QTest::keyClick(Editor, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Editor->GetZoom(), zoomed);
    EXPECT_TRUE(fits());
    // At a negative zoom the digits need less than the base width, and the margin does not go
    // below LumoMarginWidth.
    Editor->SetZoom(-5);
    EXPECT_EQ(Editor->GetMarginWidthN(0), LumoMarginWidth) << "narrow again, to the least";
}

} // namespace
