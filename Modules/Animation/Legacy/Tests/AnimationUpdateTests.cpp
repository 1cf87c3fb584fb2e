// The legacy component's update: manager lists and their order, culling by renderers, the final
// sample of a state that stops, sampling a clip without a state, the state synchronisation
// interface, and handlers that destroy states or replace events while the update fires them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/SampleAnimation.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationStateSyncInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace legacytest
{
namespace
{
// Tests of list membership and order go through UpdateASecondLater, which walks the lists. Tests
// of one component at a chosen time use UpdateAt, which calls that component directly whether or
// not it is linked.
class AnimationUpdateTest : public LegacyAnimationTest
{
protected:
    // Moves the clock a second on, walks the lists and gives the components it reached, in
    // order: one a walk skipped fires its missed seconds too, named once.
    std::vector<std::string> UpdateASecondLater()
    {
        fired.clear();
        // Events sit at 0.5, 1.5 and so on, so a step of one second crosses one event of each
        // component that is up to date.
        s_Clock.time += 1.0;
        AnimationUpdateLists::Update();
        std::vector<std::string> names = FiredNames();
        // std::unique drops only neighbouring repeats. A component that catches up on two seconds
        // gives B, B and becomes one B, while the order of the walk is kept.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }
};
using Names = std::vector<std::string>;

TEST_F(AnimationUpdateTest, ComponentsUpdateInTheOrderTheyJoinedTheirList)
{
    PlayingNamedEachSecond("A");
    Animation& b = PlayingNamedEachSecond("B");
    PlayingNamedEachSecond("C");
    EXPECT_EQ(UpdateASecondLater(), (Names{"A", "B", "C"}));
    // Animating physics moves a linked component to the fixed-step list.
    b.SetAnimatePhysics(true);
    // Outside the fixed step the walk takes the ordinary list, so B is passed over and its event
    // at 1.5 stays pending.
    EXPECT_EQ(UpdateASecondLater(), (Names{"A", "C"}));
    s_Clock.inFixedStep = true;
    // B was last updated after the first call, so this walk fires its events at 1.5 and 2.5
    // together, and the helper folds them into one name.
    EXPECT_EQ(UpdateASecondLater(), (Names{"B"}));
    s_Clock.inFixedStep = false;
    // Nothing walks while the world is not playing this frame, in either step.
    SetWorldPlayingThisFrame(false);
    for (bool inFixedStep : {true, false})
    {
        // The clock still moves on in both passes, so events are due each time. An empty result
        // therefore comes from the world not playing and not from a lack of events.
        s_Clock.inFixedStep = inFixedStep;
        EXPECT_EQ(UpdateASecondLater(), Names{});
    }
}

TEST_F(AnimationUpdateTest, LeavingTheManagerTwiceKeepsTheOthersLinked)
{
    PlayingNamedEachSecond("A");
    Animation& b = PlayingNamedEachSecond("B");
    PlayingNamedEachSecond("C");
    // The first round unlinks B. The second asks a component that is already out to leave again,
    // which must not touch the links between A and C. Setting the culling type while disabled must
    // not link it again either.
    for (int i = 0; i < 2; ++i)
    {
        b.SetEnabled(false);
        b.SetCullingType(0);
    }
    EXPECT_FALSE(b.IsInManagerList());
    EXPECT_EQ(UpdateASecondLater(), (Names{"A", "C"}));
}

TEST_F(AnimationUpdateTest, ChangesDuringTheWalkTakeEffectAsTheComponentsLeaveOrJoin)
{
    PlayingNamedEachSecond("A");
    PlayingNamedEachSecond("B");
    Animation& c = PlayingNamedEachSecond("C");
    Animation& d = PlayingNamedEachSecond("D");
    // D has a playing state but starts outside the list, so only the handler can bring it in.
    d.SetEnabled(false);
    // A takes C out before C's turn and lets D in, which waits for the next walk.
    handler = [&](const AnimationEvent& event, Animation&, AnimationState&) {
        // The check on C makes the swap happen once. A fires again in the second walk, and by then
        // C is disabled.
        if (event.functionName == "A" && c.GetEnabled())
        {
            c.SetEnabled(false);
            d.SetEnabled(true);
        }
    };
    EXPECT_EQ(UpdateASecondLater(), (Names{"A", "B"}));
    EXPECT_FALSE(c.IsInManagerList());
    // D joined during A's turn and before B's, so the next walk meets it between the two.
    EXPECT_EQ(UpdateASecondLater(), (Names{"A", "D", "B"}));
}

TEST_F(AnimationUpdateTest, OnlyAComponentWithStatesIsLinkedAndCullingWithoutRenderersNeverLinks)
{
    GameObject* go = Node("Hero");
    Animation& a = *AddAnimation(*go, {Clip("Walk")});
    EXPECT_FALSE(a.IsInManagerList());
    // Asking for the count builds the states, and having states is what links the component. The
    // check above must therefore come before this call.
    EXPECT_EQ(a.GetStateCount(), 1);
    EXPECT_TRUE(a.IsInManagerList());
    a.SetCullingType(3);
    // The value 3 is not kept: it reads back as 1. No renderer sits under this object, so nothing
    // can make the component visible and it leaves the list.
    EXPECT_EQ(a.GetCullingType(), 1);
    EXPECT_FALSE(a.IsInManagerList());
    a.SetCullingType(0);
    EXPECT_TRUE(a.IsInManagerList());
    // Unlinked, animating physics only changes the flag.
    a.SetEnabled(false);
    a.SetAnimatePhysics(true);
    EXPECT_FALSE(a.IsInManagerList());
    EXPECT_TRUE(a.GetAnimatePhysics());
}

TEST_F(AnimationUpdateTest, ARendererBecomingVisibleLinksTheComponentAndPosesItInTheSameCall)
{
    GameObject* go = Node("Hero");
    Renderer* body = rendertest::NewRendererObject<rendertest::TestBoxRenderer>("Body");
    // The box hangs under the animated object by the name that the clip's path uses, so the clip
    // moves the renderer's own object.
    body->GetGameObject().QueryTransform()->SetParent(go->QueryTransform());
    body->GetGameObject().Activate();
    AnimationClip* walk = Clip("Walk", 1.0f, "Body");
    Animation& a = *AddAnimation(*go, {walk});
    a.GetState("Walk")->SetWrapMode(kWrapClampForever);
    a.Play(core::string("Walk"), kPlayStopSameLayer);
    a.SetCullingType(kCullingBasedOnRenderers);
    ASSERT_EQ(a.GetRenderers().size(), 1u);
    // The state is playing, but the renderer has not become visible yet, and that alone keeps the
    // component out.
    EXPECT_FALSE(a.IsInManagerList());
    s_Clock.time = 0.5;
    body->RendererBecameVisible();
    EXPECT_TRUE(a.IsInManagerList());
    // The clip moves x from 0 to 1 in one second, so time 0.5 gives 0.5. No list was walked since
    // the clock moved, so the pose can only come from the visibility call.
    EXPECT_NEAR(LocalPosition(body->GetGameObject()).x, 0.5f, 1e-5f);
    body->RendererBecameInvisible();
    EXPECT_FALSE(a.IsInManagerList());
    // Destroying the renderer must also take it out of the component's own renderer list, or that
    // list would keep a dangling pointer.
    rendertest::DestroyRendererObject(body);
    EXPECT_TRUE(a.GetRenderers().empty());
}

TEST_F(AnimationUpdateTest, AStateThatStopsInAnUpdateIsSampledOnceMoreAlmostWithoutWeight)
{
    GameObject* go = Node("Hero");
    Animation& a = *AddAnimation(*go, {ConstantClip("Once", 1.0f), ConstantClip("Loop", 0.0f)});
    AnimationState& once = *a.GetState("Once");
    AnimationState& loop = *a.GetState("Loop");
    once.SetWrapMode(kWrapOnce);
    loop.SetWrapMode(kWrapLoop);
    a.Blend(once, 1.0f, 0.0f);
    a.Blend(loop, 1.0f, 0.0f);
    UpdateAt(a, 0.5);
    // Both states have weight 1, so the blend is (1 * 1 + 1 * 0) / 2 = 0.5.
    EXPECT_NEAR(LocalPosition(*go).x, 0.5f, 1e-5f);
    UpdateAt(a, 1.1);
    // At 1.1 the one-second Once clip is over. It still counts in this sample with the final
    // weight w against Loop's 1, which gives (w * 1 + 1 * 0) / (1 + w). Dropping it at once would
    // give exactly 0.
    EXPECT_NEAR(LocalPosition(*go).x, kFinalSampleWeight / (1.0f + kFinalSampleWeight), 1e-7f);
    EXPECT_FALSE(once.IsEnabled());
    EXPECT_EQ(once.GetWeight(), 0.0f);
}

TEST_F(AnimationUpdateTest, SamplingAClipWrapsItsTimeAndNormalisesItsRotations)
{
    GameObject* go = Node("Hero");
    AnimationClip* walk = Clip("Walk");
    // A quaternion of zero length has no direction to normalise, so the sampler has to fall back
    // to the identity.
    AnimationCurveQuat zero;
    zero.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    zero.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    walk->AddRotationCurve(zero, "");
    // A float curve on a path that names nothing is skipped without a word.
    AnimationCurve speed;
    speed.AddKey(Keyframe(0.0f, 1.0f));
    walk->AddFloatCurve(speed, "Nobody", Transform::GetTypeStatic(), "m_LocalPosition.y");
    // Clip already announced its changes before these two curves were added, so they need a
    // notification of their own.
    walk->NotifyClipModified();
    // Starting from a rotation with y = 1 makes the identity found at the end proof that the
    // sampling wrote it.
    go->QueryTransform()->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    struct Case
    {
        int32_t wrapMode;
        float x;
    } cases[] = {{kWrapLoop, 0.5f}, {kWrapOnce, 1.0f}, {kWrapClampForever, 1.0f}};
    for (const Case& c : cases)
    {
        LogCapture log;
        // Time 3.5 lies past the one-second clip. Looping wraps it to 0.5, while the other two
        // modes hold the end, where x is 1.
        SampleAnimation(*go, *walk, 3.5f, c.wrapMode);
        EXPECT_NEAR(LocalPosition(*go).x, c.x, 1e-5f) << c.wrapMode;
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
    const Quaternionf r = go->QueryTransform()->GetLocalRotation();
    EXPECT_EQ(r.w, 1.0f);
    EXPECT_EQ(r.y, 0.0f);
}

TEST_F(AnimationUpdateTest, ANonLegacyClipIsReportedAndStillSampledWithoutAnAnimator)
{
    GameObject* go = Node("Hero");
    AnimationClip* walk = Clip("Walk");
    walk->SetLegacy(false);
    LogCapture log;
    // The report does not stop the sampling: x still reaches 0.25, the clip's value at that time.
    SampleAnimation(*go, *walk, 0.25f, kWrapLoop);
    EXPECT_EQ(log.Count("Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside "
                        "the Editor, add an Animator Component to this GameObject"),
        1u);
    EXPECT_NEAR(LocalPosition(*go).x, 0.25f, 1e-5f);
}

TEST_F(AnimationUpdateTest, TheStateInterfaceReadsAndAppliesRecordsWithinTheStateCount)
{
    AnimationStateSyncInterface* sync = GetAnimationStateSyncInterface();
    ASSERT_NE(sync, nullptr);
    GameObject* go = Node("Hero");
    Animation& a = *AddAnimation(*go, {Clip("Walk", 4.0f), Clip("Run", 4.0f)});
    // Reading builds the states first, in clip order.
    AnimationStateRecord read[2] = {};
    sync->GetStates(a, read, 2);
    EXPECT_EQ(sync->GetStateCount(a), 2);
    EXPECT_EQ(a.GetStateAtIndex(0)->GetName(), core::string("Walk"));
    EXPECT_EQ(read[0].enabled, 0);

    // A clock away from zero lets the last check tell a state restarted at the time of the call
    // from one that counts from zero.
    s_Clock.time = 5.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // More records than states, one of them not finite: the valid one within the count lands.
    AnimationStateRecord records[3] = {{1, 0.5f, 2.25f}, {1, 0.75f, nan}, {1, 1.0f, 1.0f}};
    // The first record lands. The second is dropped whole because its time is not a number, so its
    // finite weight of 0.75 is not applied either. The third has index 2, and there are only two
    // states.
    sync->SetStates(a, records, 3);
    AnimationState& walk = *a.GetStateAtIndex(0);
    AnimationState& run = *a.GetStateAtIndex(1);
    EXPECT_TRUE(walk.IsEnabled());
    EXPECT_EQ(walk.GetWeight(), 0.5f);
    EXPECT_EQ(walk.GetTime(), 2.25);
    EXPECT_FALSE(walk.IsFading());
    EXPECT_FALSE(run.IsEnabled());
    EXPECT_EQ(run.GetWeight(), 0.0f);
    // Enabling restarted the state's clock at the game time of the call.
    walk.SetWrapMode(kWrapLoop);
    UpdateAt(a, 5.5);
    // The record put the state at 2.25 when the clock read 5.0, and half a second later it is at
    // 2.75. The clip lasts four seconds, so looping does not wrap it.
    EXPECT_NEAR(walk.GetTime(), 2.75, 1e-6);
}

// What a handler does to the component while the update fires its state's events.
enum class HandlerAction
{
    RemoveFiringClip,
    RemoveFiringStateByName,
    Stop,
    ReplaceEvents,
    AddClipUnderTheFiringName,
};

// Each action changes something the update is in the middle of using: the firing state, its clip
// or the clip's events. Every pass builds its own object and clips, so one action cannot affect
// the next.
TEST_F(AnimationUpdateTest, HandlersMayDestroyStatesStopOrReplaceEventsWhileTheyFire)
{
    for (HandlerAction action : {HandlerAction::RemoveFiringClip, HandlerAction::RemoveFiringStateByName, HandlerAction::Stop,
             HandlerAction::ReplaceEvents, HandlerAction::AddClipUnderTheFiringName})
    {
        fired.clear();
        // The pass before left the clock at 0.5. A state started there would not cross its events
        // in the update at 0.35.
        s_Clock.time = 0.0;
        GameObject* go = Node("Hero");
        AnimationClip* walk = Clip("Walk");
        for (float t : {0.1f, 0.2f, 0.3f})
            AddEvent(*walk, t, "step");
        AnimationClip* other = Clip("Other");
        Animation& a = *AddAnimation(*go, {walk, other});
        a.GetState("Walk")->SetWrapMode(kWrapLoop);
        a.Play(core::string("Walk"), kPlayStopSameLayer);
        // A playing clone borrows the firing state's slots.
        a.QueueCrossFadeByName(core::string("Walk"), 1, kPlayStopAll, 0.5f);
        a.Sample();
        // The action and clip pointers are captured by value, since the handler is a fixture
        // member and outlives the variables of a pass.
        handler = [action, walk, other](const AnimationEvent&, Animation& owner, AnimationState& state) {
            // Clones play the same clip and fire the same events. Acting only for the source keeps
            // the change tied to the state under test.
            if (state.IsClone())
                return;
            switch (action)
            {
            case HandlerAction::RemoveFiringClip:
                owner.RemoveClip(walk);
                break;
            case HandlerAction::RemoveFiringStateByName:
                owner.RemoveClipByName(core::string("Walk"));
                break;
            case HandlerAction::Stop:
                owner.Stop();
                break;
            case HandlerAction::ReplaceEvents:
            {
                AnimationEvent late;
                // This lies past the last update at 0.5, so the source state does not reach the
                // new event in this test.
                late.time = 0.9f;
                late.functionName = "late";
                walk->SetEvents(&late, 1);
                break;
            }
            case HandlerAction::AddClipUnderTheFiringName:
                // The lowest int is written as a subtraction because 2147483648 does not fit an
                // int. The name is already taken by the firing state, which this call replaces.
                owner.AddClip(other, core::string("Walk"), -2147483647 - 1, 2147483647, false);
                break;
            }
        };
        // One update crosses the events at 0.1, 0.2 and 0.3, so the handler first runs while two
        // more are still due.
        UpdateAt(a, 0.35);
        // The second update and the sample run without interference and show whether the component
        // is still usable after the change.
        handler = nullptr;
        UpdateAt(a, 0.5);
        a.Sample();
        size_t fromSource = 0;
        for (const FiredEvent& e : fired)
            fromSource += e.function == "step" ? 1 : 0;
        // The source fires its first event and nothing after the handler unless it kept going.
        EXPECT_GE(fromSource, 1u) << int(action);
        for (const AnimationState* state : a.GetStates())
            EXPECT_FALSE(state->HasFlag(kStateMarkedForDestruction) && state->IsEnabled()) << int(action);
        if (action == HandlerAction::RemoveFiringClip)
        {
            EXPECT_EQ(a.GetState("Walk"), nullptr);
        }
        if (action == HandlerAction::AddClipUnderTheFiringName)
        {
            EXPECT_NE(a.GetState("Walk")->GetClip(), walk);
        }
    }
}
}
}
