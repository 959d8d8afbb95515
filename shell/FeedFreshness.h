#pragma once
// Whether what the window shows from the log service is live: from the moment the reader is
// connecting or has lost its connection, the application states and the system information
// are stale, until the next status batch arrives. A connected feed that has sent nothing for a
// while is silent: the log service has no heartbeat, and a quiet, healthy system sends nothing,
// so what it showed stays as it is and the line says when data last came.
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
    // The connected feed fell silent after data at `lastData` (or is told so again), or speaks
    // again; true when the line is to be drawn anew.
    bool Silence(bool silent, TDateTime lastData);

    bool Stale() const { return FStale; }
    TDateTime StaleSince() const { return FSince; }
    bool Silent() const { return FSilent; }
    // "No connection to the log service since 09:12:05" while stale, "last data at 14:02:11"
    // while silent (each with the date when it is not the day of `now`); empty while live.
    std::string Text(TDateTime now) const;

private:
    bool FStale = false;
    TDateTime FSince = 0;
    bool FSilent = false;
    TDateTime FLastData = 0;
};

} // namespace cv
