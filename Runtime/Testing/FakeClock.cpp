#include "Runtime/Testing/FakeClock.h"

uint64_t FakeClock::NowMicroseconds() const
{
    double seconds = Now();
    return seconds <= 0.0 ? 0 : static_cast<uint64_t>(seconds * 1000000.0 + 0.5);
}

void FakeClock::Advance(double seconds)
{
    // Several threads may advance the clock at once; none of their steps is lost.
    double current = m_Seconds.load();
    while (!m_Seconds.compare_exchange_weak(current, current + seconds))
    {
    }
}
