// What the search frame works out without a window, on documents held in memory: statements,
// block matching, the lines of a comment command, the stepping of find-all and replace-all.
#include "editor/LumoDocument.h"
#include "editor/LumoScanner.h"
#include "editor/SearchFrameLogic.h"

#include "LumoCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cv;

namespace {

// Every byte of 0x80 or above counts as a word byte, so the bytes of a UTF-8 character never split
// a word. Digits, ASCII letters and the underscore count too.
bool IsWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
           (b >= 'a' && b <= 'z') || b == '_';
}

// The editing component's word around a position (word characters only).
TSciRange WordAround(std::string_view text, int pos) {
    // The range grows from pos in both directions while the bytes are word bytes. In "#BLOCK" with
    // pos 3, start stops at 1 (the '#') and end at 6, giving {1, 6}. Next to no word byte, the
    // range is empty, {pos, pos}.
    int start = pos;
    int end = pos;
    while (start > 0 && IsWordByte(text[static_cast<size_t>(start - 1)]))
        --start;
    while (end < static_cast<int>(text.size()) && IsWordByte(text[static_cast<size_t>(end)]))
        ++end;
    return {start, end};
}

// Takes the marker out of the text and returns where it stood (-1 without one).
int TakeMarker(std::string& text, char marker) {
    // Only the first occurrence of the marker is taken. Every later position in the text moves one
    // byte to the left as a result.
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return -1;
    text.erase(at, 1);
    return static_cast<int>(at);
}

// One block-matching case, written as Lumo text with the two markers still in it.
struct TBlockCase {
    const char* Name;
    const char* Text;     // "|" marks the caret, "$" the start of the expected match
    const char* Expected; // "none", "unmatched" or "matched"
};

// For every case with "matched", the '$' sits right before the word FindBlockMatch must report as
// the partner. Blanks after a '#' are not part of that word.
const TBlockCase BlockCases[] = {
    {"nesting is counted", "#B|LOCK\r\n#BLOCK\r\n#BLOCK_END\r\n#$BLOCK_END", "matched"},
    {"a closing word searches back", "#$BLOCK\r\n#BLOCK\r\n#BLOCK_END\r\n#BLOCK_E|ND", "matched"},
    {"LOOP_END finds LOOP_WITH", "#$LOOP_WITH I = 1 .. 10\r\n  #PRINT I\r\n#LOOP_E|ND", "matched"},
    {"LOOP_WITH finds the LOOP_END at its depth",
     "#LOOP_W|ITH I = 1 .. 3\r\n  #LOOP X < 2\r\n  #LOOP_END\r\n#$LOOP_END\r\n#LOOP_END",
     "matched"},
    {"LOOP and LOOP_WITH nest together",
     "#$LOOP X < 1\r\n  #LOOP_WITH J = 1 .. 2\r\n  #LOOP_END\r\n#LOOP_END|", "matched"},
    {"CASE without CASE_END", "#CA|SE X\r\n  #WHEN 1 #DO #SET Y = 2\r\n", "unmatched"},
    {"a closing word in a styled comment is passed over",
     "#BLO|CK\r\n  ; #BLOCK_END (not yet)\r\n#$BLOCK_END", "matched"},
    {"a closing word in a string counts", "#BLO|CK\r\n  #PRINT \"#$BLOCK_END here\"\r\n#BLOCK_END",
     "matched"},
    {"the caret in a comment marks nothing", "#BLOCK ; #BLOCK_E|ND", "none"},
    {"not a block word", "#SE|T A = 1\r\n#BLOCK_END", "none"},
    {"any letter case", "#bl|ock\r\n#$Block_End", "matched"},
    {"the word need not follow a #", "BLO|CK\r\n#$BLOCK_END", "matched"},
    {"blanks after the # are skipped", "#BLO|CK\r\n#  $BLOCK_END", "matched"},
    {"a word running on to a ; is another word", "#BLO|CK\r\n#BLOCK_END;note\r\n", "unmatched"},
    {"a tab does not end the word", "#BLO|CK\r\n#BLOCK_END\tX\r\n", "unmatched"},
    {"END of CASE_END searches back", "#$CASE A\r\n#BLOCK\r\n#BLOCK_END\r\n#CASE_|END", "matched"},
};

// A value-parameterised suite, so each entry of BlockCases runs and fails as its own test.
class BlockMatchTest : public ::testing::TestWithParam<TBlockCase> {};

