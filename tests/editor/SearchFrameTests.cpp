// The search frame on a real editing component, headless: what it sets up on the editor, the
// highlights after a caret move, commenting, searching without wrapping, the replace dialog.
#include "EditorFixture.h"

#include "editor/SearchFrameLogic.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

using namespace cv;

namespace {

using SearchFrameTest = cvtest::TEditorFixture;

// Attaching sets the lexer, the modification mask, the margin, the indent, the guides, the colours
// and the indicators. The numbers checked here are what the frame writes into the component.
TEST_F(SearchFrameTest, AttachingSetsUpTheEditorAndDetachingLetsItGo) {
    EXPECT_EQ(Editor->GetLexer(), SciLexerContainer);
    EXPECT_EQ(Editor->GetModEventMask(), SciModEventMaskInsertDelete);
    EXPECT_EQ(Editor->GetMarginWidthN(0), 32);
    EXPECT_EQ(Editor->GetIndent(), 4);
    EXPECT_EQ(Editor->GetIndentationGuides(), SciIndentGuidesLookBoth);
    EXPECT_EQ(Editor->StyleGetFore(LumoStyle::Command), 0x800000);
    EXPECT_EQ(Editor->IndicGetStyle(LumoIndicatorBlockMatch), SciIndicStraightBox);
    EXPECT_FALSE(Frame->isVisibleTo(&FWindow)) << "the bar starts hidden";
    Load("#FOO X\r\n#SET Y = 1");
    // "#FOO" is no command Lumo knows, so it is styled as an error. The "#SET" starting at byte 8,
    // right after "#FOO X\r\n", is styled as a command.
    EXPECT_EQ(Editor->GetStyleAt(0), LumoStyle::Error) << "the styler styles on demand";
    EXPECT_EQ(Editor->GetStyleAt(8), LumoStyle::Command);

    TDScintilla other(&FWindow);
    // Moving the frame to another component clears the lexer and every handler on the first one,
    // and sets the handlers on the new one.
    Frame->ScintillaInstance(&other);
    EXPECT_EQ(Editor->GetLexer(), SciLexerNone);
    EXPECT_FALSE(Editor->OnUpdateUI);
    EXPECT_FALSE(Editor->OnStyleNeeded);
    EXPECT_FALSE(Editor->OnChange);
    EXPECT_TRUE(other.OnUpdateUI);
    // Puts the frame back on Editor for the rest of the fixture.
    Frame->ScintillaInstance(Editor);
}

// Marks returns one character per byte, '~' where the indicator is set, with the blanks after the
// last mark dropped. In the first case, BLOCK fills 1 to 5 and the last BLOCK_END fills 29 to 37.
TEST_F(SearchFrameTest, BlockKeywordsAtTheCaretMarkTheirPartnerOrStandAlone) {
    struct TCase {
        const char* Text;
        std::string Matched;   // indicator 10
        std::string Unmatched; // indicator 11
    } cases[] = {
        {"#BLO|CK\r\n#BLOCK\r\n#BLOCK_END\r\n#BLOCK_END",
         " ~~~~~" + std::string(23, ' ') + "~~~~~~~~~", ""},
        {"#LOOP_WITH I = 1 .. 10\r\n#LOOP_E|ND", " ~~~~~~~~~               ~~~~~~~~", ""},
        {"#CA|SE X\r\n#WHEN 1 #DO #SET Y = 2", "", " ~~~~"},
        {"#BLOCK ; #BLOCK_E|ND", "", ""},
        {"#SE|T X = 1", "", ""},
    };
    for (const TCase& c : cases) {
        Load(c.Text);
        // Even an update with no flags recomputes the block marks around the caret.
        Frame->ScintillaUpdate(0);
        EXPECT_EQ(Marks(LumoIndicatorBlockMatch), c.Matched) << c.Text;
        EXPECT_EQ(Marks(LumoIndicatorBlockUnmatched), c.Unmatched) << c.Text;
    }
    // A caret move off the word clears the marks.
    Load("#BLO|CK\r\n#BLOCK_END");
    Frame->ScintillaUpdate(0);
    Editor->SetEmptySelection(Editor->GetLength());
    Editor->GotoPos(Editor->GetLength() - 1);
    Editor->SetEmptySelection(7);
    Frame->ScintillaUpdate(0);
    // At 7 the caret is off the word "BLOCK", so the marks set for it are gone.
    EXPECT_EQ(Marks(LumoIndicatorBlockMatch), "");
}

TEST_F(SearchFrameTest, BlockMatchingStylesTheTextItSearchesFirst) {
    // Only a few lines have been shown (styled); a commented closing word far below must not
    // count.
    std::string text = "#BLO|CK\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "  #SET A = " + std::to_string(i) + "\r\n";
    text += "; #BLOCK_END\r\n#BLOCK_END";
    const size_t caret = text.find('|');
    text.erase(caret, 1);
    Editor->SetText(text);
    // Only the first 40 bytes get styles. The assertion below checks that the commented
    // "#BLOCK_END" is still unstyled when the search starts.
    Editor->Colourise(0, 40);
    ASSERT_LT(Editor->GetEndStyled(), 1000);
    Editor->SetEmptySelection(static_cast<int>(caret));
    Frame->ScintillaUpdate(0);
    // The mark lies on the last BLOCK_END, three bytes before the end. The offset 4 past "; "
    // points inside the commented word, which must stay unmarked.
    EXPECT_TRUE(Editor->IndicatorValueAt(LumoIndicatorBlockMatch, Editor->GetLength() - 3));
    EXPECT_FALSE(Editor->IndicatorValueAt(LumoIndicatorBlockMatch,
                                          static_cast<int>(text.rfind("; #BLOCK_END")) + 4));
}

TEST_F(SearchFrameTest, TheWholeStatementAroundTheCaretGetsMarkerZero) {
    const std::string text =
        "#SET X = 0\r\n#SET A = B -\r\n   + C - ; note\r\n   + D\r\n#SET Y = 1 -\t\r\nZ";
    for (int line = 1; line <= 3; ++line) {
        Load(text);
        Editor->SetEmptySelection(Editor->PositionFromLine(line) + 2);
        Frame->ScintillaUpdate(0);
        EXPECT_EQ(LinesWithMarker(LumoMarkerStatement), (std::vector<int>{1, 2, 3})) << line;
    }
    Editor->SetEmptySelection(Editor->PositionFromLine(4));
    Frame->ScintillaUpdate(0);
    EXPECT_EQ(LinesWithMarker(LumoMarkerStatement), (std::vector<int>{4, 5}))
        << "a tab after the dash continues, as the styler reads it";
}

TEST_F(SearchFrameTest, AnInvalidRegularExpressionSaysWhyAValidOneThatFailsSaysNoMatch) {
    // Each pattern the check calls invalid finds nothing in the component, even in a text
    // that holds what it would match were it read otherwise.
    const char* invalid[] = {"\\(ab", "ab\\)", "[ab", "*ab", "\\(ab\\)*", "\\(\\)", "\\2"};
    Load("ab (ab) ab) [ab *ab ab* () \\2 2 abab");
    for (const char* pattern : invalid) {
        ASSERT_FALSE(RegexError(pattern).empty()) << pattern;
        // FindText returns an empty range for each of these patterns, even though the text holds
        // their characters read literally.
        EXPECT_EQ(Editor->FindText(SciFindRegExp, 0, Editor->GetLength(), pattern), TSciRange{})
            << pattern;
    }
    Frame->RegEx->click();
    Frame->SearchField->setText("\\(ab");
    Frame->SearchNext();
    Frame->SearchField->setText("zz*q");
    Frame->SearchNext();
    // The first search reports the reason RegexError gives. The second pattern is valid, but the
    // text has no 'q', so it only reports that nothing was found.
    EXPECT_EQ(Boxes, (QStringList{"Invalid regular expression: missing \\)", "No match found"}));
}

TEST_F(SearchFrameTest, SelectingTwoCharactersMarksEveryOccurrence) {
    Load("abc abc ab\xC3\xA9\xC3\xA9 abd");
    Editor->SetSel(0, 1);
    Frame->ScintillaUpdate(SciUpdateSelection);
    EXPECT_EQ(Marks(LumoIndicatorFind), "");
    Editor->SetSel(0, 2);
    Frame->ScintillaUpdate(SciUpdateSelection);
    // The selection "ab" is marked at 0, 4, 8 and 15. A single selected character marks nothing.
    EXPECT_EQ(Marks(LumoIndicatorFind), "~~  ~~  ~~     ~~");
    Editor->SetSel(10, 12); // one character of two bytes
    Frame->ScintillaUpdate(SciUpdateSelection);
    // Bytes 10 to 12 are one character of two bytes, so the two-character threshold is counted in
    // characters, not bytes.
    EXPECT_EQ(Marks(LumoIndicatorFind), "");
    Editor->SetSel(10, 14);
    Frame->ScintillaUpdate(SciUpdateSelection);
    EXPECT_EQ(Marks(LumoIndicatorFind), "          ~~~~");
    Editor->SetEmptySelection(1); // a plain caret move removes the marks
    Frame->ScintillaUpdate(SciUpdateSelection);
    EXPECT_EQ(Marks(LumoIndicatorFind), "");
}

TEST_F(SearchFrameTest, SelectionMarkingSearchesTheTextItselfWithTheCaseOptionOnly) {
    // The last Find was a regular expression; the selection is still looked for as it is.
    Load("a.b axb A.B a.b\r\nab");
    Frame->RegEx->click();
    Frame->SearchField->setText("a*b");
    // The pattern finds "b" at 2: no position before it can match, since the '.' stops "a*b".
    Frame->SearchNext();
    ASSERT_EQ(Frame->FindProvider().Options(), so_RegEx);
    ASSERT_EQ(Editor->GetSelText(), "b") << "found as a regular expression";
    Editor->SetSel(0, 3);
    Frame->ScintillaUpdate(SciUpdateSelection);
    // The selection "a.b" is searched literally, so "axb" is not marked, while "A.B" is marked
    // because the case is ignored.
    EXPECT_EQ(Marks(LumoIndicatorFind), "~~~     ~~~ ~~~") << "not axb, any case";
    Frame->MatchCase->click();
    Frame->SearchNext(); // copies the options: match case and the regular expression
    Editor->SetSel(0, 3);
    Frame->ScintillaUpdate(SciUpdateSelection);
    // After SearchNext copied the match-case option, "A.B" is no longer marked.
    EXPECT_EQ(Marks(LumoIndicatorFind), "~~~         ~~~");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}

// Marking searches literally without the component where it gives the component's matches:
// with the case to match, or in ASCII text and needle.
TEST_F(SearchFrameTest, LiteralMarkingFindsWhatTheComponentsSearchFinds) {
    uint32_t state = 12345;
    // A fixed-seed linear congruential generator, so every run picks the same texts. below(n)
    // returns a value in [0, n).
    auto below = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    const std::vector<std::string> ascii = {"a", "A", "b", "B", " ", "_", "-", "\r\n"};
    const std::vector<std::string> utf8 = {"a", "A", "\xC3\xA9", "\xC3\x89", " ", "\r\n"};
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const bool unicode = round % 3 == 2; // e acute in both cases
        const std::vector<std::string>& characters = unicode ? utf8 : ascii;
        std::vector<std::string> chosen;
        for (int i = 0; i < 300; ++i)
            chosen.push_back(characters[below(static_cast<uint32_t>(characters.size()))]);
        std::string text;
        for (const std::string& c : chosen)
            text += c;
        Editor->SetText(text);
        const std::string shown = Editor->GetText();
        ASSERT_EQ(shown, text);
        // first is below 250, and the needle takes at most 5 pieces, so it stays inside the 300
        // chosen pieces and occurs at least once.
        const size_t first = below(250);
        std::string needle;
        for (size_t i = first, n = 1 + below(5); i < first + n; ++i)
            needle += chosen[i];
        for (const bool matchCase : {true, false}) {
            // Without match case in UTF-8 text, the component's own search is used, so there is
            // nothing literal to compare against.
            if (unicode && !matchCase)
                continue; // the component folds more than ASCII; that goes to its search
            const int flags = matchCase ? SciFindMatchCase : 0;
            const auto component = FindAllMatches(
                [&](int s, int e) { return Editor->FindText(flags, s, e, needle); }, shown);
            // The literal search must give exactly the ranges that stepping the component's
            // FindText through FindAllMatches gives.
            EXPECT_EQ(FindAllLiteral(shown, needle, matchCase), component)
                << round << ": " << needle << (matchCase ? " (case)" : "");
            ++compared;
        }
    }
    // Rounds 2, 5, … 59 are the 20 UTF-8 rounds, compared with match case only. The other 40
    // rounds are compared both ways. That makes 20 + 80 = 100.
    EXPECT_EQ(compared, 100);
}

