#pragma once
// Numbers and timestamps read out of the feed's text: the rows' timestamps and the
// start-up time of the system information.
#include "core/DateTime.h"

#include <string_view>

namespace cv {

// Characters `Start` (from 1) for `Count`, cut at the end of the text, as an unsigned decimal
// number with optional surrounding spaces; `Default` when there is no such number.
int ParseDigits(std::string_view text, int start, int count, int defaultValue);
// ISO 8601 with a zone (2024-03-01T08:15:30.250+01:00) to local time at the offset in force
// now; 0 when the text does not have that form or names no real date and time.
TDateTime ParseTimestamp(std::string_view text, int index, int count);
// The same at a given offset from UTC in minutes, for a caller that reads many at once.
TDateTime ParseTimestamp(std::string_view text, int index, int count, int utcOffsetMinutes);

} // namespace cv
