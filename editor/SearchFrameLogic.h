#pragma once
// What the search frame works out without a window: whether a line continues its statement,
// the lines of the statement around the caret, the lines a (un)comment command acts on, and the
// stepping of find-all and replace-all from match to match (block matching is LumoBlocks').
// Everything reads the text through ILumoDocument, so the frame's editor and a document in
// memory give the same answers.
#include "editor/DScintillaTypes.h"
#include "editor/LumoBlocks.h"
#include "editor/LumoDocument.h"
#include "editor/LumoScanner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

// The bytes of `Line` (its line end included) in `Doc`.
std::string_view LineText(const ILumoDocument& Doc, int Line);

// Whether a line ends in the continuation "-", read as the styler reads it (a tab or a comment
// after the "-" still continues; a "-" inside a string or quoted name does not).
bool LineContinues(std::string_view Line);

// How the statement goes on after `Line` of the document: LineContinues' rule, read on the
// whole Lumo line (Lumo lines end at line feeds only; a line the document ends at a lone
// carriage return always goes on).
TLumoLineEnding LineEndingAt(const ILumoDocument& Doc, int Line);

// The first and last line of the statement that holds `CaretLine`: lines joined by a final "-",
// with the lines of only blanks and comments between them, as the styler joins them.
std::pair<int, int> StatementLines(const ILumoDocument& Doc, int CaretLine);

// The lines a (un)comment command acts on: the caret's line, or every line the selection
// touches (a selection that ends at the start of a line takes that line in).
std::pair<int, int> CommentLines(const ILumoDocument& Doc, int SelectionStart, int SelectionEnd);

// Where uncommenting deletes: the offset of the line's first ";", or -1.
int UncommentOffset(std::string_view Line);

// The position after the character at `Pos` in UTF-8 text (continuation bytes skipped).
int NextCharacterPosition(std::string_view Text, int Pos);
// The position of the character before `Pos` in UTF-8 text (-1 before the first).
int PreviousCharacterPosition(std::string_view Text, int Pos);

// The editor as a find step drives it. SearchNext and SearchPrev search from the search anchor
// towards the text's end (start) without wrapping, select the match and return its start, or -1.
class ISearchEditor {
public:
    virtual ~ISearchEditor() = default;
    virtual int GetLength() const = 0;
    virtual const char* GetCharacterPointer() const = 0;
    virtual bool GetSelectionEmpty() const = 0;
    virtual int GetSelectionStart() const = 0;
    virtual int GetSelectionEnd() const = 0;
    virtual int GetCurrentPos() const = 0;
    virtual void SetSel(int Anchor, int Caret) = 0;
    virtual void SetEmptySelection(int Pos) = 0;
    // Puts the search anchor at the selection's start.
    virtual void SearchAnchor() = 0;
    virtual int SearchNext(int Flags, const std::string& Text) = 0;
    virtual int SearchPrev(int Flags, const std::string& Text) = 0;
    virtual void ScrollCaret() = 0;
};

// Where a find step starts when nothing is selected: at the caret, or where the search anchor
// was left (by the last step that began with a selection, or by whoever set it).
enum class TFindAnchor : uint8_t { fa_Caret, fa_LastAnchor };

// One find step. A selection is collapsed to its end (forward) or start (backward) and the
// search anchored there; without one the search starts as `Anchor` says. An empty match where
// the search began moves the search on one character, so a repeated step always moves. A match
// is selected and scrolled into view; without one the selection, or the caret, is put back.
// Returns whether a match was found.
bool FindStep(ISearchEditor& Editor, int Flags, const std::string& Text, bool Forward,
              TFindAnchor Anchor);

// Every match from position 0 to `Length`, each search starting where the last match ended.
// An empty match (a regular expression may give one) moves the next search on by one
// character, so no position is searched twice and the stepping always ends.
// `Find(Start, End)` returns the first match in Start .. End, or {-1, -1}.
std::vector<TSciRange> FindAllMatches(const std::function<TSciRange(int Start, int End)>& Find,
                                      std::string_view Text);

// Every occurrence of `Needle` in `Text` from position 0, each search starting where the last
// match ended, in time linear in the text: byte for byte, or with the ASCII letters equal in
// either case when not `MatchCase`. That is the component's own search wherever the text and
// the needle are ASCII alone, or the case must match (its case folding is Unicode's, and a
// UTF-8 needle matches only at a character's start); the component's search compares at every
// position anew, which takes the product of the lengths at worst.
std::vector<TSciRange> FindAllLiteral(std::string_view Text, std::string_view Needle,
                                      bool MatchCase);
// Whether every byte is below 0x80.
bool IsAscii(std::string_view Text);

// Replaces every match from position 0 on, resuming right after each inserted replacement.
// `Find(Start)` searches Start .. the current end of the text and returns the first match or
// {-1, -1}; `Replace(Match)` puts the replacement in and returns its length; `Length()` is the
// current text's length and `PositionAfter(Pos)` the position after the character at Pos. An
// empty match moves on one character, as FindAllMatches does. Returns the replacements made.
int ReplaceAllMatches(const std::function<TSciRange(int Start)>& Find,
                      const std::function<int(TSciRange Match)>& Replace,
                      const std::function<int()>& Length,
                      const std::function<int(int Pos)>& PositionAfter);

// What is wrong with a pattern for the component's own regular expressions (groups are \( and
// \), closures *, + and ?, sets [...], back references \1 to \9), or an empty string when
// nothing is. Only what the component refuses to search with is reported: "missing \)",
// "\) without \(", "missing ]", "nothing before * to repeat", "a group cannot be repeated",
// "empty group", "more than 9 groups", "\2 refers to no group before it".
std::string RegexError(std::string_view Pattern);

// The runs of one indicator, as the component reports them.
struct TIndicatorRuns {
    int Length = 0;
    std::function<bool(int Pos)> IsSet;
    // Start and end of the run of one value that holds Pos.
    std::function<int(int Pos)> RunStart;
    std::function<int(int Pos)> RunEnd;
};

// The first marked run that starts at or after `From` (a run that holds From but starts
// before it is passed over), or {-1, -1}.
TSciRange NextMarkedRun(const TIndicatorRuns& Runs, int From);
// The last marked run that starts before `Before`, or {-1, -1}.
TSciRange PreviousMarkedRun(const TIndicatorRuns& Runs, int Before);

} // namespace cv