TEST_F(SearchFrameTest, CommentingInsertsAndUncommentingDeletesTheFirstSemicolonPerLine) {
    struct TCase {
        const char* Text;
        int SelStart, SelEnd; // -1: the caret at 0
        bool Commented;
        const char* Result;
    } cases[] = {
        {"A = 1\r\nB = 2", -1, -1, true, ";A = 1\r\nB = 2"},
        {"A = 1\r\n\r\n;B\r\nC", 0, 9, true, ";A = 1\r\n;\r\n;;B\r\nC"},
        {"A = 1\r\nB\r\nC", 3, 7, true, ";A = 1\r\n;B\r\nC"}, // ends at line 1's start: taken in
        {"A = 1 ; note\r\nB = 2", 0, 9, false, "A = 1  note\r\nB = 2"},
        {"A = 1\r\n;B ; c", 0, 10, false, "A = 1\r\nB ; c"},
    };
    // Commenting puts one ';' at the start of each line, even an empty or already commented one.
    // Uncommenting deletes only the first ';' of each line, so "A = 1 ; note" keeps both blanks,
    // and a line without a ';' stays as it is.
    for (const TCase& c : cases) {
        Load(c.Text);
        if (c.SelStart >= 0)
            Editor->SetSel(c.SelStart, c.SelEnd);
        Frame->SetCommented(c.Commented);
        EXPECT_EQ(Editor->GetText(), c.Result) << c.Text;
    }
    // One step for undo per line.
    Load("A\r\nB");
    Editor->EmptyUndoBuffer();
    Editor->SelectAll();
    Frame->SetCommented(true);
    ASSERT_EQ(Editor->GetText(), ";A\r\n;B");
    Editor->Undo();
    EXPECT_EQ(Editor->GetText(), ";A\r\nB");
}

