/*
 * Prepares the object model once, redirects the time manager to a fake clock, and moves one object
 * to and from bytes in memory. The clock object passes itself as the user pointer, which the two
 * free callbacks cast back to read or advance the time. Writing and reading take the byte order as
 * an argument, so a round trip needs the same swapBytes value on both sides.
 */
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include "Runtime/Transfer/Transfer.h"

namespace playertests
{
void EnsurePlayerObjectModel()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    testclasses::EnsureObjectModel();
    InitializeManagerContextTypes();
    // The persistent manager registers these when the engine starts; type-tree reads of older
    // stored types need them.
    RegisterAllStoredValueConversions();
}

namespace
{
void Sleep(double seconds, void* user)
{
    ScopedFakeTimeManagerClock& scoped = *static_cast<ScopedFakeTimeManagerClock*>(user);
    scoped.sleptSeconds += seconds;
    ++scoped.sleeps;
    // The overshoot moves the clock but is not counted as slept: with the default, a sleep of 0.01
    // advances the clock by 0.010001 and adds 0.01 to sleptSeconds.
    scoped.clock.Advance(seconds + scoped.sleepOvershoot);
}

double Read(void* user)
{
    return static_cast<ScopedFakeTimeManagerClock*>(user)->clock.Now();
}
}

ScopedFakeTimeManagerClock::ScopedFakeTimeManagerClock(double startSeconds) : clock(startSeconds)
{
    // The time manager now holds a raw pointer to this object, which must stay at its address
    // until the destructor resets the clock.
    SetTimeManagerClock({&Read, &Sleep, this});
}

ScopedFakeTimeManagerClock::~ScopedFakeTimeManagerClock()
{
    ResetTimeManagerClock();
}

dynamic_array<uint8_t> WriteStreamed(Object& object, bool swapBytes)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, swapBytes);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // Two empty arrays are equal, and the check keeps their data pointers away from memcmp.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}

bool ReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes, bool swapBytes)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, object.GetMemoryLabel(), swapBytes);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}
}
