#include "Widgets.h"

#include <QTextDocument>

namespace cv::ui {

QLabel* Text(const QString& name, const QString& text, QWidget* parent, bool bold, int pixelSize) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    if (bold || pixelSize) {
        QFont f = l->font();
        f.setBold(bold);
        if (pixelSize)
            f.setPixelSize(pixelSize);
        l->setFont(f);
    }
    return l;
}

QString Lines(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString PlainTip(const QString& text) {
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QLabel* Picture(const QString& name, const QPixmap& pixmap, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(pixmap);
    // In the picture's own size at 100 %, whatever the screen's scale.
    const QSize size = pixmap.deviceIndependentSize().toSize();
    l->setFixedSize(size.isEmpty() ? QSize(16, 16) : size);
    return l;
}

QFrame* Rule(QWidget* parent) {
    auto* r = new QFrame(parent);
    r->setFixedHeight(1);
    SetBackground(r, QColor(0xd4, 0xdb, 0xe3));
    return r;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    SetColour(widget, QPalette::WindowText, colour);
}

void SetBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    SetColour(widget, QPalette::Window, colour);
}

void SetLinkButtonColours(QCommandLinkButton* button) {
#ifdef _WIN32
    // Windows' own style draws a command link's caption in colours of its own, whatever the
    // palette says (an enabled one came out grey, a disabled one dark): a style sheet on the
    // button alone. Elsewhere the palette holds, and the sheets' first use (about 4 ms of the
    // start here) is saved.
    button->setStyleSheet(QStringLiteral("QCommandLinkButton { color: #1e3a55; }"
                                         "QCommandLinkButton:disabled { color: #a0a0a0; }"));
#else
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, QColor(0x1e, 0x3a, 0x55));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa0, 0xa0, 0xa0));
    button->setPalette(p);
#endif
}

QString LinkHtml(const QString& key, const QString& text) {
    return QStringLiteral("<a href=\"%1\" style=\"color:#4675a0; text-decoration:none;\">%2</a>")
        .arg(key, text.toHtmlEscaped());
}

QLabel* LinkLabel(const QString& name, const QString& key, const QString& caption, QWidget* parent,
                  const TLinkHandler& onLink) {
    auto* label = Text(name, QString(), parent);
    label->setTextFormat(Qt::RichText); // built here, with its text escaped
    label->setText(LinkHtml(key, caption));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setCursor(Qt::PointingHandCursor);
    QObject::connect(label, &QLabel::linkActivated, label, onLink);
    return label;
}

QCommandLinkButton* CommandButton(const QString& name, const QString& caption, const QIcon& icon,
                                  QWidget* parent) {
    auto* b = new QCommandLinkButton(caption, parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setMinimumHeight(44);
    SetLinkButtonColours(b);
    return b;
}

} // namespace cv::ui
