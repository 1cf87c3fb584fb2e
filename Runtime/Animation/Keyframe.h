#pragma once
// One key of a float curve: a time in seconds, the value there, and the slopes arriving at and
// leaving the key (value units per second). Stored under "Keyframe", version 2.
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Keyframe
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;

    Keyframe() = default;
    // A key at `t` with value `v` and flat slopes.
    Keyframe(float t, float v) : time(t), value(v) {}

    bool operator==(const Keyframe& k) const { return time == k.time && value == k.value && inSlope == k.inSlope && outSlope == k.outSlope; }

    DECLARE_SERIALIZE_BLITTABLE(Keyframe)
};
static_assert(sizeof(Keyframe) == 16, "keys are read and written as one block");

template<class TransferFunction>
void Keyframe::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(time);
    TRANSFER(value);
    TRANSFER(inSlope);
    TRANSFER(outSlope);
}
