// The legacy Animation component as stored (by the engine and by the independent writer, older
// versions and renamed fields included), its default clip, and its clips and states: legacy
// checks, cropped and replacing copies, removal by name and by clip, owned copies.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Testing/Animation/IndependentStoredForm.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TypeTree.h"

namespace legacytest
{
namespace
{
// Follows the component from stored bytes to destruction, checking entries, states, owned copies
// and captured log lines after each action. The stored-form tests read into a component on a new
// object, so the checked values come from the read itself. The clip tests rest on one distinction:
// a clip added whole under its own name is used as it is, while another name or a frame range
// makes a copy that the component owns. States are built on demand by the first query, so a log
// capture has to be open before that query to see what the building reports.
class AnimationComponentTest : public LegacyAnimationTest
{
};

TEST_F(AnimationComponentTest, IndependentlyWrittenFormsOfEveryVersionRead)
{
    // Pairs the options handed to the independent writer with the culling type expected after
    // reading. A version 2 flag maps straight to 1 or 0, while version 3 values 1, 2 and 3 all
    // come back as 1. The rows with a name option store a field under its other name and must read
    // the same as the rows without it.
    struct Case
    {
        std::vector<std::string> options;
        int32_t cullingType;
    } cases[] = {
        {{"--version", "2", "--only-if-visible", "1"}, 1},
        {{"--version", "2", "--only-if-visible", "0"}, 0},
        {{"--version", "2", "--only-if-visible", "1", "--visible-name", "m_AnimateIfVisible"}, 1},
        {{"--version", "1"}, 0},
        // Only version 2 stored the flag: in other versions it is no culling setting.
        {{"--version", "1", "--only-if-visible", "1"}, 0},
        {{"--version", "3", "--culling", "1"}, 1},
        {{"--version", "3", "--culling", "2"}, 1},
        {{"--version", "3", "--culling", "3"}, 1},
        {{"--version", "3", "--culling", "1", "--physics-name", "m_PlayFixedFrameRate"}, 1},
    };
    for (const Case& c : cases)
    {
        // Every case runs through the same assertions, so the joined options are what tells a
        // failing row from the others.
        std::string name;
        for (const std::string& o : c.options)
            name += o + " ";
        // A new object and component for each case keep a value read in one case from passing for
        // the next one's.
        GameObject* go = Node("Stored");
        Animation* read = AddTo<Animation>(*go);
        // A form that can't be read ends the whole test here, so the cases after it don't run.
        ASSERT_TRUE(ReadIndependentStoredForm(*read, "Modules/Animation/Legacy/Tests/animation_fixture.py", c.options)) << name;
        EXPECT_EQ(read->GetCullingType(), c.cullingType) << name;
        // No option sets these values, so they must come out alike whatever the version. The last
        // row also proves the renamed physics field, which still has to read as true.
        EXPECT_EQ(read->GetWrapMode(), 2) << name;
        EXPECT_FALSE(read->GetPlayAutomatically()) << name;
        EXPECT_TRUE(read->GetAnimatePhysics()) << name;
        EXPECT_EQ(read->GetClipCount(), 2) << name;
    }
}

TEST_F(AnimationComponentTest, TheEngineWritesVersionThreeWithItsFieldsInOrder)
{
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {Clip("Walk"), Clip("Run")});
    animation->SetWrapMode(kWrapPingPong);
    // 3 is stored on purpose: after the round trip below it reads as 1, just as a stored 3 does in
    // the version table.
    animation->SetCullingType(3);
    animation->SetAnimatePhysics(true);
    TypeTree tree;
    GenerateObjectTypeTree(*animation, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> names;
    // Steps from sibling to sibling below the root, so only the component's own fields are
    // collected, not what is nested inside the arrays.
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.GetName());
    // Compared as an ordered list: a field that is moved fails here just like one that is missing
    // or renamed.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Enabled", "m_Animation", "m_Animations", "m_WrapMode",
                         "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType"}));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*animation, bytes);
    // Reading into a second component on another object shows that the settings travelled in the
    // bytes.
    GameObject* other = Node("Copy");
    Animation* read = AddTo<Animation>(*other);
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(read->GetCullingType(), 1);
    EXPECT_EQ(read->GetWrapMode(), kWrapPingPong);
    EXPECT_TRUE(read->GetAnimatePhysics());
    EXPECT_EQ(read->GetClipCount(), 2);
}

