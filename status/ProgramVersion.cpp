/*
 * Returns the version text the build supplies as VORNIX_PROGRAM_VERSION.
 */
#include "StatusReport.h"

namespace cv {

std::string ProgramVersion() {
    return VORNIX_PROGRAM_VERSION;
}

} // namespace cv
