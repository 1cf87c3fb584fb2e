#pragma once
// One clip an Animator state plays, with its blend weight: what clip queries fill and scripts
// receive, and what animation events report as their sending clip.
#include "Runtime/Transfer/InstanceID.h"

struct AnimatorClipInfo
{
    InstanceID clipInstanceID = kInstanceIDNone;
    float weight = 0.0f;
};
