/*
 * Converts between calendar text, Unix seconds and tick counts with integer arithmetic alone.
 * Reading turns the checked fields into whole days, then seconds, then ticks; writing divides the
 * ticks back into year cycles, a month and a time of day. Both directions use the same table of
 * days before each month, and no state is kept between calls.
 */
#include "Runtime/Core/Version/DateTime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include <cstdio>
#include <sys/time.h>

namespace
{
const int64_t kTicksPerDay = 86400 * kDateTimeTicksPerSecond;
const int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// month must be 1 to 12, because the entry before it is read as well. December is 365 - 334 = 31.
int32_t DaysInMonth(int32_t year, int32_t month)
{
    const int32_t* table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    return table[month] - table[month - 1];
}
}

bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

DateTime DateTimeFromText(const char* text)
{
    unsigned year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    char fraction[8] = {};
    if (text != nullptr)
        sscanf(text, "%4u-%2u-%2uT%2u:%2u:%2u.%7[0-9]", &year, &month, &day, &hour, &minute, &second, fraction);

    // The month indexes a table and every field feeds 64-bit arithmetic; "%u" also accepts a
    // sign, so "-1" arrives as a huge value. Every field is compared unsigned, so such a value
    // can never pass as a small one. Refuse anything outside the calendar.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > unsigned(DaysInMonth(int32_t(year), int32_t(month)))
        || hour > 23 || minute > 59 || second > 59)
    {
        // text is not null here: a null text leaves the defaults, which pass the check.
        ErrorStringFormat("Invalid date and time '%.64s'", text);
        return DateTime();
    }

    // A short fraction is padded to seven digits: ".25" reads as 25, and five more zeros make it
    // 2500000 ticks.
    int64_t fractionTicks = 0;
    int digits = 0;
    for (; fraction[digits] != '\0'; ++digits)
        fractionTicks = fractionTicks * 10 + (fraction[digits] - '0');
    for (; digits < 7; ++digits)
        fractionTicks *= 10;

    // Only completed years add leap days. For 1970, y is 1969 and the days are 718685 + 492 - 19 +
    // 4 = 719162, which is kUnixEpochDateTimeTicks in days.
    int64_t y = int64_t(year) - 1;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(int32_t(year)) ? 1 : 0][month - 1] + (day - 1);
    int64_t seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return DateTime{seconds * kDateTimeTicksPerSecond + fractionTicks};
}

bool DateTimeToText(DateTime time, core::string& out, int fractionMode)
{
    out.clear();
    if (time.ticks < 0)
        return false;

    int64_t days = time.ticks / kTicksPerDay;
    int64_t timeOfDay = time.ticks % kTicksPerDay;
    // Whole 400-, 100-, 4- and 1-year cycles; the last year of each cycle is the longer one.
    int64_t cycles400 = days / 146097;
    days -= cycles400 * 146097;
    // The last day of a 400-year cycle is day 146096, which divides to 4. Without the limit of 3,
    // 31 December 400 would come out as 1 January 401.
    int64_t cycles100 = days / 36524;
    if (cycles100 == 4)
        cycles100 = 3;
    days -= cycles100 * 36524;
    int64_t cycles4 = days / 1461;
    days -= cycles4 * 1461;
    int64_t years = days / 365;
    if (years == 4)
        years = 3;
    days -= years * 365;
    int32_t year = int32_t(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1);

    const int32_t* table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    int32_t month = 1;
    // days counts from 0 within the year: day 59 of a common year passes 31 and 59, stops before
    // 90, and is 1 March.
    while (month < 12 && days >= table[month])
        ++month;
    int32_t day = int32_t(days - table[month - 1]) + 1;

    int64_t totalSeconds = timeOfDay / kDateTimeTicksPerSecond;
    int64_t fraction = timeOfDay % kDateTimeTicksPerSecond;
    out = FormatString("%04i-%02i-%02iT%02i:%02i:%02i", year, month, day,
        int(totalSeconds / 3600), int(totalSeconds / 60 % 60), int(totalSeconds % 60));

    if (fractionMode == 0 || (fractionMode < 0 && fraction == 0))
        return true;
    char digits[16];
    int length = snprintf(digits, sizeof(digits), ".%07lu", (unsigned long)fraction);
    if (fractionMode == -1)
        while (length > 1 && digits[length - 1] == '0')
            --length;
    out.append(digits, size_t(length));
    return true;
}

int64_t UnixSecondsToDateTimeTicks(int64_t seconds)
{
    // Beyond about 29,000 years either way the product leaves the int64 range.
    const int64_t kMaxSeconds = (INT64_MAX - kUnixEpochDateTimeTicks) / kDateTimeTicksPerSecond;
    // The lower limit needs no epoch term, since adding the positive epoch can only move the
    // product away from INT64_MIN.
    const int64_t kMinSeconds = INT64_MIN / kDateTimeTicksPerSecond;
    if (seconds > kMaxSeconds)
        return INT64_MAX;
    if (seconds < kMinSeconds)
        return INT64_MIN;
    return seconds * kDateTimeTicksPerSecond + kUnixEpochDateTimeTicks;
}

DateTime DateTimeNow()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return DateTime{int64_t(now.tv_sec) * kDateTimeTicksPerSecond + int64_t(now.tv_usec) * 10 + kUnixEpochDateTimeTicks};
}

DateTime DateTimeTruncateToSeconds(DateTime time)
{
    return DateTime{time.ticks / kDateTimeTicksPerSecond * kDateTimeTicksPerSecond};
}

int64_t DateTimeSecondsBetween(DateTime a, DateTime b)
{
    // Wider arithmetic: saturated tick values may lie further apart than int64 can hold.
    return int64_t((__int128(b.ticks) - a.ticks) / kDateTimeTicksPerSecond);
}
