#include "FeedFreshness.h"

#include <cmath>
#include <cstdio>

namespace cv {

bool TFeedFreshness::ReaderEvent(TDataSourceEvent event, TDateTime now) {
    if (event != dse_Connecting && event != dse_Disconnected)
        return false; // connected is not live yet: a batch says so
    if (FStale)
        return false; // stale since the first of them
    FStale = true;
    FSince = now;
    return true;
}

bool TFeedFreshness::StatusBatch() {
    if (!FStale)
        return false;
    FStale = false;
    return true;
}

std::string TFeedFreshness::Text(TDateTime now) const {
    if (!FStale)
        return {};
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(FSince, y, mo, d, h, mi, s, ms);
    char text[64];
    if (std::floor(FSince) == std::floor(now))
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return std::string("No connection to the log service since ") + text;
}

} // namespace cv
