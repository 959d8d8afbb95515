// The script editor in the window, headless, on a fresh sandbox per test: loading and saving
// the scripts byte for byte, the save question before leaving, failures to read and write,
// the menu and the edit actions; the header and status line, Go to Line, folding, completion
// and the question before replacing a file another program changed, all through real keys and
// clicks.
#include "shell/ControlPanelUI.h"
#include "shell/ErrorDisplay.h"
#include "shell/LumoEditorHost.h"

#include "core/Assert.h"
#include "platform/FileSystem.h"
#include "support/Loopback.h"
#include "support/Sandbox.h"
#include "support/TempFolder.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#ifdef _WIN32
#include "platform/win32/Win32Text.h"

#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace cv;
using cvtest::TSandbox;

namespace {

using cvtest::FreePort;

// Answers the modal boxes in turn with the given buttons and keeps their texts.
class TBoxAnswers {
public:
    // The answers are used front first, one per box, so a test that expects a second box gives a
    // second answer. Once the list is used up, the timer leaves any further box open. The timer
    // polls for as long as the object lives, which is why tests keep each one in its own block
    // around the action that shows the boxes.
    explicit TBoxAnswers(std::deque<QMessageBox::StandardButton> answers)
        : FAnswers(std::move(answers)) {
        // The box runs its own event loop while the call that showed it is still blocked, and
        // timers keep firing in that loop, so the lambda gets its turn there.
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Only message boxes are answered; other modal dialogs, such as Go to Line or a file
            // dialog, make the cast give null and are left alone.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || FAnswers.empty())
                return;
            // A text is kept only for a box that is answered, in the order answered, so tests can
            // compare the exact wording of each question.
            Texts << box->text();
            const auto answer = FAnswers.front();
            FAnswers.pop_front();
            // done() ends the box's loop with the given button as its result, as a click on that
            // button would, and the blocked call goes on.
            box->done(answer);
        });
        FTimer.start();
    }
    // The texts of the boxes answered, first answered first.
    QStringList Texts;

private:
    // The buttons still to give, used front first.
    std::deque<QMessageBox::StandardButton> FAnswers;
    // A member, so polling stops when the object goes out of scope.
    QTimer FTimer;
};

std::string Bytes(const std::string& path) {
    return ReadFileBytes(path).value_or("<none>");
}

// Once a modal dialog of type T shows, acts on it (as a person would, with keys and clicks).
template <class T> class TWhenModal {
public:
    // The act runs at most once, and only inside the event loop of the dialog's exec.
    explicit TWhenModal(std::function<void(T&)> act)
        : FAct(std::move(act)), FLevel(QThread::currentThread()->loopLevel()) {
        // The same 10 ms polling as TBoxAnswers, running inside whatever loop is current.
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // qobject_cast<T*> gives null for any other modal widget, so a message box showing at
            // the same time is not acted on.
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // Only inside the dialog's own event loop: on Windows showing a window dispatches
            // messages, timers among them, before that loop runs, and a dialog closed then is
            // shown again by the loop and waits for ever.
            if (!dialog || Done || QThread::currentThread()->loopLevel() <= FLevel)
                return;
            // And only once the dialog holds the focus, as it does when a person types: under
            // Wine the activation arrives later, and until then the editor behind keeps the
            // focus, so Escape matched the editor panel's own Escape and the dialog stayed open.
            const QWidget* focus = QApplication::focusWidget();
            // An active dialog without focus inside it would send the keys to the widget that
            // still holds the focus.
            if (QApplication::activeWindow() != dialog || !focus || !dialog->isAncestorOf(focus))
                return;
            // Set before the act, so that any loop the act's keys spin cannot run it a second
            // time; tests also read it afterwards to learn whether the dialog showed at all.
            Done = true;
            FAct(*dialog);
        });
        FTimer.start();
    }
    // Stays false when no dialog of type T reached its own loop with the focus.
    bool Done = false;

private:
    // What to do to the dialog, given as a reference to it.
    std::function<void(T&)> FAct;
    // The thread's loop level when the object was made.
    int FLevel;
    // Polls while the object lives.
    QTimer FTimer;
};

// The visible items of the component's completion list.
QStringList CompletionItems() {
    // Every visible QListWidget in the application is read, not just the editor's, so counts and
    // lists compared here rely on the completion list being the only visible one.
    QStringList items;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible())
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
    return items;
}

