#include "LumoEditingAids.h"

#include "editor/SearchFrameLogic.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <utility>

namespace cv {

namespace {

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TLumoEditingAids::TLumoEditingAids(TSciSearchFrame& Frame, QObject* Parent)
    : QObject(Parent), FFrame(&Frame) {
    setObjectName(QStringLiteral("LumoEditingAids"));
}

TLumoEditingAids::~TLumoEditingAids() {
    Detach();
}

void TLumoEditingAids::Detach() {
    if (FFrame)
        FFrame->OnTextChanged = nullptr;
    if (!FEditor)
        return;
    FEditor->removeEventFilter(this);
    FEditor->viewport()->removeEventFilter(this);
    FEditor->OnCharAdded = nullptr;
    FEditor->OnZoom = nullptr;
    FEditor->OnAutoCSelection = nullptr;
    FEditor = nullptr;
}

void TLumoEditingAids::ScintillaInstance(TDScintilla* Editor) {
    if (Editor == FEditor)
        return;
    Detach();
    FEditor = Editor;
    if (!Editor || !FFrame)
        return;
    Editor->OnCharAdded = [this](int character) { CharAdded(character); };
    Editor->OnZoom = [this] { FitLineNumberMargin(); };
    Editor->OnAutoCSelection = [this](const std::string& entry, int position) {
        AutoCSelection(entry, position);
    };
    // The line count changes with the text, and the numbers' digits with it.
    FFrame->OnTextChanged = [this] { FitLineNumberMargin(); };
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this); // the wheel turns over the text arrive there

    // The fold margin: the component folds by the styler's fold levels and handles the clicks
    // itself, and shows a folded line when the caret or an edit reaches into it.
    Editor->SetMarginTypeN(LumoFoldMargin, SciMarginSymbol);
    Editor->SetMarginMaskN(LumoFoldMargin, SciMaskFolders);
    Editor->SetMarginWidthN(LumoFoldMargin, LumoFoldMarginWidth);
    Editor->SetMarginSensitiveN(LumoFoldMargin, true);
    const std::pair<int, int> folderMarks[] = {{SciMarkNumFolderOpen, SciMarkBoxMinus},
                                               {SciMarkNumFolder, SciMarkBoxPlus},
                                               {SciMarkNumFolderSub, SciMarkVLine},
                                               {SciMarkNumFolderTail, SciMarkLCorner},
                                               {SciMarkNumFolderEnd, SciMarkBoxPlusConnected},
                                               {SciMarkNumFolderOpenMid, SciMarkBoxMinusConnected},
                                               {SciMarkNumFolderMidTail, SciMarkTCorner}};
    for (const auto& [marker, symbol] : folderMarks) {
        Editor->MarkerDefine(marker, symbol);
        Editor->MarkerSetFore(marker, LumoFoldMarkFore);
        Editor->MarkerSetBack(marker, LumoFoldMarkBack);
    }
    Editor->SetAutomaticFold(SciAutomaticFoldShow | SciAutomaticFoldClick | SciAutomaticFoldChange);
    Editor->SetFoldFlags(SciFoldFlagLineAfterContracted);
    // Keywords and names are found in any case; the component sorts the lists.
    Editor->AutoCSetIgnoreCase(true);
    Editor->AutoCSetOrder(SciOrderPerformSort);
    Editor->AutoCSetMaxHeight(LumoCompletionRows);
    FLineNumberDigits = 0;
    FitLineNumberMargin(); // after the style table: it measures the margin's font
}

void TLumoEditingAids::FitLineNumberMargin() {
    if (!FEditor)
        return;
    TDScintilla& editor = *FEditor;
    const int digits = static_cast<int>(std::to_string(std::max(1, editor.GetLineCount())).size());
    const int zoom = editor.GetZoom();
    if (digits == FLineNumberDigits && zoom == FLineNumberZoom &&
        editor.GetMarginWidthN(0) == FLineNumberWidth)
        return;
    FLineNumberDigits = digits;
    FLineNumberZoom = zoom;
    // The margin's font is drawn at the zoom, and measured so.
    const int needed =
        editor.TextWidth(SciStyleLineNumber, std::string(static_cast<size_t>(digits), '9')) +
        LumoLineNumberPadding;
    FLineNumberWidth = std::max(LumoMarginWidth, needed);
    editor.SetMarginWidthN(0, FLineNumberWidth);
}

bool TLumoEditingAids::Zoom(QEvent* Event) {
    TDScintilla& editor = *FEditor;
    if (Event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(Event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // A step per notch; a touchpad's small turns add up to one.
        FWheelZoom += wheel->angleDelta().y();
        for (; FWheelZoom >= QWheelEvent::DefaultDeltasPerStep;
             FWheelZoom -= QWheelEvent::DefaultDeltasPerStep)
            editor.ZoomIn();
        for (; FWheelZoom <= -QWheelEvent::DefaultDeltasPerStep;
             FWheelZoom += QWheelEvent::DefaultDeltasPerStep)
            editor.ZoomOut();
        return true;
    }
    const auto* key = static_cast<QKeyEvent*>(Event);
    if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::ControlModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: // Plus without Shift on many keyboards
        editor.ZoomIn();
        return true;
    case Qt::Key_Minus:
        editor.ZoomOut();
        return true;
    case Qt::Key_0:
        editor.SetZoom(0);
        return true;
    default:
        return false;
    }
}

bool TLumoEditingAids::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FEditor || FForwarding)
        return QObject::eventFilter(Watched, Event);
    if (Watched == FEditor->viewport())
        return Event->type() == QEvent::Wheel && Zoom(Event);
    if (Watched != FEditor)
        return false;
    TDScintilla& editor = *FEditor;
    if (Event->type() == QEvent::ShortcutOverride) {
        // Escape closes the open list before it does anything else (the editor panel's Escape
        // closes the search bar).
        if (editor.AutoCActive() && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
            Event->accept();
            return true;
        }
        return false;
    }
    if (Event->type() != QEvent::KeyPress)
        return false;
    if (Zoom(Event))
        return true;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (editor.AutoCActive()) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            FListChosen = true; // the person is choosing in the list
            return false;
        case Qt::Key_Home:
        case Qt::Key_End:
            // They move in the line, where the person's eyes are, not to the list's ends.
            editor.AutoCCancel();
            return false;
        case Qt::Key_Backspace:
            FListChosen = false; // typing again
            return false;
        default:
            if (!IsEnter(key))
                return false;
            if (FListChosen)
                return false;     // the component takes the entry
            editor.AutoCCancel(); // and the line ends as typed
            break;
        }
    }
    if (!IsEnter(key))
        return false;
    NewLine(Watched, Event);
    return true;
}

