// Folding and block matching read blocks the same way: for every block of the sample programs
// and of generated ones, the fold the styler's levels make ends on the line of the keyword that
// block matching pairs with the opening one (or on the line before, when that line opens the
// next block and so heads the next fold).
#include "editor/LumoBlocks.h"
#include "editor/LumoDocument.h"
#include "editor/LumoScanner.h"

#include "LumoCorpus.h"
#include "tools/corvane-sim/SimScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cv;

namespace {

int LevelOf(const TLumoMemoryDocument& doc, int line) {
    return doc.GetFoldLevel(line) & SciFoldLevelNumberMask;
}

// The last line the fold headed by `header` hides, as the editing component finds it: the
// lines after it whose level is deeper.
int LastChild(const TLumoMemoryDocument& doc, int header) {
    int last = header;
    while (last + 1 < doc.GetLineCount() && LevelOf(doc, last + 1) > LevelOf(doc, header))
        ++last;
    return last;
}

bool IsHeader(const TLumoMemoryDocument& doc, int line) {
    return (doc.GetFoldLevel(line) & SciFoldLevelHeaderFlag) != 0;
}

struct TComparison {
    int Blocks = 0;    // opening keywords compared with their fold
    int Unmatched = 0; // of them without a closing keyword
    int HeadsNext = 0; // of them closed on a line that opens the next block
    int SameLine = 0;  // opened and closed on one line: nothing to fold
    int Inner = 0;     // opened on a line that leaves an outer block open too
};

// Styles the whole text and compares, for every block keyword that opens a block, the fold
// and the match. Returns what it compared.
TComparison CompareFoldsWithMatches(const std::string& text, const std::string& name) {
    TLumoMemoryDocument doc(text);
    TLumoStylingScanner styler;
    styler.ScintillaInstance(&doc);
    styler.StyleSect(0, doc.GetLength());
    const TLumoBlockWords& words = TLumoBlockWords::Table();
    const int length = doc.GetLength();
    TComparison seen;
    for (int line = 0; line < doc.GetLineCount(); ++line) {
        const int lineStart = doc.PositionFromLine(line);
        const int lineEnd = line + 1 < doc.GetLineCount() ? doc.PositionFromLine(line + 1) : length;
        const int comment = LineCommentStart(text, lineStart, doc.GetLineState(line));
        int depth = 0; // relative to the line's start
        int lowest = 0;
        std::vector<std::pair<TSciRange, int>> openers; // each with its depth before it
        for (int pos = lineStart; pos < lineEnd; ++pos) {
            if (text[static_cast<size_t>(pos)] != '#' || InComment(pos, comment))
                continue;
            const TSciRange word = ReadCommandWord(text, pos + 1, length);
            const int change = words.DepthChange(std::string_view(text).substr(
                static_cast<size_t>(word.Start), static_cast<size_t>(word.End - word.Start)));
            if (change > 0)
                openers.emplace_back(word, depth);
            depth += change;
            lowest = std::min(lowest, depth);
        }
        for (const auto& [word, before] : openers) {
            const TBlockMatch match = FindBlockMatch(doc, words, word.Start + 1, word);
            const std::string where = name + ", line " + std::to_string(line + 1);
            EXPECT_TRUE(match.Applies) << where;
            const int matchLine = match.Matched ? doc.LineFromPosition(match.Match.Start) : -1;
            if (match.Matched && matchLine == line) {
                ++seen.SameLine;
                continue;
            }
            if (before > lowest) {
                // Not the line's fold: the block must end inside it.
                ++seen.Inner;
                EXPECT_TRUE(IsHeader(doc, line)) << where;
                EXPECT_LE(matchLine, LastChild(doc, line)) << where;
                continue;
            }
            ++seen.Blocks;
            if (!IsHeader(doc, line)) {
                ADD_FAILURE() << where << ": no fold where a block opens";
                continue;
            }
            int expected = doc.GetLineCount() - 1; // an open block folds to the end
            if (!match.Matched) {
                ++seen.Unmatched;
            } else {
                expected = matchLine;
                if (IsHeader(doc, matchLine) && LevelOf(doc, matchLine) <= LevelOf(doc, line)) {
                    ++seen.HeadsNext;
                    --expected;
                }
            }
            EXPECT_EQ(LastChild(doc, line), expected)
                << where << ": the fold ends where the match is";
        }
    }
    return seen;
}

TEST(LumoBlocks, FoldsEndWhereTheMatchIsInTheSampleAndGeneratedPrograms) {
    TComparison all;
    auto add = [&](const TComparison& c) {
        all.Blocks += c.Blocks;
        all.Unmatched += c.Unmatched;
        all.HeadsNext += c.HeadsNext;
        all.SameLine += c.SameLine;
        all.Inner += c.Inner;
    };
    add(CompareFoldsWithMatches(KernelSetupScript(), "kernel_setup.lum"));
    add(CompareFoldsWithMatches(StopSequenceScript(), "stop_sequence.lum"));
    for (uint32_t seed = 1; seed <= 40; ++seed)
        add(CompareFoldsWithMatches(cvtest::GenerateLumoProgram(seed, 6000),
                                    "generated " + std::to_string(seed)));
    // Hand-made edge cases: a keyword inside a string counts for both, a commented one (also at
    // the text's very start) for neither, an unclosed block folds to the end, blocks opened and
    // closed on one line fold nothing.
    const char* edges[] = {
        "; #BLOCK_END\r\n#BLOCK\r\n  #PRINT \"#BLOCK_END here\"\r\n  #SET A = 1\r\n#BLOCK_END",
        "#LOOP X < 1\r\n  #CASE X ; #CASE_END\r\n  #CASE_END\r\n#LOOP_END\r\n#BLOCK\r\n  #SET A",
        "#BLOCK #BLOCK_END #BLOCK\r\n  #SET A = 1 ; #BLOCK_END\r\n#BLOCK_END",
        "#BLOCK\r\n #BLOCK\r\n #BLOCK_END #BLOCK_END #BLOCK\r\n X\r\n#BLOCK_END",
        "#BLOCK\r\n#BLOCK_END #LOOP X #BLOCK\r\n  A\r\n #BLOCK_END\r\n#LOOP_END",
    };
    for (const char* edge : edges)
        add(CompareFoldsWithMatches(edge, edge));
    // The comparison reached every kind of case.
    EXPECT_GT(all.Blocks, 400);
    EXPECT_GT(all.HeadsNext, 5);
    EXPECT_GT(all.Unmatched, 0);
    EXPECT_GT(all.SameLine, 0);
    EXPECT_GT(all.Inner, 0);
}

TEST(LumoBlocks, ACommentAtTheTextsStartHidesItsKeywordsFromMatching) {
    const std::string text = "; #BLOCK_END\r\n#BLOCK\r\n#BLOCK_END";
    TLumoMemoryDocument doc(text);
    TLumoStylingScanner styler;
    styler.ScintillaInstance(&doc);
    styler.StyleSect(0, doc.GetLength());
    ASSERT_EQ(doc.GetLineState(0), 0) << "a comment at position 0 has the state of none";
    const int close = static_cast<int>(text.rfind("BLOCK_END"));
    const TBlockMatch fromEnd =
        FindBlockMatch(doc, TLumoBlockWords::Table(), close + 1, {close, close + 9});
    EXPECT_TRUE(fromEnd.Matched);
    EXPECT_EQ(fromEnd.Match.Start, 15);
    const TBlockMatch inComment = FindBlockMatch(doc, TLumoBlockWords::Table(), 5, {3, 12});
    EXPECT_FALSE(inComment.Applies) << "the caret in the comment";
}

TEST(LumoBlocks, DepthChangesComeFromTheOneTable) {
    const TLumoBlockWords& words = TLumoBlockWords::Table();
    for (const char* open : {"BLOCK", "case", "Loop", "LOOP_WITH"})
        EXPECT_EQ(words.DepthChange(open), 1) << open;
    for (const char* close : {"BLOCK_END", "case_end", "LOOP_END"})
        EXPECT_EQ(words.DepthChange(close), -1) << close;
    for (const char* other : {"", "SET", "BLOCKS", "ELSE", "LOOP_EXIT", "BLOCK_END;"})
        EXPECT_EQ(words.DepthChange(other), 0) << other;
    EXPECT_EQ(*words.Find("LOOP_WITH"), "LOOP_END");
    EXPECT_EQ(*words.Find("BLOCK_END"), "BLOCK");
    EXPECT_EQ(words.Find("ELSE"), nullptr);
}

} // namespace