TEST_P(BlockMatchTest, FindsTheWordThatOpensOrClosesTheSameBlock) {
    const TBlockCase& c = GetParam();
    std::string text = c.Text;
    // The caret is measured with the '$' still in the text. If the '$' stood before the caret,
    // removing it moves the caret one byte left. In "#$BLOCK…#BLOCK_E|ND", for example, the caret
    // index drops by one.
    int caret = TakeMarker(text, '|');
    const int expectedAt = TakeMarker(text, '$');
    if (expectedAt >= 0 && expectedAt < caret)
        --caret;
    // The whole text is styled before the search. The comment cases depend on which words are
    // styled as comment and on the line states of the comments.
    TLumoMemoryDocument doc(text);
    TLumoStylingScanner styler;
    styler.ScintillaInstance(&doc);
    styler.StyleSect(0, doc.GetLength()); // the line states of the comments

    // The caret's word comes from WordAround, so the case with no block word still passes a real
    // range, and FindBlockMatch must decide that nothing applies.
    const TBlockMatch m = FindBlockMatch(doc, TLumoBlockWords(), caret, WordAround(text, caret));
    const std::string expected = c.Expected;
    // "none" means the caret's word is no block word, or it stands in a comment. Applies is false
    // then, and no other field is checked.
    if (expected == "none") {
        EXPECT_FALSE(m.Applies) << c.Name;
        return;
    }
    ASSERT_TRUE(m.Applies) << c.Name;
    EXPECT_EQ(m.Word, WordAround(text, caret)) << c.Name;
    // "unmatched" is a block word with no partner at its depth, such as a CASE without a CASE_END.
    EXPECT_EQ(m.Matched, expected == "matched") << c.Name;
    if (expected == "matched") {
        EXPECT_EQ(m.Match.Start, expectedAt) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockMatchTest, ::testing::ValuesIn(BlockCases));

// What the search skips as comment does not depend on how far the editor has styled: the text
// searched is styled first.
TEST(BlockMatch, StylesWhatItSearchesSoCommentsFarAheadArePassedOver) {
    // The 5000 lines push the commented "#BLOCK_END" far beyond the 20 bytes styled below. A
    // search that trusted the existing styles would take the commented word for the partner.
    std::string text = "#BLOCK\r\n";
    for (int i = 0; i < 5000; ++i)
        text += "  #SET A = " + std::to_string(i) + "\r\n";
    text += "; #BLOCK_END in a comment\r\n#BLOCK_END\r\n";
    TLumoMemoryDocument doc(text);
    TLumoStylingScanner styler;
    styler.ScintillaInstance(&doc);
    styler.StyleSect(0, 20); // as far as a window of a few lines shows
    int styled = 20;
    int calls = 0;
    // The caret at 2 lies inside "BLOCK", whose word is {1, 6}. The callback gets a position the
    // search needs styled and returns how far the styles now reach. It styles from the start of
    // the line holding the old end, so each run of the styler begins at a line start.
    const TBlockMatch m = FindBlockMatch(doc, TLumoBlockWords(), 2, {1, 6}, [&](int pos) {
        ++calls;
        if (pos > styled) {
            styler.StyleSect(doc.PositionFromLine(doc.LineFromPosition(styled)), pos);
            // With max, the styled end can only grow, so a request behind it does not make it
            // shrink.
            styled = std::max(pos, styled);
        }
        return styled;
    });
    ASSERT_TRUE(m.Matched);
    // rfind finds the last BLOCK_END, which is outside the comment. Matching it proves the one in
    // the comment was passed over.
    EXPECT_EQ(m.Match.Start, static_cast<int>(text.rfind("BLOCK_END")));
    // More than one call means the search asked for styles in steps as it went, not once for the
    // whole text.
    EXPECT_GT(calls, 1) << "styled ahead in steps, not all at once up front";
}

// ReadCommandWord skips blanks and line ends from From. The word runs until a blank, a zero byte
// or the inclusive limit To; a ';' or a tab stays inside it. In "#BLOCK_END" with To 3, that gives
// bytes 1 to 3, "BLO". In "#  BLOCK" with To 2, the blanks fill 1 and 2, so the range is empty.
TEST(ReadCommandWord, SkipsLineEndsAndSpacesAndEndsAtABlankOrTheLimit) {
    struct TCase {
        std::string Text;
        int From, To;
        std::string Word;
    } cases[] = {
        {"#BLOCK x", 1, 100, "BLOCK"},
        {"#   BLOCK", 1, 100, "BLOCK"},
        {"#\r\n BLOCK_END x", 1, 100, "BLOCK_END"},
        {"#BLOCK;note", 1, 100, "BLOCK;note"},
        {"#BL\tOCK x", 1, 100, "BL\tOCK"},
        {"#BLOCK_END", 1, 3, "BLO"}, // the limit is inclusive
        {"#  BLOCK", 1, 2, ""},      // the blanks pass the limit
        {"#", 1, 1, ""},             // past the text reads as 0
        {std::string("#AB\0CD", 6), 1, 100, "AB"},
    };
    for (const TCase& c : cases) {
        const TSciRange r = ReadCommandWord(c.Text, c.From, c.To);
        // The returned range is cut out of the text and compared, so a wrong Start or End both
        // show up as a different word.
        EXPECT_EQ(c.Text.substr(static_cast<size_t>(r.Start), static_cast<size_t>(r.End - r.Start)),
                  c.Word)
            << c.Text;
    }
}

// A line continues when its last byte that is not blank, outside a string or quoted name and
// before a ';' comment, is a '-'. So "A = B -=" ends in '=' and does not continue, while "A = B
// --" does. A string or name left open hides every dash after its quote.
TEST(LineContinues, AFinalDashContinuesWhateverBlanksOrCommentFollowIt) {
    struct TCase {
        const char* Line;
        bool Continues;
    } cases[] = {
        {"A = B -", true},
        {"A = B -   \r\n", true},
        {"A = B - ; note", true},
        {"A = B -\t", true}, // a tab is a blank, as everywhere in Lumo
        {"A = \"x\" -\n", true},
        {"A = \"x -\"", false},
        {"A = \"x -", false}, // a dash inside a string that runs on
        {"A - B", false},
        {"; -", false},
        {"A = B ;-", false},
        {"-", true},
        {"", false},
        {"A = 'x' -", true},
        {"A = 'x -", false}, // a quoted name that runs on hides its dash too
        {"A = B --", true},
        {"A = B -=", false},
    };
    // Each line is tested on its own; LineContinues sees no neighbouring lines.
    for (const TCase& c : cases)
        EXPECT_EQ(LineContinues(c.Line), c.Continues) << c.Line;
}

// The statement highlight joins exactly the lines whose line end the styler passes over as a
// continuation, in programs full of what makes that hard.
TEST(StatementLines, JoinWhereTheStylerSkipsTheLineEnd) {
    // Forty generated programs: GenerateLumoSoup is called with each seed and 60. Whatever it
    // produces, the statement lines must agree with the scanner's tokens.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const std::string text = cvtest::GenerateLumoSoup(seed, 60);
        TLumoMemoryDocument doc(text);
        TLumoScanner scanner;
        scanner.ScintillaInstance(&doc);
        scanner.SetStart(0);
        // Indexed by byte. It is set at every '\n' the scanner swallowed inside an empty token,
        // meaning a line end it treated as a continuation.
        std::vector<bool> skipped(text.size() + 1, false);
        RStyleToken token;
        while (scanner.Position() < doc.GetLength()) {
            scanner.GetStyleToken(token);
            // An empty token whose last byte is a '\n' is the only thing taken as a skipped line
            // end. Ordinary line-end tokens are not empty.
            if (token.Token.empty() && token.EndPos > 0 && text[token.EndPos - 1] == '\n')
                skipped[static_cast<size_t>(token.EndPos - 1)] = true;
        }
        for (int line = 0; line + 1 < doc.GetLineCount(); ++line) {
            // This is the last byte of line `line`'s line end, one before the next line's start.
            const int lineFeed = doc.PositionFromLine(line + 1) - 1;
            // Lines ending in a lone CR have no '\n' to compare and are skipped.
            if (text[static_cast<size_t>(lineFeed)] != '\n')
                continue;
            // If the statement holding `line` ends after it, that line's end was joined. This must
            // happen exactly when the scanner skipped that '\n'.
            EXPECT_EQ(StatementLines(doc, line).second > line,
                      static_cast<bool>(skipped[static_cast<size_t>(lineFeed)]))
                << "seed " << seed << ", line " << line << ": " << LineText(doc, line);
        }
    }
}

