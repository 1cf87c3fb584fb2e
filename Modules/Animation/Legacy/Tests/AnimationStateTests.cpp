// A legacy state's time: the wrap modes, the events passed on the way (across loop ends and
// ping-pong turns, with handlers that stop or redirect the playback), fades and the normalised
// values.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace legacytest
{
namespace
{
// Checks how a state's time turns into clip time and which events are passed on the way. The
// state's own time may run beyond the clip, and WrapTime, tabled here by itself, brings it back
// into the range. The tests after it take one playing state from the fixture, move it with updates
// and compare the fired events in order. A cursor remembers where the next event lies: a step
// moves it on, a handler that stops the speed halts it, and a reversed speed asks for a new
// search.
TEST(LegacyWrapTime, EachModeBeforeInsideAndAfterTheRange)
{
    // Range, time and the expected result. A loop wraps negative times upwards, -0.25 to 0.75.
    // Ping-pong repeats after twice the length: 1.25 is on the way back at 2 - 1.25 = 0.75, and
    // 2.25 is going forward again at 0.25. The default mode leaves the time as it is, even outside
    // the range.
    struct Case
    {
        int32_t mode;
        float start, end, t, expected;
    } cases[] = {
        {kWrapLoop, 0.0f, 1.0f, 1.25f, 0.25f},
        {kWrapLoop, 0.0f, 1.0f, -0.25f, 0.75f},
        {kWrapLoop, 0.0f, 1.0f, 0.5f, 0.5f},
        {kWrapOnce, 0.0f, 1.0f, 2.0f, 1.0f},
        {kWrapOnce, 0.5f, 1.0f, 0.0f, 0.5f},
        {kWrapClampForever, 0.0f, 1.0f, 7.0f, 1.0f},
        {kWrapClampForever, 0.0f, 1.0f, -1.0f, 0.0f},
        {kWrapPingPong, 0.0f, 1.0f, 1.25f, 0.75f},
        {kWrapPingPong, 0.0f, 1.0f, 2.25f, 0.25f},
        {kWrapPingPong, 0.0f, 1.0f, -0.25f, 0.25f},
        {kWrapDefault, 0.0f, 1.0f, 3.0f, 3.0f},
        {kWrapDefault, 0.0f, 1.0f, -3.0f, -3.0f},
        // A clip of one key has no length: its time stays on that key instead of dividing by 0.
        {kWrapLoop, 2.0f, 2.0f, 5.0f, 2.0f},
        {kWrapPingPong, 2.0f, 2.0f, 5.0f, 2.0f},
        {kWrapOnce, 2.0f, 2.0f, 5.0f, 2.0f},
        {kWrapClampForever, 2.0f, 2.0f, -5.0f, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(c.start, c.end, c.mode, c.t), c.expected) << "mode " << c.mode << " at " << c.t;
}

// Gives each test a single component with a single clip, so every recorded event comes from the
// one state under test.
class LegacyStateTest : public LegacyAnimationTest
{
protected:
    // One state of a clip of `length` with events, enabled at weight 1 at time `at`.
    AnimationState& Playing(int32_t wrapMode, std::initializer_list<std::pair<float, const char*>> events, float at = 0.0f,
        float length = 1.0f)
    {
        AnimationClip* clip = Clip("Walk", length);
        // Events go onto the clip before the component gets it, so the state is made from a clip
        // that already has them.
        for (const auto& e : events)
            AddEvent(*clip, e.first, e.second);
        go = Node("Hero");
        animation = AddAnimation(*go, {clip});
        AnimationState& state = *animation->GetState("Walk");
        state.SetWrapMode(wrapMode);
        state.SetEnabled(true);
        // Sets the weight without a fade, so a test starts at full weight with no update needed
        // first.
        state.SetWeightImmediate(1.0f, false);
        state.SetTime(at);
        return state;
    }
    // Set by Playing and null before it; tests that need a hierarchy hang their children below it.
    GameObject* go = nullptr;
    Animation* animation = nullptr;
};

TEST_F(LegacyStateTest, ALoopStepAcrossTheEndFiresTheRestOfTheLoopThenTheStartOfTheNext)
{
    // 0.9 + 0.3 = 1.2, which wraps to 0.2. The step passes 0.95, then 0 at the seam, then 0.1, and
    // ends before 0.5.
    AnimationState& state = Playing(kWrapLoop, {{0.0f, "zero"}, {0.1f, "tenth"}, {0.5f, "half"}, {0.95f, "late"}}, 0.9f);
    UpdateAt(*animation, 0.3);
    EXPECT_NEAR(state.GetClipTime(), 0.2f, 1e-5f);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"late", "zero", "tenth"}));
}

