#pragma once
// The platform's style with one exception: a command-link button starts without the style's
// arrow icon. Every command link of the program sets its own icon at once, and resolving the
// style's through the desktop's icon theme costs thousands of failed file look-ups at start-up.
#include <QProxyStyle>

namespace cv {

class TProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace cv
