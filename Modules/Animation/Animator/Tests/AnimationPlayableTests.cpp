// The animation playable base: looking through playables of other kinds, the rebuild request that
// connecting raises, event weights and the dirty marks of a branch.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/Tests/TestAnimationPlayable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace animationplayabletest
{
using animatortest::TestAnimationPlayable;

// A playable of another output kind (audio, say): transparent to animation.
const int32_t kOtherKind = 1;

class AnimationPlayableTest : public ::testing::Test
{
protected:
    TestAnimationPlayable* Animation()
    {
        TestAnimationPlayable* p = TOVAN_NEW(TestAnimationPlayable, kMemDirector)();
        graph.AddPlayable(*p);
        return p;
    }
    Playable* Other()
    {
        Playable* p = TOVAN_NEW(Playable, kMemDirector)(kOtherKind);
        graph.AddPlayable(*p);
        return p;
    }
    PlayableGraph graph;
};

TEST_F(AnimationPlayableTest, PlayablesOfOtherKindsAreLookedThroughAlongTheSameIndex)
{
    TestAnimationPlayable* top = Animation();
    Playable* middle = Other();
    TestAnimationPlayable* bottom = Animation();
    TestAnimationPlayable* direct = Animation();
    // top input 0 <- middle; middle input 0 is empty, input 1 <- bottom; top input 1 <- direct.
    ASSERT_TRUE(Playable::Connect(middle, 0, top, -1));
    ASSERT_TRUE(Playable::Connect(direct, 0, top, -1));
    middle->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(bottom, 0, middle, -1));

    // Index 0 through the middle meets its empty port 0: no input.
    EXPECT_EQ(AnimationPlayable::GetAnimationInput(top, 0), nullptr);
    EXPECT_EQ(AnimationPlayable::GetAnimationInput(top, 1), direct);
    EXPECT_EQ(AnimationPlayable::GetAnimationInput(top, 2), nullptr);
    EXPECT_EQ(AnimationPlayable::GetAnimationInput(nullptr, 0), nullptr);
    // Along index 1 the middle leads to the bottom playable.
    EXPECT_EQ(AnimationPlayable::GetAnimationInput(middle, 1), bottom);

    // Forwarded operations reach exactly what GetAnimationInput reaches.
    AnimationPlayableList controllers;
    top->CollectControllerPlayables(controllers);
    EXPECT_EQ(direct->controllerCollections, 1);
    EXPECT_EQ(bottom->controllerCollections, 0);
}

TEST_F(AnimationPlayableTest, ConnectingAsksForARebuildUpToTheCommit)
{
    TestAnimationPlayable* top = Animation();
    TestAnimationPlayable* middle = Animation();
    TestAnimationPlayable* leaf = Animation();
    ASSERT_TRUE(Playable::Connect(middle, 0, top, -1));
    top->CommitBindings(AnimationEvaluationConstant(), nullptr);
    EXPECT_FALSE(top->NeedsBindingRebuild());

    ASSERT_TRUE(Playable::Connect(leaf, 0, middle, -1));
    EXPECT_TRUE(middle->NeedsBindingRebuild());
    EXPECT_TRUE(top->NeedsBindingRebuild());
    EXPECT_FALSE(leaf->NeedsBindingRebuild());
    top->CommitBindings(AnimationEvaluationConstant(), nullptr);
    EXPECT_FALSE(top->NeedsBindingRebuild());
    EXPECT_FALSE(middle->NeedsBindingRebuild());
}

TEST_F(AnimationPlayableTest, EventsReachInputsOfWeightZero)
{
    TestAnimationPlayable* top = Animation();
    TestAnimationPlayable* a = Animation();
    TestAnimationPlayable* b = Animation();
    ASSERT_TRUE(Playable::Connect(a, 0, top, -1));
    ASSERT_TRUE(Playable::Connect(b, 0, top, -1));
    top->SetInputWeight(0, 0.0f);
    top->SetInputWeight(1, 0.25f);
    AnimationEventList events;
    top->CollectAnimationEvents(events, 0.5f);
    ASSERT_EQ(a->eventWeights.size(), 1u);
    EXPECT_EQ(a->eventWeights[0], 0.0f);
    ASSERT_EQ(b->eventWeights.size(), 1u);
    EXPECT_EQ(b->eventWeights[0], 0.125f);
}

TEST_F(AnimationPlayableTest, DirtyBindingsMarkTheTopOfASingleParentBranch)
{
    TestAnimationPlayable* top = Animation();
    TestAnimationPlayable* middle = Animation();
    TestAnimationPlayable* leaf = Animation();
    ASSERT_TRUE(Playable::Connect(middle, 0, top, -1));
    ASSERT_TRUE(Playable::Connect(leaf, 0, middle, -1));
    AnimationPlayable::MarkBindingsDirty(*leaf);
    EXPECT_TRUE(leaf->GetBindingsDirty());
    EXPECT_TRUE(top->GetDescendantDirty());
    EXPECT_FALSE(middle->GetDescendantDirty());
    leaf->AllocateBindings(AnimationEvaluationConstant(), nullptr);
    EXPECT_FALSE(leaf->GetBindingsDirty());
    EXPECT_TRUE(leaf->GetBindingsAllocated());

    // Below a playable of another kind the walk ends there, at the last animation playable.
    TestAnimationPlayable* under = Animation();
    Playable* other = Other();
    ASSERT_TRUE(Playable::Connect(under, 0, other, -1));
    TestAnimationPlayable* lone = Animation();
    ASSERT_TRUE(Playable::Connect(lone, 0, under, -1));
    AnimationPlayable::MarkBindingsDirty(*lone);
    EXPECT_TRUE(under->GetDescendantDirty());
}
}
