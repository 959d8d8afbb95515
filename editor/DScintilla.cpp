/*
 * Wraps a Scintilla editing component behind typed methods: most methods send one message through
 * Send or SendPointer and cast the intptr_t result back to int, bool or char. Integer first
 * parameters pass through W so negative values keep their sign, and text goes in either as a
 * zero-terminated string or with an explicit byte length. Methods that read text size a buffer
 * with a first query and fill it with a second, or copy straight from the component's character
 * pointer. Several groups need their calls in order: the target before ReplaceTarget, the current
 * indicator before filling ranges, the styling position before styling, and the search anchor
 * before SearchNext or SearchPrev. EditInOneGo silences modification notifications around a batch
 * of edits and then raises one.
 */
#include "DScintilla.h"

#include <algorithm>
#include <vector>

namespace cv {

namespace {

// The component's range and search records (its positions here are long).
struct TCharacterRange {
    // Field order and types mirror the component's range record, which it reads and writes through
    // a pointer, so they must not be reordered.
    long cpMin;
    long cpMax;
};
struct TTextRange {
    TCharacterRange chrg;
    // Receives the text; it must hold cpMax - cpMin bytes plus the terminating zero the component
    // writes.
    char* lpstrText;
};
struct TTextToFind {
    TCharacterRange chrg;
    const char* lpstrText;
    // Filled by the component with the bounds of the match; FindText starts it at -1, -1.
    TCharacterRange chrgText;
};

// A signed value in a message's unsigned first parameter (-1 for "none" reaches the component
// as -1).
uintptr_t W(int value) {
    // W(-1) yields the largest uintptr_t value, which reads back as -1 where the component treats
    // the parameter as signed; W(5) is simply 5.
    return static_cast<uintptr_t>(static_cast<intptr_t>(value));
}

} // namespace

// New controls treat text as UTF-8, matching the UTF-8 strings the rest of the program passes, and
// end new lines with CR LF.
TDScintilla::TDScintilla(QWidget* Parent) : TDScintillaCustom(Parent) {
    SetCodePage(SciCodePageUtf8);
    SetEOLMode(SciEolCrLf);
}

// --- Text

int TDScintilla::GetLength() const {
    // Length in bytes, not characters; every position in this class is a byte position.
    return static_cast<int>(Send(SCI_GETLENGTH));
}

char TDScintilla::GetCharAt(int Pos) const {
    // The component returns the byte as a signed value; narrowing through signed char keeps its
    // bit pattern, so bytes from 0x80 up come back as the same char.
    return static_cast<char>(static_cast<signed char>(Send(SCI_GETCHARAT, W(Pos))));
}

// Clamps both ends to the document and End to at least Start, so a reversed or out-of-range
// request reads less or nothing: Start -5 and End 10 in a 4-byte document read bytes 0 to 4.
std::string TDScintilla::GetTextRange(int Start, int End) const {
    const int length = GetLength();
    Start = std::clamp(Start, 0, length);
    End = std::clamp(End, Start, length);
    // One byte more than the text, for the terminating zero the component writes.
    std::vector<char> buffer(static_cast<size_t>(End - Start) + 1, '\0');
    TTextRange range{{Start, End}, buffer.data()};
    SendPointer(SCI_GETTEXTRANGE, 0, &range);
    return std::string(buffer.data(), static_cast<size_t>(End - Start));
}

std::string TDScintilla::GetLine(int Line) const {
    // A first call with no buffer returns the line's length, line end included; an empty or
    // missing line gives 0 and an empty string.
    const intptr_t length = Send(SCI_GETLINE, W(Line), 0);
    if (length <= 0)
        return {};
    std::string line(static_cast<size_t>(length), '\0');
    // The component writes no terminating zero here, so a string sized to length is filled
    // exactly.
    SendPointer(SCI_GETLINE, W(Line), line.data());
    return line;
}

std::string TDScintilla::GetSelText() const {
    // The component counts a terminating zero byte in.
    const intptr_t withZero = SendPointer(SCI_GETSELTEXT, 0, nullptr);
    if (withZero <= 1)
        return {};
    // One spare byte beyond the reported count; the zero is dropped from the returned length, and
    // a count of 1 means an empty selection.
    std::vector<char> buffer(static_cast<size_t>(withZero) + 1, '\0');
    SendPointer(SCI_GETSELTEXT, 0, buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(withZero - 1));
}

std::string TDScintilla::GetText() const {
    const int length = GetLength();
    // Copies out of the component's buffer at once, before any later edit can move it; an empty
    // document skips the pointer.
    return length > 0 ? std::string(GetCharacterPointer(), static_cast<size_t>(length))
                      : std::string();
}

void TDScintilla::SetText(const std::string& Text) {
    // Clearing and appending inside one undo action lets a single Undo restore the previous text.
    Send(SCI_BEGINUNDOACTION);
    ClearAll();
    AppendText(Text);
    Send(SCI_ENDUNDOACTION);
}

void TDScintilla::AppendText(const std::string& Text) {
    // Passes the length explicitly, so zero bytes inside Text are appended too; empty text sends
    // nothing.
    if (!Text.empty())
        SendPointer(SCI_APPENDTEXT, Text.size(), Text.data());
}

void TDScintilla::InsertText(int Pos, const std::string& Text) {
    // Sent as a zero-terminated string, so Text ends at its first zero byte; Pos -1 inserts at the
    // caret.
    SendPointer(SCI_INSERTTEXT, W(Pos), Text.c_str());
}

void TDScintilla::DeleteRange(int Pos, int Length) {
    Send(SCI_DELETERANGE, W(Pos), Length);
}

void TDScintilla::ReplaceSel(const std::string& Text) {
    // Replaces the selection, or inserts at the caret when it is empty; also zero-terminated.
    SendPointer(SCI_REPLACESEL, 0, Text.c_str());
}

void TDScintilla::ClearAll() {
    Send(SCI_CLEARALL);
}

void TDScintilla::SetTargetStart(int Pos) {
    // SetTargetStart and SetTargetEnd mark the range that ReplaceTarget replaces; set both before
    // each replacement.
    Send(SCI_SETTARGETSTART, W(Pos));
}

void TDScintilla::SetTargetEnd(int Pos) {
    Send(SCI_SETTARGETEND, W(Pos));
}

int TDScintilla::GetTargetStart() const {
    return static_cast<int>(Send(SCI_GETTARGETSTART));
}

int TDScintilla::GetTargetEnd() const {
    return static_cast<int>(Send(SCI_GETTARGETEND));
}

int TDScintilla::ReplaceTarget(const std::string& Text) {
    // Takes an explicit length like AppendText; afterwards the component's target covers the new
    // text, so the next replacement needs the target set again.
    return static_cast<int>(SendPointer(SCI_REPLACETARGET, Text.size(), Text.data()));
}

int TDScintilla::GetEOLMode() const {
    return static_cast<int>(Send(SCI_GETEOLMODE));
}

void TDScintilla::SetEOLMode(int Mode) {
    Send(SCI_SETEOLMODE, W(Mode));
}

int TDScintilla::GetCodePage() const {
    return static_cast<int>(Send(SCI_GETCODEPAGE));
}

void TDScintilla::SetCodePage(int CodePage) {
    Send(SCI_SETCODEPAGE, W(CodePage));
}

// --- Undo and clipboard

bool TDScintilla::GetModify() const {
    // True when the text differs from the state at the last SetSavePoint.
    return Send(SCI_GETMODIFY) != 0;
}

void TDScintilla::SetSavePoint() {
    Send(SCI_SETSAVEPOINT);
}

void TDScintilla::EmptyUndoBuffer() {
    // Clears undo and redo history, so edits made before, such as a SetText, can no longer be
    // undone.
    Send(SCI_EMPTYUNDOBUFFER);
}

bool TDScintilla::CanUndo() const {
    return Send(SCI_CANUNDO) != 0;
}

void TDScintilla::Undo() {
    Send(SCI_UNDO);
}

bool TDScintilla::CanRedo() const {
    return Send(SCI_CANREDO) != 0;
}

void TDScintilla::Redo() {
    Send(SCI_REDO);
}

void TDScintilla::Cut() {
    Send(SCI_CUT);
}

void TDScintilla::Copy() {
    Send(SCI_COPY);
}

void TDScintilla::Paste() {
    Send(SCI_PASTE);
}

bool TDScintilla::CanPaste() const {
    return Send(SCI_CANPASTE) != 0;
}

void TDScintilla::SelectAll() {
    Send(SCI_SELECTALL);
}

bool TDScintilla::GetReadOnly() const {
    return Send(SCI_GETREADONLY) != 0;
}

void TDScintilla::SetReadOnly(bool ReadOnly) {
    Send(SCI_SETREADONLY, ReadOnly ? 1 : 0);
}

void TDScintilla::BeginUndoAction() {
    // BeginUndoAction and EndUndoAction group the edits between them into one undo step; the calls
    // nest, so every Begin needs its End.
    Send(SCI_BEGINUNDOACTION);
}

void TDScintilla::EndUndoAction() {
    Send(SCI_ENDUNDOACTION);
}

// --- Positions and selection

int TDScintilla::GetCurrentPos() const {
    return static_cast<int>(Send(SCI_GETCURRENTPOS));
}

int TDScintilla::GetLineCount() const {
    return static_cast<int>(Send(SCI_GETLINECOUNT));
}

int TDScintilla::LineFromPosition(int Pos) const {
    return static_cast<int>(Send(SCI_LINEFROMPOSITION, W(Pos)));
}

int TDScintilla::PositionFromLine(int Line) const {
    return static_cast<int>(Send(SCI_POSITIONFROMLINE, W(Line)));
}

int TDScintilla::GetLineEndPosition(int Line) const {
    return static_cast<int>(Send(SCI_GETLINEENDPOSITION, W(Line)));
}

int TDScintilla::PositionAfter(int Pos) const {
    // Moves over a whole UTF-8 character, or over a CR LF pair, rather than one byte.
    return static_cast<int>(Send(SCI_POSITIONAFTER, W(Pos)));
}

int TDScintilla::GetColumn(int Pos) const {
    // Counts columns with tabs expanded to the tab width, not bytes.
    return static_cast<int>(Send(SCI_GETCOLUMN, W(Pos)));
}

int TDScintilla::WordStartPosition(int Pos, bool OnlyWordCharacters) const {
    return static_cast<int>(Send(SCI_WORDSTARTPOSITION, W(Pos), OnlyWordCharacters ? 1 : 0));
}

int TDScintilla::WordEndPosition(int Pos, bool OnlyWordCharacters) const {
    return static_cast<int>(Send(SCI_WORDENDPOSITION, W(Pos), OnlyWordCharacters ? 1 : 0));
}

int TDScintilla::GetSelectionStart() const {
    return static_cast<int>(Send(SCI_GETSELECTIONSTART));
}

int TDScintilla::GetSelectionEnd() const {
    return static_cast<int>(Send(SCI_GETSELECTIONEND));
}

bool TDScintilla::GetSelectionEmpty() const {
    return Send(SCI_GETSELECTIONEMPTY) != 0;
}

void TDScintilla::SetSel(int Anchor, int Caret) {
    // The anchor stays put and the caret is where the cursor goes, so Anchor greater than Caret
    // selects backward; a Caret of -1 means the end of the document.
    Send(SCI_SETSEL, W(Anchor), Caret);
}

void TDScintilla::SetEmptySelection(int Pos) {
    Send(SCI_SETEMPTYSELECTION, W(Pos));
}

void TDScintilla::GotoLine(int Line) {
    Send(SCI_GOTOLINE, W(Line));
}

void TDScintilla::GotoPos(int Pos) {
    Send(SCI_GOTOPOS, W(Pos));
}

void TDScintilla::ScrollCaret() {
    Send(SCI_SCROLLCARET);
}

// --- Search

void TDScintilla::SearchAnchor() {
    // Takes the anchor from the current selection start; SearchNext and SearchPrev search from it,
    // select a match and return its position, or -1 when there is none.
    Send(SCI_SEARCHANCHOR);
}

int TDScintilla::SearchNext(int Flags, const std::string& Text) {
    return static_cast<int>(SendPointer(SCI_SEARCHNEXT, W(Flags), Text.c_str()));
}

int TDScintilla::SearchPrev(int Flags, const std::string& Text) {
    return static_cast<int>(SendPointer(SCI_SEARCHPREV, W(Flags), Text.c_str()));
}

TSciRange TDScintilla::FindText(int Flags, int Start, int End, const std::string& Text) const {
    // Searches from Start to End, backward when End is the smaller, and reads the match bounds
    // from chrgText; no match returns a default-constructed TSciRange.
    TTextToFind find{{Start, End}, Text.c_str(), {-1, -1}};
    if (SendPointer(SCI_FINDTEXT, W(Flags), &find) < 0)
        return {};
    return {static_cast<int>(find.chrgText.cpMin), static_cast<int>(find.chrgText.cpMax)};
}

// --- Styling

void TDScintilla::SetLexer(int Lexer) {
    Send(SCI_SETLEXER, W(Lexer));
}

int TDScintilla::GetLexer() const {
    return static_cast<int>(Send(SCI_GETLEXER));
}

int TDScintilla::GetEndStyled() const {
    return static_cast<int>(Send(SCI_GETENDSTYLED));
}

void TDScintilla::StartStyling(int Pos, int Mask) {
    // Places the styling position; SetStyling and SetStylingEx then style consecutive runs from
    // there, each moving it on by Length.
    Send(SCI_STARTSTYLING, W(Pos), Mask);
}

void TDScintilla::SetStyling(int Length, int Style) {
    Send(SCI_SETSTYLING, W(Length), Style);
}

void TDScintilla::SetStylingEx(int Length, const char* Styles) {
    SendPointer(SCI_SETSTYLINGEX, W(Length), Styles);
}

int TDScintilla::GetStyleAt(int Pos) const {
    // Masks the result to one byte, so styles read as 0 to 255.
    return static_cast<int>(Send(SCI_GETSTYLEAT, W(Pos)) & 0xFF);
}

void TDScintilla::SetLineState(int Line, int State) {
    Send(SCI_SETLINESTATE, W(Line), State);
}

int TDScintilla::GetLineState(int Line) const {
    return static_cast<int>(Send(SCI_GETLINESTATE, W(Line)));
}

void TDScintilla::SetFoldLevel(int Line, int Level) {
    Send(SCI_SETFOLDLEVEL, W(Line), Level);
}

int TDScintilla::GetFoldLevel(int Line) const {
    return static_cast<int>(Send(SCI_GETFOLDLEVEL, W(Line)));
}

void TDScintilla::StyleSetFont(int Style, const std::string& FontName) {
    SendPointer(SCI_STYLESETFONT, W(Style), FontName.c_str());
}

void TDScintilla::StyleSetSize(int Style, int Points) {
    Send(SCI_STYLESETSIZE, W(Style), Points);
}

void TDScintilla::StyleSetFore(int Style, int Colour) {
    Send(SCI_STYLESETFORE, W(Style), Colour);
}

void TDScintilla::StyleSetBack(int Style, int Colour) {
    Send(SCI_STYLESETBACK, W(Style), Colour);
}

void TDScintilla::StyleSetBold(int Style, bool Bold) {
    Send(SCI_STYLESETBOLD, W(Style), Bold ? 1 : 0);
}

std::string TDScintilla::StyleGetFont(int Style) const {
    char name[256] = {};
    // The name comes into a fixed 256-byte buffer; the returned length is clamped to 0 to 255, so
    // the string stays within the buffer and a negative result gives an empty name.
    const intptr_t length = SendPointer(SCI_STYLEGETFONT, W(Style), name);
    return std::string(name, static_cast<size_t>(std::clamp<intptr_t>(length, 0, 255)));
}

int TDScintilla::StyleGetSize(int Style) const {
    return static_cast<int>(Send(SCI_STYLEGETSIZE, W(Style)));
}

int TDScintilla::StyleGetFore(int Style) const {
    return static_cast<int>(Send(SCI_STYLEGETFORE, W(Style)));
}

int TDScintilla::StyleGetBack(int Style) const {
    return static_cast<int>(Send(SCI_STYLEGETBACK, W(Style)));
}

bool TDScintilla::StyleGetBold(int Style) const {
    return Send(SCI_STYLEGETBOLD, W(Style)) != 0;
}

void TDScintilla::StyleClearAll() {
    Send(SCI_STYLECLEARALL);
}

void TDScintilla::Colourise(int Start, int End) {
    // End -1 styles to the end of the document.
    Send(SCI_COLOURISE, W(Start), End);
}

int TDScintilla::GetZoom() const {
    return static_cast<int>(Send(SCI_GETZOOM));
}

void TDScintilla::SetZoom(int Points) {
    // Points is added to every style's size; negative values shrink the text.
    Send(SCI_SETZOOM, W(Points));
}

void TDScintilla::ZoomIn() {
    Send(SCI_ZOOMIN);
}

void TDScintilla::ZoomOut() {
    Send(SCI_ZOOMOUT);
}

int TDScintilla::TextWidth(int Style, const std::string& Text) const {
    // Pixel width of Text drawn in Style, up to its first zero byte.
    return static_cast<int>(SendPointer(SCI_TEXTWIDTH, W(Style), Text.c_str()));
}

int TDScintilla::TextHeight(int Line) const {
    return static_cast<int>(Send(SCI_TEXTHEIGHT, W(Line)));
}

int TDScintilla::PointYFromPosition(int Pos) const {
    // The position goes in the second parameter; the first is passed as 0.
    return static_cast<int>(Send(SCI_POINTYFROMPOSITION, 0, Pos));
}

int TDScintilla::CountCharacters(int Start, int End) const {
    // Counts characters, not bytes, between two byte positions, so a two-byte é counts once.
    return static_cast<int>(Send(SCI_COUNTCHARACTERS, W(Start), End));
}

// --- Folding

void TDScintilla::SetAutomaticFold(int Flags) {
    Send(SCI_SETAUTOMATICFOLD, W(Flags));
}

int TDScintilla::GetAutomaticFold() const {
    return static_cast<int>(Send(SCI_GETAUTOMATICFOLD));
}

void TDScintilla::SetFoldFlags(int Flags) {
    Send(SCI_SETFOLDFLAGS, W(Flags));
}

void TDScintilla::FoldLine(int Line, int Action) {
    Send(SCI_FOLDLINE, W(Line), Action);
}

bool TDScintilla::GetFoldExpanded(int Line) const {
    return Send(SCI_GETFOLDEXPANDED, W(Line)) != 0;
}

int TDScintilla::GetFoldParent(int Line) const {
    return static_cast<int>(Send(SCI_GETFOLDPARENT, W(Line)));
}

int TDScintilla::GetLastChild(int Line, int Level) const {
    // Level -1 uses the fold level of Line itself.
    return static_cast<int>(Send(SCI_GETLASTCHILD, W(Line), Level));
}

bool TDScintilla::GetLineVisible(int Line) const {
    return Send(SCI_GETLINEVISIBLE, W(Line)) != 0;
}

void TDScintilla::EnsureVisibleEnforcePolicy(int Line) {
    // Unfolds and scrolls as needed so Line becomes visible, following the component's visibility
    // policy.
    Send(SCI_ENSUREVISIBLEENFORCEPOLICY, W(Line));
}

int TDScintilla::GetFirstVisibleLine() const {
    return static_cast<int>(Send(SCI_GETFIRSTVISIBLELINE));
}

void TDScintilla::SetFirstVisibleLine(int DisplayLine) {
    // Takes a display line, which differs from a document line when lines above are folded or
    // wrapped.
    Send(SCI_SETFIRSTVISIBLELINE, W(DisplayLine));
}

// --- Marks

void TDScintilla::SetIndicatorCurrent(int Indicator) {
    // Selects the indicator that IndicatorFillRange and IndicatorClearRange act on; set it before
    // each fill or clear.
    Send(SCI_SETINDICATORCURRENT, W(Indicator));
}

int TDScintilla::GetIndicatorCurrent() const {
    return static_cast<int>(Send(SCI_GETINDICATORCURRENT));
}

void TDScintilla::IndicatorFillRange(int Pos, int Length) {
    Send(SCI_INDICATORFILLRANGE, W(Pos), Length);
}

void TDScintilla::IndicatorClearRange(int Pos, int Length) {
    Send(SCI_INDICATORCLEARRANGE, W(Pos), Length);
}

int TDScintilla::IndicatorValueAt(int Indicator, int Pos) const {
    return static_cast<int>(Send(SCI_INDICATORVALUEAT, W(Indicator), Pos));
}

int TDScintilla::IndicatorStart(int Indicator, int Pos) const {
    // IndicatorStart and IndicatorEnd give the bounds of the run of the indicator's value that
    // contains Pos.
    return static_cast<int>(Send(SCI_INDICATORSTART, W(Indicator), Pos));
}

int TDScintilla::IndicatorEnd(int Indicator, int Pos) const {
    return static_cast<int>(Send(SCI_INDICATOREND, W(Indicator), Pos));
}

void TDScintilla::IndicSetStyle(int Indicator, int Style) {
    Send(SCI_INDICSETSTYLE, W(Indicator), Style);
}

void TDScintilla::IndicSetFore(int Indicator, int Colour) {
    Send(SCI_INDICSETFORE, W(Indicator), Colour);
}

void TDScintilla::IndicSetAlpha(int Indicator, int Alpha) {
    Send(SCI_INDICSETALPHA, W(Indicator), Alpha);
}

void TDScintilla::IndicSetUnder(int Indicator, bool Under) {
    Send(SCI_INDICSETUNDER, W(Indicator), Under ? 1 : 0);
}

int TDScintilla::IndicGetStyle(int Indicator) const {
    return static_cast<int>(Send(SCI_INDICGETSTYLE, W(Indicator)));
}

int TDScintilla::IndicGetFore(int Indicator) const {
    return static_cast<int>(Send(SCI_INDICGETFORE, W(Indicator)));
}

int TDScintilla::IndicGetAlpha(int Indicator) const {
    return static_cast<int>(Send(SCI_INDICGETALPHA, W(Indicator)));
}

bool TDScintilla::IndicGetUnder(int Indicator) const {
    return Send(SCI_INDICGETUNDER, W(Indicator)) != 0;
}

void TDScintilla::MarkerDefine(int Marker, int Symbol) {
    Send(SCI_MARKERDEFINE, W(Marker), Symbol);
}

void TDScintilla::MarkerSetFore(int Marker, int Colour) {
    Send(SCI_MARKERSETFORE, W(Marker), Colour);
}

void TDScintilla::MarkerSetBack(int Marker, int Colour) {
    Send(SCI_MARKERSETBACK, W(Marker), Colour);
}

void TDScintilla::MarkerSetAlpha(int Marker, int Alpha) {
    Send(SCI_MARKERSETALPHA, W(Marker), Alpha);
}

int TDScintilla::MarkerAdd(int Line, int Marker) {
    // Returns a handle for the added marker, or -1 when Line is out of range.
    return static_cast<int>(Send(SCI_MARKERADD, W(Line), Marker));
}

int TDScintilla::MarkerGet(int Line) const {
    // A bit mask with bit n set when marker n is on Line.
    return static_cast<int>(Send(SCI_MARKERGET, W(Line)));
}

void TDScintilla::MarkerDeleteAll(int Marker) {
    Send(SCI_MARKERDELETEALL, W(Marker));
}

void TDScintilla::SetMarginWidthN(int Margin, int PixelWidth) {
    Send(SCI_SETMARGINWIDTHN, W(Margin), PixelWidth);
}

int TDScintilla::GetMarginWidthN(int Margin) const {
    return static_cast<int>(Send(SCI_GETMARGINWIDTHN, W(Margin)));
}

void TDScintilla::SetMarginTypeN(int Margin, int Type) {
    Send(SCI_SETMARGINTYPEN, W(Margin), Type);
}

int TDScintilla::GetMarginTypeN(int Margin) const {
    return static_cast<int>(Send(SCI_GETMARGINTYPEN, W(Margin)));
}

void TDScintilla::SetMarginMaskN(int Margin, int Mask) {
    // Bit n of Mask lets marker n show in Margin.
    Send(SCI_SETMARGINMASKN, W(Margin), Mask);
}

int TDScintilla::GetMarginMaskN(int Margin) const {
    return static_cast<int>(Send(SCI_GETMARGINMASKN, W(Margin)));
}

void TDScintilla::SetMarginSensitiveN(int Margin, bool Sensitive) {
    Send(SCI_SETMARGINSENSITIVEN, W(Margin), Sensitive ? 1 : 0);
}

bool TDScintilla::GetMarginSensitiveN(int Margin) const {
    return Send(SCI_GETMARGINSENSITIVEN, W(Margin)) != 0;
}

void TDScintilla::SetIndent(int Width) {
    Send(SCI_SETINDENT, W(Width));
}

int TDScintilla::GetIndent() const {
    return static_cast<int>(Send(SCI_GETINDENT));
}

void TDScintilla::SetIndentationGuides(int Mode) {
    Send(SCI_SETINDENTATIONGUIDES, W(Mode));
}

int TDScintilla::GetIndentationGuides() const {
    return static_cast<int>(Send(SCI_GETINDENTATIONGUIDES));
}

int TDScintilla::BraceMatch(int Pos) const {
    // Returns the position of the matching brace, or -1 when Pos holds no brace or none matches;
    // the second parameter is passed as 0.
    return static_cast<int>(Send(SCI_BRACEMATCH, W(Pos), 0));
}

void TDScintilla::BraceHighlight(int PosA, int PosB) {
    // Highlights the braces at PosA and PosB; -1 for both removes the highlight.
    Send(SCI_BRACEHIGHLIGHT, W(PosA), PosB);
}

void TDScintilla::BraceBadLight(int Pos) {
    // Pos -1 removes the bad-brace highlight.
    Send(SCI_BRACEBADLIGHT, W(Pos));
}

// --- Completion

void TDScintilla::AutoCShow(int LenEntered, const std::string& List) {
    // LenEntered is how many characters before the caret already belong to the word, so the list
    // is matched from there; List separates items with the component's separator character.
    SendPointer(SCI_AUTOCSHOW, W(LenEntered), List.c_str());
}

bool TDScintilla::AutoCActive() const {
    return Send(SCI_AUTOCACTIVE) != 0;
}

void TDScintilla::AutoCCancel() {
    Send(SCI_AUTOCCANCEL);
}

std::string TDScintilla::AutoCGetCurrentText() const {
    // Sizes with a first null-buffer call, then fills a buffer one byte longer for the terminating
    // zero, which the returned string leaves out.
    const intptr_t length = SendPointer(SCI_AUTOCGETCURRENTTEXT, 0, nullptr);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    SendPointer(SCI_AUTOCGETCURRENTTEXT, 0, buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(length));
}

void TDScintilla::AutoCSetIgnoreCase(bool IgnoreCase) {
    Send(SCI_AUTOCSETIGNORECASE, IgnoreCase ? 1 : 0);
}

void TDScintilla::AutoCSetMaxHeight(int Rows) {
    Send(SCI_AUTOCSETMAXHEIGHT, W(Rows));
}

void TDScintilla::AutoCSetOrder(int Order) {
    Send(SCI_AUTOCSETORDER, W(Order));
}

// --- Notifications

void TDScintilla::SetModEventMask(int Mask) {
    // EditInOneGo reads, clears and restores this mask around its batch.
    Send(SCI_SETMODEVENTMASK, W(Mask));
}

int TDScintilla::GetModEventMask() const {
    return static_cast<int>(Send(SCI_GETMODEVENTMASK));
}

void TDScintilla::EditInOneGo(const std::function<bool()>& Edits) {
    // A mask of 0 stops the component raising modification notifications while Edits runs; the
    // saved mask is put back on both paths, and an exception is rethrown only after the restore.
    const int mask = GetModEventMask();
    SetModEventMask(0);
    bool changed = false;
    try {
        changed = Edits();
    } catch (...) {
        SetModEventMask(mask);
        throw;
    }
    SetModEventMask(mask);
    // One notification is raised only when Edits reports a change and the saved mask asked for
    // insert and delete events; with those events off, the caller hears nothing, as for a normal
    // edit.
    if (!changed || (mask & SciModEventMaskInsertDelete) == 0)
        return;
    // Through copies, as the component's notifications are raised: a handler may replace itself.
    if (auto onChange = OnChange)
        onChange();
    // Built from 0, the insert and delete flag, the current length and 0, since the edits in the
    // batch are not tracked one by one.
    if (auto onModified = OnModified)
        onModified(TSciModification{0, SciModEventMaskInsertDelete, GetLength(), 0});
}

// --- The styler's access

const char* TDScintilla::GetCharacterPointer() const {
    // A direct pointer into the component's text; it stays valid only until the text next changes,
    // so callers read it at once.
    return static_cast<const char*>(SendForPointer(SCI_GETCHARACTERPOINTER));
}

// Moves the styling position to Pos, then applies one style byte from Styles to each of the next
// Length text bytes.
void TDScintilla::SetStylingRun(int Pos, int Length, const char* Styles) {
    StartStyling(Pos);
    SetStylingEx(Length, Styles);
}

} // namespace cv
