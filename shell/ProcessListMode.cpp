/*
 * Maps each window panel to a process-list refresh mode; the editor panel has no mode, so callers
 * keep the current one.
 */
#include "ProcessListMode.h"

namespace cv {

std::optional<TActiveType> ProcessListMode(TWindowPanel panel) {
    switch (panel) {
    case TWindowPanel::Sections:
    case TWindowPanel::MessageHistory:
        return countActive;
    case TWindowPanel::Processes:
        return fullActive;
    case TWindowPanel::Collapsed:
        return notActive;
    case TWindowPanel::Editor:
        break;
    }
    return std::nullopt;
}

} // namespace cv
