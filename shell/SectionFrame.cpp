/*
 * Builds one collapsible section from widgets appended to a caller's vertical layout: the
 * constructor adds the header (button over a rule) and then the hidden information panel, so the
 * panel always sits directly below its header. Toggle flips the state held in the button's Tag and
 * shows or hides the panel to match. The button redraws its picture from that same Tag whenever
 * the state changes or the pointer enters or leaves.
 */
#include "SectionFrame.h"

#include "Images.h"
#include "Widgets.h"

#include <QFrame>
#include <QVBoxLayout>

namespace cv {

TSectionButton::TSectionButton(const QString& caption, QWidget* parent)
    : QCommandLinkButton(caption, parent) {
    QFont bf = font();
    bf.setBold(true);
    setFont(bf);
    setIconSize(QSize(16, 16));
    ui::SetLinkButtonColours(this);
    // Tag must exist before ShowImages reads it through IsOpen, so a new button starts with the
    // closed picture.
    setProperty("Tag", 0);
    ShowImages(false);
}

bool TSectionButton::IsOpen() const {
    return property("Tag").toInt() == 1;
}

void TSectionButton::SetOpen(bool open) {
    setProperty("Tag", open ? 1 : 0);
    // The hot picture follows the pointer, so a click that opens the section at once shows the
    // open, hovered image.
    ShowImages(underMouse());
}

void TSectionButton::ShowImages(bool hot) {
    setIcon(QIcon(images::UpDown(IsOpen() ? (hot ? 2 : 3) : (hot ? 0 : 1))));
}

void TSectionButton::enterEvent(QEnterEvent* event) {
    QCommandLinkButton::enterEvent(event);
    ShowImages(true);
}

void TSectionButton::leaveEvent(QEvent* event) {
    QCommandLinkButton::leaveEvent(event);
    ShowImages(false);
}

TSectionFrame::TSectionFrame(QVBoxLayout* into, const QString& headerName,
                             const QString& buttonName, const QString& caption,
                             const QString& infoName) {
    // Both panels are parented to the widget that owns the layout, so they share the sections area
    // with the other sections.
    QWidget* content = into->parentWidget();
    FHeader = new QFrame(content);
    FHeader->setObjectName(headerName);
    auto* h = new QVBoxLayout(FHeader);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(0);
    FButton = new TSectionButton(caption, FHeader);
    FButton->setObjectName(buttonName);
    h->addWidget(FButton);
    h->addWidget(ui::Rule(FHeader));
    into->addWidget(FHeader);
    FInfo = new QFrame(content);
    FInfo->setObjectName(infoName);
    FInfo->hide();
    into->addWidget(FInfo);
}

void TSectionFrame::Toggle() {
    const bool open = !IsOpen();
    FButton->SetOpen(open);
    // The layout stacks the information panel directly under its header.
    FInfo->setVisible(open);
}

} // namespace cv