// Host and Editor point into the current FForm and are valid only after Open and until the form is
// reset.
class EditorHostTest : public cvtest::TWindowFixture {
protected:
    // Hides the base Open so that Host and Editor are set as soon as the form exists; tests that
    // reset FForm call it again to refresh them.
    TForm1& Open() {
        TWindowFixture::Open();
        // The editor host and its Scintilla control, taken once here and used by every helper
        // below.
        Host = FForm->EditorHost();
        Editor = Host->DScintilla1;
        return *FForm;
    }
    // The start-up script, written with these bytes and opened from its link.
    void OpenScript(const std::string& bytes) {
        // Written before the click because the link loads the file as it is at that moment; the
        // tests then compare the editor's text with these bytes.
        WriteFileAtomic(ScriptPath(), bytes);
        // The link named "EditKernelSetup" shows the editor panel with this script; the assertion
        // only ends this helper when it fails.
        FForm->OverviewLabelLinkClick("EditKernelSetup");
        ASSERT_TRUE(Host->LumoEditorPanel->isVisible());
    }
    std::string ScriptPath() const {
        // Under the sandbox, so each test starts from its own copy.
        return FSandbox->Dir() + "/Corvane/sys/active/sys_/kernel_setup.lum";
    }
    // An edit that leaves the text as it was but the editor modified.
    void Touch() {
        // The text is unchanged, but Scintilla's modified state follows the undo history: two
        // actions past the save point leave it modified.
        Editor->InsertText(0, "X");
        // Removes the "X" again, so the saved bytes show only what saving itself does to the text.
        Editor->DeleteRange(0, 1);
        // Save1 is enabled only while the editor is modified, which the tests check next.
        ASSERT_TRUE(Editor->GetModify());
    }
    // The window active and the editor holding the keys, as after a person clicked into it
    // (the window's shortcuts work only while it is active, which a closed dialog gives back
    // to it a moment later).
    void Focus() {
        // activateWindow is only a request; the wait below is what makes the window active.
        FForm->activateWindow();
        // qWaitFor with its default timeout; the expectation fails when the window system never
        // activates it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == FForm.get(); }));
        // Given after the window is active, so the window's shortcuts reach the editor.
        Editor->setFocus();
    }
    // The text of the window's label with this object name.
    QString Label(const char* name) const { return Find<QLabel>(name)->text(); }
    // Another window takes the focus, then the editor's window gets it back, as when a person
    // returns from another program; the editor's look at its file follows.
    void LeaveAndComeBack() {
        // Lives only during this call; Focus below takes the activation back before it is
        // destroyed.
        QWidget other;
        other.resize(200, 100);
        other.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&other));
        // The request is repeated on each poll until the window system grants it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            other.activateWindow();
            return QApplication::activeWindow() == &other;
        }));
        // The form becomes active again, which is when the editor looks at its file.
        Focus();
        // Time for that look and anything it shows before the test reads the editor's state.
        QTest::qWait(30);
    }
    void SetReadOnly(bool readOnly) {
#ifdef _WIN32
        // The read-only attribute on Windows, the plain attribute to clear it.
        ASSERT_TRUE(
            ::SetFileAttributesW(win32::Widen(ScriptPath()).c_str(),
                                 readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
#else
        // Read-only as 0444, writable again as 0644.
        ASSERT_EQ(::chmod(ScriptPath().c_str(), readOnly ? 0444 : 0644), 0);
#endif
    }
    // Go to Line through its dialog: Ctrl+G, the number typed, Enter.
    void GoToLine(const QString& number) {
        // Ctrl+G is one of the window's shortcuts, which work only while the window is active.
        Focus();
        // Made before the key, because the key's call does not return until the dialog has closed.
        TWhenModal<TGoToLineDialog> typing([&](TGoToLineDialog& dialog) {
            // Ctrl+A selects the number the dialog starts with, so the typed number replaces it
            // rather than being added to it.
            QTest::keyClick(dialog.LineNumberEdit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog.LineNumberEdit, number);
            QTest::keyClick(dialog.LineNumberEdit, Qt::Key_Return);
        });
        // The dialog's own loop runs inside this call, so by its return the act has run or the
        // dialog never showed.
        QTest::keyClick(Editor, Qt::Key_G, Qt::ControlModifier);
        // False when no Go to Line dialog showed, or when it never got the focus.
        EXPECT_TRUE(typing.Done);
    }
    // The text and every style of it, the whole text styled first as the display styles it.
    std::string TextAndStyles() const {
        // Styles the whole text, not only the part drawn on screen, so a folded editor and an
        // unfolded one are compared on the same footing.
        Editor->Colourise(0, -1);
        // The text, then a separator line, then the styles.
        std::string s = Editor->GetText() + "\n--\n";
        // One letter per character of the text: style 0 gives 'A', style 5 gives 'F'.
        for (int i = 0; i < Editor->GetLength(); ++i)
            s += static_cast<char>('A' + Editor->GetStyleAt(i));
        for (int line = 0; line < Editor->GetLineCount(); ++line)
            s += " " + std::to_string(Editor->GetFoldLevel(line) & 0xFFFF);
        // Two editors give equal strings only when their text, styles and fold levels all match.
        return s;
    }
    // The zero-based numbers of the lines folding hides; empty when nothing is folded.
    std::vector<int> HiddenLines() const {
        std::vector<int> lines;
        for (int line = 0; line < Editor->GetLineCount(); ++line)
            if (!Editor->GetLineVisible(line))
                lines.push_back(line);
        return lines;
    }
    // A click on the fold margin beside the line, where a person would click.
    void ClickFoldMargin(int line) {
        // Margins 0 and 1 lie to the left of the fold margin, so their widths in pixels plus half
        // of the fold margin's width give its middle: widths of 40, 0 and 16 give x = 48.
        const int x = Editor->GetMarginWidthN(0) + Editor->GetMarginWidthN(1) +
                      Editor->GetMarginWidthN(LumoFoldMargin) / 2;
        // The middle of the line's row, in viewport coordinates; this works only while the line is
        // shown.
        const int y = Editor->PointYFromPosition(Editor->PositionFromLine(line)) +
                      Editor->TextHeight(line) / 2;
        // The margins are drawn in the viewport, so that is the widget that gets the click.
        QTest::mouseClick(Editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // Set by Open; a pointer into FForm.
    TLumoEditorHost* Host = nullptr;
    // The host's Scintilla control; a pointer into FForm.
    TDScintilla* Editor = nullptr;
};

TEST_F(EditorHostTest, LoadsEveryEncodingAndLineEndAndSavesAnsiWithCrLfByteForByte) {
    // Each case is one file's bytes, what the editor shows of them, and what a save writes back.
    struct TCase {
        const char* Name;
        std::string File;
        // The last line end of a file is not shown: "A = 1\nB = 2\n" shows as "A = 1\r\nB = 2".
        std::string Shown;    // UTF-8, CR LF
        // The saved bytes use CR LF and the code page, and no line end is added after the last
        // line.
        std::string Saved;    // after an edit that changes nothing
        const char* LineEnds; // the status line's, as read
        const char* ReadAs;   // likewise
    } cases[] = {
        {"CR LF after the last line", "A = 1\r\nB = 2\r\n", "A = 1\r\nB = 2", "A = 1\r\nB = 2",
         "CR LF", ""},
        {"LF only", "A = 1\nB = 2\n", "A = 1\r\nB = 2", "A = 1\r\nB = 2", "LF", ""},
        {"lone CR", "A = 1\rB = 2", "A = 1\r\nB = 2", "A = 1\r\nB = 2", "CR", ""},
        {"mixed", "A = 1\rB = 2\r\nC", "A = 1\r\nB = 2\r\nC", "A = 1\r\nB = 2\r\nC",
         "Mixed line ends", ""},
        {"two empty lines first", "\r\n\r\n#SET A = 1\r\n", "\r\n\r\n#SET A = 1",
         "\r\n\r\n#SET A = 1", "CR LF", ""},
        {"ANSI", "T = 25\xB0\x43 \x80\r\n", "T = 25\xC2\xB0\x43 \xE2\x82\xAC",
         "T = 25\xB0\x43 \x80", "CR LF", ""},
        {"UTF-8 mark", "\xEF\xBB\xBFT = 25\xC2\xB0\x43\r\n", "T = 25\xC2\xB0\x43", "T = 25\xB0\x43",
         "CR LF", "Read as UTF-8"},
        {"UTF-16 LE mark", std::string("\xFF\xFE\x41\0\n\0\xB0\0", 8), "A\r\n\xC2\xB0", "A\r\n\xB0",
         "LF", "Read as UTF-16 LE"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0A\0\r\0\n\0\xB0", 10), "A\r\n\xC2\xB0",
         "A\r\n\xB0", "CR LF", "Read as UTF-16 BE"},
    };
    auto& f = Open();
    // Each case reopens the same path in the same window; Back after the save must ask nothing, or
    // the next case would start with a box open.
    for (const TCase& c : cases) {
        OpenScript(c.File);
        EXPECT_EQ(Editor->GetText(), c.Shown) << c.Name;
        EXPECT_FALSE(Editor->GetModify()) << c.Name;
        // A load is not an edit, so the undo history starts empty.
        EXPECT_FALSE(Editor->CanUndo()) << c.Name << ": nothing to undo after opening";
        EXPECT_FALSE(Host->Save1->isEnabled()) << c.Name;
        EXPECT_EQ(Label("LineEndLabel"), c.LineEnds) << c.Name;
        EXPECT_EQ(Label("ReadEncodingLabel"), c.ReadAs) << c.Name;
        EXPECT_EQ(Label("CodePageLabel"), "Windows-1252") << c.Name;
        // Touch makes the editor modified without changing its text, so the save writes exactly
        // what the load made of the file.
        Touch();
        EXPECT_TRUE(Host->Save1->isEnabled()) << c.Name;
        Host->Save1->trigger();
        // The byte order mark and UTF-16 are gone after the save: the UTF-16 LE case is written as
        // "A\r\n" plus one code page byte.
        EXPECT_EQ(Bytes(ScriptPath()), c.Saved) << c.Name;
        EXPECT_EQ(Label("ReadEncodingLabel"), "") << c.Name << ": the file is in the code page now";
        EXPECT_EQ(Label("LineEndLabel"), "CR LF") << c.Name;
        EXPECT_FALSE(Editor->GetModify()) << c.Name;
        EXPECT_FALSE(Host->Save1->isEnabled()) << c.Name;
        // The save left the editor unmodified, so no question is shown here.
        f.Back(); // nothing to ask
        EXPECT_FALSE(Host->LumoEditorPanel->isVisible()) << c.Name;
    }
    // A line end the user types is kept.
    OpenScript("A\r\n");
    // The file "A\r\n" loads as "A"; a line end typed at the end is real text and is saved, so the
    // bytes come back as "A\r\n".
    Editor->InsertText(Editor->GetLength(), "\r\n");
    Host->Save1->trigger();
    EXPECT_EQ(Bytes(ScriptPath()), "A\r\n");
}

TEST_F(EditorHostTest, TheSaveQuestionGuardsBackExpandAndClose) {
    // Back is the panel's Back, Expand the expand control, Close the window's own close.
    enum TWay { Back, Expand, Close };
    struct TCase {
        TWay Way;
        QMessageBox::StandardButton Answer;
    } cases[] = {
        {Back, QMessageBox::Yes},   {Back, QMessageBox::No},   {Back, QMessageBox::Cancel},
        {Expand, QMessageBox::Yes}, {Expand, QMessageBox::No}, {Expand, QMessageBox::Cancel},
        {Close, QMessageBox::Yes},  {Close, QMessageBox::No},  {Close, QMessageBox::Cancel}};
    // Nine rounds, each way with each answer, each on a fresh window.
    for (const TCase& c : cases) {
        // The enum value and the button's value, for example "0/16384" for Back answered with Yes.
        const std::string name = std::to_string(c.Way) + "/" + std::to_string(c.Answer);
        auto& f = Open();
        OpenScript("#SET A = 1\r\n");
        // An unsaved edit, so that each of the three ways has to ask.
        Editor->InsertText(0, ";");
        // Set up before the action, which blocks inside the box's loop until it is answered.
        TBoxAnswers answers({c.Answer});
        switch (c.Way) {
        case Back:
            f.Back();
            break;
        case Expand:
            QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton);
            break;
        case Close:
            f.close();
            break;
        }
        // Every way asks the same single question.
        EXPECT_EQ(answers.Texts, QStringList{"Do you want to save the modified file?"}) << name;
        const bool cancelled = c.Answer == QMessageBox::Cancel;
        // Yes saves without the load's final line end; No and Cancel leave the file as written.
        EXPECT_EQ(Bytes(ScriptPath()),
                  c.Answer == QMessageBox::Yes ? ";#SET A = 1" : "#SET A = 1\r\n")
            << name;
        // Yes and No both leave the panel with the editor emptied, so only Cancel keeps the text
        // and its modified state.
        EXPECT_EQ(Editor->GetModify(), cancelled) << name;
        // An empty editor means the next showing reads the file again.
        EXPECT_EQ(Editor->GetLength() == 0, !cancelled) << name << ": the next showing reloads";
        if (c.Way == Close)
            EXPECT_EQ(f.isVisible(), cancelled) << name;
        else if (c.Way == Expand)
            EXPECT_EQ(f.IsExpanded(), cancelled) << name << ": collapsed only after the question";
        else
            EXPECT_EQ(Host->LumoEditorPanel->isVisible(), cancelled) << name;
        // Destroys this round's window; the next round's Open makes a new one and sets Host and
        // Editor again.
        FForm.reset();
    }
}

TEST_F(EditorHostTest, NoQuestionWithoutChangesAndTheNextShowingReloads) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n");
    TBoxAnswers answers({});
    // Nothing was edited, so Back leaves at once.
    f.Back();
    EXPECT_TRUE(answers.Texts.isEmpty());
    // The text stays in the editor after Back; only the next showing replaces it.
    EXPECT_EQ(Editor->GetText(), "#SET A = 1") << "kept until the next showing";
    // Written while the panel is hidden.
    WriteFileAtomic(ScriptPath(), "#SET B = 2");
    f.OverviewLabelLinkClick("EditKernelSetup");
    // The link reads the file again: the new bytes show, and the load leaves nothing to undo.
    EXPECT_EQ(Editor->GetText(), "#SET B = 2");
    EXPECT_FALSE(Editor->CanUndo());
}

TEST_F(EditorHostTest, CharactersTheCodePageLacksAreSavedOnlyWhenTheUserSaysSo) {
    auto& f = Open();
    OpenScript("#PRINT \"x\"\r\n");
    // The position is just after the quote: "#PRINT \"" is 8 characters.
    Editor->InsertText(8, "\xCE\xA9"); // a capital omega
    {
        // No to the question about characters the code page cannot hold.
        TBoxAnswers answers({QMessageBox::No});
        // The save asks about the character before writing anything.
        Host->Save1->trigger();
        EXPECT_EQ(answers.Texts, QStringList{QString::fromUtf8(LossQuestionText)});
    }
    // No writes nothing, so the file is still the one loaded.
    EXPECT_EQ(Bytes(ScriptPath()), "#PRINT \"x\"\r\n");
    EXPECT_TRUE(Editor->GetModify());
    // Still modified, so Save is still on offer.
    EXPECT_TRUE(Host->Save1->isEnabled());
    {
        // Back, Yes to saving, No to losing the character: the editor stays as it is.
        TBoxAnswers answers({QMessageBox::Yes, QMessageBox::No});
        f.Back();
        // Both questions were shown, in that order.
        EXPECT_EQ(answers.Texts.size(), 2);
    }
    // The panel is still showing after the refused save.
    EXPECT_TRUE(Host->LumoEditorPanel->isVisible());
    EXPECT_TRUE(Editor->GetModify());
    {
        TBoxAnswers answers({QMessageBox::Yes});
        // Yes to the loss question writes the character as a question mark.
        Host->Save1->trigger();
    }
    // "#PRINT \"x\"\r\n" with omega before the x is written as "#PRINT \"?x\"", without the final
    // line end.
    EXPECT_EQ(Bytes(ScriptPath()), "#PRINT \"?x\"");
    // A save that went through brings the editor back to its save point.
    EXPECT_FALSE(Editor->GetModify());
}

TEST_F(EditorHostTest, AFailedWriteShowsThePathAndReasonAndKeepsTheTextAndTheFile) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n");
    // Makes the new text longer than the old file, so writing it runs past the limit below.
    Editor->InsertText(0, "; a longer first line\r\n");
    QStringList shown;
    // Error messages go to this list instead of being shown, so the test can read them.
    TVornixApplication::SetErrorSink([&](const QString& m) { shown << m; });
#ifdef _WIN32
    // Another program holds the file open and lets others only read it: the editor sees it
    // unchanged, but cannot replace it.
    HANDLE held = ::CreateFileW(win32::Widen(ScriptPath()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    // A file size limit makes the write fail, whoever runs the test.
    rlimit old{};
    // Kept to put back after the failed write.
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 8 bytes: the new text, far longer, cannot be written, while reading the 12 byte file still
    // works.
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
#endif
    // A failed Ctrl+S reaches the sink, and is the only message the sink gets.
    QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier); // through the general error display
    // Back's save question, answered Yes: the save fails again, and this time the failure ends
    // Back with an exception.
    TBoxAnswers answers({QMessageBox::Yes});
    EXPECT_THROW(f.Back(), Exception) << "a Yes that cannot save does not leave";
#ifdef _WIN32
    ::CloseHandle(held);
    // The replacement's own code, or the sharing violation behind it.
    QStringList reasons;
    // Either code's system text is accepted as the reason.
    for (DWORD code : {ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_SHARING_VIOLATION})
        reasons << QString::fromStdString(win32::SystemErrorText(code));
#else
    // Put back before the assertions below, so that a failing one does not leave the test process
    // limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // strerror's text for EFBIG.
    const QStringList reasons{QStringLiteral("File too large")};
#endif
    // Restores the default error display for what follows.
    TVornixApplication::SetErrorSink({});

    // Only the Ctrl+S failure went through the sink; Back's failure was thrown to the test.
    ASSERT_EQ(shown.size(), 1);
    // The message names the file it could not write.
    EXPECT_TRUE(shown[0].contains(QString::fromStdString(f.CurrentFile())))
        << shown[0].toStdString();
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const QString& reason) {
        return shown[0].contains(reason);
    })) << shown[0].toStdString();
    // The file on disk is still the one loaded.
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 1\r\n");
    // The edits are kept, still unsaved.
    EXPECT_TRUE(Editor->GetModify());
    EXPECT_TRUE(Host->Save1->isEnabled());
    EXPECT_TRUE(Host->LumoEditorPanel->isVisible());
    // Also unchanged: the editor's text.
    EXPECT_EQ(Editor->GetText(), "; a longer first line\r\n#SET A = 1");
    std::error_code ec;
    // With an error code the iteration does not throw; a folder that cannot be listed gives 0
    // files, and the expectation fails.
    size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(FSandbox->Dir() + "/Corvane/sys/active/sys_", ec))
        files += entry.path().filename().string().rfind("kernel_setup.lum", 0) == 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
}

