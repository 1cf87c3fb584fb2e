#pragma once
// Step timings for the world's profile.
#include <cstdint>

namespace Physics2DKit
{
// Reads the monotonic clock: wall-clock changes (a time sync, a daylight switch) never make a
// step look negative or hours long.
class b2Timer
{
public:
    b2Timer() { Reset(); }
    void Reset();
    // Milliseconds since construction or the last Reset.
    float GetMilliseconds() const;

private:
    int64_t m_start_sec;
    int64_t m_start_usec;
};
}
