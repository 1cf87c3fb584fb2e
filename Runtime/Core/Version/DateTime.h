#pragma once
// Points in time as counts of 100-nanosecond ticks since 0001-01-01T00:00:00 (proleptic
// Gregorian calendar, no time zone). Ticks 0 means "no time".
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int64_t kDateTimeTicksPerSecond = 10000000;
const int64_t kUnixEpochDateTimeTicks = 621355968000000000;

struct DateTime
{
    int64_t ticks = 0;

    friend constexpr bool operator<(DateTime a, DateTime b) { return a.ticks < b.ticks; }
    friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks == b.ticks; }
};

// Reads "YYYY-MM-DDThh:mm:ss.fffffff"; the text may stop after any field (missing fields are the
// start of year 1) and the fraction has up to seven digits. A field outside its calendar range
// (year 1-9999, month 1-12, a day the month has, hour 0-23, minute and second 0-59) logs an error
// and gives ticks 0.
DateTime DateTimeFromText(const char* text);

// Writes "YYYY-MM-DDThh:mm:ss" and, by fractionMode: > 0 always ".fffffff"; 0 never; < 0 only
// when the fraction is not zero, with -1 dropping its trailing zeros. Negative ticks name no date:
// the text is left empty and the result is false.
bool DateTimeToText(DateTime time, core::string& out, int fractionMode);

// seconds x 10,000,000 + the Unix epoch, kept within the int64 range.
int64_t UnixSecondsToDateTimeTicks(int64_t seconds);
// The current time of day from the system clock, to the microsecond.
DateTime DateTimeNow();
// Rounded towards zero to a whole second.
DateTime DateTimeTruncateToSeconds(DateTime time);
// (b - a) in whole seconds, rounded towards zero.
int64_t DateTimeSecondsBetween(DateTime a, DateTime b);

bool IsLeapYear(int32_t year);

// A difference of the high-resolution clock in nanoseconds: the clock counts nanoseconds here.
inline uint64_t TimeTicksToNanoseconds(uint64_t value) { return value; }