TEST_F(AnimationComponentTest, PlayingAutomaticallyStartsTheDefaultClipOrSaysItIsNotAttached)
{
    AnimationClip* idle = Clip("Idle");
    GameObject* go = Node("Hero");
    // The default clip is second in the list, so a component that simply started its first entry
    // would fail.
    Animation* animation = AddAnimation(*go, {Clip("Walk"), idle});
    // Has to come before the awake call, which is what starts the default clip.
    animation->SetClip(idle);
    animation->AwakeFromLoad(kDidLoadFromDisk);
    AnimationState* state = animation->GetState("Idle");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsEnabled());
    EXPECT_EQ(state->GetWeight(), 1.0f);
    EXPECT_FALSE(animation->GetState("Walk")->IsEnabled());

    GameObject* lone = Node("Lone");
    // Has a default clip but no entries, so the name can't be found among its states.
    Animation* missing = AddAnimation(*lone, {});
    missing->SetClip(idle);
    // Opened after the first component has awoken, so the single message counted belongs to this
    // one.
    LogCapture log;
    missing->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(log.Count("Default clip could not be found in attached animations list."), 1u);
    // The failed start must not attach the default clip by itself.
    EXPECT_EQ(missing->GetStateCount(), 0);
}

TEST_F(AnimationComponentTest, AClipNotMarkedLegacyIsReportedAndGetsNoState)
{
    AnimationClip* walk = Clip("Walk");
    // Cleared before the component gets the clip, so the clip sits in the list as an entry that
    // can't have a state.
    walk->SetLegacy(false);
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {walk, Clip("Run")});
    LogCapture log;
    // This query builds the states and thereby writes the report counted next; only "Run" gets
    // one.
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_EQ(log.Count("The AnimationClip 'Walk' used by the Animation component 'Hero' must be marked as Legacy."), 1u);
    EXPECT_EQ(animation->GetState("Walk"), nullptr);
    animation->AddClip(walk);
    // The shorter text matches both reports, the one from building the states and the one from
    // AddClip, hence 2.
    EXPECT_EQ(log.Count("must be marked as Legacy."), 2u);
    EXPECT_EQ(animation->GetStateCount(), 1);
}

TEST_F(AnimationComponentTest, AddingAFrameRangeCropsACopyAndSwapsReversedEnds)
{
    AnimationClip* run = NewObject<AnimationClip>();
    Keep(run);
    run->SetName("Run");
    run->SetLegacy(true);
    // At 30 frames a second, frame 10 lies at 1/3 s and frame 30 at 1 s.
    run->SetSampleRate(30.0f);
    // With slope 1 and x equal to the time, a value read from the crop tells which moment of the
    // source it came from.
    AnimationCurveVec3 curve;
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f})
    {
        KeyframeTpl<Vector3f> key(t, Vector3f(t, 0.0f, 0.0f));
        key.inSlope = key.outSlope = Vector3f(1.0f, 0.0f, 0.0f);
        curve.AddKey(key);
    }
    run->AddPositionCurve(curve, "");
    run->NotifyClipModified();
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {});
    // The ends are given as 30 to 10 and must be taken as 10 to 30, which leaves 20 frames, or 2/3
    // s.
    animation->AddClip(run, core::string("Short"), 30, 10, false);
    AnimationClip* copy = animation->GetClipByName(core::string("Short"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, run);
    ASSERT_EQ(animation->GetOwnedClips().size(), 1u);
    // Copies are tracked by instance id, not by pointer.
    EXPECT_EQ(animation->GetOwnedClips()[0], copy->GetInstanceID());
    ASSERT_EQ(copy->GetPositionCurves().size(), 1u);
    AnimationCurveVec3& cropped = copy->GetPositionCurves()[0].curve;
    float first = 0.0f;
    float last = 0.0f;
    cropped.GetRange(first, last);
    // The crop is shifted to start at 0, so source time 1/3 becomes 0 and source time 1 becomes
    // 2/3.
    EXPECT_NEAR(first, 0.0f, 1e-5f);
    EXPECT_NEAR(last, 2.0f / 3.0f, 1e-5f);
    // The source has no key at 1/3 s, only at 0 and 0.5, so the value at the cut has to come from
    // evaluating the curve there.
    EXPECT_NEAR(cropped.EvaluateClamp(0.0f).x, 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(cropped.EvaluateClamp(last).x, 1.0f, 1e-4f);
    // The whole clip under its own name is the clip itself.
    animation->AddClip(run);
    EXPECT_EQ(animation->GetClipByName(core::string("Run")), run);
    EXPECT_EQ(animation->GetOwnedClips().size(), 1u);
}

TEST_F(AnimationComponentTest, AddingUnderAnExistingNameReplacesTheEntryAndItsState)
{
    AnimationClip* walk = Clip("Walk");
    // Two seconds long, so that the length checked at the end identifies the clip behind the new
    // state.
    AnimationClip* run = Clip("Run", 2.0f);
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {walk, run});
    AnimationState* before = animation->GetState("Walk");
    ASSERT_NE(before, nullptr);
    // The smallest and largest int as ends ask for the whole clip. The smallest is written as a
    // subtraction because 2147483648 doesn't fit an int literal. Since the name differs from the
    // clip's own, a copy is made even without a crop.
    animation->AddClip(run, core::string("Walk"), -2147483647 - 1, 2147483647, false);
    EXPECT_EQ(animation->GetClipCount(), 2);
    EXPECT_EQ(animation->GetStateCount(), 2);
    AnimationState* after = animation->GetState("Walk");
    ASSERT_NE(after, nullptr);
    // The state must play the new entry, which is a copy of "Run" and so neither of the two clips
    // created above.
    EXPECT_NE(after->GetClip(), walk);
    EXPECT_EQ(after->GetClip(), animation->GetClipByName(core::string("Walk")));
    EXPECT_EQ(after->GetLength(), 2.0f);
}

