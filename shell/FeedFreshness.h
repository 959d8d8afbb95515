#pragma once
// Whether what the window shows from the log service is live: from the moment the reader is
// connecting or has lost its connection, the application states and the system information
// are stale, until the next status batch arrives.
#include "core/DateTime.h"
#include "notify/Model.h"

#include <string>

namespace cv {

class TFeedFreshness {
public:
    // The reader's state changed at `now`; true when the freshness changed with it.
    bool ReaderEvent(TDataSourceEvent event, TDateTime now);
    // A status batch arrived; true when what was stale is live again.
    bool StatusBatch();

    bool Stale() const { return FStale; }
    TDateTime StaleSince() const { return FSince; }
    // "No connection to the log service since 09:12:05" (with the date when it is not the day
    // of `now`); empty while live.
    std::string Text(TDateTime now) const;

private:
    bool FStale = false;
    TDateTime FSince = 0;
};

} // namespace cv
