/*
 * Reads a playable's restrictions through its handle and derives the weight and destroy
 * permissions; a handle without a target gives 0, so both are granted.
 */
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/Playable.h"

uint32_t GetPlayableFlags(const PlayableHandle& handle)
{
    const Playable* playable = static_cast<const Playable*>(handle.Target());
    return playable != nullptr ? playable->GetRestrictions() : 0u;
}

template <>
bool PlayableHandle::CanSetWeights() const
{
    return (GetPlayableFlags(*this) & kPlayableWeightsFixed) == 0;
}

template <>
bool PlayableHandle::CanDestroy() const
{
    return (GetPlayableFlags(*this) & kPlayableNotDestroyable) == 0;
}