TEST_F(LegacyStateTest, APingPongTurnFiresTheEndEventOnceAndThenTheEventsBackwards)
{
    // The step runs from 0.95 to 1.2, which is clip time 2 - 1.2 = 0.8. "near" lies behind the
    // start, so it can only fire on the way back, at 1.1. "end" sits on the turn, which belongs to
    // both directions, yet fires once.
    AnimationState& state = Playing(kWrapPingPong, {{0.5f, "half"}, {0.9f, "near"}, {1.0f, "end"}}, 0.95f);
    UpdateAt(*animation, 0.25);
    EXPECT_NEAR(state.GetTime(), 1.2, 1e-6);
    EXPECT_NEAR(state.GetClipTime(), 0.8f, 1e-5f);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"end", "near"}));
}

TEST_F(LegacyStateTest, OnceWithoutFadeOutStopsAndRewindsInTheStepPastItsEnd)
{
    AnimationState& state = Playing(kWrapOnce, {}, 0.9f);
    // With no fade-out the state has nothing to play beyond its end, so it stops in the step that
    // crosses it, here 0.9 to 1.1.
    state.SetFadeOutLength(0.0f);
    // UpdateTime is called directly here, so the clock is set by hand to the same time.
    s_Clock.time = 0.2;
    // True tells that the state stopped in this step; a state that goes on answers false, as in
    // the instant fade below.
    EXPECT_TRUE(state.UpdateTime(*animation, 0.2));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(LegacyStateTest, AnInstantFadeReachesItsTargetInOneStep)
{
    AnimationState& state = Playing(kWrapLoop, {});
    state.SetWeightImmediate(0.0f, false);
    state.FadeTo(1.0f, 0.0f, false);
    // A fade of length 0 gets this fixed speed instead of a division by 0. A step of 0.001 s could
    // then move the weight by 100, and it is held at the target of 1.
    EXPECT_EQ(state.GetFadeSpeed(), 100000.0f);
    EXPECT_FALSE(state.UpdateTime(*animation, 0.001));
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());
}

TEST_F(LegacyStateTest, AHandlerThatStopsTheSpeedHaltsOnItsEventAndTheNextSpeedGoesOnFromThere)
{
    AnimationState& state = Playing(kWrapLoop, {{0.2f, "first"}, {0.4f, "second"}, {0.6f, "third"}});
    handler = [](const AnimationEvent& event, Animation&, AnimationState& firing) {
        if (event.functionName == "first")
            firing.SetSpeed(0.0f);
    };
    // The step would reach 0.5 and pass "second", but the handler's stop keeps the time on the
    // event at 0.2. The rest of the step is dropped and not made up later.
    UpdateAt(*animation, 0.5);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"first"}));
    EXPECT_FLOAT_EQ(state.GetClipTime(), 0.2f);
    EXPECT_EQ(state.GetCursorState(), kCursorHalted);
    // At speed 0 time passes without moving the state or firing "first" again.
    UpdateAt(*animation, 0.7);
    EXPECT_FLOAT_EQ(state.GetClipTime(), 0.2f);
    state.SetSpeed(1.0f);
    // 0.3 s at speed 1 leads from 0.2 to 0.5. "second" fires on the way, and "first", where the
    // state was halted, does not fire twice.
    UpdateAt(*animation, 1.0);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"first", "second"}));
    EXPECT_NEAR(state.GetClipTime(), 0.5f, 1e-5f);
}

TEST_F(LegacyStateTest, AJumpOfTheTimePastEveryEventFiresNothing)
{
    // The clip is 2 s long, so the jump to 1.5 lands inside it and the state is still playing when
    // the events are checked.
    AnimationState& state = Playing(kWrapOnce, {{0.2f, "early"}}, 0.0f, 2.0f);
    UpdateAt(*animation, 0.1);
    EXPECT_TRUE(fired.empty());
    // Setting the time is a jump, not a passage: the event at 0.2 lies between the old and the new
    // time and must not fire.
    state.SetTime(1.5f);
    UpdateAt(*animation, 0.2);
    EXPECT_TRUE(fired.empty());
    // The only event is behind the new time and the clip doesn't repeat, so there is no next
    // event.
    EXPECT_EQ(state.GetCursorState(), kCursorNone);
}

TEST_F(LegacyStateTest, AHandlerThatSetsTheTimeEndsTheFiringAndTheNextUpdateSearchesFromThere)
{
    AnimationState& state = Playing(kWrapLoop, {{0.1f, "jump"}, {0.2f, "skipped"}, {0.8f, "after"}});
    handler = [](const AnimationEvent& event, Animation&, AnimationState& firing) {
        if (event.functionName == "jump")
            firing.SetTime(0.7f);
    };
    // The time set by the handler wins over the step: "skipped" at 0.2 doesn't fire and the
    // remaining 0.2 s is not added to 0.7.
    UpdateAt(*animation, 0.3);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"jump"}));
    EXPECT_FLOAT_EQ(state.GetClipTime(), 0.7f);
    // 0.7 + 0.15 = 0.85, which passes "after" at 0.8.
    UpdateAt(*animation, 0.45);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"jump", "after"}));
}

