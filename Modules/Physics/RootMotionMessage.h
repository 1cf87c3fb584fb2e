#pragma once
// What an animator sends its game object each frame as root motion: the first receiver that
// uses it marks it handled, so that later receivers leave the motion alone.
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct RootMotionMessage
{
    // World units moved this frame.
    Vector3f deltaPosition;
    // The new world rotation, normalised by the sender.
    Quaternionf rotation;
    // 1: the simulation decides the vertical motion; 0: the animation does.
    float gravityWeight = 1.0f;
    bool handled = false;
};
