/*
 * Holds a whole text in memory with the editing component's line model, so the styler can run
 * without an editor. SetText copies the text, splits it into line starts with NextLineStart and
 * resets styles, line states, fold levels and indicators. Every later call checks its position or
 * line and throws std::out_of_range outside the text. Indicators stay unallocated until first
 * written, and each styling call is recorded so its runs can be inspected.
 */
#include "LumoDocument.h"

#include "editor/DScintillaTypes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace cv {

size_t NextLineStart(std::string_view Text, size_t Pos) {
    if (Pos >= Text.size())
        return std::string_view::npos;
    // Most lines end at a line feed: find that first, then a carriage return before it.
    const char* t = Text.data();
    const size_t n = Text.size();
    // A line ends at the first line feed or at an earlier carriage return: "a\rb\n" from 0 gives
    // 2, "a\r\n" gives 3. A text ending in a line end gives its length, the start of an empty last
    // line; no line end gives npos.
    const void* lf = std::memchr(t + Pos, '\n', n - Pos);
    const size_t limit = lf ? static_cast<size_t>(static_cast<const char*>(lf) - t) : n;
    if (const void* cr = std::memchr(t + Pos, '\r', limit - Pos)) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - t);
        return at + static_cast<size_t>(LineEndLength(Text, at));
    }
    return lf ? limit + 1 : std::string_view::npos;
}

TLumoMemoryDocument::TLumoMemoryDocument(std::string_view text) {
    SetText(text);
}

void TLumoMemoryDocument::SetText(std::string_view text) {
    FLength = static_cast<int>(text.size());
    // Exactly the text's size, even 0; memcpy is skipped then, since an empty view's data may be
    // null.
    FText.reset(new char[text.size()]);
    if (!text.empty())
        std::memcpy(FText.get(), text.data(), text.size());
    FLineStarts.assign(1, 0);
    for (size_t next = NextLineStart(Text(), 0); next != std::string_view::npos;
         next = NextLineStart(Text(), next))
        FLineStarts.push_back(static_cast<int>(next));
    FStyles.assign(text.size(), 0);
    FLineStates.assign(FLineStarts.size(), 0);
    FFoldLevels.assign(FLineStarts.size(), SciFoldLevelBase);
    FIndicators.assign(IndicatorCount, {});
    FIndicatorCurrent = 0;
    FRuns.clear();
}

void TLumoMemoryDocument::CheckRange(int pos, int length, const char* what) const {
    // Comparing length with FLength - pos avoids the overflow pos + length could reach. pos ==
    // FLength passes only with length 0; StyleAt passes 1, so a byte must exist there.
    if (pos < 0 || length < 0 || pos > FLength || length > FLength - pos)
        throw std::out_of_range(std::string(what) + ": range " + std::to_string(pos) + " + " +
                                std::to_string(length) + " outside a text of " +
                                std::to_string(FLength) + " bytes");
}

int TLumoMemoryDocument::StyleAt(int pos) const {
    CheckRange(pos, 1, "StyleAt");
    return FStyles[pos];
}

bool TLumoMemoryDocument::IndicatorAt(int indicator, int pos) const {
    CheckRange(pos, 1, "IndicatorAt");
    if (indicator < 0 || indicator >= IndicatorCount)
        throw std::out_of_range("IndicatorAt: no indicator " + std::to_string(indicator));
    const auto& runs = FIndicators[indicator];
    return !runs.empty() && runs[pos] != 0;
}

std::vector<std::pair<int, int>> TLumoMemoryDocument::IndicatorRanges(int indicator) const {
    std::vector<std::pair<int, int>> ranges;
    // An unknown or never-written indicator gives no ranges rather than throwing. Bytes 0 1 1 0 1
    // give (1, 3) and (4, 5).
    if (indicator < 0 || indicator >= IndicatorCount || FIndicators[indicator].empty())
        return ranges;
    const auto& on = FIndicators[indicator];
    for (int i = 0; i < FLength;) {
        if (!on[i]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < FLength && on[end])
            ++end;
        ranges.emplace_back(i, end);
        i = end;
    }
    return ranges;
}

int TLumoMemoryDocument::LineFromPosition(int pos) const {
    CheckRange(pos, 0, "LineFromPosition");
    // upper_bound finds the first line start after pos, and the line is the one before it: with
    // starts {0, 2}, pos 2 gives 1 and pos 1 gives 0.
    return static_cast<int>(std::upper_bound(FLineStarts.begin(), FLineStarts.end(), pos) -
                            FLineStarts.begin()) -
           1;
}

int TLumoMemoryDocument::PositionFromLine(int line) const {
    if (line < 0 || line >= GetLineCount())
        throw std::out_of_range("PositionFromLine: no line " + std::to_string(line));
    return FLineStarts[line];
}

void TLumoMemoryDocument::SetStylingRun(int pos, int length, const char* styles) {
    CheckRange(pos, length, "SetStylingRun");
    if (length > 0)
        std::memcpy(FStyles.data() + pos, styles, static_cast<size_t>(length));
    FRuns.emplace_back(pos, length);
}

void TLumoMemoryDocument::SetLineState(int line, int state) {
    if (line < 0 || line >= GetLineCount())
        throw std::out_of_range("SetLineState: no line " + std::to_string(line));
    FLineStates[line] = state;
}

int TLumoMemoryDocument::GetLineState(int line) const {
    if (line < 0 || line >= GetLineCount())
        throw std::out_of_range("GetLineState: no line " + std::to_string(line));
    return FLineStates[line];
}

void TLumoMemoryDocument::SetFoldLevel(int line, int level) {
    if (line < 0 || line >= GetLineCount())
        throw std::out_of_range("SetFoldLevel: no line " + std::to_string(line));
    FFoldLevels[line] = level;
}

int TLumoMemoryDocument::GetFoldLevel(int line) const {
    if (line < 0 || line >= GetLineCount())
        throw std::out_of_range("GetFoldLevel: no line " + std::to_string(line));
    return FFoldLevels[line];
}

void TLumoMemoryDocument::SetIndicatorCurrent(int indicator) {
    if (indicator < 0 || indicator >= IndicatorCount)
        throw std::out_of_range("SetIndicatorCurrent: no indicator " + std::to_string(indicator));
    FIndicatorCurrent = indicator;
}

void TLumoMemoryDocument::FillIndicator(int pos, int length, unsigned char value) {
    // The callers check the range and SetIndicatorCurrent keeps the current indicator valid;
    // clearing an unwritten indicator allocates it as zeros.
    auto& on = FIndicators[FIndicatorCurrent];
    if (on.empty())
        on.assign(static_cast<size_t>(FLength), 0);
    std::fill_n(on.begin() + pos, length, value);
}

void TLumoMemoryDocument::IndicatorFillRange(int pos, int length) {
    CheckRange(pos, length, "IndicatorFillRange");
    FillIndicator(pos, length, 1);
}

void TLumoMemoryDocument::IndicatorClearRange(int pos, int length) {
    CheckRange(pos, length, "IndicatorClearRange");
    FillIndicator(pos, length, 0);
}

} // namespace cv
