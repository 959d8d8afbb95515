/*
 * Trims the combo text, clears the red font and starts a warning edit, then saves through the
 * editor and maps the result onto the warning panel and the font colour; the panel's visibility is
 * updated last for whichever result came back.
 */
#include "PoolSizeChange.h"

#include "core/Text.h"

namespace cv {

TSaveValue PrivePoolSizeChange(TSysConfigParEditor& editor, TSizeWarning& warning,
                               std::string_view comboText, int tag, bool serviceRunning,
                               const std::function<void(bool red)>& setFontRed) {
    const std::string text = Trim(comboText);
    if (setFontRed)
        setFontRed(false);
    warning.PoolSizeEditStarted();
    // Any other tag reaches TrySaveParameter as scpp_Unknown, so the editor decides what an
    // unknown parameter means.
    const TSysConfigParParameter parameter =
        (tag == scpp_Memory_Pool_Size || tag == scpp_Private_Pool_Size)
            ? static_cast<TSysConfigParParameter>(tag)
            : scpp_Unknown;
    const TSaveValue result = editor.TrySaveParameter(text, parameter);
    switch (result) {
    case value_fail:
        warning.PoolSizeRejected();
        if (setFontRed)
            setFontRed(true);
        break;
    case value_changed:
        warning.PoolSizeSaved(serviceRunning);
        break;
    case value_ok:
        // An unchanged value is reported as saved with false, as if the service were stopped.
        warning.PoolSizeSaved(false);
        break;
    }
    warning.UpdateVisibility(serviceRunning);
    return result;
}

} // namespace cv
