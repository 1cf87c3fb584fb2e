/*
 * Turns the process's start-up time into the transport's millisecond counter, draws random words
 * from one generator shared by all threads, and does the arithmetic of the send budget. The
 * generator's state is touched only under its own lock. The bucket has no lock and reads no clock:
 * callers pass the current time in, and each Configure or Consume moves lastRefill up to it.
 */
#include "Modules/VIVERE/TransportClock.h"
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/random.h>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

uint32_t GetTimeMs()
{
    // Through 64 bits: the product passes 2^32 after about 49.7 days and wraps like the counter.
    return uint32_t(uint64_t(GetTimeSinceStartup() * 1000.0));
}

double GetTimeMsPrecise()
{
    return GetTimeSinceStartup() * 1000.0;
}

namespace
{
struct RandomState
{
    Mutex lock;
    bool seeded = false;
    uint32_t x = 0, y = 0, z = 0, w = 0;
};

RandomState& Random()
{
    static RandomState state;
    return state;
}

// The caller holds the lock. The four words are never all zero, a state xorshift could not leave:
// t = 0 still gives y = 1.
void SeedLocked(RandomState& state, uint32_t t)
{
    state.x = t;
    state.y = 1812433253u * state.x + 1;
    state.z = 1812433253u * state.y + 1;
    state.w = 1812433253u * state.z + 1;
    state.seeded = true;
}

uint32_t SystemRandomWord()
{
    // A signal may interrupt the call, hence the retry; a word that did not arrive whole is
    // replaced by one mixed from the clocks.
    uint32_t word = 0;
    ssize_t got;
    do
        got = getrandom(&word, sizeof(word), 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof(word)))
        word = uint32_t(time(nullptr)) ^ uint32_t(uint64_t(GetTimeMsPrecise() * 1000.0));
    return word;
}
}

void SeedTransportRandom(uint32_t t)
{
    RandomState& state = Random();
    Mutex::AutoLock lock(state.lock);
    SeedLocked(state, t);
}

uint32_t NextRandom()
{
    RandomState& state = Random();
    Mutex::AutoLock lock(state.lock);
    if (!state.seeded)
        SeedLocked(state, SystemRandomWord());
    const uint32_t s = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ s ^ (s >> 8);
    return state.w;
}

uint32_t NextOddRandom()
{
    return NextRandom() | 1u;
}

void BandwidthBucket::Reset()
{
    *this = BandwidthBucket();
}

void BandwidthBucket::Restart()
{
    rate = 0;
    capacity = 0;
    tokens = 0;
    lastRefill = 0;
}

void BandwidthBucket::Configure(uint32_t now, uint32_t bandwidth, bool fillUp, float peakFactor)
{
    // With this argument order a NaN factor also yields 1.
    const float factor = std::max(1.0f, peakFactor);
    // A script may hand any factor: the capacity is clamped before it becomes an integer.
    const float limit = 2147483647.0f;
    if (float(bandwidth) / factor < 268435456.0f)
    {
        maxRate = rate = bandwidth;
        const float burst = float(bandwidth) * factor;
        capacity = burst >= limit ? INT32_MAX : int32_t(burst);
    }
    else
    {
        if (fillUp)
            WarningStringFormat("initial bandwidth is to high {%d} and will be set to 0xFFFFFFF bytes per sec", int(bandwidth));
        maxRate = rate = kMaxRate;
        const float burst = factor * 268435456.0f;
        capacity = burst >= limit ? INT32_MAX : int32_t(burst);
    }
    // Without filling up, saved tokens are cut to one second's worth: 5000 tokens at a new rate of
    // 3000 become 3000.
    if (fillUp)
        tokens = capacity;
    else if (uint32_t(tokens) > rate)
        tokens = int32_t(rate);
    lastRefill = now;
}

void BandwidthBucket::SetRate(uint32_t newRate)
{
    rate = std::min(newRate, maxRate);
}

uint32_t BandwidthBucket::Consume(uint32_t now, uint32_t size)
{
    // Unsigned subtraction stays right when the clock wraps between two calls.
    const uint32_t elapsed = now - lastRefill;
    const int64_t refilled = int64_t(tokens) + int64_t(uint64_t(rate) * elapsed / 1000u);
    tokens = int32_t(std::min<int64_t>(refilled, capacity));
    lastRefill = now;
    if (int64_t(size) <= int64_t(tokens))
    {
        tokens -= int32_t(size);
        return 0;
    }
    // After Restart the rate is 0, and the division below needs a rate above it.
    if (rate == 0)
        return 0xFFFFFFFFu;
    // For example, 1200 bytes wanted with 700 tokens at a rate of 10000 gives a wait of 50 ms.
    const float wait = float(double(int64_t(size) - tokens) * 1000.0 / double(rate));
    return wait >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(wait);
}

void BandwidthBucket::ChargePacketOverhead()
{
    tokens = std::max(tokens - kPacketOverhead, 0);
}

void BandwidthBucket::Refund(uint16_t size)
{
    // Summed in 64 bits, so the addition cannot overflow before it is capped.
    tokens = int32_t(std::min<int64_t>(int64_t(tokens) + size, capacity));
}