TEST(StatementLines, JoinContinuedLinesWhereverTheCaretStands) {
    TLumoMemoryDocument doc(
        "#SET X = 0\r\n#SET A = B -\r\n   + C - ; note\r\n   + D\r\n#SET Y = 1");
    EXPECT_EQ(StatementLines(doc, 0), std::make_pair(0, 0));
    for (int line = 1; line <= 3; ++line)
        EXPECT_EQ(StatementLines(doc, line), std::make_pair(1, 3)) << line;
    EXPECT_EQ(StatementLines(doc, 4), std::make_pair(4, 4));
    // The last line ends in a dash with nothing after it, and the statement still stops at the
    // text's end, as (0, 1).
    TLumoMemoryDocument lastContinues("A -\r\nB -");
    EXPECT_EQ(StatementLines(lastContinues, 1), std::make_pair(0, 1));
    // Empty and comment lines inside a continued statement belong to it; before or after one,
    // they stand alone.
    TLumoMemoryDocument gaps("X\r\n\r\nA -\r\n\r\n ; c\r\nB\r\n\r\nY");
    EXPECT_EQ(StatementLines(gaps, 1), std::make_pair(1, 1));
    for (int line = 2; line <= 5; ++line)
        EXPECT_EQ(StatementLines(gaps, line), std::make_pair(2, 5)) << line;
    EXPECT_EQ(StatementLines(gaps, 6), std::make_pair(6, 6));
}

