#pragma once
// The flags word of a playable, read through a hook that the playables framework sets when it
// starts. Without the hook every playable reads as flags 0: nothing fixed, destroyable.
#include <cstdint>

struct PlayableHandle;

enum PlayableFlags : uint32_t
{
    kPlayableInputsFixed = 1u << 0,
    kPlayableWeightsFixed = 1u << 1,
    kPlayableNotDestroyable = 1u << 2,
};

typedef uint32_t (*PlayableFlagsFunction)(const PlayableHandle& handle);
void SetPlayableFlagsHook(PlayableFlagsFunction flags);
uint32_t GetPlayableFlags(const PlayableHandle& handle);
