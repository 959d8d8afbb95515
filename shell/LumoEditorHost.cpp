/*
 * Hosts the script editor panel. It builds the Scintilla editor, the search frame and the status
 * line into the panel's body, and it builds the File, Edit and Find menus. It also builds edit
 * actions that act on whichever editor or line edit has the keyboard focus. Loading, reverting,
 * saving and the disk check all go through FWatch, which is handed the bytes last read or written.
 * When the window or editor regains focus, the host looks at the file again and reloads it, asks,
 * or reports. FirstShow comes before the first load, so that setting the first text raises no
 * modification event. The destructor unhooks every callback, because the editor and dialogs
 * outlive the host.
 */
#include "LumoEditorHost.h"

#include "MessageDialog.h"
#include "Widgets.h"
#include "core/Text.h"
#include "editor/EditorTexts.h"
#include "editor/ScriptFile.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace cv {

namespace {

// Asked only when the clipboard changes or the Edit menu opens. The answer is kept in
// ClipboardHoldsText, so focus and caret moves never query the clipboard. Missing mime data counts
// as no text.
bool AskClipboardForText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

// ---------------------------------------------------------------- edit actions

TSCEditAction::TSCEditAction(const QString& Name, const QString& Caption,
                             const QKeySequence& ShortCut, const QString& Hint, QObject* Parent)
    : QAction(Caption, Parent) {
    setObjectName(Name);
    setShortcut(ShortCut);
    setProperty("Category", QStringLiteral("Edit Actions (Scintilla-aware)"));
    setProperty("Hint", Hint);
    // The hint is split at its first bar: the part before it becomes the tool tip and the part
    // after it the status tip. For example, "Undo action|Reverses the previous edit…" gives the
    // tool tip "Undo action". A hint without a bar is used whole for both.
    const qsizetype bar = Hint.indexOf(QLatin1Char('|'));
    setToolTip(bar < 0 ? Hint : Hint.left(bar));
    setStatusTip(bar < 0 ? Hint : Hint.mid(bar + 1));
    // Stays disabled until UpdateState finds a focused target that allows the action.
    setEnabled(false);
    // Runs against whatever has the focus when triggered, not against the target the enabled state
    // was last computed for.
    connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
}

// A focused QLineEdit wins. Otherwise the walk goes up from the focused widget through its
// parents, stopping before the top-level window, and takes the first TDScintilla. With no focused
// widget the loop does not run and the target is empty.
TSCEditAction::TTarget TSCEditAction::FocusedTarget() {
    QWidget* focused = QApplication::focusWidget();
    if (auto* box = qobject_cast<QLineEdit*>(focused))
        return {nullptr, box};
    // The component's text area is the editor itself or its viewport.
    for (QWidget* w = focused; w && w != focused->window(); w = w->parentWidget())
        if (auto* editor = dynamic_cast<TDScintilla*>(w))
            return {editor, nullptr};
    return {};
}

// An empty target disables the action, so the actions are grey whenever the focus is outside any
// editor or line edit.
void TSCEditAction::UpdateState() {
    const TTarget target = FocusedTarget();
    if (target.Editor)
        setEnabled(EnabledFor(*target.Editor));
    else if (target.Box)
        setEnabled(EnabledFor(*target.Box));
    else
        setEnabled(false);
}

// Re-checks EnabledFor, since a shortcut can fire while the enabled state still reflects an
// earlier focus or selection.
void TSCEditAction::ExecuteTarget() {
    const TTarget target = FocusedTarget();
    if (target.Editor && EnabledFor(*target.Editor))
        ExecuteFor(*target.Editor);
    else if (target.Box && EnabledFor(*target.Box))
        ExecuteFor(*target.Box);
}

TSCEditUndo::TSCEditUndo(QObject* Parent)
    : TSCEditAction(
          QStringLiteral("SCEditUndo1"), QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
          QStringLiteral("Undo action|Reverses the previous edit in the selected component"),
          Parent) {}
bool TSCEditUndo::EnabledFor(TDScintilla& Editor) const {
    return Editor.CanUndo();
}
bool TSCEditUndo::EnabledFor(QLineEdit& Box) const {
    return Box.isUndoAvailable();
}
void TSCEditUndo::ExecuteFor(TDScintilla& Editor) const {
    Editor.Undo();
}
void TSCEditUndo::ExecuteFor(QLineEdit& Box) const {
    Box.undo();
}

TSCEditRedo::TSCEditRedo(QObject* Parent)
    : TSCEditAction(
          QStringLiteral("SCEditRedo1"), QStringLiteral("Redo"),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
          QStringLiteral(
              "Redo action|Repeats the previously undone action in the selected component"),
          Parent) {}
bool TSCEditRedo::EnabledFor(TDScintilla& Editor) const {
    return Editor.CanRedo();
}
void TSCEditRedo::ExecuteFor(TDScintilla& Editor) const {
    Editor.Redo();
}

TSCEditCut::TSCEditCut(QObject* Parent)
    : TSCEditAction(
          QStringLiteral("SCEditCut1"), QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X),
          QStringLiteral("Cut selected text|Cuts the selected text to the clipboard"), Parent) {}
