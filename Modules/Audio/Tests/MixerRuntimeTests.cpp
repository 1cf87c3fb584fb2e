/*
 * Exercises the running mixer: first the level and curve arithmetic on its own, then a runtime
 * built from a validated constant on the manager's FMOD system. Most runtime tests call Create,
 * start a transition or set an override, and then Update, which advances the parameters and pushes
 * changed ones to FMOD. The fixture holds one constant and one runtime at a time; the runtime has
 * to go before its constant and before the audio system.
 */
#include "Modules/Audio/Tests/AudioTestFixture.h"

#include <cmath>
#include <limits>
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Modules/Audio/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/mixer/MixerLevels.h"
#include "Runtime/Testing/LogCapture.h"

namespace mixertests
{
using audiotests::KitTrace;

TEST(MixerLevels, DecibelsConvertThroughTheFastPower)
{
    struct Case
    {
        // A tolerance of zero asks for the exact value. The other gains are the approximation's
        // own: -6 dB is 0.50119 when computed exactly but 0.50106 here. -80 dB and below are
        // silence.
        float decibels, linear, tolerance;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {-6.0f, 0.50106f, 1e-5f}, {6.0f, 1.99592f, 1e-5f}, {-80.0f, 0.0f, 0.0f}, {-200.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(DecibelToLinear(c.decibels), c.linear, c.tolerance) << c.decibels;
    EXPECT_EQ(DecibelToLinear(0.0f), 1.0f);
    // The exact logarithm is about 3.32193; the narrow tolerance pins the fast version's error of
    // about 0.001.
    EXPECT_NEAR(FastLog2(10.0f), 3.3229959f, 1e-6f);
    EXPECT_EQ(TimeToCoefficient(0.99f, 0.0f), 1.0f);
    EXPECT_EQ(DecibelToLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(MixerLevels, TransitionCurvesFollowTheirCodes)
{
    struct Case
    {
        uint32_t code;
        // The curve runs from 0 to 10. Code 1 stops at the end when t passes it; 2 gives 10 x 0.5
        // x 0.5 = 2.5; 3 gives 10 x sqrt(0.25) = 5; 4 has already jumped at t = 1e-6, while 5
        // waits for t = 1. Code 7 yields 0 even at the end.
        float t, expected;
    } cases[] = {{0, 0.5f, 5.0f}, {1, 0.5f, 5.0f}, {1, 1.5f, 10.0f}, {2, 0.5f, 2.5f}, {3, 0.25f, 5.0f}, {4, 0.0f, 0.0f}, {4, 1e-6f, 10.0f},
        {5, 0.999f, 0.0f}, {5, 1.0f, 10.0f}, {7, 0.5f, 0.0f}, {7, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(EvaluateTransitionCurve(c.code, 0.0f, 10.0f, c.t), c.expected) << c.code << " at " << c.t;
    // Equal ends give the target whatever the code.
    EXPECT_EQ(EvaluateTransitionCurve(7, 3.0f, 3.0f, 0.5f), 3.0f);
}

class MixerRuntimeTest : public audiotests::AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        Start();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    // The runtime is destroyed through the manager's FMOD system, so this must come before the
    // base class takes the audio down.
    void TearDown() override
    {
        Destroy();
        AudioTest::TearDown();
    }
    // Replaces whatever the fixture holds, so a test can call it repeatedly. Validation is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    AudioMixerRuntime* Create(const MixerLayout& layout, int32_t start = 0, bool suspend = false)
    {
        Destroy();
        constant = BuildConstant(layout, allocator);
        const char* reason = nullptr;
        EXPECT_TRUE(ValidateAudioMixerConstant(*constant, &reason)) << reason;
        runtime = CreateAudioMixerRuntime(*constant, *manager->GetFMODSystem(), allocator, start, suspend);
        return runtime;
    }
    // A non-null constant marks that there is something to destroy. Its release sits outside the
    // check and so must accept null, as on the first Create of a test. Clearing both pointers lets
    // TearDown call this again.
    void Destroy()
    {
        if (constant)
            DestroyAudioMixerRuntime(runtime, *constant, *manager->GetFMODSystem(), allocator);
        ReleaseAudioMixerConstant(constant, allocator);
        runtime = nullptr;
        constant = nullptr;
    }
    void Update(float deltaTime) { UpdateAudioMixerRuntime(*constant, *runtime, deltaTime, 0.0f); }
    float Value(uint32_t p) const { return GetParameterValue(*runtime, p); }

    MemoryLabelAllocator allocator{kMemAudio};
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime* runtime = nullptr;
};

TEST_F(MixerRuntimeTest, TheStartSnapshotIsClampedToTheSnapshots)
{
    struct Case
    {
        int32_t requested, built;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {9, 1}};
    for (const Case& c : cases)
    {
        ASSERT_NE(Create(ThreeGroupMixer(), c.requested), nullptr);
        EXPECT_EQ(runtime->targetSnapshot, c.built) << c.requested;
        // Read without an Update: creation alone has to load the start snapshot. Parameter 0 is 0
        // in one snapshot and -10 in the other, so a wrong choice shows.
        EXPECT_EQ(Value(0), constant->snapshots[c.built].values[0]) << c.requested;
    }
}

TEST_F(MixerRuntimeTest, EveryParameterIsPushedOnceAfterCreationAndOnlyChangesAfter)
{
    // One trace at a time records the kit's calls.
    KitTrace trace("");
    // Matches from the first character up to the bracket, so a longer call name with the same
    // beginning is not counted.
    auto count = [&](const std::string& call) {
        size_t n = 0;
        for (const std::string& recorded : trace.Calls())
            n += recorded.rfind(call + "(", 0) == 0;
        return n;
    };
    ASSERT_NE(Create(ThreeGroupMixer()), nullptr);
    EXPECT_EQ(count("DSP::setParameter"), 2u) << trace.Joined();
    EXPECT_EQ(count("ChannelGroup::setPitch"), 3u);
    // Master and Music at 0 dB; Drums at -6 dB.
    EXPECT_EQ(runtime->faderStates[1].targetGain.Get(), 1.0f);
    EXPECT_NEAR(runtime->faderStates[2].targetGain.Get(), 0.50106f, 1e-5f);
    // The master's gain is its attenuation unit's.
    EXPECT_FALSE(runtime->faderStates[0].flags.Get() & kMixerFaderApplyGain);
    EXPECT_TRUE(runtime->attenuationStates[0].flags.Get() & kMixerFaderApplyGain);

    trace.Clear();
    Update(0.1f);
    EXPECT_EQ(count("DSP::setParameter") + count("ChannelGroup::setPitch") + count("DSPConnection::setMix"), 0u) << trace.Joined();

    SetExposedParameter(*runtime, 1, 2.0f);
    Update(0.1f);
    EXPECT_EQ(count("ChannelGroup::setPitch"), 1u) << trace.Joined();
}

TEST_F(MixerRuntimeTest, TransitionsAdvanceByTimeAndRestartOnlyForAnotherSnapshot)
{
    ASSERT_NE(Create(ThreeGroupMixer()), nullptr);
    BeginSnapshotTransition(*runtime, 1, 2.0f);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f})
    {
        Update(0.5f);
        EXPECT_FLOAT_EQ(runtime->transitionProgress, expected);
        EXPECT_FLOAT_EQ(Value(0), -10.0f * expected);
    }

    BeginSnapshotTransition(*runtime, 0, 2.0f);
    Update(0.5f);
    // Asking again for the snapshot being approached keeps the progress and changes the pace.
    BeginSnapshotTransition(*runtime, 0, 1.0f);
    // Progress stays at 0.5 / 2 = 0.25; the next half second counts against the new length of 1,
    // giving 0.25 + 0.5 = 0.75.
    EXPECT_FLOAT_EQ(runtime->transitionProgress, 0.25f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(runtime->transitionProgress, 0.75f);

    BeginSnapshotTransition(*runtime, 1, 0.0f);
    EXPECT_EQ(runtime->transitionProgress, 0.0f);
    // A transition of length zero finishes on the next Update even when no time passes; starting
    // it only resets the progress.
    Update(0.0f);
    EXPECT_EQ(runtime->transitionProgress, 1.0f);
    EXPECT_EQ(Value(0), -10.0f);
}

TEST_F(MixerRuntimeTest, WeightedTransitionsAimAtTheWeightedMeanOfPositiveWeights)
{
    ASSERT_NE(Create(ThreeGroupMixer()), nullptr);
    const int32_t snapshots[] = {0, 1};
    // These normalise to 0.25 and 0.75, so parameter 0 becomes 0.75 x -10 = -7.5.
    const float weights[] = {1.0f, 3.0f};
    BeginWeightedTransition(*constant, *runtime, snapshots, weights, 2, 0.0f);
    Update(0.0f);
    for (uint32_t p = 0; p < 10; ++p)
        EXPECT_FLOAT_EQ(Value(p), 0.25f * constant->snapshots[0].values[p] + 0.75f * constant->snapshots[1].values[p]) << p;

    // Zero and negative weights do not count. With no positive weight left, the target is 0 for
    // the ten parameters, not the values already reached.
    const float none[] = {0.0f, -1.0f};
    BeginWeightedTransition(*constant, *runtime, snapshots, none, 2, 0.0f);
    Update(0.0f);
    for (uint32_t p = 0; p < 10; ++p)
        EXPECT_EQ(Value(p), 0.0f) << p;
}

TEST_F(MixerRuntimeTest, AnUnknownCurveDrivesItsParameterToZero)
{
    MixerLayout layout = ThreeGroupMixer();
    layout.snapshots[1].transitionTypes = {7};
    layout.snapshots[1].transitionIndices = {6};
    ASSERT_NE(Create(layout), nullptr);
    BeginSnapshotTransition(*runtime, 1, 1.0f);
    Update(0.5f);
    EXPECT_EQ(Value(6), 0.0f);
    // Runs past the end of the 1-second transition: an unknown curve stays at 0 there too, while
    // parameter 0 arrives at -10.
    Update(1.0f);
    EXPECT_EQ(Value(6), 0.0f);
    EXPECT_EQ(Value(0), -10.0f);
}

TEST_F(MixerRuntimeTest, OverridesHoldThroughTransitionsAndNegativeInfinityMeansUnset)
{
    ASSERT_NE(Create(ThreeGroupMixer()), nullptr);
    // The lowest finite float has to count as a real override; only negative infinity itself means
    // unset.
    const float lowest = -3.4028235e38f;
    SetExposedParameter(*runtime, 0, -std::numeric_limits<float>::infinity());
    Update(0.0f);
    EXPECT_EQ(GetExposedParameter(*runtime, 0), 0.0f);

    SetExposedParameter(*runtime, 0, lowest);
    BeginSnapshotTransition(*runtime, 1, 0.0f);
    Update(0.0f);
    EXPECT_EQ(Value(2), lowest);
    EXPECT_EQ(GetExposedParameter(*runtime, 0), lowest);

    ClearExposedParameter(*runtime, 0);
    Update(0.0f);
    // Exposed parameter 0 drives value 2, so clearing it uncovers what the transition reached
    // underneath.
    EXPECT_EQ(Value(2), -20.0f);
    // Indices from callers are checked.
    SetExposedParameter(*runtime, 2, 1.0f);
    EXPECT_TRUE(std::isnan(GetExposedParameter(*runtime, 7)));
    float values[2];
    // Three values are requested where two are exposed and the array holds two, so the call has to
    // refuse without writing past it.
    EXPECT_FALSE(GetExposedParameters(*constant, *runtime, values, 3));
}

TEST_F(MixerRuntimeTest, GroupsAreFoundByPathAndMutedGroupsHandOutTheMuteGroup)
{
    ASSERT_NE(Create(ThreeGroupMixer()), nullptr);
    EXPECT_STREQ(GetGroupPath(*constant, GroupGuid(0)).c_str(), "/Master");
    EXPECT_STREQ(GetGroupPath(*constant, GroupGuid(2)).c_str(), "/Master/Music/Drums");
    EXPECT_STREQ(GetGroupPath(*constant, GUID(9, 9, 9, 9)).c_str(), "");
    EXPECT_STREQ(GetGroupName(*constant, GroupGuid(1)).c_str(), "Music");

    struct Case
    {
        // The text is matched anywhere in a group's path, with case kept. "Master/" misses the
        // master, whose path /Master has no trailing slash; "usic" also finds Drums through
        // /Master/Music/Drums.
        const char* text;
        std::vector<uint32_t> groups;
    } cases[] = {{"Master/", {1, 2}}, {"", {0, 1, 2}}, {"usic", {1, 2}}, {"master", {}}};
    for (const Case& c : cases)
    {
        dynamic_array<GUID> found;
        // A stale entry shows that the search replaces the list's contents and does not append.
        found.push_back(GUID(1, 1, 1, 1));
        FindMatchingGroupIDs(*constant, c.text, found);
        ASSERT_EQ(found.size(), c.groups.size()) << c.text;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], GroupGuid(c.groups[i])) << c.text;
    }

    EXPECT_EQ(GetGroupChannelGroup(*constant, *runtime, GroupGuid(2)), runtime->channelGroups[2]);
    SetGroupIsMuted(*constant, *runtime, 2, true);
    EXPECT_EQ(GetGroupChannelGroup(*constant, *runtime, GroupGuid(2)), runtime->muteGroup);
    EXPECT_EQ(GetGroupChannelGroup(*constant, *runtime, GUID(9, 9, 9, 9)), nullptr);
}

TEST_F(MixerRuntimeTest, ASilentMixerWithSuspensionIsSuspendedAtOnceAndMetersSilence)
{
    ASSERT_NE(Create(ThreeGroupMixer(), 0, true), nullptr);
    EXPECT_TRUE(IsMixerSuspended(*runtime));
    float levels[18];
    // Filled with a level that silence cannot give, so an untouched entry is noticed: the call
    // returns the channel count but must set all 18 entries.
    std::fill(levels, levels + 18, 1.0f);
    EXPECT_EQ(GetGroupLevels(*constant, *runtime, GroupGuid(0), false, levels), manager->GetSpeakerModeChannelCount());
    for (float level : levels)
        EXPECT_EQ(level, -80.0f);
    EXPECT_EQ(GetGroupLevels(*constant, *runtime, GUID(9, 9, 9, 9), false, levels), 0);

    ASSERT_NE(Create(ThreeGroupMixer(), 0, false), nullptr);
    EXPECT_FALSE(IsMixerSuspended(*runtime));
}

TEST_F(MixerRuntimeTest, EffectsWithoutUnitsAreReportedOnlyWhereTheyShouldBe)
{
    MixerLayout layout = ThreeGroupMixer();
    // A send aimed at the low-pass, which has no side-chain slice: no unit and no message.
    layout.effects[2].sendTarget = 1;
    layout.effects.push_back({1000, 1});
    layout.pluginNames = {"NoSuchEffect"};
    LogCapture log;
    ASSERT_NE(Create(layout), nullptr);
    EXPECT_EQ(runtime->effects[2].unit, nullptr);
    EXPECT_EQ(runtime->effects[4].unit, nullptr);
    // One error covers both missing units: the plug-in's is logged, the send's is not.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_EQ(log.Count("Audio effect NoSuchEffect could not be found."), 1u) << log.All();
    EXPECT_NE(runtime->effects[3].unit, nullptr);
    EXPECT_NE(runtime->effects[3].sideChainBuffer, nullptr);
}

TEST_F(MixerRuntimeTest, AConstantWithoutGroupsOrSnapshotsBuildsNoRuntime)
{
    AudioMixerConstant* empty = CreateAudioMixerConstant(allocator);
    // Called directly, since the fixture's Create expects its constant to pass validation. The
    // fixture does not hold this constant, so it is released by hand.
    EXPECT_EQ(CreateAudioMixerRuntime(*empty, *manager->GetFMODSystem(), allocator, 0, true), nullptr);
    ReleaseAudioMixerConstant(empty, allocator);
}
} // namespace mixertests
