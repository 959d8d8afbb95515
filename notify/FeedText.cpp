#include "FeedText.h"

#include <cstdint>

namespace cv {

int ParseDigits(std::string_view text, int start, int count, int defaultValue) {
    if (start < 1)
        start = 1;
    if (count <= 0 || static_cast<size_t>(start) > text.size())
        return defaultValue;
    std::string_view s = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int64_t value = 0;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        if (value > INT32_MAX)
            return defaultValue; // no caller has a use for a number this long
        ++i;
        ++digits;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (digits == 0 || i != s.size())
        return defaultValue;
    return static_cast<int>(value);
}

TDateTime ParseTimestamp(std::string_view text, int index, int count) {
    if (index < 1)
        index = 1;
    if (count <= 0 || static_cast<size_t>(index) > text.size())
        return 0;
    std::string_view s = text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
    const int len = static_cast<int>(s.size());
    if (len < 20)
        return 0;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return 0;
    // ParseDigits counts from 1: offset k is position k + 1.
    int year = ParseDigits(s, 1, 4, -1);
    int month = ParseDigits(s, 6, 2, -1);
    int day = ParseDigits(s, 9, 2, -1);
    int hour = ParseDigits(s, 12, 2, -1);
    int minute = ParseDigits(s, 15, 2, -1);
    int second = ParseDigits(s, 18, 2, -1);
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    char c = s[19];
    if (c != '+' && c != '-' && c != '.' && c != 'Z')
        return 0;
    int designator = 19;
    int msec = 0;
    if (c == '.') {
        designator = -1;
        for (int i = 21; i < len; ++i) {
            if (s[i] == '+' || s[i] == '-' || s[i] == 'Z') {
                designator = i;
                break;
            }
        }
        if (designator < 0)
            return 0;
        msec = ParseDigits(s, 21, designator - 20, -1);
        if (msec < 0 || msec > 999)
            return 0;
    }
    int zoneMinutes = 0;
    if (s[designator] != 'Z') {
        if (len - (designator + 1) != 5 || s[designator + 3] != ':')
            return 0;
        int zh = ParseDigits(s, designator + 2, 2, -1);
        int zm = ParseDigits(s, designator + 4 + 1, 2, -1);
        if (zh < 0 || zh > 24 || zm < 0 || zm > 59)
            return 0;
        zoneMinutes = zh * 60 + zm;
        if (s[designator] == '-')
            zoneMinutes = -zoneMinutes;
    }
    // A stamp that passes the checks but names no real moment (30 February, a leap second)
    // counts as unreadable: its row is dropped rather than the whole connection.
    TDateTime dt;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, dt))
        return 0;
    return dt + static_cast<double>(CurrentUtcOffsetMinutes() - zoneMinutes) / (24.0 * 60.0);
}

} // namespace cv
