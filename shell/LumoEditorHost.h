#pragma once
// The script editor in the main window: the editor panel's search bar, editor and status line,
// the file's name in the panel's header, the menu bar the window shows with it, the
// Scintilla-aware edit actions, loading, saving and reverting the script, watching the file on
// disk, and the questions before unsaved changes are left, a file another program changed is
// replaced, or the text is replaced by that file.
//
// A file that cannot be read or written raises cv::Exception with its full path and the
// system's reason, which reaches the application's general error display.
#include "editor/EditorStatusLine.h"
#include "editor/GoToLineDialog.h"
#include "editor/LumoEditingAids.h"
#include "editor/ScintillaSearchPanel.h"
#include "editor/ScriptFile.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;

namespace cv {

class ISystemInfo;

// QuerySaveEditor's answers (the standard dialog results).
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrCancel = 2;

inline constexpr const char* SaveQuestionText = "Do you want to save the modified file?";
inline constexpr const char* LossQuestionText =
    "The file contains characters that cannot be saved in the system's code page; they will be "
    "replaced. Save anyway?";
// %1: the file's name.
inline constexpr const char* ChangedOnDiskQuestionText =
    "%1 was changed by another program since it was opened. Replace it with the text in the "
    "editor?";
inline constexpr const char* RevertQuestionText =
    "Discard the changes in the editor and load %1 again as it is on disk?";
// When the editor regains the focus and its file changed on disk (%1: the file's name).
inline constexpr const char* ReloadedText =
    "%1 was changed by another program and has been loaded again";
inline constexpr const char* ChangedReloadQuestionText =
    "%1 was changed by another program. Load it again and discard the changes in the editor?";
inline constexpr const char* DeletedText =
    "%1 was deleted by another program. The editor keeps its text.";
// %2: the system's reason.
inline constexpr const char* UnreadableText = "%1 cannot be read (%2). The editor keeps its text.";
inline constexpr const char* ReadOnlyLoadedText = "%1 is read-only: the editor cannot save it";
inline constexpr const char* ReadOnlySaveText =
    "%1 is read-only, so it cannot be saved. Clear its read-only attribute, then save again; "
    "the editor keeps its changes.";
inline constexpr const char* NoMatchAtCaretText = "No matching block keyword or brace at the caret";
inline constexpr const char* NoErrorAfterText = "No error marked after the caret";
inline constexpr const char* NoErrorBeforeText = "No error marked before the caret";
inline constexpr const char* NoBlockAtCaretText = "The caret is in no block";

// Base of the edit actions: an action applies to the control with the keyboard focus when that
// control is a text box (such as the search field) or the editor; with any other control
// focused it does not apply and is disabled.
class TSCEditAction : public QAction {
public:
    // Hint: the short hint, "|", the long hint.
    TSCEditAction(const QString& Name, const QString& Caption, const QKeySequence& ShortCut,
                  const QString& Hint, QObject* Parent);

    struct TTarget {
        TDScintilla* Editor = nullptr;
        QLineEdit* Box = nullptr;
    };
    static TTarget FocusedTarget();
    // Enabled exactly when it applies to the focused control and can act there.
    void UpdateState();

protected:
    virtual bool EnabledFor(TDScintilla& Editor) const = 0;
    virtual bool EnabledFor(QLineEdit& Box) const = 0;
    virtual void ExecuteFor(TDScintilla& Editor) const = 0;
    virtual void ExecuteFor(QLineEdit& Box) const = 0;

private:
    void ExecuteTarget();
};

class TSCEditUndo final : public TSCEditAction {
public:
    explicit TSCEditUndo(QObject* Parent);

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit& Box) const override;
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit& Box) const override;
};

class TSCEditRedo final : public TSCEditAction {
public:
    explicit TSCEditRedo(QObject* Parent);

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit&) const override { return false; }
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit&) const override {}
};

class TSCEditCut final : public TSCEditAction {
public:
    explicit TSCEditCut(QObject* Parent);

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit& Box) const override;
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit& Box) const override;
};

class TSCEditCopy final : public TSCEditAction {
public:
    explicit TSCEditCopy(QObject* Parent);

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit& Box) const override;
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit& Box) const override;
};

class TSCEditPaste final : public TSCEditAction {
public:
    explicit TSCEditPaste(QObject* Parent);
    // Whether the clipboard holds text, as last asked (asking can wait on another program).
    bool ClipboardHoldsText = false;

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit& Box) const override;
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit& Box) const override;
};

class TSCEditSelectAll final : public TSCEditAction {
public:
    explicit TSCEditSelectAll(QObject* Parent);

protected:
    bool EnabledFor(TDScintilla& Editor) const override;
    bool EnabledFor(QLineEdit& Box) const override;
    void ExecuteFor(TDScintilla& Editor) const override;
    void ExecuteFor(QLineEdit& Box) const override;
};

class TLumoEditorHost : public QObject {
    Q_OBJECT
public:
    // Builds the search bar and the editor into `Body` (the editor panel below its header).
    // `CurrentFile` is the window's FCurrentFile, read by load and save.
    TLumoEditorHost(QWidget* Window, QFrame* LumoEditorPanel, QWidget* Body,
                    const std::string& CurrentFile, std::shared_ptr<ISystemInfo> System);
    ~TLumoEditorHost() override;