// The editor accepts pasting when it is not read-only (the component's own test would also
// ask the clipboard, which has no bearing on cutting).
bool TSCEditCut::EnabledFor(TDScintilla& Editor) const {
    return !Editor.GetReadOnly() && !Editor.GetSelectionEmpty();
}
// Like the editor, the line edit needs both writability and a selection.
bool TSCEditCut::EnabledFor(QLineEdit& Box) const {
    return !Box.isReadOnly() && Box.hasSelectedText();
}
void TSCEditCut::ExecuteFor(TDScintilla& Editor) const {
    Editor.Cut();
}
void TSCEditCut::ExecuteFor(QLineEdit& Box) const {
    Box.cut();
}

TSCEditCopy::TSCEditCopy(QObject* Parent)
    : TSCEditAction(
          QStringLiteral("SCEditCopy1"), QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
          QStringLiteral("Copy selected text|Copies the selected text to the clipboard"), Parent) {}
bool TSCEditCopy::EnabledFor(TDScintilla& Editor) const {
    return !Editor.GetSelectionEmpty();
}
bool TSCEditCopy::EnabledFor(QLineEdit& Box) const {
    return Box.hasSelectedText();
}
void TSCEditCopy::ExecuteFor(TDScintilla& Editor) const {
    Editor.Copy();
}
void TSCEditCopy::ExecuteFor(QLineEdit& Box) const {
    Box.copy();
}

TSCEditPaste::TSCEditPaste(QObject* Parent)
    : TSCEditAction(
          QStringLiteral("SCEditPaste1"), QStringLiteral("Paste"),
          QKeySequence(Qt::CTRL | Qt::Key_V),
          QStringLiteral(
              "Paste text|Pastes the contents of the clipboard into the selected component"),
          Parent) {}
// ClipboardHoldsText is the cached clipboard answer. It is refreshed only by UpdateActions(true),
// so it can lag between clipboard signals and the Edit menu opening.
bool TSCEditPaste::EnabledFor(TDScintilla& Editor) const {
    return !Editor.GetReadOnly() && ClipboardHoldsText;
}
bool TSCEditPaste::EnabledFor(QLineEdit& Box) const {
    return !Box.isReadOnly() && ClipboardHoldsText;
}
void TSCEditPaste::ExecuteFor(TDScintilla& Editor) const {
    Editor.Paste();
}
void TSCEditPaste::ExecuteFor(QLineEdit& Box) const {
    Box.paste();
}

TSCEditSelectAll::TSCEditSelectAll(QObject* Parent)
    : TSCEditAction(QStringLiteral("SCEditSelectAll1"), QStringLiteral("Select All"),
                    QKeySequence(Qt::CTRL | Qt::Key_A),
                    QStringLiteral("Select All|Selects all text in the current component"),
                    Parent) {}
// An empty document disables Select All.
bool TSCEditSelectAll::EnabledFor(TDScintilla& Editor) const {
    return Editor.GetLength() > 0;
}
bool TSCEditSelectAll::EnabledFor(QLineEdit& Box) const {
    return !Box.text().isEmpty();
}
void TSCEditSelectAll::ExecuteFor(TDScintilla& Editor) const {
    Editor.SelectAll();
}
void TSCEditSelectAll::ExecuteFor(QLineEdit& Box) const {
    Box.selectAll();
}

