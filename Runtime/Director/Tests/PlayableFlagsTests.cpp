#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include <gtest/gtest.h>

namespace
{
// The handle's version stands in for the playable's flags word.
uint32_t FlagsFromVersion(const PlayableHandle& handle) { return handle.version; }
}

TEST(PlayableFlags, WeightsAndDestructionFollowTheirOwnBitOnly)
{
    SetPlayableFlagsHook(&FlagsFromVersion);
    struct Case { uint32_t flags; bool canSetWeights; bool canDestroy; };
    const Case cases[] = {
        { 0, true, true },
        { kPlayableInputsFixed, true, true },
        { kPlayableWeightsFixed, false, true },
        { kPlayableNotDestroyable, true, false },
        { kPlayableInputsFixed | kPlayableWeightsFixed | kPlayableNotDestroyable, false, false },
    };
    for (const Case& c : cases)
    {
        PlayableHandle handle;
        handle.version = c.flags;
        EXPECT_EQ(handle.CanSetWeights(), c.canSetWeights) << c.flags;
        EXPECT_EQ(handle.CanDestroy(), c.canDestroy) << c.flags;
    }
    SetPlayableFlagsHook(nullptr);
    PlayableHandle plain;
    plain.version = kPlayableNotDestroyable;
    EXPECT_TRUE(plain.CanDestroy());
}
