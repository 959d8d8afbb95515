#pragma once
// The platform's style with three exceptions, two of them icons resolved through the desktop's
// icon theme at thousands of failed file look-ups each: a command-link button starts without
// the style's arrow icon (every command link of the program sets its own at once), a dialog's
// standard buttons carry text alone, as they do on Windows, and a toolbar's or menu bar's
// extension arrow is read when it is first drawn.
#include <QProxyStyle>

namespace cv {

class TProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    // The style's own icon, without this style's exceptions.
    QIcon BaseIcon(StandardPixmap which) const;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace cv
