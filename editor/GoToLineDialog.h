#pragma once
// The small dialog of Go to Line: the range of lines in its label, the line number in a field
// (the caret's line to start with); OK only while the number is a line of the program.
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cv {

class TGoToLineDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGoToLineDialog(QWidget* Parent);

    // Asks (modally) for a line of 1 .. LineCount; the line, or nothing when cancelled.
    std::optional<int> Ask(int Current, int LineCount);

    QLabel* RangeLabel = nullptr;
    QLineEdit* LineNumberEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void TextChanged();
    int FLineCount = 1;
};

} // namespace cv