TEST(CommentLines, TheCaretsLineOrEveryLineTheSelectionTouches) {
    TLumoMemoryDocument doc("A\r\nB\r\nC\r\nD");
    EXPECT_EQ(CommentLines(doc, 4, 4), std::make_pair(1, 1));
    EXPECT_EQ(CommentLines(doc, 4, 7), std::make_pair(1, 2));
    EXPECT_EQ(CommentLines(doc, 0, 6), std::make_pair(0, 2))
        << "ending at a line's start takes it in";
    // The offset is that of the first ';' in the line, here 6, and -1 when the line has none.
    EXPECT_EQ(UncommentOffset("A = 1 ; note"), 6);
    EXPECT_EQ(UncommentOffset("A = 1"), -1);
}

// A search over a string: the literal's first match in Start .. End, or an empty match at
// every position (as the regular expression "x*" gives on a text without "x").
TSciRange Literal(const std::string& text, const std::string& what, int start, int end) {
    // An empty needle gives an empty match at start, whatever the text. A match must end at or
    // before `end`, and without one the result is the empty TSciRange{}.
    if (what.empty())
        return {start, start};
    const size_t at = text.find(what, static_cast<size_t>(start));
    if (at == std::string::npos || static_cast<int>(at + what.size()) > end)
        return {};
    return {static_cast<int>(at), static_cast<int>(at + what.size())};
}

TEST(FindAllMatches, ContinuesAfterEachMatchAndStepsOverEmptyOnes) {
    const std::string text = "abcabcab";
    // In "abcabcab", "abc" is found at 0, then searching resumes at 3 and finds 3. The trailing
    // "ab" is no match, so there are two.
    const auto abc = FindAllMatches([&](int s, int e) { return Literal(text, "abc", s, e); }, text);
    EXPECT_EQ(abc, (std::vector<TSciRange>{{0, 3}, {3, 6}}));

    // Empty matches: one per position, each searched once, and the stepping ends.
    const std::string utf8 = "a\xC3\xA9z"; // a, e acute (two bytes), z
    // Records every start the search is called with, to show how FindAllMatches steps past empty
    // matches.
    std::vector<int> starts;
    const auto empty = FindAllMatches(
        [&](int s, int) {
            starts.push_back(s);
            return TSciRange{s, s};
        },
        utf8);
    // After the empty match at 1, the next search starts at 3, skipping the second byte of the
    // two-byte character. Position 4 is the text's end, and the stepping stops after it.
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 3, 4})) << "never inside a character, never twice";
    EXPECT_EQ(empty.size(), 4u);
}

