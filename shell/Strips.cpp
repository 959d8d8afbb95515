/*
 * Both strips take their own clicks: a press is accepted so that the matching release comes back
 * to the same strip, and the release calls OnClick. A press that a child label does not take
 * reaches the strip, so a click on the caption or the back label counts. The expand strip keeps
 * its state only in its caption's text and shows hover by swapping its background colour. The back
 * strip shows hover with an application-wide override cursor.
 */
#include "Strips.h"

#include "Images.h"
#include "Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace cv {

namespace {
const QString Collapsed = QStringLiteral("\u00BB");
const QString ExpandedCaption = QStringLiteral("\u00AB");
} // namespace

// ---------------------------------------------------------------- the expand strip

TExpandStrip::TExpandStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ExpandPanel"));
    setFixedWidth(30);
    setMinimumHeight(400);
    // Without auto fill, the Window colour that Paint sets in the palette would not be drawn.
    setAutoFillBackground(true);
    Paint(false);
    auto* strip = new QVBoxLayout(this);
    strip->setContentsMargins(0, 0, 0, 0);
    FCaption = new QLabel(Collapsed, this);
    FCaption->setObjectName(QStringLiteral("ExpandCaption"));
    QFont f = FCaption->font();
    f.setPixelSize(16);
    FCaption->setFont(f);
    FCaption->setAlignment(Qt::AlignCenter);
    ui::SetTextColour(FCaption, QColor(0x46, 0x75, 0xa0));
    strip->addWidget(FCaption);
}

bool TExpandStrip::Expanded() const {
    // The caption's text is the only record of the state, so it must be changed through
    // ShowExpanded.
    return FCaption->text() == ExpandedCaption;
}

void TExpandStrip::ShowExpanded(bool expanded) {
    FCaption->setText(expanded ? ExpandedCaption : Collapsed);
    setFrameShape(expanded ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TExpandStrip::Paint(bool hot) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 hot ? QApplication::palette().color(QPalette::Button) : QColor(Qt::white));
    setPalette(pal);
    setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TExpandStrip::enterEvent(QEnterEvent*) {
    Paint(true);
}
void TExpandStrip::leaveEvent(QEvent*) {
    Paint(false);
}
void TExpandStrip::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this strip the receiver of the release that follows.
    event->accept();
}

void TExpandStrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (OnClick)
        OnClick();
}

// ---------------------------------------------------------------- a panel's header strip

TBackStrip::TBackStrip(const QString& name, const QString& imageName, const QString& labelName,
                       QWidget* parent)
    : QFrame(parent) {
    setObjectName(name);
    setFixedHeight(35);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(10, 0, 10, 0);
    h->setSpacing(8);
    h->addWidget(ui::Picture(imageName, images::Back(), this));
    auto* label = ui::Text(labelName, QStringLiteral("Back"), this, true, 16);
    ui::SetTextColour(label, QColor(70, 117, 160));
    h->addWidget(label);
    h->addStretch(1);
}

TBackStrip::~TBackStrip() {
    // An override set while the pointer was over the strip is undone here; otherwise the hand
    // cursor would outlast the strip across the whole application.
    HandCursor(false);
}

void TBackStrip::HandCursor(bool on) {
    // Override cursors stack, so this flag pairs each set with exactly one restore, and repeated
    // enter or leave calls change nothing.
    if (on == FHand)
        return;
    FHand = on;
    if (on)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TBackStrip::enterEvent(QEnterEvent*) {
    HandCursor(true);
}
void TBackStrip::leaveEvent(QEvent*) {
    HandCursor(false);
}
// Leaving the panel by a click on the strip: no leave event follows for the hidden strip.
void TBackStrip::hideEvent(QHideEvent*) {
    HandCursor(false);
}
void TBackStrip::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void TBackStrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (OnClick)
        OnClick();
}

} // namespace cv