// ---------------------------------------------------------------- the host

TLumoEditorHost::TLumoEditorHost(QWidget* Window, QFrame* Panel, QWidget* Body,
                                 const std::string& CurrentFile,
                                 std::shared_ptr<ISystemInfo> System)
    : QObject(Window), LumoEditorPanel(Panel), FWindow(Window), FCurrentFile(CurrentFile) {
    setObjectName(QStringLiteral("LumoEditorHost"));
    LumoEditorPanel->setAutoFillBackground(true);
    QPalette palette = LumoEditorPanel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    LumoEditorPanel->setPalette(palette);

    // Reuses the body's vertical layout if it has one and makes one otherwise. Zero margins and
    // spacing keep the search frame, editor and status line flush.
    auto* layout = qobject_cast<QVBoxLayout*>(Body->layout());
    if (!layout)
        layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    SciSearchFrame1 = new TSciSearchFrame(Body, std::move(System));
    SciSearchFrame1->setObjectName(QStringLiteral("SciSearchFrame1"));
    DScintilla1 = new TDScintilla(Body);
    DScintilla1->setObjectName(QStringLiteral("DScintilla1"));
    EditorStatusLine = new TEditorStatusLine(Body);
    EditorStatusLine->ShowCodePage(AnsiCodePage()); // what Save writes, whatever was read
    layout->addWidget(SciSearchFrame1);
    // Stretch factor 1 gives the editor all the spare height; the search frame and status line
    // keep their own heights.
    layout->addWidget(DScintilla1, 1);
    layout->addWidget(EditorStatusLine);
    // The file's name goes into the panel's header, beside "Back"; a click there is Back too.
    EditorFileLabel = new QLabel(LumoEditorPanel);
    EditorFileLabel->setObjectName(QStringLiteral("EditorFileLabel"));
    EditorFileLabel->setTextFormat(Qt::PlainText); // a file's name is never markup
    ui::SetTextColour(EditorFileLabel, QColor(64, 64, 64));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    EditorFileLabel->setFont(font);
    // The header "Panel2" and its back label "Label4" are looked up by name. The file label goes
    // right after the back label, or at the end of the row when that label is missing.
    if (auto* header = LumoEditorPanel->findChild<QFrame*>(QStringLiteral("Panel2"))) {
        auto* row = qobject_cast<QHBoxLayout*>(header->layout());
        auto* back = header->findChild<QLabel*>(QStringLiteral("Label4"));
        EditorFileLabel->setParent(header);
        if (row && back)
            row->insertWidget(row->indexOf(back) + 1, EditorFileLabel);
        else if (row)
            row->addWidget(EditorFileLabel);
    } else {
        EditorFileLabel->hide(); // a panel without a header shows no name
    }
    // Showing the panel gives the editor the keyboard focus.
    LumoEditorPanel->setFocusProxy(DScintilla1);

    // The search frame and editing aids are bound to the editor before the callbacks that use them
    // are set.
    SciSearchFrame1->ScintillaInstance(DScintilla1);
    EditingAids = new TLumoEditingAids(*SciSearchFrame1, this);
    EditingAids->ScintillaInstance(DScintilla1);
    SciSearchFrame1->SetInformationBox([this](const QString& text) { ShowInformation(text); });
    // Focus goes back to the editor only while the panel is visible, so closing search on a hidden
    // panel steals no focus.
    SciSearchFrame1->OnSearchClose = [this] {
        if (LumoEditorPanel->isVisible())
            DScintilla1->setFocus();
    };
    SciSearchFrame1->OnCaretMove = [this](TDScintilla& editor, int line, int column) {
        EditorStatusLine->ShowCaret(editor, line, column);
        // Caret moves can change the selection, which changes what Cut and Copy allow; the
        // clipboard is not re-asked.
        UpdateActions(false);
    };
    DScintilla1->OnModified = [this](const TSciModification& m) { DScintilla1Modified(m); };
    DScintilla1->OnSavePointReached = [this] { DScintilla1SavePointReached(); };

    // A plain QObject, owned by the host, that parents all the edit and search actions.
    LumocomActions = new QObject(this);
    LumocomActions->setObjectName(QStringLiteral("LumocomActions"));
    SCEditUndo1 = new TSCEditUndo(LumocomActions);
    SCEditRedo1 = new TSCEditRedo(LumocomActions);
    SCEditCut1 = new TSCEditCut(LumocomActions);
    SCEditCopy1 = new TSCEditCopy(LumocomActions);
    SCEditPaste1 = new TSCEditPaste(LumocomActions);
    SCEditSelectAll1 = new TSCEditSelectAll(LumocomActions);

    // The Find menu item carries Ctrl+F; the same key on this action would make it ambiguous
    // (and both do the same), so the action is executed through its handler only.
    ActivateSearch = new QAction(QStringLiteral("Search"), LumocomActions);
    ActivateSearch->setObjectName(QStringLiteral("ActivateSearch"));
    ActivateSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ActivateSearch->setToolTip(QStringLiteral("Search"));
    ActivateSearch->setStatusTip(QStringLiteral("Search within the current LUMO program"));
    connect(ActivateSearch, &QAction::triggered, this, [this] { ActivateSearchExecute(); });

    SearchCloseAction = new QAction(LumocomActions);
    SearchCloseAction->setObjectName(QStringLiteral("SearchCloseAction"));
    // With WidgetWithChildrenShortcut on the panel, Esc closes the search only while the focus is
    // inside the editor panel.
    SearchCloseAction->setShortcut(QKeySequence(Qt::Key_Escape));
    SearchCloseAction->setToolTip(QStringLiteral("Close search panel"));
    SearchCloseAction->setStatusTip(QStringLiteral("Closes the search panel"));
    SearchCloseAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    LumoEditorPanel->addAction(SearchCloseAction); // Esc anywhere in the editor panel
    connect(SearchCloseAction, &QAction::triggered, this, [this] { SearchCloseActionExecute(); });

    // Any focus change in the application may change the target of the edit actions, so their
    // states are recomputed.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(false); });
    // Both filters feed eventFilter, which schedules the disk check on window activation or editor
    // focus.
    FWindow->installEventFilter(this);
    DScintilla1->installEventFilter(this);
    connect(SciSearchFrame1->SearchField, &QLineEdit::textChanged, this,
            [this] { UpdateActions(false); });
    connect(SciSearchFrame1->SearchField, &QLineEdit::selectionChanged, this,
            [this] { UpdateActions(false); });
    // The one signal that re-queries the clipboard, because only here can the Paste answer change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { UpdateActions(true); });
}

