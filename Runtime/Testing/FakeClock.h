#pragma once
// A clock that moves only when the test moves it, for code that takes its time from a hook
// (a function and a user pointer): install FakeClock::Read with the clock as user data, then
//   clock.Advance(6.0);   // six seconds have passed, without waiting for them
#include <atomic>
#include <cstdint>

class FakeClock
{
public:
    explicit FakeClock(double startSeconds = 0.0) : m_Seconds(startSeconds) {}

    double Now() const { return m_Seconds.load(); }
    // Whole microseconds since the clock's zero.
    uint64_t NowMicroseconds() const;
    void Set(double seconds) { m_Seconds.store(seconds); }
    void Advance(double seconds);

    // For time-source hooks that take a function and a user pointer.
    static double Read(void* clock) { return static_cast<FakeClock*>(clock)->Now(); }

private:
    std::atomic<double> m_Seconds;
};
