/*
 * Implements the search bar that sits on a Lumo editor, the find provider it drives, and a
 * non-modal Replace dialog. TSCFindProvider turns the option bits into component find flags, steps
 * to the next or previous match from the caret, and marks every match with the find indicator.
 * TSciSearchFrame hooks the editor's update, style-needed and change callbacks when it is given an
 * editor. It sets the container lexer so that its styling scanner paints the text, and on every UI
 * update it redoes the selection matches, statement rows, braces and block keywords. The
 * checkboxes only change FOptions, which reaches the provider when Find Next or Find Previous
 * copies it. TSCReplaceDialog searches on from the last anchor and replaces either the selection
 * or every match in one undo action.
 */
#include "ScintillaSearchPanel.h"

#include "editor/DScintillaUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// The resources live in a static library, whose initialiser the linker would drop.
static void InitEditorResources() {
    Q_INIT_RESOURCE(editor_images);
}

namespace cv {

namespace {

// The function-local static runs InitEditorResources once, on the first icon asked for, before any
// ":/editor/" path is read; the comma expression turns the call into a bool that can initialise
// it. For example, "find_next" gives ":/editor/find_next.png".
QIcon EditorIcon(const char* name) {
    static const bool initialised = (InitEditorResources(), true);
    (void)initialised;
    return QIcon(QStringLiteral(":/editor/") + QLatin1String(name) + QStringLiteral(".png"));
}

// Views the editor's whole text through its character pointer, so the view is only valid until the
// text changes; for a length of 0 the pointer is not read at all.
std::string_view EditorText(const TDScintilla& editor) {
    const int length = editor.GetLength();
    if (length <= 0)
        return {};
    return {editor.GetCharacterPointer(), static_cast<size_t>(length)};
}

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "é" is 0xC3 0xA9 and counts 1, while "ab" counts 2.
int CharacterCount(std::string_view utf8) {
    int count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The information box handler takes the message whenever one is set. Otherwise a message box
// appears over the window that holds near, titled with that window's title, or with no parent and
// an empty title when there is no widget.
void Say(const TInformationBox& box, QWidget* near, const QString& text) {
    if (box) {
        box(text);
        return;
    }
    QWidget* window = near ? near->window() : nullptr;
    QMessageBox::information(window, window ? window->windowTitle() : QString(), text);
}

const QString NoMatchFound = QStringLiteral("No match found");
const QString InvalidRegularExpression = QStringLiteral("Invalid regular expression: ");

// A flat tool button with a 16-pixel icon in a fixed 23x22 frame; NoFocus keeps a click from
// taking keyboard focus away from the search field or the editor.
QToolButton* FlatButton(const QString& name, const QIcon& icon, const QString& tip,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(23, 22);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ---------------------------------------------------------------- TSCFindProvider

TSCFindProvider::TSCFindProvider(TDScintilla* MyScintillaInstance)
    : FScintilla(MyScintillaInstance) {}

// Maps each option bit to its component flag; for example, so_MatchCase with so_RegEx gives
// SciFindMatchCase | SciFindRegExp.
int TSCFindProvider::FindFlags() const {
    int flags = 0;
    if (FOptions & so_MatchCase)
        flags |= SciFindMatchCase;
    if (FOptions & so_WholeWord)
        flags |= SciFindWholeWord;
    if (FOptions & so_RegEx)
        flags |= SciFindRegExp;
    return flags;
}

bool TSCFindProvider::FindNext(const std::string& FindText) {
    return Find(FindText, true);
}

bool TSCFindProvider::FindPrevious(const std::string& FindText) {
    return Find(FindText, false);
}

// Does nothing and returns false without an editor or with empty text; otherwise it steps from the
// caret in the direction asked.
bool TSCFindProvider::Find(const std::string& FindText, bool Forward) {
    if (!FScintilla || FindText.empty())
        return false;
    if (FindStep(*FScintilla, FindFlags(), FindText, Forward, TFindAnchor::fa_Caret))
        return true;
    // The component finds nothing with a pattern it cannot read; say why instead.
    const std::string invalid = (FOptions & so_RegEx) ? RegexError(FindText) : std::string();
    // An empty result from RegexError is taken as a readable pattern, so the user sees "No match
    // found"; otherwise they see the pattern's error text.
    Say(InformationBox, FScintilla,
        invalid.empty() ? NoMatchFound
                        : InvalidRegularExpression + QString::fromStdString(invalid));
    return false;
}

void TSCFindProvider::FindAll(const std::string& FindText) {
    FindAll(FindText, FindFlags());
}

// The find indicator is cleared over the whole text and its look is set before the empty check, so
// an empty search text simply removes the old marks.
void TSCFindProvider::FindAll(const std::string& FindText, int Flags) {
    if (!FScintilla)
        return;
    TDScintilla& editor = *FScintilla;
    editor.SetIndicatorCurrent(LumoIndicatorFind);
    editor.IndicatorClearRange(0, editor.GetLength());
    editor.IndicSetStyle(LumoIndicatorFind, SciIndicStraightBox);
    editor.IndicSetFore(LumoIndicatorFind, LumoFindFore);
    if (FindText.empty())
        return;
    const std::string_view text = EditorText(editor);
    // The same matches in linear time where the component's own search would give them (which
    // compares anew at every position: long selections of repetitive text take the product).
    const bool literal = (Flags & (SciFindRegExp | SciFindWholeWord)) == 0 &&
                         ((Flags & SciFindMatchCase) != 0 || (IsAscii(FindText) && IsAscii(text)));
    // The literal path is taken only when neither RegExp nor WholeWord is set, and either
    // MatchCase is set or both the search text and the document are ASCII. For example, "abc" with
    // no flags takes it on ASCII text, but the component's search is used once the text holds "é".
    const std::vector<TSciRange> matches =
        literal
            ? FindAllLiteral(text, FindText, (Flags & SciFindMatchCase) != 0)
            : FindAllMatches(
                  [&](int start, int end) { return editor.FindText(Flags, start, end, FindText); },
                  text);
    editor.SetIndicatorCurrent(LumoIndicatorFind);
    // Matches that touch make one run of the indicator anyway: one fill for them all.
    TSciRange run;
    // Empty matches are skipped, and a match that starts where the run ends extends the run. Any
    // other match first fills the finished run and then starts a new one. For example, [4,7),
    // [7,10) and [15,18) give fills 4..10 and 15..18.
    for (const TSciRange& m : matches) {
        if (m.End <= m.Start)
            continue;
        if (m.Start == run.End) {
            run.End = m.End;
            continue;
        }
        if (run.End > run.Start)
            editor.IndicatorFillRange(run.Start, run.End - run.Start);
        run = m;
    }
    // The run still open after the loop is filled here.
    if (run.End > run.Start)
        editor.IndicatorFillRange(run.Start, run.End - run.Start);
}

// ---------------------------------------------------------------- TSciSearchFrame

TSciSearchFrame::TSciSearchFrame(QWidget* Parent, std::shared_ptr<ISystemInfo> System)
    : QFrame(Parent), FFindProvider(std::make_unique<TSCFindProvider>()),
      LumoReservedWords(std::make_unique<TLumoWordSet>()),
      LumoBlockWords(std::make_unique<TLumoBlockWords>()),
      ScScanner(std::make_unique<TLumoStylingScanner>(std::move(System))) {
    setObjectName(QStringLiteral("SciSearchFrame"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setFixedHeight(26);
    // One row: the field, the previous and next buttons, a gap, the three options, then a stretch
    // that pushes the close button to the right edge.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(4);

    SearchField = new QLineEdit(this);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchField->setFixedWidth(121);
    FindPrevButton = FlatButton(QStringLiteral("FindPrevButton"), EditorIcon("find_previous"),
                                QStringLiteral("Find previous (Shift+F3)"), this);
    FindNextButton = FlatButton(QStringLiteral("FindNextButton"), EditorIcon("find_next"),
                                QStringLiteral("Find next (F3)"), this);
    MatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    WholeWord = new QCheckBox(QStringLiteral("Whole Word"), this);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    RegEx = new QCheckBox(QStringLiteral("RegEx Search"), this);
    RegEx->setObjectName(QStringLiteral("RegEx"));
    CloseSearchButton = FlatButton(QStringLiteral("CloseSearchButton"), EditorIcon("search_close"),
                                   QStringLiteral("Close search (Esc)"), this);
    row->addWidget(SearchField);
    row->addWidget(FindPrevButton);
    row->addWidget(FindNextButton);
    row->addSpacing(4);
    row->addWidget(MatchCase);
    row->addWidget(WholeWord);
    row->addWidget(RegEx);
    row->addStretch(1);
    row->addWidget(CloseSearchButton);

    // A text change only enables or disables the buttons; Return is passed on as key code 13. The
    // checkboxes only update FOptions bits.
    connect(SearchField, &QLineEdit::textChanged, this, [this] { SearchFieldChange(); });
    connect(SearchField, &QLineEdit::returnPressed, this, [this] { SearchFieldKeyPress(13); });
    connect(FindPrevButton, &QToolButton::clicked, this, [this] { FindPrevButtonClick(); });
    connect(FindNextButton, &QToolButton::clicked, this, [this] { FindNextButtonClick(); });
    connect(CloseSearchButton, &QToolButton::clicked, this, [this] { CloseSearchButtonClick(); });
    connect(MatchCase, &QCheckBox::clicked, this, [this] { MatchCaseClick(); });
    connect(WholeWord, &QCheckBox::clicked, this, [this] { WholeWordClick(); });
    connect(RegEx, &QCheckBox::clicked, this, [this] { RegExClick(); });
    // Run once so that both find buttons start disabled for the empty field.
    SearchFieldChange();
    hide(); // until the user asks for it
}

// The editor's callbacks capture this, so they are removed before the frame goes away.
TSciSearchFrame::~TSciSearchFrame() {
    if (FSciInstance)
        Detach();
}

// Expects FSciInstance to be set, as both callers check. It clears the three callbacks and resets
// the lexer, so the old editor no longer calls into this frame.
void TSciSearchFrame::Detach() {
    FSciInstance->OnUpdateUI = nullptr;
    FSciInstance->OnStyleNeeded = nullptr;
    FSciInstance->OnChange = nullptr; // it would clear marks of the next editor
    FSciInstance->SetLexer(SciLexerNone);
}

// Only a different editor is detached and hooked anew, but the scanner is assigned on every call.
// Hooking sets the container lexer so that style-needed notifications reach ScintillaStyleNeeded,
// limits change events to insertions and deletions, and defines the statement and error-row
// background markers, the margin, the indent of 4 and the style table.
void TSciSearchFrame::ScintillaInstance(TDScintilla* Editor) {
    if (Editor != FSciInstance) {
        if (FSciInstance)
            Detach();
        FSciInstance = Editor;
        FFindProvider->SetScintilla(Editor);
        if (Editor) {
            Editor->OnUpdateUI = [this](int updated) { ScintillaUpdate(updated); };
            Editor->OnStyleNeeded = [this](int position) { ScintillaStyleNeeded(position); };
            Editor->OnChange = [this] { ScintillaTextChanged(); };
            Editor->SetModEventMask(SciModEventMaskInsertDelete);
            Editor->SetLexer(SciLexerContainer);
            Editor->MarkerDefine(LumoMarkerStatement, SciMarkBackground);
            Editor->MarkerSetFore(LumoMarkerStatement, 0);
            Editor->MarkerSetBack(LumoMarkerStatement, LumoStatementBack);
            Editor->MarkerSetAlpha(LumoMarkerStatement, LumoStatementAlpha);
            Editor->MarkerDefine(LumoMarkerErrorRow, SciMarkBackground);
            Editor->MarkerSetFore(LumoMarkerErrorRow, 0);
            Editor->MarkerSetBack(LumoMarkerErrorRow, LumoErrorRowBack);
            Editor->SetMarginWidthN(0, LumoMarginWidth);
            Editor->SetIndent(4);
            Editor->SetIndentationGuides(SciIndentGuidesLookBoth);
            ApplyLumoStyleTable(*Editor);
        }
    }
    ScScanner->ScintillaInstance(Editor);
}

void TSciSearchFrame::SetInformationBox(TInformationBox Box) {
    FFindProvider->InformationBox = std::move(Box);
}

// A non-empty selection becomes the search text, and all its matches are marked at once, using the
// options last copied to the provider.
void TSciSearchFrame::OpenSearch() {
    if (FSciInstance && !FSciInstance->GetSelectionEmpty())
        SearchField->setText(QString::fromStdString(FSciInstance->GetSelText()));
    show();
    FocusSearchField();
    SearchField->selectAll();
    if (!SearchField->text().isEmpty())
        FFindProvider->FindAll(SearchField->text().toStdString());
}

// Collapses the selection to the caret and clears every find mark before telling the owner.
void TSciSearchFrame::CloseSearch() {
    hide();
    if (FSciInstance) {
        FSciInstance->SetEmptySelection(FSciInstance->GetCurrentPos());
        FSciInstance->SetIndicatorCurrent(LumoIndicatorFind);
        FSciInstance->IndicatorClearRange(0, FSciInstance->GetLength());
    }
    if (OnSearchClose)
        OnSearchClose();
}

void TSciSearchFrame::FocusSearchField() {
    SearchField->setFocus();
}

// The options are copied to the provider before each step, so checkbox changes take effect at the
// next Find Next.
void TSciSearchFrame::SearchNext() {
    FFindProvider->SetOptions(FOptions);
    FFindProvider->FindNext(SearchField->text().toStdString());
}

void TSciSearchFrame::SearchPrevious() {
    FFindProvider->SetOptions(FOptions);
    FFindProvider->FindPrevious(SearchField->text().toStdString());
}

void TSciSearchFrame::SearchFieldChange() {
    const bool any = !SearchField->text().isEmpty();
    FindPrevButton->setEnabled(any);
    FindNextButton->setEnabled(any);
}

void TSciSearchFrame::SearchFieldKeyPress(int Key) {
    if (Key == 13) // with the options last copied by Find Next or Find Previous
        FFindProvider->FindNext(SearchField->text().toStdString());
}

// Sets or clears just the given bit; for example, clearing 0b001 from 0b101 leaves 0b100.
void TSciSearchFrame::SetOption(uint8_t Bit, bool On) {
    FOptions = static_cast<uint8_t>(On ? FOptions | Bit : FOptions & ~Bit);
}

void TSciSearchFrame::MatchCaseClick() {
    SetOption(so_MatchCase, MatchCase->isChecked());
}

void TSciSearchFrame::WholeWordClick() {
    SetOption(so_WholeWord, WholeWord->isChecked());
}

void TSciSearchFrame::RegExClick() {
    SetOption(so_RegEx, RegEx->isChecked());
}

// Commenting puts ";" at the start of each line from first to last. Uncommenting deletes one byte
// at UncommentOffset, leaving a line unchanged when the offset is negative. The loop stops at a
// line with no start position, and the lambda reports whether anything changed.
void TSciSearchFrame::SetCommented(bool Commented) {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    const auto [first, last] =
        CommentLines(editor, editor.GetSelectionStart(), editor.GetSelectionEnd());
    // Each insertion or deletion stays a step of its own for undo.
    editor.EditInOneGo([&] {
        bool changed = false;
        for (int line = first; line <= last; ++line) {
            const int start = editor.PositionFromLine(line);
            if (start < 0)
                break;
            if (Commented) {
                editor.InsertText(start, ";");
                changed = true;
                continue;
            }
            const int offset = UncommentOffset(editor.GetLine(line));
            if (offset >= 0) {
                editor.DeleteRange(start + offset, 1);
                changed = true;
            }
        }
        return changed;
    });
}

void TSciSearchFrame::MarkErrorRow(int Line, int Column) {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    editor.MarkerDeleteAll(LumoMarkerErrorRow);
    editor.MarkerAdd(Line - 1, LumoMarkerErrorRow);
    const int start = editor.PositionFromLine(Line - 1);
    // With no start position, the editor only moves to the line.
    if (start < 0) {
        editor.GotoLine(Line - 1);
        return;
    }
    editor.EnsureVisibleEnforcePolicy(Line - 1);
    editor.GotoPos(std::clamp(start + Column - 1, start, editor.GetLineEndPosition(Line - 1)));
}

void TSciSearchFrame::MarkErrorClear() {
    if (FSciInstance)
        FSciInstance->MarkerDeleteAll(LumoMarkerErrorRow);
}

// Returns false without an editor or for a line out of range; otherwise it uses the scanner's
// continuation rule, so this agrees with the styler.
bool TSciSearchFrame::LineContinues(int LineNo) const {
    return FSciInstance && LineNo >= 0 && LineNo < FSciInstance->GetLineCount() &&
           LineEndingAt(*FSciInstance, LineNo) == TLumoLineEnding::le_Continues;
}

// Removes the statement marker everywhere, then puts it on every line of the statement that holds
// the caret.
void TSciSearchFrame::HighlightCurrentRow() {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    editor.MarkerDeleteAll(LumoMarkerStatement);
    const auto [first, last] =
        StatementLines(editor, editor.LineFromPosition(editor.GetCurrentPos()));
    for (int line = first; line <= last; ++line)
        editor.MarkerAdd(line, LumoMarkerStatement);
}

// With LookLeft, the character before the caret is tried first, then the one at the caret. A brace
// with a match lights both ends and clears the bad light. An unmatched "(" or ")" gets the bad
// light, and with neither the brace highlight is cleared.
void TSciSearchFrame::BraceHighlight(bool LookLeft) {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    const int caret = editor.GetCurrentPos();
    auto markAt = [&](int pos) {
        const int match = editor.BraceMatch(pos);
        if (match >= 0) {
            editor.BraceBadLight(-1);
            editor.BraceHighlight(pos, match);
            return true;
        }
        const char c = editor.GetCharAt(pos);
        if (c == '(' || c == ')') {
            editor.BraceBadLight(pos);
            return true;
        }
        return false;
    };
    if (LookLeft && caret > 0 && markAt(caret - 1))
        return;
    if (markAt(caret))
        return;
    editor.BraceHighlight(-1, -1);
}

// Both block indicators are cleared over the whole text each time. The word around the caret is
// read with word characters only. A matched keyword and its partner get the match indicator; an
// unmatched one gets only the unmatched indicator on itself.
void TSciSearchFrame::BlockMatchHighlight() {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    const int length = editor.GetLength();
    editor.SetIndicatorCurrent(LumoIndicatorBlockMatch);
    editor.IndicatorClearRange(0, length);
    editor.SetIndicatorCurrent(LumoIndicatorBlockUnmatched);
    editor.IndicatorClearRange(0, length);
    const int caret = editor.GetCurrentPos();
    const TSciRange word{editor.WordStartPosition(caret, true),
                         editor.WordEndPosition(caret, true)};
    // Comments are known from the line states, which the styler writes: the text searched is
    // styled first, so that what the search skips does not depend on what has been shown.
    const TBlockMatch match =
        FindBlockMatch(editor, *LumoBlockWords, caret, word, [&](int pos) { return StyleTo(pos); });
    if (!match.Applies)
        return;
    editor.SetIndicatorCurrent(match.Matched ? LumoIndicatorBlockMatch
                                             : LumoIndicatorBlockUnmatched);
    editor.IndicatorFillRange(match.Word.Start, match.Word.End - match.Word.Start);
    if (match.Matched)
        editor.IndicatorFillRange(match.Match.Start, match.Match.End - match.Match.Start);
}

void TSciSearchFrame::StyleSection(int FromPos, int ToPos) {
    ScScanner->StyleSect(FromPos, ToPos);
}

// The find marks are redone only when the selection changed. A selection of two or more characters
// marks all its occurrences with the current flags minus RegExp, and anything shorter clears them.
// Characters are counted rather than bytes, so "é" (two bytes) clears. Every update then redoes
// the rows, braces, block marks and caret report.
void TSciSearchFrame::ScintillaUpdate(int Updated) {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    if (Updated & SciUpdateSelection) {
        const std::string selected = editor.GetSelText();
        if (CharacterCount(selected) >= 2) {
            // The selected text itself, never read as a pattern: the last Find's regular
            // expression could take the window for as long as it runs at every selection change.
            FFindProvider->FindAll(selected, FFindProvider->FindFlags() & ~SciFindRegExp);
        } else {
            editor.SetIndicatorCurrent(LumoIndicatorFind);
            editor.IndicatorClearRange(0, editor.GetLength());
        }
    }
    HighlightCurrentRow();
    BraceHighlight(true);
    BlockMatchHighlight();
    ReportCaret();
}

// Reports a 1-based line and column; nothing is reported without a handler.
void TSciSearchFrame::ReportCaret() {
    if (!FSciInstance || !OnCaretMove)
        return;
    TDScintilla& editor = *FSciInstance;
    const int caret = editor.GetCurrentPos();
    OnCaretMove(editor, editor.LineFromPosition(caret) + 1, editor.GetColumn(caret) + 1);
}

// Resumes at the start of the line that holds the end of the styled text and styles up to
// Position.
void TSciSearchFrame::ScintillaStyleNeeded(int Position) {
    if (!FSciInstance)
        return;
    TDScintilla& editor = *FSciInstance;
    StyleSection(editor.PositionFromLine(editor.LineFromPosition(editor.GetEndStyled())), Position);
}

// Any insertion or deletion removes the error row marker.
void TSciSearchFrame::ScintillaTextChanged() {
    MarkErrorClear();
    if (auto onTextChanged = OnTextChanged) // through a copy: the handler may replace itself
        onTextChanged();
}

// Styles only when the styled end lies before Pos. The returned end can pass Pos, because
// StyleSect styles its last token whole; without an editor it returns 0.
int TSciSearchFrame::StyleTo(int Pos) {
    if (!FSciInstance)
        return 0;
    TDScintilla& editor = *FSciInstance;
    const int styled = editor.GetEndStyled();
    if (styled < Pos)
        StyleSection(editor.PositionFromLine(editor.LineFromPosition(styled)), Pos);
    return editor.GetEndStyled();
}

// ---------------------------------------------------------------- TSCReplaceDialog

TSCReplaceDialog::TSCReplaceDialog(QWidget* Owner, TDScintilla* Editor)
    : QDialog(Owner), FScintilla(Editor) {
    setObjectName(QStringLiteral("SciReplace"));
    setWindowTitle(QStringLiteral("Replace"));
    // Non-modal, so the editor stays usable while the dialog is open.
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);

    FindWhat = new QLineEdit(this);
    FindWhat->setObjectName(QStringLiteral("FindWhat"));
    FindWhat->setMinimumWidth(200);
    ReplaceWith = new QLineEdit(this);
    ReplaceWith->setObjectName(QStringLiteral("ReplaceWith"));
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(FindWhat);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(ReplaceWith);

    WholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWordBox->setObjectName(QStringLiteral("WholeWordBox"));
    MatchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCaseBox->setObjectName(QStringLiteral("MatchCaseBox"));
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* directionRow = new QHBoxLayout(direction);
    UpButton = new QRadioButton(QStringLiteral("&Up"), direction);
    UpButton->setObjectName(QStringLiteral("UpButton"));
    DownButton = new QRadioButton(QStringLiteral("&Down"), direction);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setChecked(true);
    directionRow->addWidget(UpButton);
    directionRow->addWidget(DownButton);

    // autoDefault is off so that Return presses Find Next, the only default button, rather than
    // whichever button has focus.
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    FindNextButton = button("FindNextButton", QStringLiteral("&Find Next"));
    FindNextButton->setDefault(true);
    ReplaceButton = button("ReplaceButton", QStringLiteral("&Replace"));
    ReplaceAllButton = button("ReplaceAllButton", QStringLiteral("Replace &All"));
    CancelButton = button("CancelButton", QStringLiteral("Cancel"));

    auto* options = new QVBoxLayout();
    options->addWidget(WholeWordBox);
    options->addWidget(MatchCaseBox);
    options->addStretch(1);
    auto* lower = new QHBoxLayout();
    lower->addLayout(options);
    lower->addWidget(direction);

    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(FindWhat, 0, 1);
    grid->addWidget(FindNextButton, 0, 2);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(ReplaceWith, 1, 1);
    grid->addWidget(ReplaceButton, 1, 2);
    // The options and the direction box span rows 2 and 3 of the first two columns, beside Replace
    // All and Cancel.
    grid->addLayout(lower, 2, 0, 2, 2);
    grid->addWidget(ReplaceAllButton, 2, 2);
    grid->addWidget(CancelButton, 3, 2, Qt::AlignTop);

    connect(FindWhat, &QLineEdit::textChanged, this, [this] { FindTextChanged(); });
    connect(FindNextButton, &QPushButton::clicked, this, [this] { FindClick(); });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { ReplaceClick(); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAllClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    FindTextChanged();
}

void TSCReplaceDialog::FindTextChanged() {
    // As the platform's dialog: nothing to find, nothing to do.
    const bool any = !FindWhat->text().isEmpty();
    FindNextButton->setEnabled(any);
    ReplaceButton->setEnabled(any);
    ReplaceAllButton->setEnabled(any);
}

// The dialog offers no regular expressions; for example, both boxes checked give SciFindMatchCase
// | SciFindWholeWord.
int TSCReplaceDialog::Flags() const {
    return (MatchCaseBox->isChecked() ? SciFindMatchCase : 0) |
           (WholeWordBox->isChecked() ? SciFindWholeWord : 0);
}

// A selection fills Find what, and SearchAnchor sets the anchor at the start of the selection
// before the dialog is shown and brought to the front.
void TSCReplaceDialog::Execute() {
    if (FScintilla) {
        if (!FScintilla->GetSelectionEmpty())
            FindWhat->setText(QString::fromStdString(FScintilla->GetSelText()));
        FScintilla->SearchAnchor();
    }
    show();
    raise();
    activateWindow();
    FindWhat->setFocus();
    FindWhat->selectAll();
}

// Down searches forward, Up backward; nothing happens without an editor or text.
void TSCReplaceDialog::FindClick() {
    const std::string text = FindWhat->text().toStdString();
    if (!FScintilla || text.empty())
        return;
    // Without a selection the search goes on from where the last one left the anchor.
    if (!FindStep(*FScintilla, Flags(), text, DownButton->isChecked(), TFindAnchor::fa_LastAnchor))
        Say(InformationBox, this, NoMatchFound);
}

// Replaces only when the selection equals Find what, compared in the case the Match case box asks
// for, so Replace without a found match does nothing and does not search on.
void TSCReplaceDialog::ReplaceClick() {
    if (!FScintilla || FScintilla->GetSelectionEmpty())
        return;
    const QString selected = QString::fromStdString(FScintilla->GetSelText());
    const Qt::CaseSensitivity cs =
        MatchCaseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (selected.compare(FindWhat->text(), cs) == 0)
        FScintilla->ReplaceSel(ReplaceWith->text().toStdString());
}

// The find callback searches from start to the current length, since every replacement changes it.
// Everything runs in one undo action. The count goes to OnReplacedAll through a copy and is
// returned; without an editor or text, 0 is returned and the handler is not called.
int TSCReplaceDialog::ReplaceAllClick() {
    const std::string text = FindWhat->text().toStdString();
    if (!FScintilla || text.empty())
        return 0;
    TDScintilla& editor = *FScintilla;
    const int flags = Flags();
    const std::string replacement = ReplaceWith->text().toStdString();
    int replaced = 0;
    editor.BeginUndoAction();
    editor.EditInOneGo([&] {
        replaced = ReplaceAllMatches(
            [&](int start) { return editor.FindText(flags, start, editor.GetLength(), text); },
            [&](TSciRange match) {
                editor.SetTargetStart(match.Start);
                editor.SetTargetEnd(match.End);
                return editor.ReplaceTarget(replacement);
            },
            [&] { return editor.GetLength(); }, [&](int pos) { return editor.PositionAfter(pos); });
        return replaced > 0;
    });
    editor.EndUndoAction();
    if (auto onReplacedAll = OnReplacedAll)
        onReplacedAll(replaced);
    return replaced;
}

} // namespace cv
