#pragma once
// Checks of values the animation math computes through the processor's estimates (the reciprocal
// square root that normalises a rotation, the reciprocal that divides): the last bits of those
// estimates differ from one processor to the next, so such values are compared lane by lane
// within a tolerance, never bit for bit.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationMath.h"

// A few units in the last place of a unit-length value.
inline constexpr float kEstimateTolerance = 1e-6f;

inline void ExpectLanesNear(const float4& actual, const float4& expected, float tolerance = kEstimateTolerance, const char* what = "")
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(actual[lane], expected[lane], tolerance) << what << " lane " << lane;
}
