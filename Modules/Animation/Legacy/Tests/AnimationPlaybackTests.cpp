// Playback control of the legacy component: instant and faded cross-fades, queued clones and
// when they start, unknown names, layer synchronisation and the remaining play times.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace legacytest
{
namespace
{
// Steers a component through its play calls and checks weights, fades, enabled flags and the
// queue, either straight after a call or after UpdateAt has moved it to a given time. Queued
// clones are the thread through many of the tests: a clone is a state from the moment it is
// queued, waits in the queue until the other states leave room, and then plays itself. Stopped or
// dropped clones may be marked for destruction first and removed by a later update, so pointers to
// them hold only until then.
class AnimationPlaybackTest : public LegacyAnimationTest
{
protected:
    // Builds a new object and component on each call, so a test can call it in a loop. States
    // fetched from an earlier result belong to that earlier component.
    Animation& Hero(std::initializer_list<AnimationClip*> list)
    {
        go = Node("Hero");
        animation = AddAnimation(*go, list);
        return *animation;
    }
    GameObject* go = nullptr;
    Animation* animation = nullptr;
};

TEST_F(AnimationPlaybackTest, ACrossFadeAtOrBelowAThousandthSwitchesAtOnceAndAboveItFades)
{
    // The first value sits exactly on the limit, which counts as instant; the second is just above
    // it.
    for (float fade : {0.001f, 0.0011f})
    {
        Animation& a = Hero({Clip("Walk"), Clip("Run"), Clip("Wave")});
        AnimationState& walk = *a.GetState("Walk");
        AnimationState& run = *a.GetState("Run");
        AnimationState& wave = *a.GetState("Wave");
        wave.SetLayer(1);
        // Fades of 0 bring "Walk" and "Wave" to full weight at once, so the third call has a
        // playing state on each layer to act on.
        a.CrossFade(walk, kPlayStopSameLayer, true, 0.0f);
        a.CrossFade(wave, kPlayStopSameLayer, true, 0.0f);
        a.CrossFade(run, kPlayStopSameLayer, true, fade);
        const bool instant = fade <= 0.001f;
        // No update runs in this test. A real fade has therefore only been set up: "Run" is still
        // at 0 and "Walk" still enabled at 1, both marked as fading.
        EXPECT_EQ(run.GetWeight(), instant ? 1.0f : 0.0f) << fade;
        EXPECT_EQ(run.IsFading(), !instant) << fade;
        EXPECT_EQ(walk.IsEnabled(), !instant) << fade;
        EXPECT_EQ(walk.GetWeight(), instant ? 0.0f : 1.0f) << fade;
        EXPECT_EQ(walk.IsFading(), !instant) << fade;
        // Play mode 0 leaves the other layer alone.
        EXPECT_TRUE(wave.IsEnabled()) << fade;
        EXPECT_FALSE(wave.IsFading()) << fade;
    }
}

TEST_F(AnimationPlaybackTest, AQueuedCloneStartsOnceTheOthersEndWithinItsFade)
{
    // Behind a 2 s clip at 1.5 s: a fade of 0.5 covers the rest at once, a fade of 0 waits for 2 s.
    struct Case
    {
        // The clone may start once the time left on the others is no longer than this. At 1.5 s
        // there is 0.5 s left, which a fade of 0.5 covers; a fade of 0 needs nothing left, so 1.9
        // s is still too early.
        float fade;
        double startsAt;
    } cases[] = {{0.5f, 1.5}, {0.0f, 2.0}};
    for (const Case& c : cases)
    {
        // The clock is shared between the cases, and each counts its times from 0.
        s_Clock.time = 0.0;
        Animation& a = Hero({Clip("Attack", 2.0f), Clip("Idle")});
        // Gives the clip an end to wait for; a repeating state has endless time left, which no
        // finite fade would cover.
        a.GetState("Attack")->SetWrapMode(kWrapOnce);
        a.Play(core::string("Attack"), kPlayStopSameLayer);
        UpdateAt(a, 1.5);
        AnimationState* clone = a.QueueCrossFadeByName(core::string("Idle"), 0, kPlayStopSameLayer, c.fade);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetName(), core::string("Idle - Queued Clone"));
        // 1.5 comes again so that the longer fade can start its clone without any time passing.
        for (double t : {1.5, 1.9, 2.0})
        {
            UpdateAt(a, t);
            EXPECT_EQ(clone->IsEnabled(), t >= c.startsAt) << "fade " << c.fade << " at " << t;
            // Asking by the source's name also finds its clone; the "Idle" state itself is never
            // played.
            EXPECT_EQ(a.IsPlayingByName(core::string("Idle")), t >= c.startsAt) << "fade " << c.fade << " at " << t;
        }
        // Starting takes the clone out of the queue although it goes on as a state.
        EXPECT_TRUE(a.GetQueue().empty());
    }
}

TEST_F(AnimationPlaybackTest, PlayModeFourWithRemovalStopsEveryLayerAndDropsEveryQueuedEntry)
{
    Animation& a = Hero({Clip("Walk"), Clip("Run"), Clip("Wave")});
    // On another layer than "Run", so only a play mode that reaches every layer can stop it.
    a.GetState("Wave")->SetLayer(2);
    a.Play(core::string("Wave"), kPlayStopSameLayer);
    AnimationState* first = a.QueueCrossFadeByName(core::string("Walk"), 0, kPlayStopSameLayer, 0.3f);
    AnimationState* second = a.QueueCrossFadeByName(core::string("Wave"), 0, kPlayStopSameLayer, 0.3f);
    ASSERT_EQ(a.GetQueue().size(), 2u);
    // Leaves out the removal argument, and the emptied queue shows that removal is then on.
    a.CrossFadeByName(core::string("Run"), kPlayStopAll, 0.0f);
    EXPECT_TRUE(a.GetQueue().empty());
    EXPECT_FALSE(a.GetState("Wave")->IsEnabled());
    // Marked but not yet deleted, so both pointers can still be read here. They must not be used
    // after the update below.
    EXPECT_TRUE(first->HasFlag(kStateMarkedForDestruction));
    EXPECT_TRUE(second->HasFlag(kStateMarkedForDestruction));
    // The marked clones go with the next update.
    UpdateAt(a, 0.1);
    // Five states before the update, three clips and two clones; only the clips' own states
    // remain.
    EXPECT_EQ(a.GetStateCount(), 3);
}

TEST_F(AnimationPlaybackTest, PlayingAnUnknownNameSaysSoAndChangesNothing)
{
    Animation& a = Hero({Clip("Walk")});
    LogCapture log;
    EXPECT_FALSE(a.Play(core::string("run"), kPlayStopSameLayer));
    // Counted before the queue call below, so this one message comes from Play.
    EXPECT_EQ(log.Count("The animation state run could not be played because it couldn't be found!\nPlease attach an animation clip with the "
                        "name 'run' or call this function only for existing animations."),
        1u);
    EXPECT_EQ(a.QueueCrossFadeByName(core::string("run"), 1, kPlayStopSameLayer, 0.0f), nullptr);
    EXPECT_FALSE(a.IsPlaying());
}

TEST_F(AnimationPlaybackTest, SynchronisingALayerGivesItsStatesTheirWeightedNormalisedTimeAndSpeed)
{
    Animation& a = Hero({Clip("Walk", 1.0f), Clip("Run", 2.0f), Clip("Wave")});
    AnimationState& walk = *a.GetState("Walk");
    AnimationState& run = *a.GetState("Run");
    for (AnimationState* state : {&walk, &run})
    {
        state->SetEnabled(true);
        state->SetWrapMode(kWrapLoop);
    }
    // The average is weighted: time (1 * 0.2 + 3 * 0.6) / 4 = 0.5 and speed (1 * 1 + 3 * 2) / 4 =
    // 1.75. "Wave" stays disabled and has no part in it.
    walk.SetWeight(1.0f);
    run.SetWeight(3.0f);
    walk.SetNormalizedTime(0.2f);
    run.SetNormalizedTime(0.6f);
    walk.SetNormalizedSpeed(1.0f);
    run.SetNormalizedSpeed(2.0f);
    a.SyncLayer(0);
    EXPECT_FLOAT_EQ(walk.GetNormalizedTime(), 0.5f);
    EXPECT_FLOAT_EQ(run.GetNormalizedTime(), 0.5f);
    // Playback speed is in clip seconds, so dividing by the length gives clip lengths per second:
    // 1.75 / 1 for "Walk" and 3.5 / 2 for "Run".
    EXPECT_FLOAT_EQ(walk.GetPlaybackSpeed() / walk.GetLength(), 1.75f);
    EXPECT_FLOAT_EQ(run.GetPlaybackSpeed() / run.GetLength(), 1.75f);
    // The scripts' own speeds stay.
    EXPECT_FLOAT_EQ(run.GetNormalizedSpeed(), 2.0f);
}

TEST_F(AnimationPlaybackTest, RemainingPlayTimesTreatEveryRepeatingModeAsEndless)
{
    Animation& a = Hero({Clip("Loop"), Clip("Once", 3.0f), Clip("Off")});
    AnimationState& loop = *a.GetState("Loop");
    AnimationState& once = *a.GetState("Once");
    AnimationState& off = *a.GetState("Off");
    loop.SetWrapMode(kWrapLoop);
    loop.SetLayer(1);
    once.SetWrapMode(kWrapOnce);
    once.SetTime(1.0f);
    off.SetWrapMode(-3);
    for (AnimationState* state : {&loop, &once})
        state->SetEnabled(true);
    const float infinity = std::numeric_limits<float>::infinity();
    // Neither result can be negative, so a value that was not written would show.
    float overall = -1.0f;
    float inLayer = -1.0f;
    // The first result spans all layers and is endless because of "Loop" on layer 1. The second
    // covers only the layer asked for, where "Once" has 3 - 1 = 2 s left.
    GetLongestRemainingTime(a.GetStates(), 0, overall, inLayer);
    EXPECT_EQ(overall, infinity);
    EXPECT_FLOAT_EQ(inLayer, 2.0f);
    GetLongestRemainingTime(a.GetStates(), 1, overall, inLayer);
    EXPECT_EQ(overall, infinity);
    EXPECT_EQ(inLayer, infinity);
    // A negative wrap mode never ends either; a state past its end and disabled ones add nothing.
    loop.SetEnabled(false);
    off.SetEnabled(true);
    off.SetLayer(2);
    // 5 s into a 3 s clip would leave -2, which has to count as 0. The result also falls from
    // infinity, so it is set anew on each call.
    once.SetTime(5.0f);
    GetLongestRemainingTime(a.GetStates(), 0, overall, inLayer);
    EXPECT_EQ(overall, infinity);
    EXPECT_EQ(inLayer, 0.0f);
}

TEST_F(AnimationPlaybackTest, StoppingBySourceNameStopsPlayingClonesAndDropsWaitingOnes)
{
    Animation& a = Hero({Clip("Walk"), Clip("Run")});
    // Queue mode 1 starts the clone at once, without an update, while mode 0 on the next line
    // leaves its clone waiting.
    AnimationState* playing = a.QueueCrossFadeByName(core::string("Walk"), 1, kPlayStopSameLayer, 0.0f);
    AnimationState* waiting = a.QueueCrossFadeByName(core::string("Walk"), 0, kPlayStopSameLayer, 0.0f);
    ASSERT_TRUE(playing->IsEnabled());
    // The original "Walk" state was never started; the playing clone alone makes this true.
    EXPECT_TRUE(a.IsPlayingByName(core::string("Walk")));
    a.StopByName(core::string("Walk"));
    EXPECT_FALSE(playing->IsEnabled());
    EXPECT_TRUE(playing->HasFlag(kStateMarkedForDestruction));
    EXPECT_TRUE(a.GetQueue().empty());
    // A clone that never started is not destroyed by stopping it.
    EXPECT_FALSE(waiting->HasFlag(kStateMarkedForDestruction));
    EXPECT_FALSE(a.IsPlayingByName(core::string("Walk")));
}
}
}
