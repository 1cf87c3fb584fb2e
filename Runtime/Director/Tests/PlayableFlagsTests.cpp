/*
 * Checks that a playable's restriction bits are answered independently through its handle: the
 * weights bit blocks weight setting only, the destruction bit blocks destruction only, and the
 * inputs bit blocks neither. Each case builds a playable with its flags, adds it to one shared
 * graph and asks the handle.
 */
#include <gtest/gtest.h>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
class RestrictedPlayable : public Playable
{
public:
    explicit RestrictedPlayable(uint32_t restrictions) { SetRestrictions(restrictions); }
};
}

TEST(PlayableFlags, WeightsAndDestructionFollowTheirOwnBitOnly)
{
    struct Case { uint32_t flags; bool canSetWeights; bool canDestroy; };
    const Case cases[] = {
        { 0, true, true },
        { kPlayableInputsFixed, true, true },
        { kPlayableWeightsFixed, false, true },
        { kPlayableNotDestroyable, true, false },
        { kPlayableInputsFixed | kPlayableWeightsFixed | kPlayableNotDestroyable, false, false },
    };
    PlayableGraph graph;
    for (const Case& c : cases)
    {
        RestrictedPlayable* playable = TOVAN_NEW(RestrictedPlayable, kMemDirector)(c.flags);
        graph.AddPlayable(*playable);
        const PlayableHandle handle = playable->GetHandle();
        EXPECT_EQ(handle.CanSetWeights(), c.canSetWeights) << c.flags;
        EXPECT_EQ(handle.CanDestroy(), c.canDestroy) << c.flags;
    }
    // A default handle has no playable whose flags could be read, so both questions must be
    // answered without following it.
    PlayableHandle none;
    EXPECT_TRUE(none.CanDestroy()) << "a handle naming nothing has nothing fixed";
    EXPECT_TRUE(none.CanSetWeights());
}