// Matches never overlap: in "aaaaa", the next search starts at 2 and then at 4, where one byte is
// too short. In "aaab", the failed attempt at 0 gives way to the match at 1. Without MatchCase
// only ASCII case is folded in these cases, and an empty needle finds nothing.
TEST(FindAllLiteral, FindsEachOccurrenceFromTheLastMatchsEndInEitherCase) {
    using V = std::vector<TSciRange>;
    struct TCase {
        const char* Text;
        const char* Needle;
        bool MatchCase;
        V Matches;
    } cases[] = {
        {"abcabcab", "abc", true, V{{0, 3}, {3, 6}}},
        {"aaaaa", "aa", true, V{{0, 2}, {2, 4}}}, // not overlapping
        {"aabaabaab", "aab", true, V{{0, 3}, {3, 6}, {6, 9}}},
        {"aaab", "aab", true, V{{1, 4}}}, // a partial match falls back, not over
        {"Ab aB ab", "ab", true, V{{6, 8}}},
        {"Ab aB ab", "ab", false, V{{0, 2}, {3, 5}, {6, 8}}},
        {"a_b A_B", "A_b", false, V{{0, 3}, {4, 7}}},
        {"x\r\ny\r\nx\r\ny", "x\r\ny", true, V{{0, 4}, {6, 10}}},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", true, V{{0, 2}, {3, 5}}},
        {"abc", "abcd", true, V{}},
        {"abc", "", true, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindAllLiteral(c.Text, c.Needle, c.MatchCase), c.Matches)
            << c.Text << " / " << c.Needle;
    // Linear: a long needle that nearly matches everywhere is no product of the lengths.
    const std::string text = std::string(400000, 'a') + "b";
    // The only match starts at 200000. A search that compared the 200001-byte needle afresh at
    // each of the 200001 candidate starts would need around 4·10^10 byte comparisons; this
    // expectation relies on the search avoiding that.
    const std::string needle = std::string(200000, 'a') + "b";
    EXPECT_EQ(FindAllLiteral(text, needle, false), (V{{200000, 400001}}));
    // IsAscii is true only when every byte is below 0x80.
    EXPECT_TRUE(IsAscii("plain text\r\n"));
    EXPECT_FALSE(IsAscii("caf\xC3\xA9"));
}

// ReplaceAllMatches receives four callbacks: a search from a position, a replacement that returns
// the inserted length, the current text length, and a step to the next position. It returns how
// many replacements it made.
TEST(ReplaceAllMatches, ResumesAfterTheInsertedTextSoAReplacementHoldingTheTextEnds) {
    std::string text = "ab";
    auto replaceAll = [&](const std::string& what, const std::string& with) {
        // The search reads `text` as it is now, so every search sees the earlier replacements.
        return ReplaceAllMatches(
            [&](int start) { return Literal(text, what, start, static_cast<int>(text.size())); },
            [&](TSciRange m) {
                text.replace(static_cast<size_t>(m.Start), static_cast<size_t>(m.End - m.Start),
                             with);
                // The search resumes after the inserted bytes. Without this the "a" inside "aXa"
                // would be found again, and the replacing would never end.
                return static_cast<int>(with.size());
            },
            [&] { return static_cast<int>(text.size()); }, [](int pos) { return pos + 1; });
    };
    // "ab" becomes "aXab". The match at 0 inserts 3 bytes, searching resumes at 3 in "b", and the
    // count is 1.
    EXPECT_EQ(replaceAll("a", "aXa"), 1);
    EXPECT_EQ(text, "aXab");
    text = "a-a-a";
    // Each deletion inserts 0 bytes, so searching resumes where the match was: "a-a-a" loses its
    // three a's, leaving "--".
    EXPECT_EQ(replaceAll("a", ""), 3);
    EXPECT_EQ(text, "--");
}

// A text with a selection and a search anchor, searched literally; an empty pattern matches
// empty at the anchor (as "x*" does where there is no x).
class TFakeSearchEditor final : public ISearchEditor {
public:
    // The whole document; the selection and the anchor are byte positions into it.
    std::string Text;
    // Anchor and Caret are the two ends of the selection. SearchFrom is where SearchAnchor last
    // put the search start. Scrolls counts ScrollCaret calls.
    int Anchor = 0, Caret = 0, SearchFrom = 0, Scrolls = 0;

    int GetLength() const override { return static_cast<int>(Text.size()); }
    const char* GetCharacterPointer() const override { return Text.data(); }
    bool GetSelectionEmpty() const override { return Anchor == Caret; }
    int GetSelectionStart() const override { return std::min(Anchor, Caret); }
    int GetSelectionEnd() const override { return std::max(Anchor, Caret); }
    int GetCurrentPos() const override { return Caret; }
    void SetSel(int anchor, int caret) override { Anchor = anchor, Caret = caret; }
    void SetEmptySelection(int pos) override { Anchor = Caret = pos; }
    // The search start is the selection's start, which is what the SearchNext and SearchPrev below
    // go on from.
    void SearchAnchor() override { SearchFrom = GetSelectionStart(); }
    // The flags are ignored. An empty needle is found at SearchFrom itself, since find with ""
    // returns its start position.
    int SearchNext(int, const std::string& what) override {
        const size_t at = Text.find(what, static_cast<size_t>(SearchFrom));
        return Select(at, what.size());
    }
    // A backward match must end at or before SearchFrom. With SearchFrom 9 and "a", rfind starts
    // at 8.
    int SearchPrev(int, const std::string& what) override {
        if (what.empty())
            return Select(static_cast<size_t>(SearchFrom), 0);
        // When SearchFrom is less than the needle's length, no match can fit before it. This guard
        // keeps the unsigned subtraction from wrapping around.
        const size_t at = SearchFrom >= static_cast<int>(what.size())
                              ? Text.rfind(what, static_cast<size_t>(SearchFrom) - what.size())
                              : std::string::npos;
        return Select(at, what.size());
    }
    void ScrollCaret() override { ++Scrolls; }

private:
    // Selects the match and returns its start. It returns -1, leaving the selection untouched,
    // when nothing was found.
    int Select(size_t at, size_t length) {
        if (at == std::string::npos || at > Text.size())
            return -1;
        SetSel(static_cast<int>(at), static_cast<int>(at + length));
        return static_cast<int>(at);
    }
};

// FindStep gets the editor, the flags, the needle, the direction and the anchor rule, and returns
// whether it found something. A selection is first collapsed to its end going forward or its start
// going back. Without a selection, fa_LastAnchor searches from the stored SearchFrom and fa_Caret
// from the caret. An empty match moves on by one whole character, so "a|éz" ends at 3, not 2.
TEST(FindStep, CollapsesAnchorsSearchesAndPutsTheSelectionBack) {
    const auto Caret = TFindAnchor::fa_Caret;
    const auto Last = TFindAnchor::fa_LastAnchor;
    struct TCase {
        const char* Name;
        const char* Text; // "[...]" the selection (caret at its end), "|" a caret alone
        int SearchFrom;   // the anchor a step without selection may go on from
        const char* What;
        bool Forward;
        TFindAnchor Anchor;
        bool Found;
        TSciRange Selection; // afterwards, as start and end
    } cases[] = {
        {"a selection is collapsed to its end", "[a] x a a", 0, "a", true, Caret, true, {4, 5}},
        {"backwards to its start", "a a x [a]", 9, "a", false, Caret, true, {2, 3}},
        {"no match puts the selection back", "x [a] x", 0, "a", true, Caret, false, {2, 3}},
        {"without a selection from the caret", "a |x a", 0, "a", true, Caret, true, {4, 5}},
        {"or from the anchor left before", "a |x a", 0, "a", true, Last, true, {0, 1}},
        {"a selection anchors either way", "a [x] a", 0, "a", true, Last, true, {4, 5}},
        {"an empty match moves one character on", "a|\xC3\xA9z", 0, "", true, Caret, true, {3, 3}},
        {"and none at the end puts the caret back", "ab|", 0, "", true, Caret, false, {2, 2}},
        {"backwards past a two-byte character", "a\xC3\xA9|z", 0, "", false, Caret, true, {1, 1}},
    };
    for (const TCase& c : cases) {
        TFakeSearchEditor editor;
        editor.Text = c.Text;
        // The ']' is looked up after the '[' is gone, so its index already refers to the cleaned
        // text.
        const int open = TakeMarker(editor.Text, '[');
        if (open >= 0) {
            editor.Anchor = open;
            editor.Caret = TakeMarker(editor.Text, ']');
        } else {
            editor.Anchor = editor.Caret = TakeMarker(editor.Text, '|');
        }
        editor.SearchFrom = c.SearchFrom;
        EXPECT_EQ(FindStep(editor, 0, c.What, c.Forward, c.Anchor), c.Found) << c.Name;
        EXPECT_EQ((TSciRange{editor.GetSelectionStart(), editor.GetSelectionEnd()}), c.Selection)
            << c.Name;
        // Each successful step scrolls the caret into view exactly once; a failed one does not
        // scroll.
        EXPECT_EQ(editor.Scrolls, c.Found ? 1 : 0) << c.Name << ": a match is scrolled into view";
    }
}

// RegexError returns the reason the component would refuse a pattern, or an empty string. A ']'
// first in a set, or escaped, is literal, so "[]" and "[a\]" never close. A back-reference needs a
// group closed before it: "\(a\1\)" fails, but in "\(a\(b\)\2\)\1" group 2 is closed before \2.
// Nine groups are accepted, ten are not.
TEST(RegexError, NamesWhatTheComponentRefusesAndPassesTheRest) {
    struct TCase {
        const char* Pattern;
        const char* Error;
    } cases[] = {
        {"\\(ab", "missing \\)"},
        {"a\\(b\\(c\\)", "missing \\)"},
        {"ab\\)", "\\) without \\("},
        {"[ab", "missing ]"},
        {"[]", "missing ]"},    // a "]" first in a set is itself
        {"[a\\]", "missing ]"}, // and so is an escaped one
        {"*a", "nothing before * to repeat"},
        {"+a", "nothing before + to repeat"},
        {"^?a", "nothing before ? to repeat"},
        {"\\(*a\\)", "nothing before * to repeat"},
        {"\\<*", "nothing before * to repeat"},
        {"\\(a\\)*", "a group cannot be repeated"},
        {"\\(\\)", "empty group"},
        {"\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)",
         "more than 9 groups"},
        {"\\2", "\\2 refers to no group before it"},
        {"\\(a\\1\\)", "\\1 refers to no group before it"},
        // Valid.
        {"a(b", ""},
        {"\\(ab\\)", ""},
        {"a**b", ""},
        {"a*?", ""},
        {"[]a]", ""},
        {"[^]]", ""},
        {"[\\]]", ""},
        {"a^*", ""}, // "^" not first is itself
        {"a\\", ""},
        {"\\(a\\(b\\)\\2\\)\\1", ""},
        {"\\(\\<a\\)", ""},
        {"\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)\\(a\\)", ""},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RegexError(c.Pattern), c.Error) << c.Pattern;
}

TEST(MarkedRuns, StepFromRunToRunWithoutStoppingInsideOne) {
    // "~" marks the runs.
    const std::string marks = "  ~~~ ~  ~~";
    // The runs are read through callbacks: Length, IsSet for one byte, and the start and end of
    // the run holding a byte.
    TIndicatorRuns runs;
    runs.Length = static_cast<int>(marks.size());
    runs.IsSet = [&](int pos) { return marks[static_cast<size_t>(pos)] == '~'; };
    // The run holding pos is taken as the stretch of equal bytes, set or not, so RunStart also
    // works on the gaps between marks.
    runs.RunStart = [&](int pos) {
        while (pos > 0 && marks[static_cast<size_t>(pos - 1)] == marks[static_cast<size_t>(pos)])
            --pos;
        return pos;
    };
    // Walks forward while the bytes equal the one at pos, and returns the first position past the
    // run.
    runs.RunEnd = [&](int pos) {
        const char value = marks[static_cast<size_t>(pos)];
        while (pos < runs.Length && marks[static_cast<size_t>(pos)] == value)
            ++pos;
        return pos;
    };
    struct TCase {
        int From;
        TSciRange Next, Previous;
    } cases[] = {
        {0, {2, 5}, {}},     {2, {2, 5}, {}},      {3, {6, 7}, {2, 5}}, {5, {6, 7}, {2, 5}},
        {6, {6, 7}, {2, 5}}, {7, {9, 11}, {6, 7}}, {10, {}, {9, 11}},   {11, {}, {9, 11}},
    };
    // The marks give the runs {2,5}, {6,7} and {9,11}. From 3, inside the first run, the next run
    // is {6,7} and not the rest of {2,5}. From 6, the next run is {6,7} itself and the previous is
    // {2,5}. From 10, there is no next run.
    for (const TCase& c : cases) {
        EXPECT_EQ(NextMarkedRun(runs, c.From), c.Next) << c.From;
        EXPECT_EQ(PreviousMarkedRun(runs, c.From), c.Previous) << c.From;
    }
}

} // namespace