    // Fills the editor's menu bar; "&Back" does `Back`.
    void BuildMenu(QMenuBar* MainMenu1, std::function<void()> Back);
    // The window's first showing: no modification events until a file is loaded; the replace
    // dialog is created.
    void FirstShow();

    // Loads FCurrentFile into the editor (raises when it cannot be read: the editor stays empty).
    void LoadCurrentFile();
    // Writes the text when it is modified. False when the file is read-only (a box says so
    // before anything is tried), or the user declined to replace a file that another program
    // changed since it was read, or to save characters the code page lacks (nothing written,
    // the editor stays modified). Raises when the file cannot be written (the editor stays
    // modified, the old file intact).
    bool Save1Click();
    // Loads the file again, after a question when the editor is modified; the caret keeps its
    // line. Raises when the file cannot be read (the editor keeps its text).
    void Revert1Click();
    // mrYes (saved, or nothing to ask), mrNo or mrCancel. Cancel also when a Yes could not save.
    int QuerySaveEditor();
    bool CanLeaveEditor();
    // The window or the editor regained the focus: the file is looked at on disk. Changed
    // there, it is loaded again at once when the editor holds no changes (as a load: nothing
    // to undo, the caret keeps its line), and after a question when it does (No keeps the text
    // and asks again only after the next change); a deleted or unreadable file is reported
    // once and the text kept. The read-only mark follows the file.
    void CheckFileOnDisk();
    // The editor panel is being left: the modeless replace dialog goes with it, so nothing
    // edits a hidden editor whose text the next showing reloads.
    void CloseDialogs();

    void CommentLines1Click() { SciSearchFrame1->SetCommented(true); }
    void UncommentLines1Click() { SciSearchFrame1->SetCommented(false); }
    void Find1Click() { SciSearchFrame1->OpenSearch(); }
    void Replace1Click();
    void FindNext1Click() { SciSearchFrame1->SearchNext(); }
    void FindPrevious1Click() { SciSearchFrame1->SearchPrevious(); }
    void ActivateSearchExecute();
    void SearchCloseActionExecute() { SciSearchFrame1->CloseSearch(); }
    // Go to Line: the line asked for is shown and marked as an error row is.
    void GoToLine1Click();
    void GoToMatch1Click();
    void NextError1Click() { GoToError(true); }
    void PreviousError1Click() { GoToError(false); }
    void FoldBlock1Click() { FoldBlock(true); }
    void UnfoldBlock1Click() { FoldBlock(false); }
    void Complete1Click() { EditingAids->ShowCompletion(); }
    void DScintilla1Modified(const TSciModification& Modification);
    void DScintilla1SavePointReached();
    // Brings the edit actions' enabled states up to date; asks the clipboard again when told
    // (it changed, or the Edit menu opens) rather than at every caret move or focus change.
    void UpdateActions(bool AskClipboard);

    QFrame* LumoEditorPanel;
    TSciSearchFrame* SciSearchFrame1 = nullptr;
    TDScintilla* DScintilla1 = nullptr;
    TLumoEditingAids* EditingAids = nullptr; // the host's
    TSCReplaceDialog* SciReplace = nullptr;
    TEditorStatusLine* EditorStatusLine = nullptr;
    QLabel* EditorFileLabel = nullptr; // in the header, beside "Back"
    TGoToLineDialog* GoToLineDialog = nullptr;

    QObject* LumocomActions = nullptr;
    TSCEditUndo* SCEditUndo1 = nullptr;
    TSCEditRedo* SCEditRedo1 = nullptr;
    TSCEditCut* SCEditCut1 = nullptr;
    TSCEditCopy* SCEditCopy1 = nullptr;
    TSCEditPaste* SCEditPaste1 = nullptr;
    TSCEditSelectAll* SCEditSelectAll1 = nullptr;
    QAction* ActivateSearch = nullptr;
    QAction* SearchCloseAction = nullptr;

    QAction* Save1 = nullptr;
    QAction* Revert1 = nullptr;
    QAction* Back1 = nullptr;
    QAction* CommentLines1 = nullptr;
    QAction* UncommentLines1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* FindPrevious1 = nullptr;
    QAction* GoToLine1 = nullptr;
    QAction* GoToMatch1 = nullptr;
    QAction* NextError1 = nullptr;
    QAction* PreviousError1 = nullptr;
    QAction* Complete1 = nullptr;
    QAction* FoldBlock1 = nullptr;
    QAction* UnfoldBlock1 = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowInformation(const QString& Text);
    // Puts the file's text (its bytes as read) in place of the editor's: nothing to undo, not
    // modified, the caret on its line.
    void Reload(std::string Bytes);
    // The status line's read-only mark, line ends and encoding for the file as it is known.
    void ShowFileState();
    bool Ask(const QString& Text);
    std::vector<TSCEditAction*> EditActions() const;
    void CreateReplaceDialog();
    // The file's name and modified mark in the header, "Modified" in the status line.
    void ShowModifiedState();
    void ShowCaretNow();
    void GoToError(bool Forward);
    void FoldBlock(bool Fold);

    QWidget* FWindow;
    const std::string& FCurrentFile;
    // The file's bytes as last read or written, to notice another program's changes.
    TScriptFileWatch FWatch;
    bool FCheckPending = false;
    bool FChecking = false; // a question about the file on disk is open
};

} // namespace cv
