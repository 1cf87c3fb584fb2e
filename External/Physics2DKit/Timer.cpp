/*
 * Measures elapsed time as the difference between two monotonic clock readings.
 */
#include "External/Physics2DKit/Timer.h"

#include <time.h>

namespace Physics2DKit
{
namespace
{
void ReadMonotonicClock(int64_t* seconds, int64_t* microseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *seconds = int64_t(now.tv_sec);
    *microseconds = int64_t(now.tv_nsec / 1000);
}
}

void b2Timer::Reset()
{
    ReadMonotonicClock(&m_start_sec, &m_start_usec);
}

float b2Timer::GetMilliseconds() const
{
    int64_t seconds, microseconds;
    ReadMonotonicClock(&seconds, &microseconds);
    // The microsecond part may be negative: from 1.9 s to 2.1 s it is 1000 - 800 = 200 ms.
    return 1000.0f * float(seconds - m_start_sec) + 0.001f * float(microseconds - m_start_usec);
}
}
