#pragma once
// The transition a layer is in, as queries hand it to scripts (the managed record has this
// layout: six 32-bit fields).
#include <cstdint>

struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t userNameHash = 0;
    int32_t nameHash = 0;
    float normalizedTime = 0.0f;
    // The transition starts from any state.
    bool anyState = false;
    int32_t transitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24, "the managed layout");
