#include "FeedFreshness.h"

#include <cmath>
#include <cstdio>

namespace cv {

namespace {

// "09:12:05", or "2026-12-13 09:12:05" when `t` is not of the day of `now`.
std::string TimeText(TDateTime t, TDateTime now) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    char text[64];
    if (std::floor(t) == std::floor(now))
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return text;
}

} // namespace

bool TFeedFreshness::ReaderEvent(TDataSourceEvent event, TDateTime now) {
    if (event != dse_Connecting && event != dse_Disconnected)
        return false; // connected is not live yet: a batch says so
    FSilent = false;  // a lost connection says more
    if (FStale)
        return false; // stale since the first of them
    FStale = true;
    FSince = now;
    return true;
}

bool TFeedFreshness::Silence(bool silent, TDateTime lastData) {
    // Told again while silent, the line is drawn again: after midnight it names the date.
    if (!silent && !FSilent)
        return false;
    FSilent = silent;
    FLastData = lastData;
    return !FStale; // while stale the line speaks of the connection
}

bool TFeedFreshness::StatusBatch() {
    if (!FStale)
        return false;
    FStale = false;
    return true;
}

std::string TFeedFreshness::Text(TDateTime now) const {
    if (FStale)
        return "No connection to the log service since " + TimeText(FSince, now);
    if (FSilent)
        return "last data at " + TimeText(FLastData, now);
    return {};
}

} // namespace cv
