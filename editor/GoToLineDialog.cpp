/*
 * A modal dialog that asks for a line number. Ask sets the allowed range, prefills and selects the
 * current line, runs the dialog and returns the parsed line, or nullopt on cancel. TextChanged
 * re-parses on every edit and enables OK only for a valid number.
 */
#include "GoToLineDialog.h"

#include "editor/EditorTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace cv {

TGoToLineDialog::TGoToLineDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("GoToLineDialog"));
    setWindowTitle(QStringLiteral("Go to Line"));
    auto* column = new QVBoxLayout(this);
    RangeLabel = new QLabel(this);
    RangeLabel->setObjectName(QStringLiteral("RangeLabel"));
    LineNumberEdit = new QLineEdit(this);
    LineNumberEdit->setObjectName(QStringLiteral("LineNumberEdit"));
    // The buddy lets the label's "&L" mnemonic move focus to the edit.
    RangeLabel->setBuddy(LineNumberEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    CancelButton = buttons->button(QDialogButtonBox::Cancel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    column->addWidget(RangeLabel);
    column->addWidget(LineNumberEdit);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(LineNumberEdit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TGoToLineDialog::TextChanged() {
    // Enter does nothing while the default button is disabled.
    OkButton->setEnabled(
        ParseLineNumber(LineNumberEdit->text().toStdString(), FLineCount).has_value());
}

std::optional<int> TGoToLineDialog::Ask(int Current, int LineCount) {
    FLineCount = std::max(LineCount, 1);
    RangeLabel->setText(QStringLiteral("&Line number (1 - %1):").arg(FLineCount));
    LineNumberEdit->setText(QString::number(Current));
    LineNumberEdit->selectAll();
    LineNumberEdit->setFocus();
    // Called directly because setText raises textChanged only when the text changes, and the same
    // text as in the last Ask may now be out of range for a new line count.
    TextChanged();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Parsed again rather than kept from TextChanged; OK was enabled only for valid text, so an
    // accepted dialog yields a number.
    return ParseLineNumber(LineNumberEdit->text().toStdString(), FLineCount);
}

} // namespace cv
