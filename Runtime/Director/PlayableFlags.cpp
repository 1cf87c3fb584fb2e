#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"

namespace
{
PlayableFlagsFunction s_Flags = nullptr;
}

void SetPlayableFlagsHook(PlayableFlagsFunction flags)
{
    s_Flags = flags;
}

uint32_t GetPlayableFlags(const PlayableHandle& handle)
{
    return s_Flags != nullptr ? s_Flags(handle) : 0u;
}

bool PlayableHandle::CanSetWeights() const
{
    return (GetPlayableFlags(*this) & kPlayableWeightsFixed) == 0;
}

bool PlayableHandle::CanDestroy() const
{
    return (GetPlayableFlags(*this) & kPlayableNotDestroyable) == 0;
}