void TLumoEditingAids::NewLine(QObject* Editor, QEvent* Event) {
    // The component types the line end and raises the character added, whose handler indents
    // the new line, all inside this one step for undo.
    TDScintilla& editor = *FEditor;
    FForwarding = true;
    editor.BeginUndoAction();
    try {
        QCoreApplication::sendEvent(Editor, Event);
    } catch (...) {
        editor.EndUndoAction();
        FForwarding = false;
        throw;
    }
    editor.EndUndoAction();
    FForwarding = false;
}

void TLumoEditingAids::CharAdded(int Character) {
    if (!FEditor)
        return;
    TDScintilla& editor = *FEditor;
    if (editor.AutoCActive())
        FListChosen = false; // typing narrows the list again: Enter ends the line
    if (Character == '#') {
        ShowCompletion();
        return;
    }
    // The last character of a line end: the new line takes the indentation of the one before.
    const bool lineEnd =
        Character == '\n' || (Character == '\r' && editor.GetEOLMode() == SciEolCr);
    const int caret = editor.GetCurrentPos();
    const int line = editor.LineFromPosition(caret);
    if (!lineEnd || line == 0 || caret != editor.PositionFromLine(line))
        return;
    const std::string blanks(LeadingBlanks(LineText(editor, line - 1)));
    if (blanks.empty())
        return;
    editor.InsertText(caret, blanks);
    editor.GotoPos(caret + static_cast<int>(blanks.size()));
}

void TLumoEditingAids::ShowCompletion() {
    if (!FEditor || !FFrame)
        return;
    TDScintilla& editor = *FEditor;
    const int caret = editor.GetCurrentPos();
    const TCompletion completion = CompletionAt(editor, caret);
    std::string list;
    if (completion.Kind == TCompletionKind::ck_Keywords) {
        list = LumoKeywordList();
    } else if (completion.Kind == TCompletionKind::ck_Names) {
        TLumoLocalParser& parser = FFrame->Styler().LocalParser();
        parser.ParseLocals(caret, caret); // the declarations as they stand now
        list = CompletionList(parser.DeclaredNames());
    }
    if (list.empty())
        return;
    FListKind = completion.Kind;
    FListChosen = false;
    editor.AutoCShow(completion.Entered, list);
}

