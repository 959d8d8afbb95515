// What the editor offers to complete where the caret stands, and the indentation Enter keeps.
#include "editor/EditorTexts.h"
#include "editor/LumoCompletion.h"
#include "editor/LumoDocument.h"
#include "editor/LumoScanner.h"

#include <gtest/gtest.h>

#include <string>

using namespace cv;

namespace {

// Short names for the kinds. Each expected TCompletion pairs a kind with the count of characters
// typed before the caret.
constexpr auto None = TCompletionKind::ck_None;
constexpr auto Keywords = TCompletionKind::ck_Keywords;
constexpr auto Names = TCompletionKind::ck_Names;

// The count is the part a choice would replace: "  #LO|" has typed LO, so 2, and "#LOCAL V =
// LIST(A, B|" has typed B, so 1. Nothing is offered in strings, quoted names or comments, after a
// colon, or on @ variables and numbers. Nothing is offered where #LOCAL or #ARGUMENT names
// something, on a continued line as well. A value after = takes names, and a comma inside LIST
// stays within the value, while one inside MAX ends it.
TEST(CompletionAt, KeywordsAfterAHashNamesElsewhereNothingWhereANameIsDeclared) {
    struct TCase {
        const char* Name;
        const char* Text; // "|" marks the caret
        TCompletion Expected;
    } cases[] = {
        {"right after #", "#|", {Keywords, 0}},
        {"a keyword begun", "  #LO|", {Keywords, 2}},
        {"a keyword begun in a declaration", "#LOCAL A, B\r\n#SE|", {Keywords, 2}},
        {"a name begun", "#SET X = TO|", {Names, 2}},
        {"after an operator", "#SET X = 1 +|", {Names, 0}},
        {"after a blank", "#SET X = |", {Names, 0}},
        {"after a closed string", "#PRINT \"a\"|", {Names, 0}},
        {"inside a string", "#PRINT \"a|b\"", {None, 0}},
        {"inside a string that runs on", "#PRINT \"ab|", {None, 0}},
        {"inside a quoted name", "#SET 'TA|G':P = 1", {None, 0}},
        {"in a comment", "#SET X = 1 ; TO|", {None, 0}},
        {"a # in a comment", "; see #|", {None, 0}},
        {"an attribute after a colon", "#SET 'TAG':P|", {None, 0}},
        {"a variable", "#SET @TO|", {None, 0}},
        {"a number", "#SET X = 12|", {None, 0}},
        {"naming the first", "#LOCAL |", {None, 0}},
        {"naming a name", "#LOCAL TOTAL, CO|", {None, 0}},
        {"after a name declared", "#ARGUMENT A |", {None, 0}},
        {"a value in a declaration", "#LOCAL TOTAL = 0, COUNT = TO|", {Names, 2}},
        {"a list value's commas", "#LOCAL V = LIST(A, B|", {Names, 1}},
        {"another value's comma ends it", "#LOCAL V = MAX(A, B|", {None, 0}},
        {"a continued declaration", "#LOCAL A = 1, -\r\n   B|", {None, 0}},
        {"the line after a declaration", "#LOCAL A\r\n#SET A = |", {Names, 0}},
        {"a continued statement", "#SET X = A -\r\n   + B|", {Names, 1}},
    };
    // Every case has a bar, and its index before erasing is the caret's offset in the text without
    // it.
    for (const auto& c : cases) {
        std::string text = c.Text;
        const size_t caret = text.find('|');
        text.erase(caret, 1);
        TLumoMemoryDocument doc(text);
        EXPECT_EQ(CompletionAt(doc, static_cast<int>(caret)), c.Expected) << c.Name;
    }
}

TEST(CompletionLists, AreSortedSpaceSeparatedAndWhole) {
    // Duplicates are dropped and the order ignores case, so COUNT appears once and b sorts before
    // myCount. Of myCount and MYCOUNT, the spelling given first is the one kept.
    EXPECT_EQ(CompletionList({"TOTAL", "COUNT", "A_1", "COUNT"}), "A_1 COUNT TOTAL");
    // In any case, as the component finds entries; a name's first spelling stays.
    EXPECT_EQ(CompletionList({"Tally", "myCount", "TOTAL", "MYCOUNT", "b"}),
              "b myCount Tally TOTAL");
    // 45 spaces mean 46 keywords on one sorted line. BLOCK precedes the longer words that begin
    // with it, and the four LOOP words follow one another.
    const std::string& keywords = LumoKeywordList();
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ' '), 45);
    EXPECT_EQ(keywords.substr(0, 19), "ARGUMENT BLOCK BLOC");
    EXPECT_NE(keywords.find(" LOOP LOOP_END LOOP_EXIT LOOP_WITH "), std::string::npos);
}