TEST_F(SearchFrameTest, CommentingManyLinesRaisesOneChangeAndClearsTheErrorRow) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "#SET A = " + std::to_string(i) + "\r\n";
    Load(text);
    Frame->MarkErrorRow(3, 2);
    EXPECT_EQ(LinesWithMarker(LumoMarkerErrorRow), std::vector<int>{2});
    EXPECT_EQ(Editor->GetCurrentPos(), Editor->PositionFromLine(2) + 1);
    int modified = 0;
    // Counts every modification event the component sends while the 200 lines are commented.
    Editor->OnModified = [&](const TSciModification&) { ++modified; };
    Editor->SelectAll();
    Frame->SetCommented(true);
    // Commenting 200 lines raises one modification event, not 200. The mask is the same again
    // afterwards.
    EXPECT_EQ(modified, 1);
    EXPECT_TRUE(LinesWithMarker(LumoMarkerErrorRow).empty()) << "an edit clears the error row";
    EXPECT_EQ(Editor->GetModEventMask(), SciModEventMaskInsertDelete);
    // The handler captures the local counter, so it is removed before the counter goes out of
    // scope.
    Editor->OnModified = nullptr;
}

TEST_F(SearchFrameTest, FindNextAndPreviousStopAtTheEndsWithoutWrapping) {
    Load("x a x A x");
    Frame->SearchField->setText("a");
    Frame->SearchNext();
    EXPECT_EQ(Editor->GetSelectionStart(), 2);
    Frame->SearchNext();
    EXPECT_EQ(Editor->GetSelectionStart(), 6);
    EXPECT_TRUE(Boxes.isEmpty());
    Frame->SearchNext();
    // After the last match at 6, another search finds nothing, reports it, and leaves the previous
    // match selected. Searches do not wrap around.
    EXPECT_EQ(Boxes, QStringList{"No match found"});
    EXPECT_EQ(Editor->GetSelectionStart(), 6) << "the last match stays selected";
    EXPECT_EQ(Editor->GetSelectionEnd(), 7);
    Frame->SearchPrevious();
    EXPECT_EQ(Editor->GetSelectionStart(), 2);
    Frame->SearchPrevious();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Editor->GetSelectionStart(), 2);

    Frame->MatchCase->click();
    EXPECT_EQ(Frame->Options(), so_MatchCase);
    Editor->SetEmptySelection(0);
    Frame->SearchField->setText("A");
    Frame->SearchNext();
    // With match case on, "A" skips the "a" at 2 and is found at 6.
    EXPECT_EQ(Editor->GetSelectionStart(), 6);
}

