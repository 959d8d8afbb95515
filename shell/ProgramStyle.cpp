#include "ProgramStyle.h"

#include <QIconEngine>
#include <QPointer>

#include <utility>

namespace cv {

namespace {

// An icon the style makes when it is first drawn or measured.
class TDeferredStyleIcon : public QIconEngine {
public:
    TDeferredStyleIcon(const QStyle* style, QStyle::StandardPixmap which)
        : FStyle(const_cast<QStyle*>(style)), FWhich(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QIconEngine* clone() const override { return new TDeferredStyleIcon(*this); }

private:
    const QIcon& Icon() {
        if (!FMade) {
            FMade = true;
            if (FStyle)
                FIcon = static_cast<const TProgramStyle*>(FStyle.data())->BaseIcon(FWhich);
        }
        return FIcon;
    }

    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

QIcon TProgramStyle::BaseIcon(StandardPixmap which) const {
    return QProxyStyle::standardIcon(which);
}

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (standardIcon == SP_CommandLink)
        return QIcon();
    // Every menu bar asks for its extension arrow when it is made, and the style reads it from
    // a file whose format the image reader finds by loading every image format plug-in; the
    // arrow shows only on a menu bar too narrow for its menus.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new TDeferredStyleIcon(this, standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

int TProgramStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace cv
