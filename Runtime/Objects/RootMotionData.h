#pragma once
// The data of "OnAnimatorMoveBuiltin": the root motion an animator sends its game object each
// frame. The first receiver that uses it marks it handled, so that later receivers (and the
// animator, which would otherwise place the Transform itself) leave the motion alone.
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct RootMotionData
{
    // World units moved this frame.
    Vector3f deltaPosition;
    // The new world rotation, normalised by the sender.
    Quaternionf targetRotation;
    // 1: the simulation decides the vertical motion; 0: the animation does.
    float gravityWeight = 1.0f;
    bool handled = false;
};