// Clearing the callbacks keeps the surviving widgets from calling into a destroyed host. The
// replace dialog is unhooked only when it was created.
TLumoEditorHost::~TLumoEditorHost() {
    // The editor, the frame and the dialogs belong to the window and outlive the host.
    DScintilla1->OnModified = nullptr;
    DScintilla1->OnSavePointReached = nullptr;
    SciSearchFrame1->SetInformationBox({});
    SciSearchFrame1->OnSearchClose = nullptr;
    SciSearchFrame1->OnCaretMove = nullptr;
    if (SciReplace) {
        SciReplace->InformationBox = nullptr;
        SciReplace->OnReplacedAll = nullptr;
    }
}

std::vector<TSCEditAction*> TLumoEditorHost::EditActions() const {
    return {SCEditUndo1, SCEditRedo1, SCEditCut1, SCEditCopy1, SCEditPaste1, SCEditSelectAll1};
}

// With AskClipboard true the paste answer is refreshed first; then every action recomputes its
// state against the current focus.
void TLumoEditorHost::UpdateActions(bool AskClipboard) {
    if (AskClipboard)
        SCEditPaste1->ClipboardHoldsText = AskClipboardForText();
    for (TSCEditAction* action : EditActions())
        action->UpdateState();
}

// The item helper creates a named action with its shortcut and connects it, through the host, to
// the given handler. Save1 starts disabled until the editor reports a modification.
void TLumoEditorHost::BuildMenu(QMenuBar* MainMenu1, std::function<void()> Back) {
    auto item = [this](QMenu* menu, const char* name, const QString& caption,
                       const QKeySequence& key, std::function<void()> handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
        return action;
    };

    QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Save1 = item(file, "Save1", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                 [this] { Save1Click(); });
    Save1->setEnabled(false);
    Revert1 = item(file, "Revert1", QStringLiteral("&Revert to Saved"), QKeySequence(),
                   [this] { Revert1Click(); });
    file->addSeparator();
    Back1 = item(file, "Back1", QStringLiteral("&Back"), QKeySequence(Qt::ALT | Qt::Key_Backspace),
                 std::move(Back));
    // The window's own Alt+Backspace does Back for every full-size panel; the item shows the key.
    Back1->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->addAction(SCEditUndo1);
    edit->addAction(SCEditRedo1);
    edit->addSeparator();
    edit->addAction(SCEditCut1);
    edit->addAction(SCEditCopy1);
    edit->addAction(SCEditPaste1);
    edit->addAction(SCEditSelectAll1);
    edit->addSeparator();
    CommentLines1 = item(edit, "CommentLines1", QStringLiteral("Comment Line(s)"),
                         QKeySequence(Qt::CTRL | Qt::Key_K), [this] { CommentLines1Click(); });
    UncommentLines1 =
        item(edit, "UncommentLines1", QStringLiteral("Uncomment Line(s)"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), [this] { UncommentLines1Click(); });
    edit->addSeparator();
    Complete1 = item(edit, "Complete1", QStringLiteral("Complete"),
                     QKeySequence(Qt::CTRL | Qt::Key_Space), [this] { Complete1Click(); });
    FoldBlock1 = item(edit, "FoldBlock1", QStringLiteral("Fold Block"),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft),
                      [this] { FoldBlock1Click(); });
    UnfoldBlock1 = item(edit, "UnfoldBlock1", QStringLiteral("Unfold Block"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight),
                        [this] { UnfoldBlock1Click(); });
    // Opening the Edit menu refreshes all states, including the clipboard, so Paste is right at
    // the moment the menu shows.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateActions(true); });

    QMenu* find = MainMenu1->addMenu(QStringLiteral("Find"));
    find->setObjectName(QStringLiteral("Find2"));
    Find1 = item(find, "Find1", QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F),
                 [this] { Find1Click(); });
    // The replace dialog is created on first use if FirstShow has not yet made it.
    Replace1 = item(find, "Replace1", QStringLiteral("Replace"), QKeySequence(Qt::CTRL | Qt::Key_R),
                    [this] { Replace1Click(); });
    find->addSeparator();
    FindNext1 = item(find, "FindNext1", QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3),
                     [this] { FindNext1Click(); });
    FindPrevious1 = item(find, "FindPrevious1", QStringLiteral("Find Previous"),
                         QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindPrevious1Click(); });
    find->addSeparator();
    GoToLine1 = item(find, "GoToLine1", QStringLiteral("Go to Line..."),
                     QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GoToLine1Click(); });
    GoToMatch1 = item(find, "GoToMatch1", QStringLiteral("Go to Matching Keyword or Brace"),
                      QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { GoToMatch1Click(); });
    NextError1 = item(find, "NextError1", QStringLiteral("Next Error"), QKeySequence(Qt::Key_F8),
                      [this] { NextError1Click(); });
    PreviousError1 = item(find, "PreviousError1", QStringLiteral("Previous Error"),
                          QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { PreviousError1Click(); });
}