TEST_F(EditorHostTest, AFailedReadLeavesTheEditorEmptyAndTheWindowAsItWas) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n");
    // Leaves the editor first, so the next showing reads the file again.
    f.Back();
    // The folder is named as the current file.
    f.SetCurrentFile(FSandbox->Dir() + "/Corvane/sys"); // a folder: it opens, but cannot be read
    try {
        // Showing the panel reads the current file, which fails for a folder and is expected to
        // throw.
        f.ShowLumoEditorPanel();
        ADD_FAILURE() << "read a folder";
    } catch (const Exception& e) {
        // The exception's text holds the folder's path.
        EXPECT_NE(std::string(e.what()).find(FSandbox->Dir() + "/Corvane/sys"), std::string::npos);
#ifdef _WIN32
        const std::string reason = win32::SystemErrorText(ERROR_ACCESS_DENIED);
#else
        const std::string reason = "Is a directory";
#endif
        // It also holds the system's reason.
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    // A failed read leaves nothing of the earlier script in the editor.
    EXPECT_EQ(Editor->GetLength(), 0);
    EXPECT_FALSE(Host->LumoEditorPanel->isVisible());
    // The window shows what it showed before the attempt: the additional panel, without the
    // editor's menu bar.
    EXPECT_TRUE(Find("AdditionalPanel")->isVisible());
    EXPECT_FALSE(Find<QMenuBar>("MainMenu1")->isVisible());
}

