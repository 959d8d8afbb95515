/*
 * Shows one message as a coloured strip. ShowMessage and ShowNotice turn a kind and text into
 * content through ComputeMessageBar or ComputeNoticeBar, and Show applies that content's colours,
 * texts and visibilities. ShowMessage passes the content on only when its Show flag is set, while
 * ShowNotice always shows it. The frame's Tag property holds the kind last shown, or 0 before any.
 * Clicking either text calls OnMessageClick, and the close button hides the bar.
 */
#include "MessageBar.h"

#include "ElidedLabel.h"
#include "Images.h"
#include "ViewLogic.h"
#include "Widgets.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace cv {

TMessageBar::TMessageBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MessagePanel"));
    setAutoFillBackground(true);
    setProperty("Tag", 0);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 6, 6);
    grid->setHorizontalSpacing(8);
    MessageLabelHelp = ui::Picture(QStringLiteral("MessageLabelHelp"), images::Help(), this);
    MessageLabelHelp->hide();
    MessageLabel = new TElidedLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    QFont f = MessageLabel->font();
    f.setBold(true);
    MessageLabel->setFont(f);
    MessageLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    MessageLabel->setMinimumWidth(50);
    // The Ignored horizontal policy keeps a long text from widening the bar: the label takes
    // whatever width column 1 gets, never less than 50 pixels.
    MessageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    MessageHelpContext = ui::Text(QStringLiteral("MessageHelpContext"), QString(), this, true);
    MessageHelpContext->setWordWrap(true);
    MessageHelpContext->hide();
    CloseMessageButton = new QToolButton(this);
    CloseMessageButton->setObjectName(QStringLiteral("CloseMessageButton"));
    CloseMessageButton->setAutoRaise(true);
    CloseMessageButton->setIcon(images::Close());
    CloseMessageButton->setCursor(Qt::PointingHandCursor);
    connect(CloseMessageButton, &QToolButton::clicked, this, [this] { CloseMessage(); });
    // The help picture spans both rows of column 0, the first line and the further lines share
    // column 1, which alone stretches, and the close button sits top right in column 2.
    grid->addWidget(MessageLabelHelp, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(MessageLabel, 0, 1);
    grid->addWidget(MessageHelpContext, 1, 1);
    grid->addWidget(CloseMessageButton, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // The text leads to the message history.
    for (QLabel* text : {MessageLabel, MessageHelpContext}) {
        text->setCursor(Qt::PointingHandCursor);
        text->installEventFilter(this);
    }
    hide();
}

// Only a left-button release on one of the two texts, with a callback set, is consumed; every
// other event goes on to QFrame's handling.
bool TMessageBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == MessageLabel || watched == MessageHelpContext) &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && OnMessageClick) {
        OnMessageClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TMessageBar::ShowMessage(uint8_t kind, const std::string& text, int32_t eventNumber) {
    const TMessageBarContent c = ComputeMessageBar(kind, text, eventNumber);
    if (c.Show)
        Show(kind, c);
}

void TMessageBar::ShowNotice(uint8_t kind, const std::string& text) {
    Show(kind, ComputeNoticeBar(kind, text));
}

// The background comes from the palette and is painted because auto-fill is on; the text colour
// reaches both labels through a style sheet. The picture and the further lines get their
// visibility after the bar is shown, each from its own content flag.
void TMessageBar::Show(uint8_t kind, const TMessageBarContent& c) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(c.Colour.R, c.Colour.G, c.Colour.B));
    setPalette(pal);
    const QString style = QStringLiteral("color: %1;")
                              .arg(QColor(c.TextColour.R, c.TextColour.G, c.TextColour.B).name());
    MessageLabel->setStyleSheet(style);
    MessageHelpContext->setStyleSheet(style);
    MessageHelpContext->clear();
    const QString label = QString::fromStdString(c.Label);
    MessageLabel->setText(label);
    MessageLabel->setToolTip(ui::PlainTip(label));
    MessageHelpContext->setText(QString::fromStdString(c.HelpContext));
    show();
    setProperty("Tag", kind);
    MessageHelpContext->setVisible(c.ShowHelpContext);
    MessageLabelHelp->setVisible(c.ShowHelpImage);
}

void TMessageBar::CloseMessage() {
    MessageLabelHelp->hide();
    MessageHelpContext->hide();
    hide();
}

} // namespace cv
