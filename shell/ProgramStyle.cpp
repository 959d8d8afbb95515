#include "ProgramStyle.h"

namespace cv {

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (standardIcon == SP_CommandLink)
        return QIcon();
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace cv
