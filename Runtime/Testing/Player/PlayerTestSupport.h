#pragma once
// What the player's tests share: the object model with every class registered and the manager
// slots resolved, a fake clock installed as the time manager's real time, and streamed writes and
// reads of one object in either byte order.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Testing/FakeClock.h"

class Object;

namespace playertests
{
void EnsurePlayerObjectModel();

// While alive, the time manager reads this clock and its sleeps advance it.
class ScopedFakeTimeManagerClock
{
public:
    explicit ScopedFakeTimeManagerClock(double startSeconds = 0.0);
    ~ScopedFakeTimeManagerClock();
    FakeClock clock;
    // Added to every sleep, so that the wait after it finds the budget spent.
    double sleepOvershoot = 0.000001;
    double sleptSeconds = 0.0;
    int sleeps = 0;
};

dynamic_array<uint8_t> WriteStreamed(Object& object, bool swapBytes = false);
bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b);
[[nodiscard]] bool ReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes, bool swapBytes = false);
}
