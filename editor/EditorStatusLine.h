#pragma once
// The status line under the script editor: a passing message on the left, then the caret's
// line and column, the length of the selection, "Modified", and the code page the file is
// saved in.
#include <QFrame>
#include <QTimer>

class QLabel;

namespace cv {

class TDScintilla;

inline constexpr int EditorMessageMs = 10000; // how long a message stays

class TEditorStatusLine : public QFrame {
    Q_OBJECT
public:
    explicit TEditorStatusLine(QWidget* Parent);

    // The caret's line and column (from 1) and the editor's selection.
    void ShowCaret(const TDScintilla& Editor, int Line, int Column);
    void ShowModified(bool Modified);
    void ShowCodePage(int CodePage);
    // Shows the text until the next message, for EditorMessageMs at most.
    void ShowMessage(const QString& Text);

    QLabel* MessageLabel = nullptr;
    QLabel* CaretLabel = nullptr;
    QLabel* SelectionLabel = nullptr;
    QLabel* ModifiedLabel = nullptr;
    QLabel* CodePageLabel = nullptr;

private:
    QTimer FMessageTimer;
};

} // namespace cv