TEST_F(SearchFrameTest, EnterSearchesWithTheOptionsLastCopied) {
    Load("a A");
    Frame->MatchCase->click(); // not yet copied to the provider
    Frame->SearchField->setText("A");
    // Key 13 runs the search with the provider's options. The box just clicked is not copied yet,
    // so "A" is found ignoring case at 0.
    Frame->SearchFieldKeyPress(13);
    EXPECT_EQ(Editor->GetSelectionStart(), 0);
    Editor->SetEmptySelection(0);
    Frame->SearchNext();
    // SearchNext copies the options first, so the same needle now matches only the "A" at 2.
    EXPECT_EQ(Editor->GetSelectionStart(), 2);
}

TEST_F(SearchFrameTest, AnEmptyRegularExpressionMatchNeverHoldsTheSearchInPlace) {
    Load("a\xC3\xA9z");
    Frame->RegEx->click();
    Frame->SearchField->setText("q*");
    std::vector<int> carets;
    // At most six searches, stopping at the first box. An empty match must never keep the caret
    // where it is.
    for (int i = 0; i < 6 && Boxes.isEmpty(); ++i) {
        Frame->SearchNext();
        carets.push_back(Editor->GetCurrentPos());
    }
    // From 0 the caret moves to 1, then past the two-byte character to 3. The third search finds
    // nothing and leaves the caret at 3.
    EXPECT_EQ(carets, (std::vector<int>{1, 3, 3})) << "one character on each time, to the last";
    EXPECT_EQ(Boxes, QStringList{"No match found"});
    // Marking every match ends too.
    Frame->OpenSearch();
    // Marking every match of "q*" leaves nothing marked, and the marking comes to an end.
    EXPECT_EQ(Marks(LumoIndicatorFind), "");
}

