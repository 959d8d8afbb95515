/*
 * Reads decimal fields and ISO 8601 stamps out of the feed's text. ParseDigits is the general
 * reader: it cuts its window to the text, allows spaces around the digits and gives the caller's
 * default for anything else. Field takes a fast path over an all-digit field and falls back to
 * ParseDigits. ParseTimestamp checks the separators at fixed places, reads each part with Field,
 * checks its range, reads an optional fraction and a zone, and shifts the result by the gap
 * between the local offset and the stamp's zone. Every failure gives 0.
 */
#include "FeedText.h"

#include <cstdint>

namespace cv {

int ParseDigits(std::string_view text, int start, int count, int defaultValue) {
    // A start before 1 counts as 1. A start past the end, or a count of 0 or less, gives the
    // default. substr then cuts the window at the end of the text.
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
        // Checking after each digit keeps the accumulator well inside int64_t, because it never
        // exceeds INT32_MAX before the multiply.
        if (value > INT32_MAX)
            return defaultValue; // no caller has a use for a number this long
        ++i;
        ++digits;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    // For example, " 42 " gives 42, while "4 2" stops at the inner space, leaves i short of the
    // end and gives the default.
    if (digits == 0 || i != s.size())
        return defaultValue;
    return static_cast<int>(value);
}

namespace {

// ParseDigits of `count` characters at `offset` of `s` (inside it), without its detours when
// they are all digits, as a feed's stamps are.
int Field(std::string_view s, int offset, int count) {
    // Nine digits at most keep the int below overflow. The unsigned subtraction makes any
    // character below '0' wrap to a large number, so the single test d > 9 rejects characters on
    // both sides. The fallback adds 1 because ParseDigits counts from 1, and its default of -1
    // fails every range check of the caller.
    if (count <= 9) {
        int value = 0;
        int i = 0;
        for (; i < count; ++i) {
            const unsigned d = static_cast<unsigned char>(s[static_cast<size_t>(offset + i)]) - '0';
            if (d > 9)
                break;
            value = value * 10 + static_cast<int>(d);
        }
        if (i == count && count > 0)
            return value;
    }
    return ParseDigits(s, offset + 1, count, -1);
}

} // namespace

TDateTime ParseTimestamp(std::string_view text, int index, int count) {
    // Looks up the offset in force now on every call; the four-argument overload lets a caller
    // look it up once.
    return ParseTimestamp(text, index, count, CurrentUtcOffsetMinutes());
}

TDateTime ParseTimestamp(std::string_view text, int index, int count, int utcOffsetMinutes) {
    if (index < 1)
        index = 1;
    if (count <= 0 || static_cast<size_t>(index) > text.size())
        return 0;
    std::string_view s = text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
    const int len = static_cast<int>(s.size());
    // The shortest accepted form is the 20 characters of seconds followed by 'Z' at index 19.
    if (len < 20)
        return 0;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return 0;
    int year = Field(s, 0, 4);
    int month = Field(s, 5, 2);
    int day = Field(s, 8, 2);
    int hour = Field(s, 11, 2);
    int minute = Field(s, 14, 2);
    int second = Field(s, 17, 2);
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    char c = s[19];
    if (c != '+' && c != '-' && c != '.' && c != 'Z')
        return 0;
    int designator = 19;
    int msec = 0;
    // The search starts at 21, so the fraction has at least one digit. In "...:30.250+01:00" the
    // designator is at 23, so Field reads 3 digits and msec is 250.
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
        msec = Field(s, 20, designator - 20);
        if (msec < 0 || msec > 999)
            return 0;
    }
    int zoneMinutes = 0;
    if (s[designator] != 'Z') {
        // The zone must run exactly five characters to the end, in the form HH:MM.
        if (len - (designator + 1) != 5 || s[designator + 3] != ':')
            return 0;
        int zh = Field(s, designator + 1, 2);
        int zm = Field(s, designator + 4, 2);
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
    // For a stamp at +01:00, zoneMinutes is 60. With a local offset of 120, the result gains
    // 60/1440 of a day, so 08:15 becomes 09:15.
    return dt + static_cast<double>(utcOffsetMinutes - zoneMinutes) / (24.0 * 60.0);
}

} // namespace cv
