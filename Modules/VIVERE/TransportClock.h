#pragma once
// The small helpers every part of the transport leans on: its millisecond clock, the random source
// of session ids and first sequence numbers, the wrap-around tests of 32-, 16- and 8-bit counters,
// an atomic pointer exchange, and the token bucket that paces a connection's sending.
//
// Every time of the transport is an unsigned 32-bit count of milliseconds that wraps after about
// 49.7 days; times are compared only with IsNewer32.
#include <atomic>
#include <cstdint>

// Seconds since start-up × 1000, truncated; safe from any thread.
uint32_t GetTimeMs();
// The same without truncation.
double GetTimeMsPrecise();

// A clock a wheel or a test can stand in for the transport clock.
typedef uint32_t (*TransportClockFunction)(void* user);
inline uint32_t ReadTransportClock(void*) { return GetTimeMs(); }

// The next word of the process-wide xorshift-128 generator. The state is seeded once, on the
// first draw, from the system's random source, and updated under a lock: session ids and
// connection tokens come from it, so they must not be guessable from the start time, and two
// threads drawing at once must not tear the state.
uint32_t NextRandom();
// NextRandom with bit 0 set: never 0, so its low 16 bits make a non-zero session id.
uint32_t NextOddRandom();
// Seeds the generator as its first draw would from the word t (x = t, then y, z, w each
// 1812433253 × the previous + 1), so that a sequence can be reproduced.
void SeedTransportRandom(uint32_t t);

// Whether a is later than b on a wrapping counter; exactly half the range apart, the smaller
// value counts as the later one.
constexpr bool IsNewer32(uint32_t a, uint32_t b)
{
    return (a > b && a - b < 0x80000000u) || (a < b && b - a >= 0x80000000u);
}
constexpr bool IsNewer16(uint16_t a, uint16_t b)
{
    return (a > b && a - b <= 0x7FFF) || (a < b && b - a > 0x7FFF);
}
constexpr bool IsNewer8(uint8_t a, uint8_t b)
{
    return (a > b && a - b <= 0x7F) || (a < b && b - a > 0x7F);
}

// Stores value and answers what the slot held, in one atomic step (the newest state-update
// message replaces the one not yet taken).
template<class T>
T* ExchangePointer(std::atomic<T*>& slot, T* value)
{
    return slot.exchange(value, std::memory_order_acq_rel);
}

// A connection's sending budget: tokens refill at `rate` bytes per second up to `capacity`. Used
// only by the worker that serves the connection.
struct BandwidthBucket
{
    static constexpr uint32_t kMaxRate = 0xFFFFFFF;
    static constexpr int32_t kPacketOverhead = 48;

    uint32_t maxRate = 0;
    uint32_t rate = 0;
    int32_t capacity = 0;
    int32_t tokens = 0;
    uint32_t lastRefill = 0;

    void Reset();
    // Keeps maxRate.
    void Restart();
    // Sets the rates to the bandwidth (capped at kMaxRate, with the warning "initial bandwidth is
    // to high {%d} and will be set to 0xFFFFFFF bytes per sec" when filling up) and the capacity
    // to bandwidth × the peak factor (at least 1); fillUp gives a full burst, otherwise the
    // tokens are kept up to the new rate.
    void Configure(uint32_t now, uint32_t bandwidth, bool fillUp, float peakFactor);
    void SetRate(uint32_t newRate);
    // Refills, then takes size bytes and answers 0, or answers the milliseconds to wait and takes
    // nothing. A bucket without a rate never has room: it answers 0xFFFFFFFF.
    uint32_t Consume(uint32_t now, uint32_t size);
    void ChargePacketOverhead();
    // Gives back reserved budget a finished packet did not use, never above capacity.
    void Refund(uint16_t size);
};
