#pragma once
// The change event of both pool-size combo boxes of the Configuration section, without a
// window: the parameter file takes the text when it is a number in range, and the shared
// warning panel and the box's colour say how it went.
#include "SizeWarning.h"
#include "config/SysConfigParEditor.h"

#include <functional>
#include <string_view>

namespace cv {

// `tag` is the combo box's Tag (the ordinal of the parameter it edits). setFontRed is called
// with false first and with true when the text is rejected. A failed write raises from
// TrySaveParameter after the flags were cleared and leaves the panel as it was.
TSaveValue PrivePoolSizeChange(TSysConfigParEditor& editor, TSizeWarning& warning,
                               std::string_view comboText, int tag, bool serviceRunning,
                               const std::function<void(bool red)>& setFontRed = {});

} // namespace cv
