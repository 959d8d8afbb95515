/*
 * Builds the row of labels under the editor and updates each one from the editor's state. Each
 * label has an object name, so it can be looked up by name. The message label takes the row's
 * spare width, and the other labels sit to its right. Every Show call except ShowMessage goes
 * through SetText, which touches a label only when its text differs. ShowMessage restarts a
 * single-shot timer that clears the message after EditorMessageMs.
 */
#include "EditorStatusLine.h"

#include "editor/DScintilla.h"
#include "editor/EditorTexts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace cv {

namespace {

QLabel* Part(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) // a caret move changes one part at most; the rest stays put
        label->setText(text);
}

} // namespace

TEditorStatusLine::TEditorStatusLine(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("EditorStatusLine"));
    setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(18);
    MessageLabel = Part("EditorMessageLabel", this);
    CaretLabel = Part("CaretPositionLabel", this);
    SelectionLabel = Part("SelectionLengthLabel", this);
    ModifiedLabel = Part("ModifiedLabel", this);
    ReadOnlyLabel = Part("ReadOnlyLabel", this);
    LineEndLabel = Part("LineEndLabel", this);
    LineEndLabel->setToolTip(
        QStringLiteral("The line ends of the file; the editor writes the line ends it shows"));
    ReadEncodingLabel = Part("ReadEncodingLabel", this);
    ReadEncodingLabel->setToolTip(QStringLiteral("The encoding the file was read in"));
    CodePageLabel = Part("CodePageLabel", this);
    CodePageLabel->setToolTip(QStringLiteral("The code page the file is saved in"));
    // Stretch factor 1 gives the message all spare width; the other labels keep their natural
    // widths.
    row->addWidget(MessageLabel, 1);
    row->addWidget(CaretLabel);
    row->addWidget(SelectionLabel);
    row->addWidget(ModifiedLabel);
    row->addWidget(ReadOnlyLabel);
    row->addWidget(LineEndLabel);
    row->addWidget(ReadEncodingLabel);
    row->addWidget(CodePageLabel);
    FMessageTimer.setSingleShot(true);
    FMessageTimer.setInterval(EditorMessageMs);
    // Only the message label is cleared on timeout; the other labels keep their texts.
    connect(&FMessageTimer, &QTimer::timeout, this, [this] { MessageLabel->clear(); });
}

void TEditorStatusLine::ShowCaret(const TDScintilla& Editor, int Line, int Column) {
    SetText(CaretLabel, QString::fromStdString(CaretPositionText(Line, Column)));
    const int start = Editor.GetSelectionStart();
    const int end = Editor.GetSelectionEnd();
    // Counts characters rather than bytes: a selection of one two-byte UTF-8 character shows "1
    // character selected". An empty selection passes 0, which SelectionLengthText turns into an
    // empty label.
    SetText(SelectionLabel, QString::fromStdString(SelectionLengthText(
                                end > start ? Editor.CountCharacters(start, end) : 0)));
}

void TEditorStatusLine::ShowModified(bool Modified) {
    SetText(ModifiedLabel, Modified ? QStringLiteral("Modified") : QString());
}

void TEditorStatusLine::ShowCodePage(int CodePage) {
    SetText(CodePageLabel, QString::fromStdString(CodePageText(CodePage)));
}

void TEditorStatusLine::ShowReadOnly(bool ReadOnly) {
    SetText(ReadOnlyLabel, ReadOnly ? QStringLiteral("Read-only") : QString());
}

void TEditorStatusLine::ShowFormat(const TScriptFormat& Format, int CodePage) {
    SetText(LineEndLabel, QString::fromStdString(LineEndText(Format.LineEnds)));
    const std::string read = EncodingText(Format.Encoding, CodePage);
    // The label stays empty when both names match. For example, a UTF-8 file with code page 65001
    // gives "UTF-8" both ways. A UTF-16 LE file saved as UTF-8 shows "Read as UTF-16 LE".
    SetText(ReadEncodingLabel, read == CodePageText(CodePage)
                                   ? QString()
                                   : QStringLiteral("Read as ") + QString::fromStdString(read));
}

void TEditorStatusLine::ShowMessage(const QString& Text) {
    MessageLabel->setText(Text);
    // start() restarts a running timer, so a newer message gets the full interval.
    FMessageTimer.start();
}

} // namespace cv
