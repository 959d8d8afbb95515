#pragma once
// The status line under the script editor: a passing message on the left, then the caret's
// line and column, the length of the selection, "Modified", "Read-only", the file's line ends,
// the encoding it was read in when that is not the one it is saved in, and the code page the
// file is saved in.
#include "editor/ScriptFile.h"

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
    void ShowReadOnly(bool ReadOnly);
    // The file's line ends, and its encoding when it differs from the code page it is saved in.
    void ShowFormat(const TScriptFormat& Format, int CodePage);
    // Shows the text until the next message, for EditorMessageMs at most.
    void ShowMessage(const QString& Text);

    QLabel* MessageLabel = nullptr;
    QLabel* CaretLabel = nullptr;
    QLabel* SelectionLabel = nullptr;
    QLabel* ModifiedLabel = nullptr;
    QLabel* ReadOnlyLabel = nullptr;
    QLabel* LineEndLabel = nullptr;
    QLabel* ReadEncodingLabel = nullptr;
    QLabel* CodePageLabel = nullptr;

private:
    QTimer FMessageTimer;
};

} // namespace cv
