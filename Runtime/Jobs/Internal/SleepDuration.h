#pragma once
// Seconds to the nanosleep duration, with microsecond resolution: 0.0000015 s sleeps 1 us.
// The whole seconds come from the single-precision value, as the engine always measured them.
#include <ctime>

inline timespec SleepDuration(double seconds)
{
    // Negative and NaN durations only yield; beyond a year the value is cut to a year, since
    // converting larger values to an integer is undefined.
    const double kLongestSleep = 365.0 * 24 * 3600;
    if (!(seconds > 0.0))
        seconds = 0.0;
    if (seconds > kLongestSleep)
        seconds = kLongestSleep;
    long whole = static_cast<long>(static_cast<float>(seconds));
    long nanoseconds = static_cast<long>(static_cast<int>((seconds - static_cast<double>(whole)) * 1000000.0)) * 1000;
    // Rounding to single precision moves the whole seconds for large values: keep the rest valid.
    if (nanoseconds < 0)
        nanoseconds = 0;
    if (nanoseconds > 999999000)
        nanoseconds = 999999000;
    timespec duration;
    duration.tv_sec = whole;
    duration.tv_nsec = nanoseconds;
    return duration;
}