TEST_F(LegacyStateTest, SpeedSignChangesAskForANewSearchAndStopTimesFollowTheWrapMode)
{
    AnimationState& state = Playing(kWrapDefault, {{0.5f, "half"}});
    UpdateAt(*animation, 0.1);
    ASSERT_EQ(state.GetCursorState(), kCursorValid);
    // Only the size of the speed changes, so the next event stays the same and the cursor can be
    // kept.
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetCursorState(), kCursorValid);
    // Going backwards, the next event lies on the other side of the current time, so the cursor
    // has to be found again.
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetCursorState(), kCursorSearch);
    // The stop time is the end the state moves towards: 0 backwards, the clip's 1 s forwards, and
    // infinity once it loops.
    EXPECT_EQ(state.GetStopTime(), 0.0f);
    state.SetSpeed(1.0f);
    EXPECT_EQ(state.GetStopTime(), 1.0f);
    state.SetWrapMode(kWrapLoop);
    EXPECT_TRUE(std::isinf(state.GetStopTime()));
}

TEST_F(LegacyStateTest, NormalisedValuesDivideByTheLengthAndAClipOfNoLengthCountsAsOneSecond)
{
    AnimationState& state = Playing(kWrapClampForever, {}, 3.0f, 2.0f);
    // 3 s over a length of 2 s: the normalised time is not held at 1, even in a clamping mode.
    EXPECT_FLOAT_EQ(state.GetNormalizedTime(), 1.5f);
    state.SetNormalizedSpeed(0.5f);
    // Normalised speed counts clip lengths per second, so 0.5 * 2 = 1.
    EXPECT_FLOAT_EQ(state.GetSpeed(), 1.0f);
    // A clip of one key at 0 has the range (0, 0): normalised values count it one second long.
    AnimationClip* point = NewObject<AnimationClip>();
    Keep(point);
    point->SetLegacy(true);
    AnimationCurveVec3 key;
    key.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 0.0f, 0.0f)));
    point->AddPositionCurve(key, "");
    point->NotifyClipModified();
    AnimationState still;
    // Set up directly, without a component, as only the state's own arithmetic matters here.
    still.Init(core::string("Point"), point, kWrapLoop, false, 0.0);
    ASSERT_EQ(still.GetRangeEnd(), 0.0f);
    still.SetTime(0.25f);
    // 0.25 / 1, where the true length of 0 would mean a division by 0. The clip time stays on the
    // single key all the same.
    EXPECT_FLOAT_EQ(still.GetNormalizedTime(), 0.25f);
    EXPECT_EQ(still.GetClipTime(), 0.0f);
}

TEST_F(LegacyStateTest, MixingTransformsKeepTheirFirstRecursionAndADestroyedRootMatchesNothing)
{
    Playing(kWrapLoop, {});
    GameObject* arm = Node("Arm", go);
    GameObject* hand = Node("Hand", arm);
    GameObject* leg = Node("Leg", go);
    AnimationState& state = *animation->GetState("Walk");
    // With no mixing transforms at all, every transform is mixed.
    EXPECT_TRUE(state.ShouldMixTransform(leg->QueryTransform()));
    state.AddMixingTransform(arm->QueryTransform(), true);
    // A second entry for the same transform is ignored, so "Hand" below it still matches through
    // the first, recursive one.
    state.AddMixingTransform(arm->QueryTransform(), false);
    EXPECT_TRUE(state.ShouldMixTransform(hand->QueryTransform()));
    EXPECT_FALSE(state.ShouldMixTransform(leg->QueryTransform()));
    DestroyGameObjectHierarchy(*arm);
    // The destroyed transform still counts as an entry. Were the list taken as empty, "Leg" would
    // be mixed again, as it was at the start.
    EXPECT_FALSE(state.ShouldMixTransform(leg->QueryTransform()));
}

TEST_F(LegacyStateTest, AClipThatGoesAwayLeavesItsStatesWithoutAClip)
{
    AnimationState& state = Playing(kWrapLoop, {{0.5f, "half"}});
    AnimationClip* clip = state.GetClip();
    ASSERT_TRUE(state.HasFlag(kStateClipHasEvents));
    // Destroys the clip while the component and its state still refer to it.
    DestroySingleObject(clip);
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.HasFlag(kStateClipHasEvents));
    // The step passes 0.5, where the event was, so it shows that an update copes with a state that
    // has lost its clip.
    UpdateAt(*animation, 0.6);
    EXPECT_TRUE(fired.empty());
}
}
}