TEST_F(SearchFrameTest, OpeningTakesTheSelectionAndMarksClosingClearsEverything) {
    FWindow.show();
    Load("abc x abc");
    Editor->SetSel(0, 3);
    int closed = 0;
    Frame->OnSearchClose = [&] { ++closed; };
    Frame->OpenSearch();
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_EQ(Frame->SearchField->text(), "abc");
    EXPECT_TRUE(Frame->FindNextButton->isEnabled());
    // Opening puts the selected "abc" in the field and marks both occurrences, at 0 and 6.
    EXPECT_EQ(Marks(LumoIndicatorFind), "~~~   ~~~");
    Frame->CloseSearch();
    EXPECT_FALSE(Frame->isVisible());
    EXPECT_EQ(Marks(LumoIndicatorFind), "");
    EXPECT_TRUE(Editor->GetSelectionEmpty());
    EXPECT_EQ(closed, 1);
    Frame->SearchField->clear();
    // With the field empty, both find buttons are disabled.
    EXPECT_FALSE(Frame->FindNextButton->isEnabled());
    EXPECT_FALSE(Frame->FindPrevButton->isEnabled());
}

TEST_F(SearchFrameTest, ADisplayUpdateDrivesTheHighlightsAndReportsTheCaret) {
    FWindow.show();
    Load("#SET A = 1\r\n  #BLOCK\r\n  #BLOCK_END");
    std::vector<std::pair<int, int>> moves;
    Frame->OnCaretMove = [&](TDScintilla&, int line, int column) {
        moves.emplace_back(line, column);
    };
    Editor->SetEmptySelection(Editor->PositionFromLine(1) + 4);
    // Real repaints and event processing drive the update, up to 20 tries, until the frame reports
    // a caret move.
    for (int i = 0; i < 20 && moves.empty(); ++i) {
        Editor->viewport()->repaint();
        QApplication::processEvents();
    }
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), std::make_pair(2, 5));
    // BLOCK fills bytes 15 to 19 and its BLOCK_END fills bytes 25 to 33.
    EXPECT_EQ(Marks(LumoIndicatorBlockMatch), "               ~~~~~     ~~~~~~~~~");
    EXPECT_EQ(LinesWithMarker(LumoMarkerStatement), std::vector<int>{1});
}

class ReplaceDialogTest : public SearchFrameTest {
protected:
    ReplaceDialogTest() : Dialog(&FWindow, Editor) {
        // Messages go into Boxes instead of a window, so the tests can read them.
        Dialog.InformationBox = [this](const QString& text) { Boxes << text; };
    }
    TSCReplaceDialog Dialog;
};

TEST_F(ReplaceDialogTest, OpensOnTheSelectionAndFindsBothWaysWithoutWrapping) {
    EXPECT_TRUE(Dialog.DownButton->isChecked());
    EXPECT_FALSE(Dialog.FindNextButton->isEnabled()) << "nothing to find";
    Load("one two one two one");
    Editor->SetSel(4, 7);
    // Execute takes the selection into the find field. The next search starts after it and finds
    // the "two" at 12.
    Dialog.Execute();
    EXPECT_EQ(Dialog.FindWhat->text(), "two");
    Dialog.FindClick();
    EXPECT_EQ(Editor->GetSelectionStart(), 12);
    Dialog.FindClick();
    EXPECT_EQ(Boxes, QStringList{"No match found"});
    EXPECT_EQ(Editor->GetSelectionStart(), 12);
    EXPECT_EQ(Editor->GetSelectionEnd(), 15);
    Dialog.UpButton->setChecked(true);
    Dialog.FindClick();
    // Going up, the "two" at 4 is found. Another search upward reports the second box and keeps
    // that selection.
    EXPECT_EQ(Editor->GetSelectionStart(), 4);
    Dialog.FindClick();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Editor->GetSelectionStart(), 4);
    Dialog.hide();
}

