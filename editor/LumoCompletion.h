#pragma once
// What the editor offers to complete at the caret, and the indentation a new line takes.
//
// After a "#" it offers the 46 command keywords; elsewhere the names the program declares at
// its head (ARGUMENT and LOCAL), except where a name is being declared (it is new) and inside
// comments, strings and quoted names. Lines are read as Lumo reads them: a Lumo line runs to a
// line feed, and a statement goes on over a final "-".
#include "editor/LumoDocument.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

enum class TCompletionKind : uint8_t { ck_None, ck_Keywords, ck_Names };

struct TCompletion {
    TCompletionKind Kind = TCompletionKind::ck_None;
    // How many bytes before the caret belong to the word being completed.
    int Entered = 0;
    bool operator==(const TCompletion&) const = default;
};

TCompletion CompletionAt(const ILumoDocument& Doc, int Caret);

// The words sorted and without repeats, in any case (the first spelling stays), separated by
// spaces, as the component's list takes them when it ignores case.
std::string CompletionList(std::vector<std::string> Words);
// What goes into the text for a list entry taken after `Typed` was typed: a keyword in lower
// case when what was typed of it is (so lower-case typing stays lower case), else as listed; a
// declared name as listed (as it was first declared).
std::string CompletionText(std::string_view Entry, std::string_view Typed, TCompletionKind Kind);
// The 46 command keywords as such a list.
const std::string& LumoKeywordList();

// The spaces and tabs a line starts with.
std::string_view LeadingBlanks(std::string_view Line);

} // namespace cv