void TLumoEditingAids::AutoCSelection(const std::string& Entry, int Position) {
    if (!FEditor)
        return;
    TDScintilla& editor = *FEditor;
    const int caret = editor.GetCurrentPos();
    if (Position < 0 || Position > caret)
        return;
    const std::string typed = editor.GetTextRange(Position, caret);
    const std::string text = CompletionText(Entry, typed, FListKind);
    if (text == Entry)
        return;           // the component puts it in
    editor.AutoCCancel(); // this one instead
    editor.BeginUndoAction();
    editor.SetTargetStart(Position);
    editor.SetTargetEnd(caret);
    const int length = editor.ReplaceTarget(text);
    editor.EndUndoAction();
    editor.GotoPos(Position + length);
}

bool TLumoEditingAids::GoToMatch() {
    if (!FEditor || !FFrame)
        return false;
    TDScintilla& editor = *FEditor;
    const int caret = editor.GetCurrentPos();
    const TSciRange word{editor.WordStartPosition(caret, true),
                         editor.WordEndPosition(caret, true)};
    const TBlockMatch block = FindBlockMatch(editor, FFrame->BlockWords(), caret, word,
                                             [&](int pos) { return FFrame->StyleTo(pos); });
    int target = -1;
    if (block.Matched) {
        target = block.Match.Start;
    } else if (caret > 0 && editor.BraceMatch(caret - 1) >= 0) {
        target = editor.BraceMatch(caret - 1) + 1; // the caret stays after the brace
    } else if (editor.BraceMatch(caret) >= 0) {
        target = editor.BraceMatch(caret);
    }
    if (target < 0)
        return false;
    editor.EnsureVisibleEnforcePolicy(editor.LineFromPosition(target));
    editor.GotoPos(target);
    return true;
}

bool TLumoEditingAids::GoToError(bool Forward) {
    if (!FEditor || !FFrame)
        return false;
    TDScintilla& editor = *FEditor;
    FFrame->StyleTo(editor.GetLength());
    TIndicatorRuns runs;
    runs.Length = editor.GetLength();
    runs.IsSet = [&](int pos) { return editor.IndicatorValueAt(LumoIndicatorError, pos) != 0; };
    runs.RunStart = [&](int pos) { return editor.IndicatorStart(LumoIndicatorError, pos); };
    runs.RunEnd = [&](int pos) { return editor.IndicatorEnd(LumoIndicatorError, pos); };
    const TSciRange error = Forward ? NextMarkedRun(runs, editor.GetSelectionEnd())
                                    : PreviousMarkedRun(runs, editor.GetSelectionStart());
    if (error.Start < 0)
        return false;
    editor.EnsureVisibleEnforcePolicy(editor.LineFromPosition(error.Start));
    // The caret on the side the next step goes on from.
    if (Forward)
        editor.SetSel(error.Start, error.End);
    else
        editor.SetSel(error.End, error.Start);
    editor.ScrollCaret();
    return true;
}

bool TLumoEditingAids::FoldCaretBlock(bool Fold) {
    if (!FEditor || !FFrame)
        return false;
    TDScintilla& editor = *FEditor;
    const int line = editor.LineFromPosition(editor.GetCurrentPos());
    // The caret's line needs its fold level, and folding needs the block's end.
    FFrame->StyleTo(editor.GetLineEndPosition(line) + 1);
    const int header = (editor.GetFoldLevel(line) & SciFoldLevelHeaderFlag) != 0
                           ? line
                           : editor.GetFoldParent(line);
    if (header < 0)
        return false;
    if (Fold) {
        const int last = editor.GetLastChild(header);
        editor.FoldLine(header, SciFoldActionContract);
        // The caret stays on a line that shows.
        if (line > header && line <= last)
            editor.GotoPos(editor.GetLineEndPosition(header));
    } else {
        editor.FoldLine(header, SciFoldActionExpand);
    }
    return true;
}

} // namespace cv
