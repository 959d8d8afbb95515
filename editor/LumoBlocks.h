#pragma once
// Lumo's blocks as the editor reads them: the block keywords and how they pair, and where a
// block opens and closes. Block matching (the keyword that pairs with the caret's) and folding
// (the fold levels the styler writes) read blocks through this one unit, so a fold ends where
// the match is.
//
// The reading: a "#" outside a comment, as its line's state says, followed by a command word
// (ReadCommandWord) that is a block keyword in any case. Strings are not told apart: a
// "#BLOCK_END" inside a double-quoted string counts.
#include "editor/DScintillaTypes.h"
#include "editor/LumoDocument.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

// Opening block words and their closing words, and each closing word back to an opening one:
// BLOCK - BLOCK_END, CASE - CASE_END, LOOP and LOOP_WITH - LOOP_END.
class TLumoBlockWords {
public:
    TLumoBlockWords();
    // The word paired with the upper-case `Word`, or nullptr when it is no block word.
    const std::string* Find(std::string_view Word) const;
    // +1 for a word that opens a block, -1 for one that closes a block, 0 for any other word;
    // in any case.
    int DepthChange(std::string_view Word) const;
    // The length of the longest block word.
    size_t Longest() const { return FLongest; }
    // Whether a block word can begin with the byte (in any case): most command words cannot.
    bool CouldBegin(char Byte) const {
        const auto b = static_cast<unsigned char>(Byte);
        return (FFirsts[b >> 6] >> (b & 63) & 1) != 0;
    }
    // The table every reader uses.
    static const TLumoBlockWords& Table();

private:
    std::vector<std::pair<std::string, std::string>> FPairs;
    uint64_t FFirsts[4] = {}; // the words' first bytes, both cases
    size_t FShortest = SIZE_MAX;
    size_t FLongest = 0;
};

// The command word after a "#": from `From` on, carriage returns, line feeds and spaces are
// skipped (the word is empty when that passes `To`); the word then runs up to the first 0,
// carriage return, line feed or space, and up to `To` (inclusive) at the most. Bytes past the
// text read as 0.
TSciRange ReadCommandWord(std::string_view Text, int From, int To);

// Where a line's comment starts, from the line's state (the styler's: the position of its
// first comment, 0 for none), or -1 when it has none. A comment that opens the text has the
// state 0 as well; its ";" at position 0 tells it apart.
int LineCommentStart(std::string_view Text, int LineStart, int State);
// Whether `Pos` lies inside a comment that starts at `Comment` (-1: the line has none).
inline bool InComment(int Pos, int Comment) {
    return Comment >= 0 && Pos > Comment;
}

// What the blocks do on one line: the lowest depth they reach on it and the depth after it,
// starting from `Depth`, never below `Floor` nor above `Ceiling`.
struct TLineBlocks {
    int Lowest;
    int After;
};
// The block words of the text from `From` up to (not including) `To`, one line, whose comment
// starts at `Comment` (-1: none).
TLineBlocks LineBlocks(std::string_view Text, int From, int To, int Comment, int Depth, int Floor,
                       int Ceiling);

struct TBlockMatch {
    bool Applies = false; // the caret stands on a block word outside a comment
    bool Matched = false;
    TSciRange Word;  // the caret's word
    TSciRange Match; // the word that opens or closes the same block
};

// Makes sure the line states are set for the text up to `Pos` (the styler writes them) and
// returns how far they now are; without one, the document's line states are taken as they are.
using TStyleTo = std::function<int(int Pos)>;

// The block word that pairs with the caret's word `Word` (the editor's word around `Caret`).
// Nested blocks of the same kind are counted; a "#" inside a comment is passed over.
TBlockMatch FindBlockMatch(const ILumoDocument& Doc, const TLumoBlockWords& Words, int Caret,
                           TSciRange Word, const TStyleTo& StyleTo = {});

} // namespace cv
