/*
 * Checks the simulation of a single wind without a manager: how strength and direction approach
 * their targets, how rows are sampled and how phases grow. A test sets the block's parameters and
 * a target with SetWind, calls Advance with an absolute time, and reads the state or the shader
 * table. The first Advance only fixes the starting time, so most timing starts from a wind already
 * advanced at 0. The last test passes the steps on to a tree's own phases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"

namespace
{
const Vector3f kPlusX(1.0f, 0.0f, 0.0f);

// A wind advanced once at time 0, so that responses start from there.
SpeedTreeWind StartedWind()
{
    SpeedTreeWind wind;
    // The first advance has no step. Taken here at 0, it makes the time given to the next advance
    // equal to the elapsed time.
    wind.Advance(true, 0.0);
    return wind;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(SpeedTreeWind, FirstAdvanceHasNoTimeStepThenPhasesGrowByRateTimesStep)
{
    SpeedTreeWind wind;
    // The whole row gets one value, so the rate is k + 1 whatever the strength.
    for (int k = 0; k < kWindOscillatorCount; ++k)
        for (int i = 0; i < kWindRowSize; ++i)
            wind.GetBlock().m_sParams.m_afOscillation[k][i] = float(k + 1);
    wind.Advance(true, 10.0);
    for (int k = 0; k < kWindOscillatorCount; ++k)
        EXPECT_EQ(wind.GetPhases()[k], 0.0f) << k;
    // The step is 10.5 - 10.0 = 0.5, so oscillator 9 at rate 10 reaches 5.
    wind.Advance(true, 10.5);
    for (int k = 0; k < kWindOscillatorCount; ++k)
        EXPECT_FLOAT_EQ(wind.GetPhases()[k], 0.5f * float(k + 1)) << k;

    // A copy of a never-advanced wind also starts with no step.
    SpeedTreeWind fresh;
    SpeedTreeWind copy = fresh;
    // Takes the rates of a wind that has already run, but not its time or phases. Had the time
    // 10.5 come along, the advance to 99 would give phase 3 a value of 88.5 * 4 = 354.
    copy.CopyParameters(wind);
    copy.Advance(true, 99.0);
    EXPECT_EQ(copy.GetPhases()[3], 0.0f);
}

TEST(SpeedTreeWind, StrengthFollowsItsResponse)
{
    struct Case
    {
        float response, target;
        double time;
        float expected;
    };
    // A change by d lasts response * (1 + d) / 2 in these cases: 5 s for d = 1 and 3.75 s for d =
    // 0.5. At 2.5 s the full change is half done, past its end the strength stays at the target,
    // and a zero response arrives at once.
    const Case cases[] = {
        {5.0f, 1.0f, 2.5, 0.5f},
        {5.0f, 1.0f, 5.0, 1.0f},
        {5.0f, 1.0f, 7.0, 1.0f},
        {5.0f, 0.5f, 3.75, 0.5f},
        {0.0f, 1.0f, 0.001, 1.0f},
    };
    for (const Case& c : cases)
    {
        SpeedTreeWind wind = StartedWind();
        wind.GetBlock().m_sParams.m_fStrengthResponse = c.response;
        wind.SetWind(kPlusX, c.target);
        wind.Advance(true, c.time);
        EXPECT_NEAR(wind.GetCurrentStrength(), c.expected, 1e-6f) << c.response << " " << c.target << " at " << c.time;
    }
    // 0 to 0.5 is not over before 3.75 s.
    SpeedTreeWind wind = StartedWind();
    // The direction is the one the wind already has, so IsInTransition depends on the strength
    // alone.
    wind.SetWind(kPlusX, 0.5f);
    wind.Advance(true, 3.7);
    EXPECT_TRUE(wind.IsInTransition());
    wind.Advance(true, 3.75);
    EXPECT_FALSE(wind.IsInTransition());
}

TEST(SpeedTreeWind, ReversedDirectionPassesThroughZeroAtTheMiddle)
{
    SpeedTreeWind wind = StartedWind();
    // The target strength is the current 0, so only the direction is in transition.
    wind.SetWind(Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    // r = 1: the response lasts the whole direction response of 2.5 s.
    wind.Advance(true, 1.0);
    // At 1.0 s the blend is 0.4, giving x = 0.6 - 0.4 = 0.2, which is still +x at unit length. At
    // 1.25 s the two halves cancel, and no direction is left to normalize.
    ExpectVector(wind.GetCurrentDirection(), kPlusX, 0.0f);
    wind.Advance(true, 1.25);
    ExpectVector(wind.GetCurrentDirection(), Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    wind.Advance(true, 1.5);
    ExpectVector(wind.GetCurrentDirection(), Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    wind.Advance(true, 2.5);
    EXPECT_FALSE(wind.IsInTransition());

    // A quarter turn takes 0.75 of the response.
    SpeedTreeWind turn = StartedWind();
    turn.SetWind(Vector3f(0.0f, 0.0f, 1.0f), 0.0f);
    turn.Advance(true, 1.8);
    EXPECT_TRUE(turn.IsInTransition());
    // 0.75 * 2.5 s = 1.875 s.
    turn.Advance(true, 1.875);
    EXPECT_FALSE(turn.IsInTransition());
    ExpectVector(turn.GetCurrentDirection(), Vector3f(0.0f, 0.0f, 1.0f), 1e-6f);

    // No response time: the direction jumps at the next advance.
    SpeedTreeWind jump = StartedWind();
    jump.GetBlock().m_sParams.m_fDirectionResponse = 0.0f;
    jump.SetWind(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    jump.Advance(true, 0.01);
    ExpectVector(jump.GetCurrentDirection(), Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
}

TEST(SpeedTreeWind, RowsAreSampledByClampedStrength)
{
    SpeedTreeWind wind = StartedWind();
    SParams& p = wind.GetBlock().m_sParams;
    // With no response time the strength is at its target after the advance at 0, so the whole
    // following second runs at 0.55.
    p.m_fStrengthResponse = 0.0f;
    p.m_afGlobalDistance[4] = 10.0f;
    p.m_afGlobalDistance[5] = 20.0f;
    p.m_afOscillation[0][4] = 10.0f;
    p.m_afOscillation[0][5] = 20.0f;
    wind.SetWind(kPlusX, 0.55f);
    wind.Advance(true, 0.0);
    wind.Advance(true, 1.0);
    const Vector4f* table = wind.GetShaderTable();
    // 0.55 * 9 = 4.95, so entries 4 and 5 weigh 0.05 and 0.95: 0.5 + 19 = 19.5. The phase below is
    // that rate over one second.
    EXPECT_NEAR(table[kWindGlobal].y, 0.05f * 10.0f + 0.95f * 20.0f, 1e-4f);
    EXPECT_NEAR(wind.GetPhases()[0], 19.5f, 1e-4f);
    EXPECT_NEAR(table[kWindVector].w, 0.55f, 1e-6f);

    // Two full-strength zones: H = 1, entry 9 of every row.
    SpeedTreeWind strong = StartedWind();
    SParams& q = strong.GetBlock().m_sParams;
    q.m_fStrengthResponse = 0.0f;
    q.m_afGlobalDistance[9] = 3.0f;
    // A neighbour with a large value, so that any share of entry 8 in the result would show.
    q.m_afGlobalDistance[8] = 100.0f;
    q.m_BranchLevel1.m_afDistance[9] = 4.0f;
    q.m_BranchLevel2.m_afWhip[9] = 5.0f;
    q.m_LeafGroup2.m_afTumbleTwist[9] = 6.0f;
    q.m_afFrondRippleDistance[9] = 7.0f;
    strong.SetWind(kPlusX, 2.0f);
    strong.Advance(true, 0.5);
    const Vector4f* s = strong.GetShaderTable();
    // The target of 2 is limited to 1, which keeps the sampling position 1 * 9 inside the row.
    EXPECT_EQ(s[kWindVector].w, 1.0f);
    EXPECT_EQ(s[kWindGlobal].y, 3.0f);
    EXPECT_EQ(s[kWindBranch].y, 4.0f);
    EXPECT_EQ(s[kWindBranchWhip].y, 5.0f);
    EXPECT_EQ(s[kWindLeaf2Tumble].z, 6.0f);
    EXPECT_EQ(s[kWindFrondRipple].y, 7.0f);
}

TEST(SpeedTreeWind, DivisionsByNothingGiveFiniteValues)
{
    struct Case
    {
        float height, rate;
        float inverseHeight, twitch;
    };
    // Twitch = (1 / rate) × sharpness 20 × 10.
    const Case cases[] = {
        {50.0f, 0.5f, 0.02f, 400.0f},
        {0.0f, 0.5f, 1.0f, 400.0f},
        {50.0f, 1e-8f, 0.02f, 0.0f},
        {50.0f, 0.0f, 0.02f, 0.0f},
        {50.0f, -1.0f, 0.02f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SpeedTreeWind wind = StartedWind();
        SParams& p = wind.GetBlock().m_sParams;
        p.m_fGlobalHeight = c.height;
        // The same rate in every entry makes the sampled rate independent of the strength.
        for (float& rate : p.m_afOscillation[5])
            rate = c.rate;
        wind.Advance(true, 1.0);
        // 1 / 50 = 0.02, while a height of 0 gives 1 instead of a division by zero.
        EXPECT_FLOAT_EQ(wind.GetShaderTable()[kWindGlobal].z, c.inverseHeight) << c.height;
        // Rate 0.5 gives 2 * 20 * 10 = 400. Tiny, zero and negative rates give 0.
        EXPECT_FLOAT_EQ(wind.GetShaderTable()[kWindLeaf1Twitch].y, c.twitch) << c.rate;
        EXPECT_TRUE(std::isfinite(wind.GetShaderTable()[kWindLeaf2Twitch].y));
    }
}

TEST(SpeedTreeWind, DirectionalOptionsScaleAdherenceAndDisabledWritesTheCalmTable)
{
    SpeedTreeWind wind = StartedWind();
    SpeedTreeWindBlock& block = wind.GetBlock();
    block.m_fMaxBranchLevel1Length = 3.0f;
    // Only the level-1 option is on, so its adherence is scaled by the branch length, 2 * 3 = 6,
    // while level 2 keeps the sampled 2.
    block.m_abOptions[kWindOptionBranchDirectional1] = 7;
    for (int i = 0; i < kWindRowSize; ++i)
    {
        block.m_sParams.m_BranchLevel1.m_afDirectionAdherence[i] = 2.0f;
        block.m_sParams.m_BranchLevel2.m_afDirectionAdherence[i] = 2.0f;
    }
    wind.Advance(true, 1.0);
    const Vector4f* table = wind.GetShaderTable();
    EXPECT_EQ(table[kWindBranchAdherences].y, 6.0f);
    EXPECT_EQ(table[kWindBranchAdherences].z, 2.0f);
    // The anchor: direction (1, 0, 0) × length 3 × scale 1.
    EXPECT_FLOAT_EQ(table[kWindBranchAnchor].x, 1.0f);
    EXPECT_FLOAT_EQ(table[kWindBranchAnchor].w, 3.0f);

    // The pointer taken above stays in use: a disabled advance rewrites the same table in place.
    wind.Advance(false, 2.0);
    EXPECT_EQ(table[kWindVector].x, 1.0f);
    EXPECT_EQ(table[kWindGlobal].z, 1.0f);
    EXPECT_EQ(table[kWindGlobal].w, 1.0f);
    EXPECT_EQ(table[kWindBranchAdherences].y, 0.0f);
    EXPECT_EQ(table[kWindLeaf1Ripple].z, 1.0f);
    EXPECT_EQ(table[kWindFrondRipple].w, 1.0f);
    // The anchor length stays.
    EXPECT_FLOAT_EQ(table[kWindBranchAnchor].w, 3.0f);
    EXPECT_EQ(table[kWindBranchAnchor].x, 0.0f);
}

TEST(SpeedTreeWind, TreePhasesTakeTheWindsThenFollowItsSteps)
{
    SpeedTreeWind wind = StartedWind();
    for (float& rate : wind.GetBlock().m_sParams.m_afOscillation[2])
        rate = 2.0f;
    wind.Advance(true, 1.0);
    TreeWindData tree;
    tree.m_ResetPhases = true;
    // A value the wind never had; the reset must replace it with the wind's own phase, 2.0 * 1 s =
    // 2.
    tree.m_Phases[2] = 100.0f;
    wind.UpdateTreePhases(tree);
    EXPECT_FALSE(tree.m_ResetPhases);
    EXPECT_EQ(tree.m_Phases[2], 2.0f);
    wind.Advance(true, 1.25);
    wind.UpdateTreePhases(tree);
    // After the reset only the step is added: 2 + 2.0 * 0.25 = 2.5.
    EXPECT_FLOAT_EQ(tree.m_Phases[2], 2.5f);
}
} // namespace
