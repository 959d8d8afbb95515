#pragma once
// Which refresh mode the process list is in while each of the window's panels shows, in one
// place: full records only while the process panel shows, counts while the left column's
// counts can be seen beside the sections or the message history, nothing while collapsed.
#include "service/CvProcessList.h"

#include <optional>

namespace cv {

enum class TWindowPanel { Sections, Processes, Editor, MessageHistory, Collapsed };

// None: the mode stays as it was (the editor changes nothing).
std::optional<TActiveType> ProcessListMode(TWindowPanel panel);

} // namespace cv
