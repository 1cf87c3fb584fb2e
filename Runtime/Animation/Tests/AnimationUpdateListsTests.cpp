// The legacy animation lists: join order, changes during the walk, and which list each player
// loop slot walks.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationUpdateLists.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace updatelisttests
{
// The update hook records which component it was given, by the owner's address.
struct Recorder
{
    // Keyed by the owner's address, since the update hook is handed the component and not the list
    // node.
    std::map<const void*, std::string> names;
    std::vector<std::string> updates;
    std::vector<double> times;
    // Run from inside the update of the named component, so a test can change the lists in the
    // middle of a walk. They are plain function pointers and cannot capture.
    std::map<std::string, void (*)()> actions;
};
// Set by SetUp and cleared by TearDown. Member's constructor and RecordUpdate both write through
// it, so they work only while a test is running.
Recorder* s_Recorder = nullptr;
bool s_Playing = true;
bool s_InFixedStep = false;
void (*s_Slots[128])() = {};

// A list member owned by a plain component standing in for an Animation component.
struct Member
{
    AnimationListNode node;
    explicit Member(const char* name)
    {
        node.owner = NewObject<Transform>();
        s_Recorder->names[node.owner] = name;
    }
    ~Member()
    {
        // The node leaves its list before its owner is destroyed, so a list holds no node with a
        // dead owner. This also runs for nodes that are already out, like C in the removal test.
        node.Unlink();
        DestroySingleObject(node.owner);
    }
};

void RecordUpdate(Component& animation, double time)
{
    const std::string& name = s_Recorder->names[&animation];
    s_Recorder->updates.push_back(name);
    s_Recorder->times.push_back(time);
    // Looks up with find, because operator[] would insert a null function for a component without
    // an action and the call below would then go through it.
    auto action = s_Recorder->actions.find(name);
    if (action != s_Recorder->actions.end())
        action->second();
}

class AnimationUpdateListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        s_Recorder = &recorder;
        s_Playing = true;
        s_InFixedStep = false;
        LegacyAnimationHooks& hooks = GetLegacyAnimationHooks();
        // Saves the whole set of hooks. TearDown puts it back only after Destroy, which therefore
        // still runs with the test's hooks.
        saved = hooks;
        hooks.setPlayerLoopSlot = [](int32_t slot, void (*function)()) { s_Slots[slot] = function; };
        hooks.gameTime = [] { return 12.5; };
        hooks.isInFixedTimeStep = [] { return s_InFixedStep; };
        hooks.isWorldPlayingThisFrame = [] { return s_Playing; };
        hooks.updateAnimation = RecordUpdate;
        hooks.createInterface = nullptr;
        hooks.destroyInterface = nullptr;
        // Must come after the hooks are set: Create fills the player loop slots through
        // setPlayerLoopSlot, and here they have to land in s_Slots.
        AnimationUpdateLists::Create();
        lists = GetAnimationUpdateLists();
    }
    void TearDown() override
    {
        AnimationUpdateLists::Destroy();
        GetLegacyAnimationHooks() = saved;
        s_Recorder = nullptr;
    }
    std::vector<std::string> FromFront(AnimationListNode& head)
    {
        std::vector<std::string> names;
        // The list is a ring closed by its head, so the walk ends on returning to the head. The
        // head carries no component.
        for (AnimationListNode* n = head.next; n != &head; n = n->next)
            names.push_back(recorder.names[n->owner]);
        return names;
    }

    Recorder recorder;
    LegacyAnimationHooks saved;
    AnimationUpdateLists* lists = nullptr;
};

using Names = std::vector<std::string>;
}

using namespace updatelisttests;

TEST_F(AnimationUpdateListsTest, CreateFillsBothSlotsAndDestroyClearsTheGlobal)
{
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(s_Slots[kFixedStepAnimationSlot], &AnimationUpdateLists::Update);
    EXPECT_EQ(s_Slots[kAnimationUpdateSlot], &AnimationUpdateLists::Update);
    EXPECT_TRUE(lists->ordinary.IsEmptyHead());
    EXPECT_TRUE(lists->physicsRate.IsEmptyHead());

    // Destroy takes components still in a list out of it.
    Member a("A");
    a.node.JoinFront(lists->ordinary);
    // TearDown calls Destroy again after this, so it has to accept that the lists are already
    // gone.
    AnimationUpdateLists::Destroy();
    EXPECT_EQ(GetAnimationUpdateLists(), nullptr);
    EXPECT_FALSE(a.node.IsInList());
}

TEST_F(AnimationUpdateListsTest, ComponentsUpdateInJoinOrderAndTheListKeepsItsOrder)
{
    Member a("A"), b("B"), c("C");
    for (Member* m : {&a, &b, &c})
        m->node.JoinFront(lists->ordinary);
    AnimationUpdateLists::Update();
    EXPECT_EQ(recorder.updates, (Names{"A", "B", "C"}));
    EXPECT_EQ(recorder.times, (std::vector<double>{12.5, 12.5, 12.5}));
    // Each join goes to the front, which leaves C, B, A. Updating in join order therefore means
    // walking from the back, and the walk must leave this order intact.
    EXPECT_EQ(FromFront(lists->ordinary), (Names{"C", "B", "A"}));
}

TEST_F(AnimationUpdateListsTest, ChangesDuringTheWalkTakeEffectAsTheComponentsLeaveOrJoin)
{
    // Static, because the action below is a plain function pointer and cannot capture the members.
    static Member* s_C;
    static Member* s_D;
    Member a("A"), b("B"), c("C"), d("D");
    s_C = &c;
    s_D = &d;
    for (Member* m : {&a, &b, &c})
        m->node.JoinFront(lists->ordinary);
    // A removes C before C's turn and adds D, which waits for the next call.
    recorder.actions["A"] = [] {
        s_C->node.Unlink();
        s_D->node.JoinFront(GetAnimationUpdateLists()->ordinary);
    };
    AnimationUpdateLists::Update();
    EXPECT_EQ(recorder.updates, (Names{"A", "B"}));
    EXPECT_FALSE(c.node.IsInList());

    recorder.actions.clear();
    recorder.updates.clear();
    AnimationUpdateLists::Update();
    // D joined during A's turn and before B's, and it keeps that place: the order is as if each
    // component rejoined the list when its turn came.
    EXPECT_EQ(recorder.updates, (Names{"A", "D", "B"}));
}

TEST_F(AnimationUpdateListsTest, EachSlotWalksItsOwnListAndNeitherWhileTheWorldIsNotPlaying)
{
    Member fixed("Fixed"), frame("Frame");
    fixed.node.JoinFront(lists->physicsRate);
    frame.node.JoinFront(lists->ordinary);

    s_InFixedStep = true;
    // Both slots hold the same function. The fixed-step hook, not the slot, decides which list is
    // walked, so the flag is set before each call.
    s_Slots[kFixedStepAnimationSlot]();
    EXPECT_EQ(recorder.updates, (Names{"Fixed"}));
    s_InFixedStep = false;
    s_Slots[kAnimationUpdateSlot]();
    EXPECT_EQ(recorder.updates, (Names{"Fixed", "Frame"}));

    s_Playing = false;
    // Tries both kinds of step, since either list could be walked by mistake. The record must stay
    // as it was.
    for (bool inFixedStep : {true, false})
    {
        s_InFixedStep = inFixedStep;
        AnimationUpdateLists::Update();
    }
    EXPECT_EQ(recorder.updates, (Names{"Fixed", "Frame"}));
}