// With the mask at 0, the text set while loading raises no OnModified. LoadCurrentFile turns
// insert and delete events on only after the save point is set.
void TLumoEditorHost::FirstShow() {
    // No modification event before the first file is loaded.
    DScintilla1->SetModEventMask(0);
    CreateReplaceDialog();
}

// Safe to call repeatedly; FirstShow and Replace1Click both call it. The dialog is pointed at the
// search frame's find provider, and its replace-all count goes to the status line.
void TLumoEditorHost::CreateReplaceDialog() {
    if (SciReplace)
        return;
    SciReplace = new TSCReplaceDialog(FWindow, DScintilla1);
    SciReplace->FFProvider = &SciSearchFrame1->FindProvider();
    SciReplace->InformationBox = [this](const QString& text) { ShowInformation(text); };
    SciReplace->OnReplacedAll = [this](int count) {
        EditorStatusLine->ShowMessage(QString::fromStdString(ReplacedCountText(count)));
    };
}

void TLumoEditorHost::ShowInformation(const QString& Text) {
    CenteredMessageDialog(FWindow, Text, TMsgDlgType::mtInformation, QMessageBox::Ok);
}

// True only for Yes; any other way of closing the box counts as declined.
bool TLumoEditorHost::Ask(const QString& Text) {
    return CenteredMessageDialog(FWindow, Text, TMsgDlgType::mtWarning,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A modified file shows its name with " *" appended. For example, "run.lumo" becomes "run.lumo *".
// The status line gets the same state.
void TLumoEditorHost::ShowModifiedState() {
    const bool modified = DScintilla1->GetModify();
    const QString name = QString::fromStdString(FileNameOf(FCurrentFile));
    EditorFileLabel->setText(modified ? name + QStringLiteral(" *") : name);
    // An absolute path never opens with a tag, so the tool tip never takes it for markup.
    EditorFileLabel->setToolTip(QString::fromStdString(FCurrentFile));
    EditorStatusLine->ShowModified(modified);
}

// A non-empty editor is cleared first. If clearing leaves text behind, the load is abandoned
// instead of mixing two texts.
void TLumoEditorHost::LoadCurrentFile() {
    TDScintilla& editor = *DScintilla1;
    if (editor.GetLength() > 0) {
        editor.ClearAll();
        if (editor.GetLength() > 0)
            return;
    }
    // The raw bytes are decoded for display and then handed to FWatch as the content known to be
    // on disk.
    std::string bytes = ReadScriptFile(FCurrentFile);
    editor.SetText(DecodeScript(bytes));
    FWatch.Known(std::move(bytes));
    editor.GotoPos(0);
    // The file opens at its first line. Before its first showing the editor still has Qt's
    // default size, its text area less than a line high under the horizontal scroll bar, and
    // keeping the caret visible there scrolled the first line out of view for good.
    editor.SetFirstVisibleLine(0);
    // The save point and the empty undo buffer make the loaded text count as unmodified, and it
    // cannot be undone back to a blank editor.
    editor.SetSavePoint();
    editor.EmptyUndoBuffer();
    editor.SetModEventMask(SciModEventMaskInsertDelete);
    EditingAids->FitLineNumberMargin(); // no change event told it while events were off
    ShowModifiedState();
    ShowCaretNow();
    ShowFileState();
    // A read-only file is loaded normally and announced in the status line.
    if (FileIsReadOnly(FCurrentFile))
        EditorStatusLine->ShowMessage(QString::fromUtf8(ReadOnlyLoadedText)
                                          .arg(QString::fromStdString(FileNameOf(FCurrentFile))));
}

// The format is derived from the bytes FWatch knows, not from the editor text.
void TLumoEditorHost::ShowFileState() {
    EditorStatusLine->ShowReadOnly(FileIsReadOnly(FCurrentFile));
    EditorStatusLine->ShowFormat(ScriptFormat(FWatch.KnownBytes()), AnsiCodePage());
}

void TLumoEditorHost::ShowCaretNow() {
    // The display update that reports the caret comes with the next painting.
    SciSearchFrame1->ReportCaret();
}

// The question is asked only when there are unsaved changes; declining it leaves everything as it
// was.
void TLumoEditorHost::Revert1Click() {
    TDScintilla& editor = *DScintilla1;
    const QString name = QString::fromStdString(FileNameOf(FCurrentFile));
    if (editor.GetModify() && !Ask(QString::fromUtf8(RevertQuestionText).arg(name)))
        return;
    // Read before anything changes: a file that cannot be read leaves the editor as it is.
    Reload(ReadScriptFile(FCurrentFile));
}

void TLumoEditorHost::Reload(std::string Bytes) {
    TDScintilla& editor = *DScintilla1;
    const int caretLine = editor.LineFromPosition(editor.GetCurrentPos());
    const int firstVisible = editor.GetFirstVisibleLine();
    editor.SetText(DecodeScript(Bytes));
    FWatch.Known(std::move(Bytes));
    editor.SetSavePoint();
    editor.EmptyUndoBuffer();
    editor.GotoPos(editor.PositionFromLine(std::min(caretLine, editor.GetLineCount() - 1)));
    editor.SetFirstVisibleLine(firstVisible);
    ShowModifiedState();
    ShowCaretNow();
    ShowFileState();
}

void TLumoEditorHost::CheckFileOnDisk() {
    // Cleared first, so a later activation can schedule another check even when this one returns
    // early.
    FCheckPending = false;
    // Not while a box of the editor's own asks something (a save's questions): its closing
    // gives the focus back, and the file is looked at then.
    if (FChecking || LumoEditorPanel->isHidden() || FCurrentFile.empty() ||
        QApplication::activeModalWidget())
        return;
    const QString name = QString::fromStdString(FileNameOf(FCurrentFile));
    // Empty when the file cannot be read. A file that exists but yields no bytes counts as
    // unreadable, not deleted.
    const std::optional<std::string> now = ReadFileBytes(FCurrentFile);
    const bool exists = now || FileExists(FCurrentFile);
    EditorStatusLine->ShowReadOnly(exists && FileIsReadOnly(FCurrentFile));
    // FWatch chooses the action from the bytes now on disk, whether the file exists, and whether
    // the editor holds unsaved changes.
    switch (FWatch.Look(now, exists, DScintilla1->GetModify())) {
    case TDiskAction::da_Reload:
        Reload(*now);
        EditorStatusLine->ShowMessage(QString::fromUtf8(ReloadedText).arg(name));
        break;
    case TDiskAction::da_Ask: {
        FChecking = true; // the box takes the focus and gives it back
        const bool reload = Ask(QString::fromUtf8(ChangedReloadQuestionText).arg(name));
        FChecking = false;
        if (reload)
            Reload(*now);
        else
            FWatch.Declined(*now);
        break;
    }
    case TDiskAction::da_Deleted:
        FChecking = true;
        ShowInformation(QString::fromUtf8(DeletedText).arg(name));
        FChecking = false;
        break;
    case TDiskAction::da_Unreadable: {
        // The file is read once more only to capture the error message. If that read succeeds, the
        // reason stays empty.
        QString reason;
        try {
            ReadScriptFile(FCurrentFile);
        } catch (const std::exception& e) {
            reason = QString::fromStdString(e.what());
        }
        EditorStatusLine->ShowMessage(QString::fromUtf8(UnreadableText).arg(name, reason));
        break;
    }
    case TDiskAction::da_None:
        break;
    }
}

bool TLumoEditorHost::eventFilter(QObject* Watched, QEvent* Event) {
    // The window or the editor regains the focus: look at the file once the focus has settled
    // (a question asked from inside the focus change would take it again at once).
    const bool regained = (Watched == FWindow && Event->type() == QEvent::WindowActivate) ||
                          (Watched == DScintilla1 && Event->type() == QEvent::FocusIn);
    // FCheckPending keeps several activations from queuing more than one check. The zero-delay
    // timer runs the check once the focus change has finished.
    if (regained && !FCheckPending && !FChecking && LumoEditorPanel->isVisible()) {
        FCheckPending = true;
        QTimer::singleShot(0, this, [this] { CheckFileOnDisk(); });
    }
    // The filter only observes: every event is passed on.
    return QObject::eventFilter(Watched, Event);
}

// Returns true when there is nothing to save or the write went through. Returns false for a
// read-only file or a declined question. The checks come before the write, in this order:
// read-only, encoding, changed on disk, then the lossy-encoding question.
bool TLumoEditorHost::Save1Click() {
    TDScintilla& editor = *DScintilla1;
    if (!editor.GetModify())
        return true;
    const QString name = QString::fromStdString(FileNameOf(FCurrentFile));
    // The system reads its scripts where they are: a file that may not be written is said so,
    // rather than written elsewhere or replaced behind its attribute.
    if (FileIsReadOnly(FCurrentFile)) {
        EditorStatusLine->ShowReadOnly(true);
        ShowInformation(QString::fromUtf8(ReadOnlySaveText).arg(name));
        return false;
    }
    const TEncodedScript encoded = EncodeScript(editor.GetText());
    // The code page's default character would take the place of what the administrator wrote.
    // Another program's changes would be lost without a word.
    if (ScriptFileChanged(FCurrentFile, FWatch.KnownBytes()) &&
        !Ask(QString::fromUtf8(ChangedOnDiskQuestionText).arg(name)))
        return false;
    if (!encoded.Lossless && !Ask(QString::fromUtf8(LossQuestionText)))
        return false;
    WriteScriptFile(FCurrentFile, encoded.Bytes);
    // FWatch gets exactly the bytes written, so the next disk check sees no outside change.
    FWatch.Known(encoded.Bytes);
    editor.SetSavePoint();
    editor.EmptyUndoBuffer();
    ShowModifiedState();
    ShowFileState();
    return true;
}

// Returns mrYes at once when the panel is hidden or the text is unmodified. Cancel, or closing the
// box, gives mrCancel.
int TLumoEditorHost::QuerySaveEditor() {
    TDScintilla& editor = *DScintilla1;
    if (LumoEditorPanel->isHidden() || !editor.GetModify())
        return mrYes;
    const auto answer =
        CenteredMessageDialog(FWindow, QString::fromUtf8(SaveQuestionText), TMsgDlgType::mtWarning,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return mrCancel;
    // A save that was declined or failed (the error shows) keeps the text and the panel.
    if (answer == QMessageBox::Yes && !Save1Click())
        return mrCancel;
    // After Yes or No the editor is emptied and marked unmodified, so the next LoadCurrentFile
    // starts from a blank editor.
    editor.ClearAll();
    editor.SetSavePoint();
    editor.EmptyUndoBuffer();
    return answer == QMessageBox::Yes ? mrYes : mrNo;
}

// Leaving is allowed for both Yes (saved) and No (discarded); only a cancelled question keeps the
// user in the editor.
bool TLumoEditorHost::CanLeaveEditor() {
    const int answer = QuerySaveEditor();
    return answer == mrYes || answer == mrNo;
}

void TLumoEditorHost::CloseDialogs() {
    if (SciReplace)
        SciReplace->close();
}

void TLumoEditorHost::Replace1Click() {
    CreateReplaceDialog(); // and nothing else of the first showing: events stay as they are
    SciReplace->Execute();
}

void TLumoEditorHost::GoToLine1Click() {
    TDScintilla& editor = *DScintilla1;
    // LineFromPosition counts from 0, and the dialog counts from 1: a caret on the first line
    // passes 1.
    const int current = editor.LineFromPosition(editor.GetCurrentPos()) + 1;
    if (!GoToLineDialog) // made when first asked for: a dialog's buttons cost icon look-ups
        GoToLineDialog = new TGoToLineDialog(FWindow);
    if (const std::optional<int> line = GoToLineDialog->Ask(current, editor.GetLineCount()))
        SciSearchFrame1->MarkErrorRow(*line, 1);
    // The focus returns to the editor whether or not a line was chosen.
    DScintilla1->setFocus();
}

void TLumoEditorHost::GoToMatch1Click() {
    // Failures land in the status line rather than a box, so the navigation keys never interrupt
    // typing.
    if (!EditingAids->GoToMatch())
        EditorStatusLine->ShowMessage(QString::fromUtf8(NoMatchAtCaretText));
}

void TLumoEditorHost::GoToError(bool Forward) {
    if (!EditingAids->GoToError(Forward))
        EditorStatusLine->ShowMessage(
            QString::fromUtf8(Forward ? NoErrorAfterText : NoErrorBeforeText));
}

void TLumoEditorHost::FoldBlock(bool Fold) {
    if (!EditingAids->FoldCaretBlock(Fold))
        EditorStatusLine->ShowMessage(QString::fromUtf8(NoBlockAtCaretText));
}

void TLumoEditorHost::ActivateSearchExecute() {
    // The frame is shown before OpenSearch, so the search field can take the focus.
    SciSearchFrame1->show();
    SciSearchFrame1->OpenSearch();
}

void TLumoEditorHost::DScintilla1Modified(const TSciModification&) {
    // Save1 stays null until BuildMenu has run. Afterwards it follows the modified state, for
    // example after undoing back to the save point.
    if (Save1)
        Save1->setEnabled(DScintilla1->GetModify());
    ShowModifiedState();
    UpdateActions(false);
}

void TLumoEditorHost::DScintilla1SavePointReached() {
    // Reaching the save point, by saving or by undoing, leaves nothing to save.
    if (Save1)
        Save1->setEnabled(false);
    ShowModifiedState();
}

} // namespace cv