// A keyword entry is lowered only when the typed text has a lower-case letter and no capital: "se"
// gives set_time, while "Se", "SE", "" and "_" leave it as listed. Names keep their listed
// spelling whatever was typed.
TEST(CompletionText, AKeywordFollowsLowerCaseTypingANameKeepsItsDeclaredSpelling) {
    struct TCase {
        const char* Entry;
        const char* Typed;
        TCompletionKind Kind;
        const char* Text;
    } cases[] = {
        {"SET_TIME", "set_", Keywords, "set_time"},
        {"SET_TIME", "se", Keywords, "set_time"},
        {"SET_TIME", "Se", Keywords, "SET_TIME"}, // not all lower case: as listed
        {"SET_TIME", "SE", Keywords, "SET_TIME"},
        {"SET_TIME", "", Keywords, "SET_TIME"}, // nothing typed: as listed
        {"LOOP_END", "_", Keywords, "LOOP_END"},
        {"myCount", "myc", Names, "myCount"},
        {"TOTAL", "tot", Names, "TOTAL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletionText(c.Entry, c.Typed, c.Kind), c.Text) << c.Entry << " / " << c.Typed;
}

// The blanks stop at the first other character, CR included, so a blank line yields its
// indentation without its line end.
TEST(LeadingBlanks, AreTheSpacesAndTabsALineStartsWith) {
    EXPECT_EQ(LeadingBlanks(" \t  #SET A = 1"), " \t  ");
    EXPECT_EQ(LeadingBlanks("#SET"), "");
    EXPECT_EQ(LeadingBlanks("   \r\n"), "   ");
    EXPECT_EQ(LeadingBlanks(""), "");
}

// A line number must be a whole number from 1 to the line count, with blanks around it allowed.
// With 5 lines, 6, zero, a sign, trailing letters, empty text and an eleven-digit number all give
// no line.
TEST(EditorTexts, ReadALineNumberAndNameWhatTheStatusLineShows) {
    struct TCase {
        const char* Text;
        int LineCount;
        std::optional<int> Line;
    } cases[] = {
        {"1", 5, 1},
        {"5", 5, 5},
        {" 3 ", 5, 3},
        {"6", 5, std::nullopt},
        {"0", 5, std::nullopt},
        {"-2", 5, std::nullopt},
        {"2a", 5, std::nullopt},
        {"", 5, std::nullopt},
        {"99999999999", 5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLineNumber(c.Text, c.LineCount), c.Line) << c.Text;
    // The name is whatever follows the last separator, backslash or slash alike.
    EXPECT_EQ(FileNameOf("C:\\Corvane\\sys\\kernel_setup.lum"), "kernel_setup.lum");
    EXPECT_EQ(FileNameOf("/tmp/x/stop_sequence.lum"), "stop_sequence.lum");
    // No selection shows no text, and one character takes the singular.
    EXPECT_EQ(SelectionLengthText(0), "");
    EXPECT_EQ(SelectionLengthText(1), "1 character selected");
    EXPECT_EQ(SelectionLengthText(12), "12 characters selected");
    // Only 1252 has its own name here; code page 932 is shown by its number.
    EXPECT_EQ(CodePageText(1252), "Windows-1252");
    EXPECT_EQ(CodePageText(932), "Code page 932");
    EXPECT_EQ(ReplacedCountText(1), "Replaced 1 occurrence");
    // A text with no line end at all is reported as CR LF.
    EXPECT_EQ(LineEndText(TLineEndStyle::ls_None), "CR LF");
    EXPECT_EQ(LineEndText(TLineEndStyle::ls_Lf), "LF");
    EXPECT_EQ(LineEndText(TLineEndStyle::ls_Mixed), "Mixed line ends");
    // UTF-16 is named by its byte order alone, while ANSI is named by its code page.
    EXPECT_EQ(EncodingText(TScriptEncoding::se_Utf16Be, 1252), "UTF-16 BE");
    EXPECT_EQ(EncodingText(TScriptEncoding::se_Ansi, 1252), "Windows-1252");
    EXPECT_EQ(ReplacedCountText(3), "Replaced 3 occurrences");
}

} // namespace
