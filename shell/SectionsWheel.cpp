/*
 * Runs an application-wide event filter. A Polish event for a widget inside the area strips that
 * widget's wheel focus, so widgets created later are covered too. A wheel event inside the area
 * scrolls the area's vertical bar instead of reaching the control, unless the pass-through
 * callback claims the turn.
 */
#include "SectionsWheel.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace cv {

TSectionsWheel::TSectionsWheel(QScrollArea* area, std::function<bool()> passThrough,
                               QObject* parent)
    : QObject(parent), FArea(area), FPassThrough(std::move(passThrough)) {
    // Widgets that already exist are handled once here, because their Polish event may already
    // have passed.
    for (QWidget* w : FArea->findChildren<QWidget*>())
        NoWheelFocus(w);
    qApp->installEventFilter(this);
}

bool TSectionsWheel::Inside(const QWidget* widget) const {
    return widget && (widget == FArea || FArea->isAncestorOf(widget));
}

void TSectionsWheel::NoWheelFocus(QWidget* widget) {
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool TSectionsWheel::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!Inside(widget))
        return false;
    if (type == QEvent::Polish) {
        NoWheelFocus(widget);
        return false;
    }
    if (FPassThrough && FPassThrough())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = FArea->verticalScrollBar();
    // Only the sign of the delta counts. A delta of +120 or +15 both move the bar up 10 pixels,
    // and setValue keeps the result within the bar's range.
    bar->setValue(bar->value() + (wheel->angleDelta().y() > 0 ? -Step : Step));
    wheel->accept();
    return true;
}

} // namespace cv
