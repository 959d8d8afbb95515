/*
 * Works out statement and comment line ranges, UTF-8 character steps and match stepping for find,
 * find-all and replace-all, all read through the document or editor interfaces. Lumo lines are
 * built by joining document lines that end at a lone carriage return, and TLumoScanner's reading
 * of each joined line decides how statements join up and down. The find and replace loops take
 * their search as callbacks and move one character past any empty match so they always advance. A
 * pattern checker and indicator run navigation sit alongside.
 */
#include "SearchFrameLogic.h"

#include "core/Text.h"

#include <algorithm>

namespace cv {

namespace {

// Empty when the length is zero or negative, so the character pointer is never read for an empty
// document.
std::string_view WholeText(const ILumoDocument& Doc) {
    const int length = Doc.GetLength();
    if (length <= 0)
        return {};
    return {Doc.GetCharacterPointer(), static_cast<size_t>(length)};
}

int LineEnd(const ILumoDocument& Doc, int Line) {
    return Line + 1 < Doc.GetLineCount() ? Doc.PositionFromLine(Line + 1) : Doc.GetLength();
}

} // namespace

std::string_view LineText(const ILumoDocument& Doc, int Line) {
    // Out-of-range lines give an empty view rather than passing a bad line to PositionFromLine.
    if (Line < 0 || Line >= Doc.GetLineCount())
        return {};
    const int start = Doc.PositionFromLine(Line);
    const int end = LineEnd(Doc, Line);
    return WholeText(Doc).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Only le_Continues counts, so a line that passes through (blanks or a comment) reads as not
// continuing.
bool LineContinues(std::string_view Line) {
    return TLumoScanner::LineEnding(Line) == TLumoLineEnding::le_Continues;
}

namespace {

// Lumo lines end at line feeds only; the document also ends lines at a lone carriage return.
// These find the document lines that make up one Lumo line.
bool EndsAtLoneCarriageReturn(const ILumoDocument& Doc, std::string_view Text, int Line) {
    // The line must hold at least one byte so that end - 1 lies inside it; an empty last line
    // gives false.
    const int end = LineEnd(Doc, Line);
    return end > Doc.PositionFromLine(Line) &&
           IsLoneCarriageReturn(Text, static_cast<size_t>(end - 1));
}

int FirstOfLumoLine(const ILumoDocument& Doc, std::string_view Text, int Line) {
    while (Line > 0 && EndsAtLoneCarriageReturn(Doc, Text, Line - 1))
        --Line;
    return Line;
}

// The same walk downward, stopping at the document's last line.
int LastOfLumoLine(const ILumoDocument& Doc, std::string_view Text, int Line) {
    while (Line + 1 < Doc.GetLineCount() && EndsAtLoneCarriageReturn(Doc, Text, Line))
        ++Line;
    return Line;
}

// The scanner reads document lines First to Last as a single span, so an ending is judged on the
// whole Lumo line.
TLumoLineEnding EndingOf(const ILumoDocument& Doc, std::string_view Text, int First, int Last) {
    const int from = Doc.PositionFromLine(First);
    return TLumoScanner::LineEnding(
        Text.substr(static_cast<size_t>(from), static_cast<size_t>(LineEnd(Doc, Last) - from)));
}

} // namespace

TLumoLineEnding LineEndingAt(const ILumoDocument& Doc, int Line) {
    const std::string_view text = WholeText(Doc);
    // A lone carriage return splits a Lumo line, so the statement goes on whatever the text says;
    // otherwise the ending is read from the Lumo line's first document line up to this one.
    if (EndsAtLoneCarriageReturn(Doc, text, Line))
        return TLumoLineEnding::le_Continues; // the same Lumo line goes on
    return EndingOf(Doc, text, FirstOfLumoLine(Doc, text, Line), Line);
}

std::pair<int, int> StatementLines(const ILumoDocument& Doc, int CaretLine) {
    const int count = Doc.GetLineCount();
    const std::string_view text = WholeText(Doc);
    const int caretFirst = FirstOfLumoLine(Doc, text, CaretLine);
    const int caretLast = LastOfLumoLine(Doc, text, CaretLine);
    // Up: the nearest Lumo line above that says anything decides whether it joins.
    int first = caretFirst;
    for (int last = caretFirst - 1; last >= 0;) {
        const int from = FirstOfLumoLine(Doc, text, last);
        const TLumoLineEnding e = EndingOf(Doc, text, from, last);
        if (e == TLumoLineEnding::le_Ends)
            break;
        if (e == TLumoLineEnding::le_Continues)
            first = from;
        last = from - 1;
    }
    // Down: as long as the statement is continued.
    const TLumoLineEnding own = EndingOf(Doc, text, caretFirst, caretLast);
    // A caret on a blank or comment line still continues downward when the statement was already
    // joined from above, as with a comment line between "a -" and "b".
    bool continuing = own == TLumoLineEnding::le_Continues ||
                      (own == TLumoLineEnding::le_PassesThrough && first < caretFirst);
    int last = caretLast;
    // Passing-through lines keep the current state, so comment lines after a final "-" are taken
    // in and the next line with a real ending decides. If the document ends first, `last` is the
    // document's last line.
    while (continuing && last + 1 < count) {
        const int from = last + 1;
        last = LastOfLumoLine(Doc, text, from);
        const TLumoLineEnding e = EndingOf(Doc, text, from, last);
        if (e != TLumoLineEnding::le_PassesThrough)
            continuing = e == TLumoLineEnding::le_Continues;
    }
    return {first, last};
}

std::pair<int, int> CommentLines(const ILumoDocument& Doc, int SelectionStart, int SelectionEnd) {
    const int first = Doc.LineFromPosition(SelectionStart);
    if (SelectionEnd <= SelectionStart)
        return {first, first};
    return {first, Doc.LineFromPosition(SelectionEnd)};
}

int UncommentOffset(std::string_view Line) {
    // The first ";" byte anywhere in the line, not only at its start.
    const size_t at = Line.find(';');
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int NextCharacterPosition(std::string_view Text, int Pos) {
    int next = Pos + 1;
    // Skips bytes of the form 10xxxxxx. For "é" (two bytes) at 0, the result is 2. It never goes
    // past the text's size, but a Pos already at or past the end gives Pos + 1.
    while (next < static_cast<int>(Text.size()) &&
           (static_cast<unsigned char>(Text[static_cast<size_t>(next)]) & 0xC0) == 0x80)
        ++next;
    return next;
}

int PreviousCharacterPosition(std::string_view Text, int Pos) {
    int previous = Pos - 1;
    // Stops at 0, so from Pos 0 the result is -1. In "aé", from 3 the byte at 2 is a continuation
    // byte and the result is 1.
    while (previous > 0 && previous < static_cast<int>(Text.size()) &&
           (static_cast<unsigned char>(Text[static_cast<size_t>(previous)]) & 0xC0) == 0x80)
        --previous;
    return previous;
}

bool FindStep(ISearchEditor& Editor, int Flags, const std::string& Text, bool Forward,
              TFindAnchor Anchor) {
    const bool hadSelection = !Editor.GetSelectionEmpty();
    const int selectionStart = Editor.GetSelectionStart();
    const int selectionEnd = Editor.GetSelectionEnd();
    const int caret = Editor.GetCurrentPos();
    const int anchor = Forward ? selectionEnd : selectionStart;
    if (hadSelection)
        Editor.SetEmptySelection(anchor);
    // With no selection and fa_LastAnchor, SearchAnchor is not called, so the search starts from
    // wherever the anchor was left.
    if (hadSelection || Anchor == TFindAnchor::fa_Caret)
        Editor.SearchAnchor();
    auto search = [&] {
        return Forward ? Editor.SearchNext(Flags, Text) : Editor.SearchPrev(Flags, Text);
    };
    int found = search();
    // An empty selection after the search means the match was empty. A retry outside 0 to length,
    // such as backward from 0, counts as not found.
    if (found == anchor && Editor.GetSelectionEmpty()) {
        // An empty match where the search began: the search starts one character on instead.
        const int length = Editor.GetLength();
        const std::string_view text =
            length > 0 ? std::string_view(Editor.GetCharacterPointer(), static_cast<size_t>(length))
                       : std::string_view();
        const int next =
            Forward ? NextCharacterPosition(text, anchor) : PreviousCharacterPosition(text, anchor);
        found = -1;
        if (next >= 0 && next <= length) {
            Editor.SetEmptySelection(next);
            Editor.SearchAnchor();
            found = search();
        }
    }
    // On failure the original selection comes back; without one, the caret is put back only if the
    // search moved it or left a selection.
    if (found < 0) {
        if (hadSelection)
            Editor.SetSel(selectionStart, selectionEnd);
        else if (Editor.GetCurrentPos() != caret || !Editor.GetSelectionEmpty())
            Editor.SetEmptySelection(caret);
        return false;
    }
    Editor.ScrollCaret();
    return true;
}

std::vector<TSciRange> FindAllMatches(const std::function<TSciRange(int Start, int End)>& Find,
                                      std::string_view Text) {
    std::vector<TSciRange> matches;
    const int length = static_cast<int>(Text.size());
    int start = 0;
    // Using <= lets an empty match at the very end be found. Find returning a start before
    // `start`, such as -1, or an inverted range ends the loop. For empty matches in "ab", starts
    // go 0, 1, 2, then 3 ends it.
    while (start <= length) {
        const TSciRange match = Find(start, length);
        if (match.Start < start || match.End < match.Start)
            break;
        matches.push_back(match);
        start = match.End > match.Start ? match.End : NextCharacterPosition(Text, match.Start);
    }
    return matches;
}

std::vector<TSciRange> FindAllLiteral(std::string_view Text, std::string_view Needle,
                                      bool MatchCase) {
    std::vector<TSciRange> matches;
    const size_t m = Needle.size();
    // An empty needle, or one longer than the text, gives no matches.
    if (m == 0 || m > Text.size())
        return matches;
    auto fold = [MatchCase](char c) { return MatchCase ? c : UpperAscii(c); };
    // Knuth-Morris-Pratt: how much of the needle still matches after a mismatch.
    std::vector<size_t> border(m + 1, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && fold(Needle[i]) != fold(Needle[k]))
            k = border[k];
        if (fold(Needle[i]) == fold(Needle[k]))
            ++k;
        border[i + 1] = k;
    }
    size_t k = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = fold(Text[i]);
        while (k > 0 && c != fold(Needle[k]))
            k = border[k];
        if (c == fold(Needle[k]))
            ++k;
        if (k == m) {
            matches.push_back({static_cast<int>(i + 1 - m), static_cast<int>(i + 1)});
            // Matches do not overlap: "aaa" in "aaaaaa" gives 0 to 3 and 3 to 6.
            k = 0; // the next search starts where this match ended
        }
    }
    return matches;
}

bool IsAscii(std::string_view Text) {
    // Any byte with the high bit set leaves it set in the OR. Empty text gives true.
    unsigned char any = 0;
    for (char c : Text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

int ReplaceAllMatches(const std::function<TSciRange(int Start)>& Find,
                      const std::function<int(TSciRange Match)>& Replace,
                      const std::function<int()>& Length,
                      const std::function<int(int Pos)>& PositionAfter) {
    int replaced = 0;
    int pos = 0;
    // Length() is read again on each pass because each replacement changes the text.
    while (pos <= Length()) {
        const TSciRange match = Find(pos);
        if (match.Start < pos || match.End < match.Start)
            break;
        const int inserted = Replace(match);
        ++replaced;
        // Resumes after the inserted text, so replacement text is never searched again. A match at
        // 4 to 7 replaced by two bytes resumes at 6.
        pos = match.Start + inserted;
        if (match.End == match.Start)
            pos = PositionAfter(pos) > pos ? PositionAfter(pos) : pos + 1;
    }
    return replaced;
}

std::string RegexError(std::string_view Pattern) {
    const size_t n = Pattern.size();
    std::vector<int> open;    // the groups not yet closed, by number
    std::vector<bool> closed; // closed[k]: group k + 1 is closed
    bool canRepeat = false;   // something stands before that a closure can repeat
    bool afterGroup = false;
    // A single pass in which canRepeat says whether the item before can take a closure. A closure
    // leaves canRepeat as it was, so "a**" passes. afterGroup only picks the message for a closure
    // after \).
    for (size_t i = 0; i < n; ++i) {
        const char c = Pattern[i];
        if (c == '*' || c == '+' || c == '?') {
            if (!canRepeat)
                return afterGroup ? "a group cannot be repeated"
                                  : std::string("nothing before ") + c + " to repeat";
            continue;
        }
        afterGroup = false;
        // "^" anchors only as the first character; elsewhere it falls to the last branch as a
        // literal.
        if (c == '^' && i == 0) {
            canRepeat = false; // the start of the line
        } else if (c == '[') {
            size_t j = i + 1;
            if (j < n && Pattern[j] == '^')
                ++j;
            if (j < n && Pattern[j] == ']')
                ++j; // a "]" first in the set is itself
            // A backslash inside a set skips the byte after it, so "[\]]" closes at its last "]".
            while (j < n && Pattern[j] != ']')
                j += Pattern[j] == '\\' ? 2 : 1;
            if (j >= n)
                return "missing ]";
            i = j;
            canRepeat = true;
        } else if (c == '\\' && i + 1 < n) {
            const char e = Pattern[++i];
            if (e == '(') {
                if (closed.size() == 9)
                    return "more than 9 groups";
                if (i + 2 < n && Pattern[i + 1] == '\\' && Pattern[i + 2] == ')')
                    return "empty group";
                closed.push_back(false);
                // Groups are numbered by the order of their \(, and closed.size() counts every
                // group opened so far. A tenth \( is refused.
                open.push_back(static_cast<int>(closed.size()));
                canRepeat = false;
            } else if (e == ')') {
                if (open.empty())
                    return "\\) without \\(";
                closed[static_cast<size_t>(open.back() - 1)] = true;
                open.pop_back();
                canRepeat = false;
                afterGroup = true;
            } else if (e == '<' || e == '>') {
                canRepeat = false; // word boundaries
            } else if (e >= '1' && e <= '9') {
                const size_t group = static_cast<size_t>(e - '0');
                // A group still open does not count, so "\(a\1\)" is refused.
                if (group > closed.size() || !closed[group - 1])
                    return std::string("\\") + e + " refers to no group before it";
                canRepeat = true;
            } else {
                canRepeat = true;
            }
        } else {
            canRepeat = true;
        }
    }
    if (!open.empty())
        return "missing \\)";
    return {};
}

TSciRange NextMarkedRun(const TIndicatorRuns& Runs, int From) {
    // A negative From is read as 0.
    int pos = std::max(From, 0);
    if (pos >= Runs.Length)
        return {};
    if (Runs.IsSet(pos)) {
        if (Runs.RunStart(pos) == pos)
            return {pos, Runs.RunEnd(pos)};
        // A marked run that began before From is passed over. For marked runs 2 to 5 and 8 to 9
        // with From 3, pos goes to 5, then across the unmarked run to 8, giving 8 to 9.
        pos = Runs.RunEnd(pos);
    }
    if (pos < Runs.Length && !Runs.IsSet(pos))
        pos = Runs.RunEnd(pos);
    if (pos >= Runs.Length || pos < 0 || !Runs.IsSet(pos))
        return {};
    return {pos, Runs.RunEnd(pos)};
}

TSciRange PreviousMarkedRun(const TIndicatorRuns& Runs, int Before) {
    // Before is clamped to Length. For a marked run 2 to 5 and Before 7, pos 6 is unmarked,
    // RunStart(6) - 1 is 4, and 2 to 5 is returned.
    int pos = std::min(Before, Runs.Length) - 1;
    if (pos < 0)
        return {};
    if (!Runs.IsSet(pos))
        pos = Runs.RunStart(pos) - 1;
    if (pos < 0 || !Runs.IsSet(pos))
        return {};
    return {Runs.RunStart(pos), Runs.RunEnd(pos)};
}

} // namespace cv
