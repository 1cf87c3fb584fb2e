#pragma once
// What scripts may change of a playable: the restrictions word its class sets. A handle naming
// no playable has nothing fixed.
#include <cstdint>
#include "Runtime/Director/PlayableHandles.h"

enum PlayableRestrictions : uint32_t
{
    kPlayableInputsFixed = 1u << 0,
    kPlayableWeightsFixed = 1u << 1,
    kPlayableNotDestroyable = 1u << 2,
};

uint32_t GetPlayableFlags(const PlayableHandle& handle);

template <>
bool PlayableHandle::CanSetWeights() const;
template <>
bool PlayableHandle::CanDestroy() const;
