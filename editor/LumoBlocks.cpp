/*
 * Reads Lumo's block keywords for two callers: LineBlocks reports how one line's keywords change
 * the block depth, and FindBlockMatch walks the document from the caret's keyword to the one it
 * pairs with. Both find a "#", read the command word after it with ReadCommandWord and look it up
 * in the one table from TLumoBlockWords::Table. Both pass over anything past the comment start
 * that LineCommentStart derives from a line's state. Given a TStyleTo, FindBlockMatch has the
 * styler write those states ahead of the scan before it reads them.
 */
#include "LumoBlocks.h"

#include "core/Text.h"

#include <algorithm>
#include <cstring>

namespace cv {

namespace {

std::string_view WholeText(const ILumoDocument& Doc) {
    const int length = Doc.GetLength();
    if (length <= 0)
        return {};
    return {Doc.GetCharacterPointer(), static_cast<size_t>(length)};
}

// The position just past the line's end bytes: the next line's start, or the text's length for the
// last line.
int LineEnd(const ILumoDocument& Doc, int Line) {
    return Line + 1 < Doc.GetLineCount() ? Doc.PositionFromLine(Line + 1) : Doc.GetLength();
}

// How far ahead the forward block search has the styler run at a time.
constexpr int StyleAhead = 64 * 1024;

} // namespace

TLumoBlockWords::TLumoBlockWords() {
    FPairs = {{"BLOCK", "BLOCK_END"},
              {"CASE", "CASE_END"},
              {"LOOP", "LOOP_END"},
              {"LOOP_WITH", "LOOP_END"}};
    // Each closing word points back; LOOP_END's entry is never read (it is matched against
    // both loop words).
    const auto openers = FPairs;
    // Walks a copy because emplace_back could reallocate FPairs mid-loop. LOOP adds LOOP_END ->
    // LOOP; LOOP_WITH then finds that entry and overwrites it, leaving seven pairs.
    for (const auto& pair : openers) {
        auto it = std::find_if(FPairs.begin(), FPairs.end(),
                               [&](const auto& p) { return p.first == pair.second; });
        if (it == FPairs.end())
            FPairs.emplace_back(pair.second, pair.first);
        else
            it->second = pair.first;
    }
    for (const auto& pair : FPairs) {
        // The lower case is an offset from 'A', which every word here starts with in upper case;
        // 'B' (66) sets word 1, bit 2. The lengths come to 4 and 9.
        for (const char c : {pair.first[0], static_cast<char>(pair.first[0] - 'A' + 'a')}) {
            const auto b = static_cast<unsigned char>(c);
            FFirsts[b >> 6] |= uint64_t{1} << (b & 63);
        }
        FShortest = std::min(FShortest, pair.first.size());
        FLongest = std::max(FLongest, pair.first.size());
    }
}

const std::string* TLumoBlockWords::Find(std::string_view Word) const {
    for (const auto& [key, value] : FPairs)
        if (key == Word)
            return &value;
    return nullptr;
}

int TLumoBlockWords::DepthChange(std::string_view Word) const {
    // Most command words are no block word: the length tells many of them apart.
    if (Word.size() < FShortest || Word.size() > FLongest)
        return 0;
    // A key ending in END closes the block: "loop_end" matches LOOP_END in any case and gives -1.
    for (const auto& [key, value] : FPairs)
        if (SameText(key, Word))
            return key.size() >= 3 && key.compare(key.size() - 3, 3, "END") == 0 ? -1 : 1;
    return 0;
}

const TLumoBlockWords& TLumoBlockWords::Table() {
    static const TLumoBlockWords table;
    return table;
}

int LineCommentStart(std::string_view Text, int LineStart, int State) {
    if (State > 0)
        return State;
    // A ";" at the text's start is always a comment: the scan starts a token there.
    return LineStart == 0 && !Text.empty() && Text[0] == ';' ? 0 : -1;
}

TLineBlocks LineBlocks(std::string_view Text, int From, int To, int Comment, int Depth, int Floor,
                       int Ceiling) {
    // With no block word the line reports {Depth, Depth}. Depth 2 and "#BLOCK_END #BLOCK" give
    // After 1, then 2, with Lowest 1.
    TLineBlocks blocks{Depth, Depth};
    const TLumoBlockWords& words = TLumoBlockWords::Table();
    const int length = static_cast<int>(Text.size());
    // A "#" at the comment's start is none: that is the ";".
    const int last = std::min(Comment >= 0 ? Comment : To - 1, std::min(To, length) - 1);
    const char* t = Text.data();
    for (int pos = From; pos <= last;) {
        const void* hash = std::memchr(t + pos, '#', static_cast<size_t>(last - pos + 1));
        if (!hash)
            break;
        pos = static_cast<int>(static_cast<const char*>(hash) - t);
        // Blanks and line ends before the word are skipped, so only a letter that begins no
        // block word tells at once.
        const char next = pos + 1 < length ? t[pos + 1] : '\0';
        if (next != ' ' && next != '\r' && next != '\n' && !words.CouldBegin(next)) {
            ++pos;
            continue;
        }
        // The word is read up to the text's end, not To: blanks and line ends after the "#" are
        // skipped, so a "#" ending a line counts the word that starts the next.
        const TSciRange word = ReadCommandWord(Text, pos + 1, length);
        if (const int change = words.DepthChange(Text.substr(
                static_cast<size_t>(word.Start), static_cast<size_t>(word.End - word.Start)))) {
            blocks.After = std::clamp(blocks.After + change, Floor, Ceiling);
            blocks.Lowest = std::min(blocks.Lowest, blocks.After);
        }
        ++pos;
    }
    return blocks;
}

TSciRange ReadCommandWord(std::string_view Text, int From, int To) {
    const int length = static_cast<int>(Text.size());
    auto at = [&](int pos) {
        return pos >= 0 && pos < length ? Text[static_cast<size_t>(pos)] : '\0';
    };
    // In "#CASE x" with From 1 and To 6, start stays at 1 and end stops at the space, giving {1,
    // 5}; when only blanks reach To, the empty range sits just past To.
    int start = std::max(From, 0);
    while (start <= To && (at(start) == '\r' || at(start) == '\n' || at(start) == ' '))
        ++start;
    if (start > To)
        return {start, start};
    int end = start;
    while (end <= To) {
        const char c = at(end);
        if (c == '\0' || c == '\r' || c == '\n' || c == ' ')
            break;
        ++end;
    }
    return {start, end};
}

TBlockMatch FindBlockMatch(const ILumoDocument& Doc, const TLumoBlockWords& Words, int Caret,
                           TSciRange Word, const TStyleTo& StyleTo) {
    TBlockMatch result;
    const int length = Doc.GetLength();
    if (Caret < 0 || Caret > length)
        return result;
    const int caretLine = Doc.LineFromPosition(Caret);
    // The caret line's state must be written before commentOf reads it; without StyleTo the states
    // are taken as they are and the whole text counts as styled.
    int styled = StyleTo ? StyleTo(LineEnd(Doc, caretLine)) : length;

    const std::string_view text = WholeText(Doc);
    auto commentOf = [&](int line) {
        return LineCommentStart(text, Doc.PositionFromLine(line), Doc.GetLineState(line));
    };
    if (InComment(Caret, commentOf(caretLine)))
        return result;
    // A word longer than every block word is not copied to be told.
    if (Word.Start < 0 || Word.End <= Word.Start || Word.End > length ||
        static_cast<size_t>(Word.End - Word.Start) > Words.Longest())
        return result;
    const std::string word = UpperCase(
        text.substr(static_cast<size_t>(Word.Start), static_cast<size_t>(Word.End - Word.Start)));
    const std::string* paired = Words.Find(word);
    if (!paired)
        return result;
    result.Applies = true;
    result.Word = Word;

    // Closing words search backward. Depth starts at -1 for a closing word and +1 for an opening
    // one; each closing word read lowers it, each opening word raises it, and the word that brings
    // it to 0 is the match. From #LOOP, then #LOOP_WITH (2), #LOOP_END (1), #LOOP_END (0), the
    // second LOOP_END matches.
    const bool backward = word.size() >= 3 && word.compare(word.size() - 3, 3, "END") == 0;
    std::string closing;
    std::vector<std::string> opening;
    int depth;
    if (backward) {
        closing = word;
        if (word == "LOOP_END")
            opening = {"LOOP", "LOOP_WITH"};
        else
            opening = {*paired};
        depth = -1;
    } else {
        closing = *paired;
        if (word.compare(0, 4, "LOOP") == 0)
            opening = {"LOOP", "LOOP_WITH"};
        else
            opening = {word};
        depth = 1;
    }

    // True when the word read after the "#" at `hash` closes the search.
    auto count = [&](int hash, int limit) {
        const TSciRange read = ReadCommandWord(text, hash + 1, limit);
        const std::string_view got = text.substr(static_cast<size_t>(read.Start),
                                                 static_cast<size_t>(read.End - read.Start));
        if (got.empty())
            return false;
        if (SameText(got, closing))
            --depth;
        else if (std::any_of(opening.begin(), opening.end(),
                             [&](const std::string& o) { return SameText(got, o); }))
            ++depth;
        if (depth != 0)
            return false;
        result.Matched = true;
        result.Match = read;
        return true;
    };

    if (backward) {
        int pos = Word.Start - 1;
        // On each line a position inside the comment jumps back to the comment's start, bytes are
        // read down to the line's start, and pos then moves to the last byte of the line above.
        for (int line = pos >= 0 ? Doc.LineFromPosition(pos) : -1; line >= 0 && pos >= 0; --line) {
            const int lineStart = Doc.PositionFromLine(line);
            const int comment = commentOf(line);
            if (InComment(pos, comment))
                pos = comment; // what follows the comment's start is passed over
            for (; pos >= lineStart; --pos)
                if (text[static_cast<size_t>(pos)] == '#' && count(pos, Word.Start))
                    return result;
            pos = lineStart - 1;
        }
        return result;
    }

    int pos = Word.End;
    // Whenever a line reaches past what is styled, the styler is asked for StyleAhead bytes beyond
    // it, so a long search styles in chunks; once the whole text is styled it is not called again.
    for (int line = Doc.LineFromPosition(pos); pos < length; ++line) {
        const int lineEnd = LineEnd(Doc, line);
        if (StyleTo && lineEnd > styled && styled < length)
            styled = StyleTo(std::min(length, lineEnd + StyleAhead));
        const int comment = commentOf(line);
        int last = lineEnd - 1;
        if (comment >= 0)
            last = std::min(last, comment);
        for (; pos <= last; ++pos)
            if (text[static_cast<size_t>(pos)] == '#' && count(pos, length))
                return result;
        pos = std::max(pos, lineEnd);
    }
    return result;
}

} // namespace cv