TEST_F(EditorHostTest, KeysReachTheFocusedControlCtrlZInTheSearchFieldStaysThere) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n");
    // Activation is asked for, and given 20 ms, before the keys are sent.
    f.activateWindow();
    QTest::qWait(20);
    Editor->setFocus();
    // Typed in the editor, where the keys belong while it has the focus.
    QTest::keyClicks(Editor, "X");
    ASSERT_EQ(Editor->GetText(), "X#SET A = 1");
    // Ctrl+F opens the search bar and moves the focus into its field.
    QTest::keyClick(Editor, Qt::Key_F, Qt::ControlModifier);
    auto* field = Host->SciSearchFrame1->SearchField;
    ASSERT_TRUE(Host->SciSearchFrame1->isVisible());
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "SET");
    // The field's own undo takes back the typed text; the editor's undo is not run.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), "SET") << "undone in the search field";
    EXPECT_EQ(Editor->GetText(), "X#SET A = 1") << "not in the editor";
    // Escape closes the bar.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(Host->SciSearchFrame1->isVisible());
    EXPECT_TRUE(Editor->hasFocus()) << "closing the bar gives the editor the keys again";
    // With the editor focused again, Ctrl+Z takes back the "X" typed first.
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor->GetText(), "#SET A = 1");
    // Ctrl+K puts a ';' before the line, and Ctrl+Shift+K takes it away.
    QTest::keyClick(Editor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Editor->GetText(), ";#SET A = 1");
    QTest::keyClick(Editor, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Editor->GetText(), "#SET A = 1");
    // An unsaved edit, so the Back below asks first.
    Editor->InsertText(0, "Y");
    TBoxAnswers answers({QMessageBox::No});
    // Alt+Backspace is the File menu's Back; No leaves without saving.
    QTest::keyClick(Editor, Qt::Key_Backspace, Qt::AltModifier); // Back, after the question
    EXPECT_EQ(answers.Texts.size(), 1);
    EXPECT_FALSE(Host->LumoEditorPanel->isVisible());
}

TEST_F(EditorHostTest, TheMenuBarHasTheEditorsItemsAndShowsOnlyWithTheEditor) {
    auto& f = Open();
    auto* bar = Find<QMenuBar>("MainMenu1");
    // Hidden until the editor shows.
    EXPECT_FALSE(bar->isVisible());
    OpenScript("#SET A = 1\r\n");
    EXPECT_TRUE(bar->isVisible());
    // Each menu as "caption [shortcut]" with "-" for a separator.
    auto items = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + QStringLiteral(" [") + a->shortcut().toString() +
                                           QStringLiteral("]"));
        return out;
    };
    const QList<QAction*> menus = bar->actions();
    // Exactly three menus: File, Edit and Find.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), "&File");
    // The items the editor always had, in their places, and after them the newer ones.
    EXPECT_EQ(items(menus[0]->menu()),
              (QStringList{"&Save [Ctrl+S]", "&Revert to Saved []", "-", "&Back [Alt+Backspace]"}));
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(
        items(menus[1]->menu()),
        (QStringList{"Undo [Ctrl+Z]", "Redo [Ctrl+Shift+Z]", "-", "Cut [Ctrl+X]", "Copy [Ctrl+C]",
                     "Paste [Ctrl+V]", "Select All [Ctrl+A]", "-", "Comment Line(s) [Ctrl+K]",
                     "Uncomment Line(s) [Ctrl+Shift+K]", "-", "Complete [Ctrl+Space]",
                     "Fold Block [Ctrl+Shift+[]", "Unfold Block [Ctrl+Shift+]]"}));
    EXPECT_EQ(menus[2]->text(), "Find");
    EXPECT_EQ(items(menus[2]->menu()),
              (QStringList{"Find [Ctrl+F]", "Replace [Ctrl+R]", "-", "Find Next [F3]",
                           "Find Previous [Shift+F3]", "-", "Go to Line... [Ctrl+G]",
                           "Go to Matching Keyword or Brace [Ctrl+]]", "Next Error [F8]",
                           "Previous Error [Shift+F8]"}));
    // The tooltip and the status tip are checked as well as the captions.
    EXPECT_EQ(Host->SCEditUndo1->toolTip(), "Undo action");
    EXPECT_EQ(Host->SCEditUndo1->statusTip(),
              "Reverses the previous edit in the selected component");
    EXPECT_EQ(Host->SCEditPaste1->property("Category").toString(),
              "Edit Actions (Scintilla-aware)");
    // Escape closes the search bar.
    EXPECT_EQ(Host->SearchCloseAction->shortcut(), QKeySequence(Qt::Key_Escape));
    f.Back();
    // The bar goes with the editor.
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(EditorHostTest, EditActionsFollowTheFocusedControl) {
    Open();
    OpenScript("#SET A = 1\r\n");
    // The editor holds the focus for the first part.
    Editor->setFocus();
    Host->UpdateActions(true);
    // Just loaded: there is nothing to undo, nothing selected to copy, and Select All is on.
    EXPECT_FALSE(Host->SCEditUndo1->isEnabled());
    EXPECT_FALSE(Host->SCEditCopy1->isEnabled());
    EXPECT_TRUE(Host->SCEditSelectAll1->isEnabled());
    Editor->InsertText(0, "X");
    // Selects the inserted "X", so Cut has something to take.
    Editor->SetSel(0, 1);
    Host->UpdateActions(false);
    EXPECT_TRUE(Host->SCEditUndo1->isEnabled());
    EXPECT_TRUE(Host->SCEditCut1->isEnabled());
    // Cut removes the selected "X".
    Host->SCEditCut1->trigger();
    EXPECT_EQ(Editor->GetText(), "#SET A = 1");
    Host->UpdateActions(false);
    EXPECT_TRUE(Host->SCEditUndo1->isEnabled());
    // Undo brings the cut text back.
    Host->SCEditUndo1->trigger();
    EXPECT_EQ(Editor->GetText(), "X#SET A = 1");

    // Opens the search bar with the focus in its field.
    Host->ActivateSearch->trigger();
    auto* field = Host->SciSearchFrame1->SearchField;
    ASSERT_TRUE(field->hasFocus());
    field->setText("abc");
    // An editor selection that stays while the field holds the focus.
    Editor->SetSel(0, 1);
    Host->UpdateActions(true);
    // Redo is off while the field holds the focus.
    EXPECT_FALSE(Host->SCEditRedo1->isEnabled()) << "redo is the editor's only";
    EXPECT_TRUE(Host->SCEditSelectAll1->isEnabled());
    // Select All acts on the focused field only.
    Host->SCEditSelectAll1->trigger();
    EXPECT_EQ(field->selectedText(), "abc");
    EXPECT_EQ(Editor->GetSelText(), "X") << "the editor's selection is untouched";

    // A control that holds no text.
    Find("ControlPanel")->setFocus(); // neither a text box nor the editor
    Host->UpdateActions(true);
    // Select All is off there.
    EXPECT_FALSE(Host->SCEditSelectAll1->isEnabled());
}