TEST_F(AnimationComponentTest, RemovingByNameLeavesQueuedClonesAndRemovingByClipTakesThem)
{
    AnimationClip* walk = Clip("Walk");
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {walk, Clip("Run")});
    ASSERT_NE(animation->QueueCrossFadeByName(core::string("Walk"), 0, kPlayStopSameLayer, 0.0f), nullptr);
    // Two entries plus the queued clone, which counts as a state before it starts.
    ASSERT_EQ(animation->GetStateCount(), 3);
    // Takes only the state of that name, so "Run" and the clone are left.
    animation->RemoveClipByName(core::string("Walk"));
    EXPECT_EQ(animation->GetStateCount(), 2);
    EXPECT_NE(animation->GetState("Walk - Queued Clone"), nullptr);
    // The clip is no longer an entry: removing it by clip changes nothing.
    animation->RemoveClip(walk);
    EXPECT_EQ(animation->GetStateCount(), 2);

    GameObject* other = Node("Other");
    // The same clip serves a second component, as dropping it from the first did not destroy it.
    Animation* second = AddAnimation(*other, {walk, Clip("Run")});
    ASSERT_NE(second->QueueCrossFadeByName(core::string("Walk"), 0, kPlayStopSameLayer, 0.0f), nullptr);
    second->RemoveClip(walk);
    // Going by clip takes both "Walk" and its clone, 3 - 2 = 1, and the clone leaves the queue as
    // well.
    EXPECT_EQ(second->GetStateCount(), 1);
    EXPECT_TRUE(second->GetQueue().empty());
}

TEST_F(AnimationComponentTest, DestroyingTheComponentDestroysOnlyTheCopiesItMade)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {});
    animation->AddClip(walk, core::string("Stroll"), -2147483647 - 1, 2147483647, false);
    animation->AddClip(run);
    ASSERT_EQ(animation->GetOwnedClips().size(), 1u);
    // Kept as an id because a pointer to the copy would dangle once the component is gone, while
    // the id can still be looked up.
    const InstanceID copy = animation->GetOwnedClips()[0];
    EXPECT_NE(PPtr<Object>::FromInstanceID(copy).Get(), nullptr);
    DestroyObjectChecked(animation);
    EXPECT_EQ(PPtr<Object>::FromInstanceID(copy).Get(), nullptr);
    // Added whole under its own name, so the component only refers to it. The source of the copy,
    // checked next, must survive too.
    EXPECT_EQ(PPtr<Object>::FromInstanceID(run->GetInstanceID()).Get(), run);
    EXPECT_EQ(PPtr<Object>::FromInstanceID(walk->GetInstanceID()).Get(), walk);
}

TEST_F(AnimationComponentTest, ALocalSettingOfTheWrapModeOverridesTheClipsOfCurrentStatesOnly)
{
    AnimationClip* walk = Clip("Walk");
    walk->SetWrapMode(kWrapPingPong);
    GameObject* go = Node("Hero");
    Animation* animation = AddAnimation(*go, {walk});
    EXPECT_EQ(animation->GetState("Walk")->GetWrapMode(), kWrapPingPong);
    // Writes the mode into the states that exist now; the clip keeps its own.
    animation->SetWrapMode(kWrapLoop);
    EXPECT_EQ(animation->GetState("Walk")->GetWrapMode(), kWrapLoop);
    // Rebuilt states take their mode from the clip again, so the loop set on the component is
    // lost.
    animation->BuildAnimationStates();
    EXPECT_EQ(animation->GetState("Walk")->GetWrapMode(), kWrapPingPong);
}
}
}
