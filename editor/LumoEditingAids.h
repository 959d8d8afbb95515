#pragma once
// The editing aids beside the search frame: zooming (Ctrl+wheel over the text, Ctrl+Plus or
// Ctrl+=, Ctrl+Minus, Ctrl+0 back to the normal size), the line-number margin (as wide as the
// line count needs at the zoom shown), folding the Lumo blocks (the fold margin, which the
// component works by the styler's fold levels, and folding the caret's block from the keyboard),
// the completion list and its keys, the indentation a new line keeps, and going to the matching
// block keyword or brace and to the next or previous error. The search frame searches and marks;
// these help type.
//
// Keys while the completion list is open: Up, Down, Page Up and Page Down move in the list (and
// make its entry the one Enter takes); Enter takes the entry only after such a move, otherwise
// it closes the list and ends the line as typed; Tab takes the selected entry; Home and End
// close the list and move the caret in the line; Escape closes the list; typing goes on
// narrowing it. A keyword taken after lower-case typing goes in in lower case; a declared name
// goes in as it was first declared.
#include "editor/DScintilla.h"
#include "editor/LumoCompletion.h"
#include "editor/ScintillaSearchPanel.h"

#include <QObject>
#include <QPointer>

namespace cv {

inline constexpr int LumoLineNumberPadding = 8;
inline constexpr int LumoFoldMargin = 2;
inline constexpr int LumoFoldMarginWidth = 16;
inline constexpr int LumoFoldMarkFore = 0xFFFFFF;
inline constexpr int LumoFoldMarkBack = 0x808080;
inline constexpr int LumoCompletionRows = 10;

class TLumoEditingAids : public QObject {
    Q_OBJECT
public:
    // Works with the frame's styler (which it has style ahead where it needs line states or fold
    // levels), its block words and its local parser.
    explicit TLumoEditingAids(TSciSearchFrame& Frame, QObject* Parent = nullptr);
    ~TLumoEditingAids() override;

    // Attaches the editor the frame works on (nullptr: lets the editor go): the fold margin and
    // its marks, the completion list's settings, the line-number margin, the events and keys.
    void ScintillaInstance(TDScintilla* Editor);
    TDScintilla* ScintillaInstance() const { return FEditor; }

    // Moves the caret to the block keyword that matches the one at the caret, or else to the
    // brace that matches the one beside it. False when there is no match.
    bool GoToMatch();
    // Selects the next (previous) error squiggle after (before) the selection, styling the
    // whole text first so that every squiggle is there. False when there is none.
    bool GoToError(bool Forward);
    // The completion list at the caret: the command keywords after a "#", the declared names
    // elsewhere; none inside comments and strings, or where a name is being declared.
    void ShowCompletion();
    // Folds (true) or unfolds the innermost block that holds the caret's line (a line that
    // opens a block is its own). False when the caret stands in no block.
    bool FoldCaretBlock(bool Fold);
    // Fits the line-number margin to the line count's digits at the current zoom.
    void FitLineNumberMargin();

    // Handlers.
    void CharAdded(int Character);
    void AutoCSelection(const std::string& Entry, int Position);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Detach();
    // Enter, with the indentation the new line takes, as one step for undo.
    void NewLine(QObject* Editor, QEvent* Event);
    // The zoom keys and Ctrl+wheel; true when the event zoomed.
    bool Zoom(QEvent* Event);

    QPointer<TSciSearchFrame> FFrame;
    QPointer<TDScintilla> FEditor;
    int FLineNumberDigits = 0;
    int FLineNumberZoom = 0;
    int FLineNumberWidth = 0;
    int FWheelZoom = 0; // wheel turns not yet a whole step
    TCompletionKind FListKind = TCompletionKind::ck_None;
    bool FListChosen = false; // an arrow key moved in the open list
    bool FForwarding = false; // a key passed on to the editor from the filter
};

} // namespace cv
