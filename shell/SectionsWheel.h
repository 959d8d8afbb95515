#pragma once
// The sections area takes every wheel turn over it and scrolls, whatever control lies under
// the pointer: a turn meant to move the page must never change a setting on the way. Qt
// gives a wheel event to the widget under the pointer first, so a filter on the scroll area
// alone would come too late; this one watches the application's events and keeps to the
// widgets inside the area, including those added later.
#include <QObject>
#include <functional>

class QScrollArea;
class QWidget;

namespace cv {

class TSectionsWheel final : public QObject {
public:
    // Pixels per wheel event, whatever its delta.
    static constexpr int Step = 10;

    // `passThrough` says when a turn belongs to the control after all (a pool-size list that
    // is dropped down scrolls itself). Installs itself on the application; removed with it.
    TSectionsWheel(QScrollArea* area, std::function<bool()> passThrough, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Inside(const QWidget* widget) const;
    // Focus comes by click or key, never by a wheel turn passing over a control.
    static void NoWheelFocus(QWidget* widget);

    QScrollArea* FArea;
    std::function<bool()> FPassThrough;
};

} // namespace cv
