/*
 * Shows a modal QMessageBox centred over a given window and returns the button the user chose;
 * without a caption, the caption is the window's title, or empty with no window.
 */
#include "MessageDialog.h"

#include <QWidget>

namespace cv {

// Centres by halving the size difference: a window at left 100 and 800 wide, with a dialog 300
// wide, gives x = 100 + 250 = 350. A dialog wider than the window starts to the left of it.
QPoint CenteredDialogPosition(const QRect& window, const QSize& dialogSize) {
    return {window.left() + (window.width() - dialogSize.width()) / 2,
            window.top() + (window.height() - dialogSize.height()) / 2};
}

QMessageBox::StandardButton CenteredMessageDialog(QWidget* window, const QString& text,
                                                  TMsgDlgType type,
                                                  QMessageBox::StandardButtons buttons) {
    return CenteredMessageDialog(window, window ? window->windowTitle() : QString(), text, type,
                                 buttons);
}

QMessageBox::StandardButton CenteredMessageDialog(QWidget* window, const QString& caption,
                                                  const QString& text, TMsgDlgType type,
                                                  QMessageBox::StandardButtons buttons) {
    // Warning stays the icon for any type the switch does not list.
    QMessageBox::Icon icon = QMessageBox::Warning;
    switch (type) {
    case TMsgDlgType::mtWarning:
        icon = QMessageBox::Warning;
        break;
    case TMsgDlgType::mtError:
        icon = QMessageBox::Critical;
        break;
    case TMsgDlgType::mtInformation:
        icon = QMessageBox::Information;
        break;
    case TMsgDlgType::mtConfirmation:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, caption, text, buttons, window);
    box.setObjectName(QStringLiteral("CenteredMessageDialog"));
    box.setTextFormat(Qt::PlainText); // names and reasons in it come from outside
    // adjustSize gives the box its final size before it is shown, so the centring uses that size;
    // with no window the box is not moved and keeps Qt's own placement.
    box.adjustSize();
    if (window)
        box.move(CenteredDialogPosition(window->frameGeometry(), box.frameGeometry().size()));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace cv