TEST_F(EditorHostTest, TheHeaderAndStatusLineFollowLoadingTypingAndSaving) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n#SET B = 2\r\n");
    auto* file = Find<QLabel>("EditorFileLabel");
    // Only the file's name, with the full path as its tooltip.
    EXPECT_EQ(file->text(), "kernel_setup.lum");
    EXPECT_EQ(file->toolTip(), QString::fromStdString(f.CurrentFile()));
    EXPECT_TRUE(Find("Panel2")->isAncestorOf(file)) << "beside Back, in the header";
    // Lines and columns count from 1.
    EXPECT_EQ(Label("CaretPositionLabel"), "Line 1, Column 1");
    EXPECT_EQ(Label("SelectionLengthLabel"), "");
    EXPECT_EQ(Label("ModifiedLabel"), "");
    EXPECT_EQ(Label("CodePageLabel"), "Windows-1252");

    Focus();
    // Down then End moves to the end of "#SET B = 2", 10 characters, so the caret is at column 11;
    // typing "0" puts it at column 12.
    QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClick(Editor, Qt::Key_End);
    QTest::keyClicks(Editor, "0");
    // A short wait before the labels are read.
    QTest::qWait(20);
    // " *" marks the unsaved change.
    EXPECT_EQ(file->text(), "kernel_setup.lum *");
    EXPECT_EQ(Label("ModifiedLabel"), "Modified");
    EXPECT_EQ(Label("CaretPositionLabel"), "Line 2, Column 12");
    QTest::keyClick(Editor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(Editor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::qWait(20);
    // Two Shift+Left keys select the two characters before the caret.
    EXPECT_EQ(Label("SelectionLengthLabel"), "2 characters selected");
    // Ctrl+Z takes back the "0", which brings the text back to its save point.
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(20);
    // The mark goes because the undo reached the save point, not because anything was saved.
    EXPECT_EQ(file->text(), "kernel_setup.lum") << "undone to the saved text";
    QTest::keyClicks(Editor, "5");
    QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
    // The typed "5" follows the "2"; no final line end is added.
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 1\r\n#SET B = 25");
    EXPECT_EQ(file->text(), "kernel_setup.lum");
    EXPECT_EQ(Label("ModifiedLabel"), "");
    // The name is part of the header: a click on it is Back.
    QTest::mouseClick(file, Qt::LeftButton);
    EXPECT_FALSE(Host->LumoEditorPanel->isVisible());
}

TEST_F(EditorHostTest, AScriptOpensAtItsFirstLineWhereTheCaretIs) {
    auto& f = Open();
    std::string text;
    // 300 lines, far more than the editor shows at once.
    for (int i = 1; i <= 300; ++i)
        text += "#SET A = " + std::to_string(i) + "\r\n";
    // Read while the editor is still hidden, before the window gives it its size: the first
    // showing, and a later one after scrolling to the end.
    OpenScript(text);
    // The window has laid the editor out once it is taller than 300 pixels.
    ASSERT_TRUE(WaitFor([&] { return Editor->height() > 300; }));
    EXPECT_EQ(Editor->GetCurrentPos(), 0);
    EXPECT_EQ(Editor->GetFirstVisibleLine(), 0) << "the caret's line is shown";
    Focus();
    // Ctrl+End scrolls to the last line.
    QTest::keyClick(Editor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(Editor->GetFirstVisibleLine(), 200);
    // Back and the link again: the script opens once more.
    f.Back();
    f.OverviewLabelLinkClick("EditKernelSetup");
    // The reopened script starts at its top again, not where the last look ended.
    EXPECT_EQ(Editor->GetCurrentPos(), 0);
    EXPECT_EQ(Editor->GetFirstVisibleLine(), 0);
}

TEST_F(EditorHostTest, GoToLineMarksTheFirstAndLastLineAndRefusesALineOutOfRange) {
    Open();
    std::string text;
    for (int i = 1; i <= 300; ++i)
        text += "#SET A = " + std::to_string(i) + "\r\n";
    OpenScript(text);
    Focus();
    // The lines that carry the error row marker, as a bitmask test of each line's markers.
    auto markedLines = [&] {
        std::vector<int> lines;
        for (int line = 0; line < Editor->GetLineCount(); ++line)
            if (Editor->MarkerGet(line) & (1 << LumoMarkerErrorRow))
                lines.push_back(line);
        return lines;
    };
    // The dialog counts from 1, the editor from 0: "300" is line index 299.
    GoToLine("300");
    EXPECT_EQ(Editor->LineFromPosition(Editor->GetCurrentPos()), 299);
    EXPECT_EQ(markedLines(), std::vector<int>{299});
    // The marked line was scrolled into view.
    EXPECT_GT(Editor->GetFirstVisibleLine(), 200) << "the line is shown";
    GoToLine("1");
    EXPECT_EQ(Editor->GetCurrentPos(), 0);
    EXPECT_EQ(markedLines(), std::vector<int>{0});

    // 301 is no line: OK stays off, Enter does nothing, Escape leaves everything as it was.
    Focus();
    bool refused = false;
    TWhenModal<TGoToLineDialog> outOfRange([&](TGoToLineDialog& dialog) {
        // The range is the script's line count.
        EXPECT_EQ(dialog.RangeLabel->text(), "&Line number (1 - 300):");
        EXPECT_EQ(dialog.LineNumberEdit->text(), "1") << "the caret's line to start with";
        QTest::keyClick(dialog.LineNumberEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.LineNumberEdit, "301");
        QTest::keyClick(dialog.LineNumberEdit, Qt::Key_Return);
        // Read before Escape, which closes the dialog.
        refused = dialog.isVisible() && !dialog.OkButton->isEnabled();
        QTest::keyClick(dialog.LineNumberEdit, Qt::Key_Escape);
    });
    QTest::keyClick(Editor, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(refused);
    // The refused line moved neither the caret nor the mark.
    EXPECT_EQ(Editor->GetCurrentPos(), 0);
    EXPECT_EQ(markedLines(), std::vector<int>{0});
    // An edit clears the mark.
    QTest::keyClicks(Editor, "X");
    EXPECT_EQ(markedLines(), std::vector<int>{}) << "an edit clears the mark";
}

TEST_F(EditorHostTest, TypingInAndAroundAFoldedBlockGivesTheTextAndStylesOfTheUnfoldedEditor) {
    const std::string script = "#LOCAL TOTAL\r\n"
                               "#BLOCK\r\n"
                               "  #SET TOTAL = 1\r\n"
                               "  #LOOP TOTAL < 3\r\n"
                               "    #SET TOTAL = TOTAL + 1\r\n"
                               "  #LOOP_END\r\n"
                               "#BLOCK_END\r\n"
                               "#SET A = \"x\"\r\n"
                               "#PRINT A\r\n";
    Open();
    // Indexed by fold: [0] unfolded, [1] folded.
    std::vector<std::string> snapshots[2];
    for (const bool fold : {false, true}) {
        // Reloads the script on each round, so both rounds start from the same text.
        OpenScript(script);
        Focus();
        QTest::qWait(20);
        if (fold) {
            ClickFoldMargin(1);
            EXPECT_EQ(HiddenLines(), (std::vector<int>{2, 3, 4, 5, 6}));
        }
        // On the folded line itself, and on the lines after the block.
        GoToLine("2");
        QTest::keyClick(Editor, Qt::Key_End);
        QTest::keyClicks(Editor, " ; the block");
        GoToLine("8");
        QTest::keyClick(Editor, Qt::Key_End);
        QTest::keyClick(Editor, Qt::Key_Return);
        QTest::keyClicks(Editor, "#SET B = TOTAL -");
        QTest::keyClick(Editor, Qt::Key_Return);
        QTest::keyClicks(Editor, "  + 1 #THEN");
        if (fold) {
            EXPECT_EQ(HiddenLines(), (std::vector<int>{2, 3, 4, 5, 6})) << "still folded";
        }
        snapshots[fold].push_back(TextAndStyles());
        // Inside the block: going there shows it.
        GoToLine("5");
        EXPECT_TRUE(Editor->GetLineVisible(4));
        QTest::keyClicks(Editor, "#BLOCK_END ");
        // Home then Delete removes the '#' of "#BLOCK"; the line no longer opens a block, so
        // nothing stays hidden.
        GoToLine("2");
        QTest::keyClick(Editor, Qt::Key_Home);
        QTest::keyClick(Editor, Qt::Key_Delete);
        snapshots[fold].push_back(TextAndStyles());
        EXPECT_EQ(HiddenLines(), std::vector<int>{}) << fold;
        // No to the save question, so the next round loads the script afresh.
        TBoxAnswers dropTheChanges({QMessageBox::No});
        FForm->Back();
    }
    ASSERT_EQ(snapshots[0].size(), 2u);
    // The same keys, folded or not, give the same text, styles and fold levels.
    EXPECT_EQ(snapshots[1], snapshots[0]);
}

TEST_F(EditorHostTest, EnterEndsTheLineAsTypedUnlessAnArrowChoseInTheListTabTakesTheEntry) {
    Open();
    // Declares TOTAL, myCount and Tally for the name completion below.
    OpenScript("#LOCAL TOTAL, myCount = 0, Tally\r\n  #SET X = 1");
    Focus();
    QTest::keyClick(Editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Editor, Qt::Key_Return);
    // The new line starts with the previous line's two spaces.
    EXPECT_EQ(Editor->GetLine(2), "  ") << "Enter keeps the indentation";
    QTest::keyClicks(Editor, "#");
    EXPECT_TRUE(Editor->AutoCActive()) << "the keywords after a #";
    // The list after a # is the keywords, 46 of them.
    EXPECT_EQ(CompletionItems().size(), 46);
    // A keyword typed out, then Enter: the line ends as typed, in the case typed.
    QTest::keyClicks(Editor, "then");
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_FALSE(Editor->AutoCActive());
    // The line ended as typed, in the case typed.
    EXPECT_EQ(Editor->GetLine(2), "  #then\r\n");
    EXPECT_EQ(Editor->GetLine(3), "  ");
    // Tab takes the entry the typing selected; lower-case typing gives the lower-case keyword.
    QTest::keyClicks(Editor, "#set_");
    QTest::keyClick(Editor, Qt::Key_Tab);
    EXPECT_FALSE(Editor->AutoCActive());
    // "#set_" selected "set_time" in the list, and Tab took it.
    EXPECT_EQ(Editor->GetLine(3), "  #set_time");
    // A declared name as it was first declared, whatever the case typed.
    QTest::keyClicks(Editor, " Y = myc");
    QTest::keyClick(Editor, Qt::Key_Space, Qt::ControlModifier);
    // Sorted without regard to case, and written as each name was declared.
    EXPECT_EQ(CompletionItems(), (QStringList{"myCount", "Tally", "TOTAL"}));
    QTest::keyClick(Editor, Qt::Key_Tab);
    // Tab takes myCount, the entry "myc" selected.
    EXPECT_EQ(Editor->GetLine(3), "  #set_time Y = myCount");
    // After an arrow key Enter takes the entry chosen, and ends no line.
    QTest::keyClicks(Editor, " + t");
    QTest::keyClick(Editor, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(Editor, Qt::Key_Down);
    // Enter takes TOTAL and ends no line.
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_FALSE(Editor->AutoCActive());
    EXPECT_EQ(Editor->GetLine(3), "  #set_time Y = myCount + TOTAL");
    // The line count is unchanged.
    EXPECT_EQ(Editor->GetLineCount(), 4);
    // Typing after the arrow is typing again: Enter ends the line.
    QTest::keyClick(Editor, Qt::Key_Return);
    QTest::keyClicks(Editor, "#");
    QTest::keyClick(Editor, Qt::Key_Down);
    // Typing after the Down makes Enter end the line again, with the text as typed.
    QTest::keyClicks(Editor, "LOOP");
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_EQ(Editor->GetLine(4), "  #LOOP\r\n");
    // Down, Down from the top and Enter: the third keyword, upper case as nothing was typed.
    QTest::keyClicks(Editor, "#");
    QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClick(Editor, Qt::Key_Return);
    // Nothing was typed after the #, so the keyword is written in upper case.
    EXPECT_EQ(Editor->GetLine(5), "  #BLOCK_END");
    // Home and End move in the line, not in the list; Escape closes it.
    QTest::keyClicks(Editor, " #");
    ASSERT_TRUE(Editor->AutoCActive());
    // Home closes the list and moves to the indentation, two characters in.
    QTest::keyClick(Editor, Qt::Key_Home);
    EXPECT_FALSE(Editor->AutoCActive());
    EXPECT_EQ(Editor->GetCurrentPos(), Editor->PositionFromLine(5) + 2) << "at the indentation";
    QTest::keyClick(Editor, Qt::Key_End);
    QTest::keyClick(Editor, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(Editor->AutoCActive());
    // Escape closes the list and keeps the "#" typed.
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_FALSE(Editor->AutoCActive());
    EXPECT_EQ(Editor->GetLine(5), "  #BLOCK_END #");
}

TEST_F(EditorHostTest, CompletionOffersNoNameWhereOneIsDeclaredAndTheNamesInItsValue) {
    Open();
    OpenScript("#LOCAL TOTAL, COUNT = 0\r\n  #SET X = 1");
    Focus();
    QTest::keyClick(Editor, Qt::Key_End);
    QTest::keyClicks(Editor, ", NE");
    QTest::keyClick(Editor, Qt::Key_Space, Qt::ControlModifier);
    // A name being declared gets no completion.
    EXPECT_FALSE(Editor->AutoCActive());
    QTest::keyClicks(Editor, "W = CO");
    QTest::keyClick(Editor, Qt::Key_Space, Qt::ControlModifier);
    // In the value after "=", the declared names are offered again.
    EXPECT_TRUE(Editor->AutoCActive());
    QTest::keyClick(Editor, Qt::Key_Tab);
    // Tab took COUNT, which "CO" selected.
    EXPECT_EQ(Editor->GetLine(0), "#LOCAL TOTAL, COUNT = 0, NEW = COUNT\r\n");
}

TEST_F(EditorHostTest, OneUndoTakesBackEnterWithItsIndentation) {
    Open();
    OpenScript("#BLOCK\r\n    #SET A = 1\r\n#BLOCK_END");
    Focus();
    QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClick(Editor, Qt::Key_End);
    // Enter after "    #SET A = 1" adds a line with the same four spaces.
    QTest::keyClick(Editor, Qt::Key_Return);
    QTest::keyClicks(Editor, "#SET B = 2");
    EXPECT_EQ(Editor->GetLine(2), "    #SET B = 2\r\n");
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier); // the typing
    // The first undo takes only the typing, leaving the indentation.
    EXPECT_EQ(Editor->GetLine(2), "    \r\n");
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier); // Enter and the indentation
    EXPECT_EQ(Editor->GetText(), "#BLOCK\r\n    #SET A = 1\r\n#BLOCK_END");
    // The second took Enter and its indentation together, back to the loaded text.
    EXPECT_FALSE(Editor->CanUndo());
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // One redo puts both back.
    EXPECT_EQ(Editor->GetLine(2), "    \r\n") << "and one redo puts both back";
}

TEST_F(EditorHostTest, AFileAnotherProgramChangedIsReplacedOnlyWhenTheUserSaysSo) {
    Open();
    OpenScript("#SET A = 1\r\n");
    Focus();
    // An unsaved edit before the file changes on disk.
    QTest::keyClicks(Editor, ";");
    // After the load, so the file is no longer the one the editor read.
    WriteFileAtomic(ScriptPath(), "#SET A = 2\r\n"); // another program, meanwhile
    {
        TBoxAnswers answers({QMessageBox::No});
        // Ctrl+S asks before replacing the changed file.
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(answers.Texts, QStringList{"kernel_setup.lum was changed by another program "
                                             "since it was opened. Replace it with the text in "
                                             "the editor?"});
    }
    // No keeps the other program's bytes.
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 2\r\n") << "No saves nothing";
    EXPECT_TRUE(Editor->GetModify());
    EXPECT_TRUE(Host->Save1->isEnabled());
    EXPECT_EQ(Label("EditorFileLabel"), "kernel_setup.lum *");
    // The box took the activation away; the keys need it back.
    Focus(); // back from the box
    {
        // Yes replaces the file with the editor's text.
        TBoxAnswers answers({QMessageBox::Yes});
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(answers.Texts.size(), 1);
    }
    EXPECT_EQ(Bytes(ScriptPath()), ";#SET A = 1");
    EXPECT_FALSE(Editor->GetModify());
    // What the editor wrote is no change by another program.
    Focus();
    QTest::keyClicks(Editor, "X");
    {
        TBoxAnswers answers({});
        // The editor's own write was not a change by another program, so no question.
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(answers.Texts.isEmpty());
    }
    EXPECT_EQ(Bytes(ScriptPath()), ";X#SET A = 1");
    // Leaving with Yes goes through the same question; No keeps the panel and the text.
    QTest::keyClicks(Editor, "Y");
    WriteFileAtomic(ScriptPath(), "#SET A = 3\r\n");
    {
        // Yes to the save question, then No to the replace question: the save and Back are both
        // cancelled.
        TBoxAnswers answers({QMessageBox::Yes, QMessageBox::No});
        QTest::keyClick(Editor, Qt::Key_Backspace, Qt::AltModifier);
        EXPECT_EQ(answers.Texts.size(), 2);
    }
    EXPECT_TRUE(Host->LumoEditorPanel->isVisible());
    // The file is the other program's.
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 3\r\n");
}

TEST_F(EditorHostTest, AChangeOnDiskLoadsAtOnceWhenUnmodifiedAndAsksOnceWhenModified) {
    Open();
    OpenScript("#SET A = 1\r\n#SET B = 2\r\n");
    Focus();
    QTest::keyClick(Editor, Qt::Key_Down);
    // LF line ends and a third line, written after the load.
    WriteFileAtomic(ScriptPath(), "#SET A = 7\n#SET B = 8\n#SET C = 9\n"); // another program
    {
        TBoxAnswers answers({});
        // Coming back to the window makes the editor look at its file: unmodified, it reloads
        // without asking.
        LeaveAndComeBack();
        EXPECT_TRUE(answers.Texts.isEmpty()) << "nothing to ask";
    }
    EXPECT_EQ(Editor->GetText(), "#SET A = 7\r\n#SET B = 8\r\n#SET C = 9");
    EXPECT_FALSE(Editor->GetModify());
    EXPECT_FALSE(Editor->CanUndo()) << "a load: nothing to undo";
    EXPECT_EQ(Editor->LineFromPosition(Editor->GetCurrentPos()), 1) << "the caret keeps its line";
    EXPECT_EQ(Label("EditorMessageLabel"),
              "kernel_setup.lum was changed by another program and has been loaded again");
    // The status line follows the new file's line ends.
    EXPECT_EQ(Label("LineEndLabel"), "LF");

    // Modified: the question, when the editor itself gets the focus back (from the search bar).
    QTest::keyClicks(Editor, "X");
    WriteFileAtomic(ScriptPath(), "#SET A = 3\r\n");
    QTest::keyClick(Editor, Qt::Key_F, Qt::ControlModifier);
    // The search field holds the focus, so the click below gives the editor the focus back.
    ASSERT_TRUE(Host->SciSearchFrame1->SearchField->hasFocus());
    {
        TBoxAnswers answers({QMessageBox::No});
        QTest::mouseClick(Editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 5));
        // The question does not show at once; the test waits up to 3 seconds for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.Texts.isEmpty(); }, 3000));
        EXPECT_EQ(answers.Texts, QStringList{"kernel_setup.lum was changed by another program. "
                                             "Load it again and discard the changes in the "
                                             "editor?"});
    }
    // No keeps the text with its edit.
    EXPECT_EQ(Editor->GetLine(1), "X#SET B = 8\r\n") << "No keeps the text";
    EXPECT_TRUE(Editor->GetModify());
    {
        TBoxAnswers answers({});
        // The same change on disk is not asked about twice.
        LeaveAndComeBack();
        LeaveAndComeBack();
        EXPECT_TRUE(answers.Texts.isEmpty()) << "not asked again for the same change";
    }
    // A new change on disk.
    WriteFileAtomic(ScriptPath(), "#SET A = 4\r\n");
    {
        TBoxAnswers answers({QMessageBox::Yes});
        // The new change asks once, and Yes reloads.
        LeaveAndComeBack();
        EXPECT_EQ(answers.Texts.size(), 1) << "the next change asks again";
    }
    // The reload's text, without the final line end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Editor->GetText() == "#SET A = 4"; }, 3000));
    EXPECT_FALSE(Editor->GetModify());
    // The reload leaves nothing to undo.
    EXPECT_FALSE(Editor->CanUndo());
    // Saving then needs no question: the editor knows the file.
    Focus();
    QTest::keyClicks(Editor, ";");
    {
        TBoxAnswers answers({});
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(answers.Texts.isEmpty());
    }
    EXPECT_EQ(Bytes(ScriptPath()), ";#SET A = 4");
}

TEST_F(EditorHostTest, ADeletedFileIsSaidOnceAndTheTextKept) {
    Open();
    OpenScript("#SET A = 1\r\n");
    Focus();
    // Deleted after the load, while the editor is open.
    ASSERT_TRUE(DeleteFileAt(ScriptPath()));
    {
        TBoxAnswers answers({QMessageBox::Ok});
        LeaveAndComeBack();
        // The box shows some time after the window comes back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.Texts.isEmpty(); }, 3000));
        EXPECT_EQ(answers.Texts, QStringList{"kernel_setup.lum was deleted by another program. "
                                             "The editor keeps its text."});
    }
    {
        TBoxAnswers answers({});
        // Said only once: coming back again shows nothing.
        LeaveAndComeBack();
        EXPECT_TRUE(answers.Texts.isEmpty()) << "said once";
    }
    // The editor keeps its text.
    EXPECT_EQ(Editor->GetText(), "#SET A = 1");
    // Saving writes it again, after the question for a file changed by another program.
    Focus();
    QTest::keyClicks(Editor, ";");
    {
        // The save treats the deleted file as a changed one, and Yes writes it again.
        TBoxAnswers answers({QMessageBox::Yes});
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(answers.Texts.size(), 1);
    }
    EXPECT_EQ(Bytes(ScriptPath()), ";#SET A = 1");
}

TEST_F(EditorHostTest, AReadOnlyFileSaysSoAtLoadAndSaveSaysWhyBeforeWriting) {
    auto& f = Open();
    WriteFileAtomic(ScriptPath(), "#SET A = 1\r\n");
    // Read-only before the link is clicked, so the load sees it.
    SetReadOnly(true);
    f.OverviewLabelLinkClick("EditKernelSetup");
    ASSERT_TRUE(Host->LumoEditorPanel->isVisible());
    // The mark and the message come from the load.
    EXPECT_EQ(Label("ReadOnlyLabel"), "Read-only");
    EXPECT_EQ(Label("EditorMessageLabel"),
              "kernel_setup.lum is read-only: the editor cannot save it");
    Focus();
    QTest::keyClicks(Editor, ";");
    {
        TBoxAnswers answers({QMessageBox::Ok});
        // Ctrl+S shows why it cannot save and writes nothing.
        QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(
            answers.Texts,
            QStringList{"kernel_setup.lum is read-only, so it cannot be saved. Clear its "
                        "read-only attribute, then save again; the editor keeps its changes."});
    }
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 1\r\n") << "nothing tried";
    EXPECT_TRUE(Editor->GetModify());
    // The changes are kept for a later save.
    EXPECT_TRUE(Host->Save1->isEnabled());
    // Made writable meanwhile: the mark goes when the editor looks again, and Save writes.
    SetReadOnly(false);
    // Coming back makes the editor look at the file again, which clears the mark.
    LeaveAndComeBack();
    EXPECT_EQ(Label("ReadOnlyLabel"), "");
    QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
    // The save now writes, without the final line end.
    EXPECT_EQ(Bytes(ScriptPath()), ";#SET A = 1");
    EXPECT_FALSE(Editor->GetModify());
}

TEST_F(EditorHostTest, RevertToSavedReloadsTheFileAfterAQuestionWhenModified) {
    auto& f = Open();
    OpenScript("#SET A = 1\r\n#SET B = 2\r\n#SET C = 3\r\n");
    Focus();
    auto revert = [&] {
        // File > Revert to Saved, by its mnemonics.
        Focus();
        // Alt+F opens the File menu by its mnemonic, and R in the popup chooses Revert to Saved.
        QTest::keyClick(&f, Qt::Key_F, Qt::AltModifier);
        // Waits until the menu popup shows before sending it the R.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_R);
    };
    // Changed on disk before the first revert.
    WriteFileAtomic(ScriptPath(), "#SET A = 7\r\n#SET B = 8\r\n#SET C = 9\r\n");
    {
        TBoxAnswers answers({});
        // Not modified: revert loads the file without asking.
        revert(); // not modified: no question
        EXPECT_TRUE(answers.Texts.isEmpty());
    }
    EXPECT_EQ(Editor->GetText(), "#SET A = 7\r\n#SET B = 8\r\n#SET C = 9");
    Focus();
    QTest::keyClick(Editor, Qt::Key_Down);
    QTest::keyClicks(Editor, "X");
    {
        TBoxAnswers answers({QMessageBox::No});
        revert();
        EXPECT_EQ(answers.Texts, QStringList{"Discard the changes in the editor and load "
                                             "kernel_setup.lum again as it is on disk?"});
    }
    // No keeps the edit.
    EXPECT_EQ(Editor->GetLine(1), "X#SET B = 8\r\n");
    {
        // Yes reloads the file as it is on disk.
        TBoxAnswers answers({QMessageBox::Yes});
        revert();
    }
    EXPECT_EQ(Editor->GetText(), "#SET A = 7\r\n#SET B = 8\r\n#SET C = 9");
    EXPECT_FALSE(Editor->GetModify());
    EXPECT_FALSE(Editor->CanUndo());
    // The caret keeps its line across the reload.
    EXPECT_EQ(Editor->LineFromPosition(Editor->GetCurrentPos()), 1) << "the caret keeps its line";
    // The final CR LF is still on disk, so reverting wrote nothing.
    EXPECT_EQ(Bytes(ScriptPath()), "#SET A = 7\r\n#SET B = 8\r\n#SET C = 9\r\n")
        << "reverting writes nothing";
}

TEST_F(EditorHostTest, KeysStepThroughErrorsMatchBlocksFoldAndReplaceAllCounts) {
    Open();
    OpenScript("#BLOCK\r\n  #FOO\r\n  #SET A = a*b\r\n#BLOCK_END\r\n#SET B = a");
    Focus();
    // F8 selects the next marked error after the caret: "#FOO" first, then the "*".
    QTest::keyClick(Editor, Qt::Key_F8);
    EXPECT_EQ(Editor->GetSelText(), "#FOO");
    QTest::keyClick(Editor, Qt::Key_F8);
    EXPECT_EQ(Editor->GetSelText(), "*");
    QTest::keyClick(Editor, Qt::Key_F8);
    // Past the last error, only a message.
    EXPECT_EQ(Label("EditorMessageLabel"), "No error marked after the caret");
    QTest::keyClick(Editor, Qt::Key_F8, Qt::ShiftModifier);
    // Shift+F8 goes back to the error before.
    EXPECT_EQ(Editor->GetSelText(), "#FOO");

    QTest::keyClick(Editor, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home then Right puts the caret one character into "#BLOCK".
    QTest::keyClick(Editor, Qt::Key_Right);
    QTest::keyClick(Editor, Qt::Key_BracketRight, Qt::ControlModifier);
    // Ctrl+] goes to the matching "#BLOCK_END", one character in, as the caret was in "#BLOCK".
    EXPECT_EQ(Editor->GetCurrentPos(), Editor->PositionFromLine(3) + 1) << "onto BLOCK_END";
    QTest::keyClick(Editor, Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(HiddenLines(), (std::vector<int>{1, 2, 3}));
    QTest::keyClick(Editor, Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+] unfolds it again.
    EXPECT_EQ(HiddenLines(), std::vector<int>{});

    // Ctrl+R shows the replace dialog.
    QTest::keyClick(Editor, Qt::Key_R, Qt::ControlModifier);
    auto* dialog = Host->SciReplace;
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClicks(dialog->FindWhat, "a");
    QTest::keyClicks(dialog->ReplaceWith, "z");
    QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
    // Three: the two lower-case a and the A of "#SET A", so the search ignores case.
    EXPECT_EQ(Label("EditorMessageLabel"), "Replaced 3 occurrences");
    // Hidden, so no dialog is left showing.
    dialog->hide();
}

// Replace before any load must not switch the modification events off (it once ran the
// window's first-showing step), and the widgets that outlive the host call nothing of it.
TEST(EditorHost, ReplaceKeepsEventsAndTheHostsWidgetsForgetItWhenItGoes) {
    // A bare host outside the window, on its own temporary file.
    cvtest::TTempFolder tmp;
    const std::string file = tmp.Dir() + "/x.lum";
    WriteFileAtomic(file, "#SET A = 1\r\n");
    QWidget window;
    // The host is given a plain window, panel and body, with no form around them.
    auto* panel = new QFrame(&window);
    auto* body = new QFrame(panel);
    // The file to edit; the last argument is null.
    auto host = std::make_unique<TLumoEditorHost>(&window, panel, body, file, nullptr);
    QMenuBar bar(&window);
    host->BuildMenu(&bar, [] {});
    // The file is loaded before the replace dialog is opened.
    host->LoadCurrentFile();
    // Replace, then hidden again.
    host->Replace1Click();
    host->SciReplace->hide();
    TDScintilla* editor = host->DScintilla1;
    editor->InsertText(0, ";");
    // The edit still reaches the host, which enables Save.
    EXPECT_TRUE(host->Save1->isEnabled()) << "Save still follows the edits";

    // The frame and the dialog are children of the window and live on after the host.
    TSciSearchFrame* frame = host->SciSearchFrame1;
    TSCReplaceDialog* dialog = host->SciReplace;
    // Destroys the host while its widgets remain.
    host.reset();
    // Each handler the host set on its widgets is empty after it goes.
    EXPECT_FALSE(editor->OnModified);
    EXPECT_FALSE(editor->OnSavePointReached);
    EXPECT_FALSE(frame->OnCaretMove);
    EXPECT_FALSE(frame->OnSearchClose);
    EXPECT_FALSE(frame->FindProvider().InformationBox);
    EXPECT_FALSE(dialog->InformationBox);
    EXPECT_FALSE(dialog->OnReplacedAll);
    // Would run the host's handlers if any were left.
    editor->InsertText(0, "X"); // reaches no host
    // Closing the search also reaches no host.
    frame->CloseSearch();
}

} // namespace
