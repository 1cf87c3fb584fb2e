// The legacy animation lists: the player-loop slots they fill and empty, the order a list keeps
// through a walk, and which list a walk takes inside and outside the fixed step.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace legacytest
{
namespace
{
using Names = std::vector<std::string>;

class AnimationUpdateListsTest : public LegacyAnimationTest
{
protected:
    // Moves the clock a second on and runs the player-loop slot as the frame would.
    Names RunSlotASecondLater(int32_t slot)
    {
        fired.clear();
        s_Clock.time += 1.0;
        PlayerLoopFunction update = GetPlayerLoopCallbacks().slots[slot];
        if (update == nullptr)
        {
            ADD_FAILURE() << "player-loop slot " << slot << " is empty";
            return Names{};
        }
        update();
        return FiredNames();
    }
    Names FromFront(AnimationListNode& head)
    {
        Names names;
        for (AnimationListNode* n = head.next; n != &head; n = n->next)
            names.push_back(n->owner->GetGameObject().GetName());
        return names;
    }
};

// The class set-up makes the lists; the module's start fills both slots, which then run without
// lists too, and its clean-up empties them.
TEST_F(AnimationUpdateListsTest, TheModuleStartFillsBothSlotsAndDestroyEmptiesTheLists)
{
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    ASSERT_NE(lists, nullptr);
    for (int32_t slot : {kFixedStepAnimationSlot, kAnimationUpdateSlot})
    {
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], &AnimationUpdateLists::Update);
        EXPECT_STREQ(GetPlayerLoopSlotWriter(slot).function, "AnimationUpdateLists::Update");
    }

    // Destroy takes components still in a list out of it.
    Animation& a = PlayingNamedEachSecond("A");
    ASSERT_TRUE(a.IsInManagerList());
    AnimationUpdateLists::Destroy();
    EXPECT_EQ(GetAnimationUpdateLists(), nullptr);
    EXPECT_FALSE(a.IsInManagerList());
    EXPECT_EQ(RunSlotASecondLater(kAnimationUpdateSlot), Names{}) << "no lists, nothing to walk";
    RemoveAnimationFrameSteps();
    for (int32_t slot : {kFixedStepAnimationSlot, kAnimationUpdateSlot})
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr);
    InstallAnimationFrameSteps();
    AnimationUpdateLists::Create();
    EXPECT_NE(GetAnimationUpdateLists(), nullptr);
}

// Both slots hold the same update: the fixed-step flag, not the slot, picks the list it walks.
TEST_F(AnimationUpdateListsTest, TheFixedStepFlagPicksTheListWalkedInJoinOrderAndTheListKeepsItsOrder)
{
    PlayingNamedEachSecond("A");
    PlayingNamedEachSecond("B");
    PlayingNamedEachSecond("C");
    Animation& fixed = PlayingNamedEachSecond("Fixed");
    fixed.SetAnimatePhysics(true);
    AnimationUpdateLists& lists = *GetAnimationUpdateLists();
    EXPECT_EQ(FromFront(lists.ordinary), (Names{"C", "B", "A"}));

    EXPECT_EQ(RunSlotASecondLater(kAnimationUpdateSlot), (Names{"A", "B", "C"}));
    EXPECT_EQ(FromFront(lists.ordinary), (Names{"C", "B", "A"}));
    s_Clock.inFixedStep = true;
    // The fixed-step component catches up on both seconds.
    EXPECT_EQ(RunSlotASecondLater(kFixedStepAnimationSlot), (Names{"Fixed", "Fixed"}));
    EXPECT_EQ(FromFront(lists.physicsRate), (Names{"Fixed"}));
}
}
}
