#pragma once
// The window's clickable strips: the expand strip between the left column and the right area,
// and the header strip of a full-size panel that leads back to the sections. Each handles its
// own pointer: a hover look and a click anywhere on it, its labels included.
#include <QFrame>
#include <functional>

class QLabel;

namespace cv {

// "»" while the window is collapsed, "«" while it is expanded; button face colour and the
// hand cursor while the pointer is over it, white otherwise.
class TExpandStrip final : public QFrame {
public:
    explicit TExpandStrip(QWidget* parent);
    bool Expanded() const;
    void ShowExpanded(bool expanded);
    QLabel* Caption() const { return FCaption; }

    std::function<void()> OnClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Paint(bool hot);
    QLabel* FCaption;
};

// A full-size panel's 35-pixel header: the back arrow and "Back". The pointer over any part of
// it shows the hand cursor for the whole screen.
class TBackStrip final : public QFrame {
public:
    TBackStrip(const QString& name, const QString& imageName, const QString& labelName,
               QWidget* parent);
    ~TBackStrip() override;

    std::function<void()> OnClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HandCursor(bool on);
    bool FHand = false;
};

} // namespace cv