TEST_F(ReplaceDialogTest, ReplaceChangesOnlyASelectionThatIsTheFindText) {
    Load("Two two");
    Dialog.FindWhat->setText("two");
    Dialog.ReplaceWith->setText("2");
    Editor->SetSel(0, 3);
    Dialog.ReplaceClick();
    // "Two" is the find text once the case is ignored, so it becomes "2".
    EXPECT_EQ(Editor->GetText(), "2 two") << "ignoring case unless Match case";
    EXPECT_EQ(Editor->GetSelectionEnd(), 1) << "the next match is not searched for";
    Load("Two two");
    Dialog.MatchCaseBox->setChecked(true);
    Editor->SetSel(0, 3);
    Dialog.ReplaceClick();
    // With match case, "Two" is not the find text, and so it is not replaced.
    EXPECT_EQ(Editor->GetText(), "Two two");
    Editor->SetSel(0, 2);
    Dialog.ReplaceClick();
    // "Tw" is only part of the find text, so the text stays unchanged.
    EXPECT_EQ(Editor->GetText(), "Two two");
}

TEST_F(ReplaceDialogTest, ReplaceAllResumesAfterEachReplacementAsOneStepForUndo) {
    struct TCase {
        const char* Text;
        const char* Find;
        const char* With;
        // In the cases, "aXab" shows that inserted text is not searched again. "b b Ab" shows that
        // with whole word the "A" inside "Ab" is left.
        bool MatchCase, WholeWord;
        const char* Result;
    } cases[] = {
        {"ab", "a", "aXa", false, false, "aXab"},    {"A a Ab", "a", "b", false, false, "b b bb"},
        {"A a Ab", "a", "b", true, false, "A b Ab"}, {"A a Ab", "a", "b", false, true, "b b Ab"},
        {"xyz", "q", "r", false, false, "xyz"},
    };
    for (const TCase& c : cases) {
        Load(c.Text);
        Editor->EmptyUndoBuffer();
        Dialog.FindWhat->setText(QString::fromUtf8(c.Find));
        Dialog.ReplaceWith->setText(QString::fromUtf8(c.With));
        Dialog.MatchCaseBox->setChecked(c.MatchCase);
        Dialog.WholeWordBox->setChecked(c.WholeWord);
        Dialog.ReplaceAllClick();
        EXPECT_EQ(Editor->GetText(), c.Result) << c.Text << " / " << c.Find;
        // Undo is tried only when something was replaced; otherwise it would take back an earlier
        // step.
        if (std::string(c.Text) != c.Result) {
            Editor->Undo();
            EXPECT_EQ(Editor->GetText(), c.Text) << "one undo takes it all back";
        }
    }
}

// Without an assistive technology the control offers a plain accessible widget (the
// component's own counts characters at every caret move); when accessibility comes on, the
// plain ones are dropped, so that the next question gets the component's own.
TEST(DScintillaAccessibility, PlainWhileInactiveAndDroppedWhenAccessibilityComesOn) {
    // The test needs accessibility to be off at its start. It is switched off again at the end, so
    // later tests also start with it off.
    ASSERT_FALSE(QAccessible::isActive());
    TDScintilla editor;
    editor.SetText("abc");
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&editor);
    ASSERT_TRUE(plain);
    // The plain interface offers no text interface, only the role of editable text.
    EXPECT_FALSE(plain->textInterface());
    EXPECT_EQ(plain->role(), QAccessible::EditableText);
    const QAccessible::Id before = QAccessible::uniqueId(plain);
    QAccessible::setActive(true); // what the platform's bridge reports when a reader starts
    QAccessibleInterface* again = QAccessible::queryAccessibleInterface(&editor);
    ASSERT_TRUE(again);
    // A different id means that the plain interface was dropped once accessibility came on, and a
    // new one was made.
    EXPECT_NE(QAccessible::uniqueId(again), before);
    QAccessible::setActive(false);
}

} // namespace
