#pragma once
// The slot check of every script call that binds a random-write target.
#include <cstdint>
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Raises IndexOutOfRangeException for a slot below 0 or not below the device's number of
// random-write targets; returns otherwise.
inline void RaiseUnlessRandomWriteIndex(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    const int32_t count = GetGraphicsCaps().randomWriteTargetCount;
    if (index >= count)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, count);
}
