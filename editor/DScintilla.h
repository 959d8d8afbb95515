#pragma once
// The script editor's text area: the editing component with one typed call per operation the
// editor uses. Strings cross as UTF-8; positions and lengths are byte offsets; colours are
// 0xBBGGRR. It is also the document the Lumo styler reads and styles (ILumoDocument), and the
// editor a find step drives (ISearchEditor).
//
// Created with the UTF-8 code page and CR LF line ends. Styling is the container's when
// SetLexer(SciLexerContainer): the component then raises OnStyleNeeded as text becomes visible.
#include "editor/DScintillaCustom.h"
#include "editor/LumoDocument.h"
#include "editor/SearchFrameLogic.h"

#include <functional>
#include <string>

namespace cv {

class TDScintilla : public TDScintillaCustom, public ILumoDocument, public ISearchEditor {
public:
    explicit TDScintilla(QWidget* Parent = nullptr);

    // --- Text
    int GetLength() const override;
    // The signed byte at Pos; 0 outside the text.
    char GetCharAt(int Pos) const;
    // Bytes Start .. End - 1.
    std::string GetTextRange(int Start, int End) const;
    // The line with its line end.
    std::string GetLine(int Line) const;
    std::string GetSelText() const;
    // The whole text, unchanged (line ends as they stand).
    std::string GetText() const;
    // Replaces the whole text (one undo step), zero bytes included.
    void SetText(const std::string& Text);
    void AppendText(const std::string& Text);
    // InsertText, ReplaceSel and the search calls take text up to its first zero byte.
    void InsertText(int Pos, const std::string& Text);
    void DeleteRange(int Pos, int Length);
    void ReplaceSel(const std::string& Text);
    void ClearAll();
    void SetTargetStart(int Pos);
    void SetTargetEnd(int Pos);
    int GetTargetStart() const;
    int GetTargetEnd() const;
    // Replaces the target; returns the replacement's length. The target then covers it.
    int ReplaceTarget(const std::string& Text);
    int GetEOLMode() const;
    void SetEOLMode(int Mode);
    int GetCodePage() const;
    void SetCodePage(int CodePage);

    // --- Undo and clipboard
    bool GetModify() const;
    void SetSavePoint();
    void EmptyUndoBuffer();
    bool CanUndo() const;
    void Undo();
    bool CanRedo() const;
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    bool CanPaste() const;
    void SelectAll();
    bool GetReadOnly() const;
    void SetReadOnly(bool ReadOnly);
    // Everything between the two is one step for undo.
    void BeginUndoAction();
    void EndUndoAction();

    // --- Positions and selection
    int GetCurrentPos() const override;
    int GetLineCount() const override;
    int LineFromPosition(int Pos) const override;
    // Start of the line; -1 for a line past the last.
    int PositionFromLine(int Line) const override;
    int GetLineEndPosition(int Line) const;
    // The position after the character at Pos (the text's length at most).
    int PositionAfter(int Pos) const;
    int GetColumn(int Pos) const;
    int WordStartPosition(int Pos, bool OnlyWordCharacters) const;
    int WordEndPosition(int Pos, bool OnlyWordCharacters) const;
    int GetSelectionStart() const override;
    int GetSelectionEnd() const override;
    bool GetSelectionEmpty() const override;
    // Selects from Anchor to Caret.
    void SetSel(int Anchor, int Caret) override;
    void SetEmptySelection(int Pos) override;
    void GotoLine(int Line);
    void GotoPos(int Pos);
    void ScrollCaret() override;

    // --- Search (Flags: SciFind*)
    // Sets the anchor for SearchNext and SearchPrev at the selection's start.
    void SearchAnchor() override;
    // Searches from the anchor towards the end (start) of the text without wrapping; selects the
    // match and returns its position, or -1.
    int SearchNext(int Flags, const std::string& Text) override;
    int SearchPrev(int Flags, const std::string& Text) override;
    // Searches Start .. End (backwards when End < Start); the match's range, or {-1, -1}.
    TSciRange FindText(int Flags, int Start, int End, const std::string& Text) const;

    // --- Styling
    void SetLexer(int Lexer);
    int GetLexer() const;
    int GetEndStyled() const;
    // The mask is ignored by this component; kept for the callers that pass it.
    void StartStyling(int Pos, int Mask = 31);
    void SetStyling(int Length, int Style);
    void SetStylingEx(int Length, const char* Styles);
    // Style number at Pos, 0 .. 255.
    int GetStyleAt(int Pos) const;
    void SetLineState(int Line, int State) override;
    int GetLineState(int Line) const override;
    void SetFoldLevel(int Line, int Level) override;
    int GetFoldLevel(int Line) const override;
    void StyleSetFont(int Style, const std::string& FontName);
    void StyleSetSize(int Style, int Points);
    void StyleSetFore(int Style, int Colour);
    void StyleSetBack(int Style, int Colour);
    void StyleSetBold(int Style, bool Bold);
    std::string StyleGetFont(int Style) const;
    int StyleGetSize(int Style) const;
    int StyleGetFore(int Style) const;
    int StyleGetBack(int Style) const;
    bool StyleGetBold(int Style) const;
    // Every style takes the default style's look.
    void StyleClearAll();
    // Asks for styling from Start to End (-1: the end), as painting would.
    void Colourise(int Start, int End);
    // The zoom: points added to every style's size (-10 .. 20).
    int GetZoom() const;
    void SetZoom(int Points);
    // One point more (less), up to 20 (down to -10).
    void ZoomIn();
    void ZoomOut();
    // Width in pixels of the text in the style.
    int TextWidth(int Style, const std::string& Text) const;
    // Height in pixels of the line.
    int TextHeight(int Line) const;
    // The y coordinate of the position in the control's text area.
    int PointYFromPosition(int Pos) const;
    // Characters (not bytes) from Start to End.
    int CountCharacters(int Start, int End) const;

