#include "WindowWidths.h"

#include <algorithm>

namespace cv {

void TWindowWidths::FirstShow() {
    FMaximized = false;
    FEnlargedWidth = MinimumExpandedWidth;
}

int TWindowWidths::Collapse(int clientWidth, bool maximized, int minimumWidth) {
    // A maximised window's width is the screen's, not one to come back to.
    if (!maximized)
        FEnlargedWidth = clientWidth;
    return minimumWidth;
}

int TWindowWidths::Expand(bool maximized, int screenWidth) const {
    return std::max(maximized ? screenWidth : FEnlargedWidth, MinimumExpandedWidth);
}

int TWindowWidths::Restored(bool expanded, int clientWidth) {
    if (!FMaximized)
        return 0;
    FMaximized = false;
    const int wanted = std::max(FEnlargedWidth, MinimumExpandedWidth);
    return expanded && clientWidth < wanted ? wanted : 0;
}

} // namespace cv
