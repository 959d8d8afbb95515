#pragma once
// One collapsible section of the sections area: a header panel holding a full-width command
// link button (bold caption, the up/down pictures) and a one-pixel rule, and under it the
// information panel, shown while the section is open. The button's Tag holds its state: 1
// open, 0 closed.
#include <QCommandLinkButton>

class QFrame;
class QVBoxLayout;

namespace cv {

class TSectionButton final : public QCommandLinkButton {
public:
    TSectionButton(const QString& caption, QWidget* parent);
    bool IsOpen() const;
    void SetOpen(bool open);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Closed: image 1, hot 0. Open: image 3, hot 2.
    void ShowImages(bool hot);
};

class TSectionFrame {
public:
    // Adds the header and the (hidden) information panel to `into`, under their design names.
    TSectionFrame(QVBoxLayout* into, const QString& headerName, const QString& buttonName,
                  const QString& caption, const QString& infoName);

    // A click on the button: opens a closed section, closes an open one.
    void Toggle();
    bool IsOpen() const { return FButton->IsOpen(); }

    QFrame* Header() const { return FHeader; }
    TSectionButton* Button() const { return FButton; }
    QFrame* Info() const { return FInfo; }

private:
    QFrame* FHeader;
    TSectionButton* FButton;
    QFrame* FInfo;
};

} // namespace cv