    // --- Folding (the component folds by the fold levels; SciFoldAction*, SciAutomaticFold*)
    void SetAutomaticFold(int Flags);
    int GetAutomaticFold() const;
    void SetFoldFlags(int Flags);
    void FoldLine(int Line, int Action);
    bool GetFoldExpanded(int Line) const;
    // The header line of the fold that holds the line, or -1.
    int GetFoldParent(int Line) const;
    // The last line the fold opened by the header line takes in (Level -1: the line's own).
    int GetLastChild(int Line, int Level = -1) const;
    bool GetLineVisible(int Line) const;
    // Unfolds what hides the line and scrolls it into view by the caret policy.
    void EnsureVisibleEnforcePolicy(int Line);
    int GetFirstVisibleLine() const;
    void SetFirstVisibleLine(int DisplayLine);
    // --- Marks
    void SetIndicatorCurrent(int Indicator) override;
    int GetIndicatorCurrent() const;
    void IndicatorFillRange(int Pos, int Length) override;
    void IndicatorClearRange(int Pos, int Length) override;
    // The indicator's value at Pos (0: not set).
    int IndicatorValueAt(int Indicator, int Pos) const;
    // Start and end of the run of one value of the indicator that holds Pos.
    int IndicatorStart(int Indicator, int Pos) const;
    int IndicatorEnd(int Indicator, int Pos) const;
    void IndicSetStyle(int Indicator, int Style);
    void IndicSetFore(int Indicator, int Colour);
    void IndicSetAlpha(int Indicator, int Alpha);
    void IndicSetUnder(int Indicator, bool Under);
    int IndicGetStyle(int Indicator) const;
    int IndicGetFore(int Indicator) const;
    int IndicGetAlpha(int Indicator) const;
    bool IndicGetUnder(int Indicator) const;
    void MarkerDefine(int Marker, int Symbol);
    void MarkerSetFore(int Marker, int Colour);
    void MarkerSetBack(int Marker, int Colour);
    void MarkerSetAlpha(int Marker, int Alpha);
    // Returns the marker's handle, or -1.
    int MarkerAdd(int Line, int Marker);
    // Bit n set: marker n is on the line.
    int MarkerGet(int Line) const;
    // Marker -1: every marker.
    void MarkerDeleteAll(int Marker);
    void SetMarginWidthN(int Margin, int PixelWidth);
    int GetMarginWidthN(int Margin) const;
    void SetMarginTypeN(int Margin, int Type);
    int GetMarginTypeN(int Margin) const;
    void SetMarginMaskN(int Margin, int Mask);
    int GetMarginMaskN(int Margin) const;
    void SetMarginSensitiveN(int Margin, bool Sensitive);
    bool GetMarginSensitiveN(int Margin) const;
    void SetIndent(int Width);
    int GetIndent() const;
    void SetIndentationGuides(int Mode);
    int GetIndentationGuides() const;
    // The position of the brace matching the one at Pos, or -1.
    int BraceMatch(int Pos) const;
    // Shows the braces at PosA and PosB (-1: none) in the matching-brace style.
    void BraceHighlight(int PosA, int PosB);
    // Shows the brace at Pos (-1: none) in the unmatched-brace style.
    void BraceBadLight(int Pos);

    // --- Completion (the component's list; items separated by spaces, sorted)
    // Shows the list; the LenEntered characters before the caret are the word typed so far.
    void AutoCShow(int LenEntered, const std::string& List);
    bool AutoCActive() const;
    void AutoCCancel();
    // The entry selected in the list.
    std::string AutoCGetCurrentText() const;
    void AutoCSetIgnoreCase(bool IgnoreCase);
    void AutoCSetMaxHeight(int Rows);
    void AutoCSetOrder(int Order);

    // --- Notifications
    // SciModInsertText | SciModDeleteText lets only insertions and deletions through; 0 none.
    // Each insertion or deletion let through costs the component (its accessibility support)
    // a count of the characters before it: some 5 ns a byte, a few ms at the end of 800 KB.
    // Caret moves would cost the same at each display update through the component's accessible
    // interface, which the control offers only while accessibility is active (DScintillaCustom.h).
    void SetModEventMask(int Mask);
    int GetModEventMask() const;
    // Runs many edits with the modification events held back (each one let through costs the
    // component that count), then, when `Edits` says the text changed, raises OnChange and one
    // OnModified covering the whole text, as far as the mask lets them through.
    void EditInOneGo(const std::function<bool()>& Edits);

    // --- The styler's access (ILumoDocument)
    // The text without a copy; fetch it again after any change.
    const char* GetCharacterPointer() const override;
    // StartStyling(Pos) and SetStylingEx in one.
    void SetStylingRun(int Pos, int Length, const char* Styles) override;
};

} // namespace cv
