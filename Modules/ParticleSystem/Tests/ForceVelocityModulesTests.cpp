// The force and velocity modules: stepped kernels against closed forms, the closed forms
// themselves, their random factors, module spaces, bounds, curves of mixed modes, stored forms
// and animated rows.
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/ModuleSpaceLanes.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Stands in for the random factors where a curve takes none, such as a constant or a single curve.
const __m128 kNoRandom = _mm_setzero_ps();

// Gives a curve a mode, a scalar and its own keys. Reset comes first because it sets mode and
// scalar; the maximum curve is then emptied, so no key left by Reset mixes with the given ones.
void SetKeys(MinMaxCurve& curve, MinMaxCurveMode mode, float scalar, std::initializer_list<std::pair<float, float>> keys)
{
    curve.Reset(mode, scalar);
    AnimationCurve& c = curve.EditMaxCurve();
    c = AnimationCurve();
    for (const auto& k : keys)
        c.AddKey(Keyframe(k.first, k.second));
    // Editing the keys does not by itself bring the optimized form up to date, so it is worked out
    // again after the last key. The tests that ask IsOptimized rely on this.
    curve.CalculateIsOptimized();
}

// Steps the buffer as the update does: the force, then movement and ageing.
void StepForce(MotionBuffer& b, ForceModule& force, int steps, float dt)
{
    // The force gets the real particle count, while the loops below run over the padded lanes, so
    // the unused lanes of the last group move and age as well.
    const size_t n = b.particles.GetCount();
    for (int s = 0; s < steps; ++s)
    {
        // The force changes the velocity before the position uses it. Each step therefore moves
        // with the velocity reached at its end, which puts the position slightly ahead of the
        // exact integral.
        force.Update(b.settings, b.state, b.particles, 0, n, _mm_set1_ps(dt));
        for (size_t i = 0; i < b.Padded(); ++i)
        {
            for (int a = 0; a < 3; ++a)
                b.Channel(ParticleChannel(kParticlePositionX + a))[i] += b.Channel(ParticleChannel(kParticleVelocityX + a))[i] * dt;
            // Age is kept as a percentage of the particle's life: with a life of 2 s and a step of
            // 0.001 s it grows by 100 * 0.001 * 0.5 = 0.05 per step, or 50 after 1000 steps. It
            // grows after the force, so the force sees the age at the start of the step.
            b.Channel(kParticleAge)[i] += 100.0f * dt * b.Channel(kParticleInverseStartLifetime)[i];
        }
    }
}

// Scalar value of a curve at normalised time t, from 0 to 1 and not in percent, with random factor
// r. It is the reference for what the four-lane kernels add.
float ForceAt(const MinMaxCurve& curve, float t, float r)
{
    return curve.Evaluate(t, r);
}
} // namespace

TEST(ForceModuleUpdate, ConstantForceMatchesTheClosedForm)
{
    ForceModule force;
    force.Reset();
    force.y.Reset(kCurveModeConstant, -10.0f);
    MotionBuffer stepped(4, 2.0f);
    StepForce(stepped, force, 1000, 0.001f);
    EXPECT_NEAR(stepped.Get(kParticleAge, 0), 50.0f, 1e-2f);
    EXPECT_NEAR(stepped.Get(kParticleVelocityY, 0), -10.0f, 1e-3f);
    // The steps sum to -10 * 0.001² * (1000 * 1001 / 2) = -5.005, not the exact -5, since the
    // velocity is updated first. The tolerance of 0.01 leaves room for that 0.005.
    EXPECT_NEAR(stepped.Get(kParticlePositionY, 0), -5.0f, 0.01f);

    const struct
    {
        // Expected values are f * a² / 2 and f * a, with f = -10 and a the age in seconds. At 100
        // percent of a 2 s life a is 2, giving -20 for both; at 50 percent a is 1, giving -5 and
        // -10.
        float agePercent, position, velocity;
    } cases[] = {{50.0f, -5.0f, -10.0f}, {100.0f, -20.0f, -20.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        MotionBuffer closed(4, 2.0f);
        closed.SetAgePercent(c.agePercent);
        // The closed form takes no step time: it works from the age alone, so one call on a fresh
        // buffer must land where the many steps end. A new buffer is made for each case because
        // the result builds on what the channels hold.
        force.UpdateProcedural(closed.settings, closed.state, closed.particles);
        // Particle 3 is read instead of 0 to check the last lane of the group.
        EXPECT_NEAR(closed.Get(kParticlePositionY, 3), c.position, 1e-5f) << c.agePercent;
        EXPECT_NEAR(closed.Get(kParticleVelocityY, 3), c.velocity, 1e-5f) << c.agePercent;
        EXPECT_EQ(closed.Get(kParticlePositionX, 3), 0.0f);
    }
}

TEST(ForceModuleUpdate, CurvesInClosedFormMatchSmallSteps)
{
    // Three keys fit the two-piece form; four keys take the segmented form.
    const struct
    {
        const char* name;
        std::initializer_list<std::pair<float, float>> keys;
        // States which form the keys must end up in. The assertion below stops the case if they
        // take the other form, as it would then compare the wrong closed form.
        bool optimized;
    } cases[] = {
        {"three keys", {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, -0.5f}}, true},
        {"four keys", {{0.0f, 1.0f}, {0.3f, -1.0f}, {0.7f, 0.5f}, {1.0f, 0.0f}}, false},
    };
    for (const auto& c : cases)
    {
        ForceModule force;
        force.Reset();
        SetKeys(force.x, kCurveModeCurve, 2.0f, c.keys);
        ASSERT_EQ(force.x.IsOptimized(), c.optimized) << c.name;
        // All three axes hold the same curve, so they agree on one policy row. Axes of different
        // kinds would share the general row, and the optimized case would not be tested.
        force.y = force.x;
        force.z = force.x;
        MotionBuffer stepped(4, 1.0f);
        // Ten thousand steps of 0.0001 s cover a whole life of 1 s, so every piece and segment of
        // the curve is crossed. The small step keeps the stepping error below the tolerance of
        // 0.001.
        StepForce(stepped, force, 10000, 0.0001f);
        MotionBuffer closed(4, 1.0f);
        // The age is taken from the stepped buffer and not set to 100, because ten thousand float
        // additions drift a little. Both results then belong to exactly the same age.
        closed.SetAgePercent(stepped.Get(kParticleAge, 0));
        force.UpdateProcedural(closed.settings, closed.state, closed.particles);
        EXPECT_NEAR(closed.Get(kParticleVelocityX, 0), stepped.Get(kParticleVelocityX, 0), 1e-3f) << c.name;
        EXPECT_NEAR(closed.Get(kParticlePositionX, 0), stepped.Get(kParticlePositionX, 0), 1e-3f) << c.name;
    }
}

TEST(ForceModuleUpdate, CurveStartingLateActsAsItsFirstValueBeforeIt)
{
    ForceModule force;
    force.Reset();
    // The first key lies at 0.2, so the curve has no key at the start of life. That keeps it out
    // of the optimized form even though it has just two keys.
    SetKeys(force.x, kCurveModeCurve, 1.0f, {{0.2f, 3.0f}, {1.0f, 3.0f}});
    ASSERT_FALSE(force.x.IsOptimized());
    MotionBuffer closed(4, 1.0f);
    // Ten percent of a 1 s life is 0.1 s, still before the first key. The integral must already
    // run at the first value, 3: velocity 3 * 0.1 = 0.3 and position 3 * 0.1² / 2 = 0.015.
    // Starting the integral at the key would leave both at 0.
    closed.SetAgePercent(10.0f);
    force.UpdateProcedural(closed.settings, closed.state, closed.particles);
    EXPECT_NEAR(closed.Get(kParticleVelocityX, 0), 0.3f, 1e-6f);
    EXPECT_NEAR(closed.Get(kParticlePositionX, 0), 3.0f * 0.1f * 0.1f / 2.0f, 1e-6f);

    MotionBuffer stepped(4, 1.0f);
    stepped.SetAgePercent(10.0f);
    // A step of one second makes the velocity change equal to the force, so the value before the
    // first key can be compared exactly.
    force.Update(stepped.settings, stepped.state, stepped.particles, 0, 4, _mm_set1_ps(1.0f));
    EXPECT_EQ(stepped.Get(kParticleVelocityX, 0), 3.0f);
}

TEST(ForceModuleUpdate, RandomBetweenConstantsKeepsOneForcePerParticle)
{
    ForceModule force;
    force.Reset();
    force.x.Reset(kCurveModeRandomBetweenConstants, 5.0f);
    // The scalar is the upper end and the minimum scalar the lower, so a particle's force lies
    // between -5 and 5.
    force.x.SetMinScalar(-5.0f);
    force.y = force.x;
    force.z = force.x;
    const float dt = 0.5f;
    MotionBuffer b(8, 1.0f);
    // The two steps are taken at ages 10 and 60. A factor that depended on age, or was drawn again
    // at each step, would give the second step a different force.
    b.SetAgePercent(10.0f);
    force.Update(b.settings, b.state, b.particles, 0, 8, _mm_set1_ps(dt));
    // Keeps the velocities after the first step, since the second update adds to the same channel.
    std::vector<float> first(b.Channel(kParticleVelocityX), b.Channel(kParticleVelocityX) + 8);
    b.SetAgePercent(60.0f);
    force.Update(b.settings, b.state, b.particles, 0, 8, _mm_set1_ps(dt));

    MotionBuffer closed(8, 1.0f);
    closed.SetAgePercent(100.0f);
    force.UpdateProcedural(closed.settings, closed.state, closed.particles);
    for (size_t i = 0; i < 8; ++i)
    {
        // Exact equality holds here: the second step adds the same float again, and doubling a
        // float does not round.
        EXPECT_EQ(b.Get(kParticleVelocityX, i), 2.0f * first[i]) << i;
        // Over a whole life of 1 s the closed form's velocity change is the force itself.
        EXPECT_NEAR(closed.Get(kParticleVelocityX, i), first[i] / dt, 1e-5f) << i;
        float rx, ry, rz;
        __m128 vx, vy, vz;
        // Seeds are read in whole groups of four, so the index is rounded down to its group and
        // the particle's lane picked afterwards: particle 6 reads the group starting at 4 and
        // takes lane 2. The three axes get separate factors from one call.
        RandomFactors3FromSeeds4(b.particles.RandomSeeds() + i / 4 * 4, kForceRandomOffset, vx, vy, vz);
        rx = Lane(vx, int(i % 4));
        ry = Lane(vy, int(i % 4));
        rz = Lane(vz, int(i % 4));
        // The time 0.1 has no effect for two constants; the factor alone decides the value.
        EXPECT_EQ(first[i], ForceAt(force.x, 0.1f, rx) * dt) << i;
        EXPECT_EQ(b.Get(kParticleVelocityY, i), 2.0f * ForceAt(force.y, 0.1f, ry) * dt) << i;
        EXPECT_EQ(b.Get(kParticleVelocityZ, i), 2.0f * ForceAt(force.z, 0.1f, rz) * dt) << i;
    }
    // Guards against factors that are constant over the buffer, which would pass all the checks
    // above.
    EXPECT_NE(first[0], first[1]) << "particles of different seeds differ";
}

TEST(ForceModuleUpdate, PerStepFactorsAdvanceThreeDrawsPerGroup)
{
    // A constant and a single curve need no random factor but are listed too: the draws must
    // advance the generator in the same way for each of these modes.
    const MinMaxCurveMode modes[] = {kCurveModeConstant, kCurveModeRandomBetweenConstants, kCurveModeCurve};
    for (MinMaxCurveMode mode : modes)
    {
        ForceModule force;
        force.Reset();
        force.x.Reset(mode, 4.0f);
        force.y = force.x;
        force.z = force.x;
        // A fixed seed puts the generator in a known state, so the run can be repeated.
        force.ResetRandom(99);
        MotionBuffer off(12), on(12);
        force.Update(off.settings, off.state, off.particles, 0, 12, _mm_set1_ps(0.1f));
        force.randomizePerFrame = true;
        // The generator is copied after the first update and just before the second, so the draws
        // counted are those of the update with per-step factors.
        Random4 expected = force.random;
        force.Update(on.settings, on.state, on.particles, 0, 12, _mm_set1_ps(0.1f));
        // Twelve particles make three groups of four, and each group takes one draw per axis: 3 *
        // 3 = 9.
        for (int draw = 0; draw < 9; ++draw)
            expected.Next();
        // Comparing the whole state catches a missing or extra draw even where the factors
        // themselves leave the velocities unchanged.
        EXPECT_EQ(std::memcmp(&expected, &force.random, sizeof(Random4)), 0) << mode;
        // A constant ignores its factor, so switching to per-step factors must leave the
        // velocities exactly as they were.
        if (mode == kCurveModeConstant)
        {
            for (size_t i = 0; i < 12; ++i)
                EXPECT_EQ(on.Get(kParticleVelocityY, i), off.Get(kParticleVelocityY, i)) << i;
        }
    }
}

TEST(MotionModuleSpace, WorldModulesFollowTheEmitterScale)
{
    const struct
    {
        const char* name;
        bool force;
        Vector3f value;
        Vector3f expected;  // added per unit of step time
    } cases[] = {
        {"force", true, Vector3f(0.0f, -10.0f, 0.0f), Vector3f(0.0f, -20.0f, 0.0f)},
        {"velocity", false, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        MotionBuffer b(4);
        b.settings.moveWithTransform = 1;
        // The scale multiplies the module's vector: a force of -10 becomes -20, and a velocity of
        // 1 becomes 2. All these numbers, and the step of 0.25, are exact in binary, so the test
        // can compare with EXPECT_EQ.
        b.state.emitterScale = Vector3f(2.0f, 2.0f, 2.0f);
        const float dt = 0.25f;
        // The modules write to different channels: a force adds to the particle's velocity, while
        // the velocity module writes to the animated velocity.
        ParticleChannel out = kParticleVelocityX;
        if (c.force)
        {
            ForceModule force;
            force.Reset();
            force.inWorldSpace = true;
            force.x.Reset(kCurveModeConstant, c.value.x);
            force.y.Reset(kCurveModeConstant, c.value.y);
            force.z.Reset(kCurveModeConstant, c.value.z);
            force.Update(b.settings, b.state, b.particles, 0, 4, _mm_set1_ps(dt));
        }
        else
        {
            VelocityModule velocity;
            velocity.Reset();
            velocity.inWorldSpace = true;
            velocity.x.Reset(kCurveModeConstant, c.value.x);
            velocity.y.Reset(kCurveModeConstant, c.value.y);
            velocity.z.Reset(kCurveModeConstant, c.value.z);
            velocity.Update(b.settings, b.state, b.particles, 0, 4);
            out = kParticleAnimatedVelocityX;
        }
        // The force is multiplied by the step time, -20 * 0.25 = -5. The velocity module gets no
        // step time and gives the velocity itself, so its expected value is not scaled.
        const float scale = c.force ? dt : 1.0f;
        EXPECT_EQ(b.Get(out, 2), c.expected.x * scale) << c.name;
        EXPECT_EQ(b.Get(ParticleChannel(out + 1), 2), c.expected.y * scale) << c.name;
        EXPECT_EQ(b.Get(ParticleChannel(out + 2), 2), c.expected.z * scale) << c.name;
    }
}

// The optimized and two-constants rows run eight lanes at a time where the processor allows, four
// lanes for the rest of the range: every value equals the four-lane policies' bit for bit, groups
// whose lanes fall on both pieces of a curve, a start inside a group of eight and a space change
// included.
TEST(MotionModuleWideRows, WideRowsEqualTheFourLanePolicies)
{
    const struct
    {
        const char* name;
        bool force;
        MinMaxCurveMode mode;
        bool moduleInWorld;
    } cases[] = {
        {"force, one curve", true, kCurveModeCurve, false},
        {"force, two curves", true, kCurveModeRandomBetweenCurves, false},
        {"force, two curves, world", true, kCurveModeRandomBetweenCurves, true},
        {"velocity, one curve", false, kCurveModeCurve, false},
        {"velocity, two curves", false, kCurveModeRandomBetweenCurves, false},
        {"velocity, one curve, world", false, kCurveModeCurve, true},
        {"force, two constants, world", true, kCurveModeRandomBetweenConstants, true},
        {"velocity, two constants", false, kCurveModeRandomBetweenConstants, false},
    };
    // Groups start at 4, 8 and so on up to 44, which makes eleven groups of four. An odd number of
    // groups cannot be covered by eight-lane passes alone, so the four-lane path must run too. The
    // last group holds one real particle, 44, and three padding lanes.
    const size_t count = 45, start = 4;
    // Four different step times, repeated for each group of four, reveal a wide row that gives a
    // lane the step of another lane.
    const __m128 dt = _mm_setr_ps(0.02f, 0.03f, 0.01f, 0.05f);
    for (const auto& c : cases)
    {
        MotionBuffer b(count);
        b.settings.moveWithTransform = 1;
        b.state.emitterScale = Vector3f(2.0f, 3.0f, 0.5f);
        for (size_t i = 0; i < b.Padded(); ++i)
        {
            // Neighbouring ages jump: the first four are 0, 37, 74 and 10 percent. This is what
            // puts lanes of one group on different pieces of a curve.
            b.Channel(kParticleAge)[i] = float((i * 37) % 101);
            // The product is cut to 32 bits, which spreads the seeds widely and keeps those of
            // neighbouring particles apart.
            b.particles.RandomSeeds()[i] = uint32_t(i * 2654435761u);
            // The output channels start at values other than zero that differ by particle and
            // axis, so overwriting instead of adding, or mixing up lanes, shows in the result.
            for (int a = 0; a < 3; ++a)
                b.Channel(ParticleChannel((c.force ? kParticleVelocityX : kParticleAnimatedVelocityX) + a))[i] = float(i) * 0.5f - float(a);
        }
        // The three curves share a mode but differ in their numbers, so swapped axes would be
        // noticed. Sharing the mode is also why the row can be read from the first curve below.
        const MinMaxCurve curves[3] = {particle_samples::MakeCurve(c.mode, false, 1.0f, -1.0f), particle_samples::MakeCurve(c.mode, false, -2.0f, 0.5f),
            particle_samples::MakeCurve(c.mode, false, 0.5f, 0.25f)};
        const CurvePolicyRow row = CurvePolicyRowOf(curves[0]);
        ASSERT_TRUE(row == CurvePolicyRow::kOptimized || row == CurvePolicyRow::kTwoOptimized || row == CurvePolicyRow::kTwoConstants) << c.name;
        const ParticleChannel out = c.force ? kParticleVelocityX : kParticleAnimatedVelocityX;

        // The four-lane reference, group by group.
        std::vector<float> expected[3];
        // The copy covers the whole padded buffer. The group before start stays as it is in the
        // reference, so the final comparison also proves that the module leaves it alone.
        for (int a = 0; a < 3; ++a)
            expected[a].assign(b.Channel(ParticleChannel(out + a)), b.Channel(ParticleChannel(out + a)) + b.Padded());
        const ModuleSpaceLanes m(ModuleSpaceMatrixOf(b.settings, b.state, c.moduleInWorld));
        for (size_t i = start; i < count; i += 4)
        {
            // The age is turned into 0 to 1 by the same multiplication as in the kernels; dividing
            // by 100 could round differently and break the comparison of bits. The aligned load
            // works because i is a multiple of four.
            const __m128 t = _mm_mul_ps(_mm_load_ps(b.Channel(kParticleAge) + i), _mm_set1_ps(0.01f));
            __m128 r[3] = {kNoRandom, kNoRandom, kNoRandom};
            // One optimized curve takes no factor, so its row leaves the zeros in place. The
            // others must use the offset of their own module, as force and velocity draw different
            // factors from the same seed.
            if (row != CurvePolicyRow::kOptimized)
                RandomFactors3FromSeeds4(b.particles.RandomSeeds() + i, c.force ? kForceRandomOffset : kVelocityRandomOffset, r[0], r[1], r[2]);
            __m128 f[3];
            for (int a = 0; a < 3; ++a)
                f[a] = row == CurvePolicyRow::kTwoOptimized ? TwoOptimizedCurves4(curves[a])(t, r[a])
                       : row == CurvePolicyRow::kTwoConstants ? TwoConstantsCurve4(curves[a])(t, r[a])
                                                              : OptimizedCurve4(curves[a])(t, r[a]);
            // Here row counts the output axes and hides the policy row of the same name. In world
            // space an output axis takes part of all three values, so all of f must be ready
            // before this loop starts.
            for (int row = 0; row < 3; ++row)
            {
                __m128 g = c.moduleInWorld ? m.Row(row, f[0], f[1], f[2]) : f[row];
                // The step time is applied after the space change. Floating-point results depend
                // on that order, and the comparison is exact.
                if (c.force)
                    g = _mm_mul_ps(g, dt);
                // Unaligned access is used because the reference lives in plain vectors, whose
                // alignment is not tied to the SIMD width.
                _mm_storeu_ps(expected[row].data() + i, _mm_add_ps(_mm_loadu_ps(expected[row].data() + i), g));
            }
        }

        if (c.force)
        {
            ForceModule force;
            force.Reset();
            force.inWorldSpace = c.moduleInWorld;
            force.x = curves[0];
            force.y = curves[1];
            force.z = curves[2];
            force.Update(b.settings, b.state, b.particles, start, count, dt);
        }
        else
        {
            VelocityModule velocity;
            velocity.Reset();
            velocity.inWorldSpace = c.moduleInWorld;
            velocity.x = curves[0];
            velocity.y = curves[1];
            velocity.z = curves[2];
            velocity.Update(b.settings, b.state, b.particles, start, count);
        }
        // Comparing bytes is stricter than comparing floats: it tells 0 from -0 and lets no
        // rounding difference through.
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(0, std::memcmp(expected[a].data(), b.Channel(ParticleChannel(out + a)), b.Padded() * sizeof(float))) << c.name << ", axis " << a;
    }
}

TEST(VelocityModuleUpdate, ClosedFormMovesByTheIntegralAndSetsTheCurrentValue)
{
    VelocityModule velocity;
    velocity.Reset();
    velocity.x.Reset(kCurveModeConstant, 3.0f);
    SetKeys(velocity.y, kCurveModeCurve, 2.0f, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    velocity.z.Reset(kCurveModeRandomBetweenConstants, 4.0f);
    velocity.z.SetMinScalar(2.0f);
    // Half of a 2 s life is an age of 1 s, so the distance moved at a constant velocity has the
    // same number as the velocity.
    MotionBuffer closed(4, 2.0f);
    closed.SetAgePercent(50.0f);
    velocity.UpdateProcedural(closed.settings, closed.state, closed.particles);
    MotionBuffer stepped(4, 2.0f);
    stepped.SetAgePercent(50.0f);
    velocity.Update(stepped.settings, stepped.state, stepped.particles, 0, 4);
    // A constant c over an age a moves the particle by c · a.
    EXPECT_NEAR(closed.Get(kParticlePositionX, 1), 3.0f * 1.0f, 1e-5f);
    for (int a = 0; a < 3; ++a)
    {
        const ParticleChannel v = ParticleChannel(kParticleAnimatedVelocityX + a);
        // The closed form must leave exactly the value that a step would, not just one close to
        // it, since both evaluate the curve at the same age with the same factor.
        EXPECT_EQ(closed.Get(v, 1), stepped.Get(v, 1)) << a;
    }
    // The factor of the displacement is the factor of the current value: position / age equals
    // the constant picked between the ends.
    EXPECT_NEAR(closed.Get(kParticlePositionZ, 1), closed.Get(kParticleAnimatedVelocityZ, 1) * 1.0f, 1e-5f);
}

TEST(MotionModuleBounds, DisplacementOverTheLongestLife)
{
    ForceModule force;
    force.Reset();
    force.y.Reset(kCurveModeConstant, -10.0f);
    MinMaxAABB box;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The force acts over the longest life of 2 s: -10 * 2² / 2 = -20. The box also holds the
    // starting point, so its upper end stays at 0.
    force.CalculateBounds(box, identity, 2.0f);
    EXPECT_EQ(box.m_Min.y, -20.0f);
    EXPECT_EQ(box.m_Max.y, 0.0f);
    EXPECT_EQ(box.m_Min.x, 0.0f);

    VelocityModule velocity;
    velocity.Reset();
    velocity.x.Reset(kCurveModeConstant, 3.0f);
    // A velocity grows linearly with the life, not with its square: 3 * 2 = 6.
    velocity.CalculateBounds(box, identity, 2.0f);
    EXPECT_EQ(box.m_Min.x, 0.0f);
    EXPECT_EQ(box.m_Max.x, 6.0f);

    // A world-space module's box is turned into the local space, translation left out.
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    // The upper left part becomes a quarter turn about z that sends x to y, so the displacement
    // from 0 to 6 along x must appear along y.
    worldToLocal.Get(0, 0) = 0.0f;
    worldToLocal.Get(1, 0) = 1.0f;
    worldToLocal.Get(0, 1) = -1.0f;
    worldToLocal.Get(1, 1) = 0.0f;
    // A displacement has no position, so this offset must not reach the box; if it did, the x
    // range would sit at 100.
    worldToLocal.Get(0, 3) = 100.0f;
    velocity.inWorldSpace = true;
    velocity.CalculateBounds(box, worldToLocal, 2.0f);
    EXPECT_NEAR(box.m_Min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(box.m_Max.y, 6.0f, 1e-6f);
    // The same box held 6 here after the previous call. Getting 0 shows that the calculation sets
    // the box anew and does not enlarge it.
    EXPECT_NEAR(box.m_Max.x, 0.0f, 1e-6f);
}

// Script setters change one curve at a time: x holds a curve, y was never given a curve object,
// z picks between constants. Each axis is evaluated in its own mode.
TEST(MotionModuleMixedModes, EachAxisInItsOwnMode)
{
    MinMaxCurve x, y, z;
    SetKeys(x, kCurveModeCurve, 2.0f, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    // Setting just the mode and scalar creates no curve object, which the assertion below confirms
    // before the kernels are run on such a curve.
    y.SetMode(kCurveModeConstant);
    y.SetScalar(-1.5f);
    z.SetMode(kCurveModeRandomBetweenConstants);
    z.SetScalar(4.0f);
    z.SetMinScalar(1.0f);
    ASSERT_EQ(y.GetMaxCurve(), nullptr);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // Axes of different modes have no fast row in common, so they fall back to the general one.
    EXPECT_EQ(SharedCurvePolicyRow(curves, 3), CurvePolicyRow::kGeneral);

    // A curve mode set on a curve that has no curve object reads as 0 and touches nothing.
    MinMaxCurve bare;
    bare.SetMode(kCurveModeRandomBetweenCurves);
    EXPECT_EQ(Lane(bare.Evaluate4(_mm_set1_ps(0.5f), _mm_set1_ps(0.5f)), 0), 0.0f);

    ForceModule force;
    force.Reset();
    VelocityModule velocity;
    velocity.Reset();
    force.x = velocity.x = x;
    force.y = velocity.y = y;
    force.z = velocity.z = z;
    MotionBuffer fb(8), vb(8);
    fb.SetAgePercent(30.0f);
    vb.SetAgePercent(30.0f);
    // With a step of one second the velocity equals the force, so it can be compared directly with
    // the curve's own result.
    force.Update(fb.settings, fb.state, fb.particles, 0, 8, _mm_set1_ps(1.0f));
    velocity.Update(vb.settings, vb.state, vb.particles, 0, 8);
    for (size_t g = 0; g < 8; g += 4)
    {
        // The kernels' own normalised age.
        const __m128 t = _mm_mul_ps(_mm_set1_ps(30.0f), _mm_set1_ps(0.01f));
        __m128 fr[3], vr[3];
        // The two modules use different offsets, so the random z axis is checked against separate
        // factors for force and velocity.
        RandomFactors3FromSeeds4(fb.particles.RandomSeeds() + g, kForceRandomOffset, fr[0], fr[1], fr[2]);
        RandomFactors3FromSeeds4(vb.particles.RandomSeeds() + g, kVelocityRandomOffset, vr[0], vr[1], vr[2]);
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(fb.Get(ParticleChannel(kParticleVelocityX + a), g + k), Lane(curves[a]->Evaluate4(t, fr[a]), k)) << a;
                EXPECT_EQ(vb.Get(ParticleChannel(kParticleAnimatedVelocityX + a), g + k), Lane(curves[a]->Evaluate4(t, vr[a]), k)) << a;
            }
    }
    // Both closed forms run on one buffer. The velocity module adds its movement and sets the
    // animated velocity, so the velocity channel still holds the result of the force alone.
    MotionBuffer closed(8);
    closed.SetAgePercent(30.0f);
    force.UpdateProcedural(closed.settings, closed.state, closed.particles);
    velocity.UpdateProcedural(closed.settings, closed.state, closed.particles);
    // The last factor is the buffer's default life of 2 s: 30 percent of it is 0.6 s, and -1.5 *
    // 0.6 = -0.9.
    EXPECT_NEAR(closed.Get(kParticleVelocityY, 0), -1.5f * 0.3f * 2.0f, 1e-5f);
}

TEST(CurvePolicies, RowsFollowTheModesInOrder)
{
    MinMaxCurve constant, constants, optimized, twoOptimized, general;
    constant.Reset(kCurveModeConstant, 1.0f);
    constants.Reset(kCurveModeRandomBetweenConstants, 1.0f);
    optimized.Reset(kCurveModeCurve, 1.0f);
    twoOptimized.Reset(kCurveModeRandomBetweenCurves, 1.0f);
    // Four keys are too many for the two-piece form, so this curve takes the general row although
    // its mode is the same as that of the optimized one.
    SetKeys(general, kCurveModeCurve, 1.0f, {{0.0f, 0.0f}, {0.2f, 1.0f}, {0.6f, 0.0f}, {1.0f, 1.0f}});
    const MinMaxCurve twoGeneral = particle_samples::MakeCurve(kCurveModeRandomBetweenCurves, true, 2.0f, 2.0f);
    const struct
    {
        const MinMaxCurve* curve;
        CurvePolicyRow row;
    } cases[] = {{&constant, CurvePolicyRow::kConstant}, {&constants, CurvePolicyRow::kTwoConstants}, {&optimized, CurvePolicyRow::kOptimized},
        {&twoOptimized, CurvePolicyRow::kTwoOptimized}, {&general, CurvePolicyRow::kGeneral}, {&twoGeneral, CurvePolicyRow::kGeneral}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CurvePolicyRowOf(*c.curve), c.row);
        // Three equal curves must share the row that one of them has alone; falling back to the
        // general row would lose the fast path.
        const MinMaxCurve* same[3] = {c.curve, c.curve, c.curve};
        EXPECT_EQ(SharedCurvePolicyRow(same, 3), c.row);
        // Every policy gives what the curve gives, also when one policy object serves groups
        // whose times jump back and forth and leave the keys (a key-framed curve remembers the
        // segment it used last).
        // The last two groups keep to one end of the curve, where a two-piece form needs only
        // one of its pieces.
        const __m128 times[] = {_mm_setr_ps(0.0f, 0.25f, 0.5f, 1.0f), _mm_setr_ps(0.9f, 0.1f, 0.65f, 0.2f),
            _mm_setr_ps(-0.5f, 1.5f, 0.6f, 0.59f), _mm_setr_ps(0.3f, 0.3f, 0.0f, 0.99f), _mm_setr_ps(0.0f, 0.01f, 0.02f, 0.03f),
            _mm_setr_ps(0.97f, 0.98f, 0.99f, 1.0f)};
        // The factors include both ends, 0 and 1, where a blend must give exactly the minimum or
        // the maximum.
        const __m128 r = _mm_setr_ps(0.0f, 0.3f, 0.7f, 1.0f);
        // The policy's type depends on the curve, hence the generic lambda. One object serves all
        // the groups in turn, which is what exposes state carried over from an earlier group.
        WithCurvePolicy(*c.curve, [&](const auto& policy) {
            for (const __m128& t : times)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(Lane(policy(t, r), k), Lane(c.curve->Evaluate4(t, r), k)) << k;
        });
    }
    const MinMaxCurve* mixed[2] = {&optimized, &general};
    EXPECT_EQ(SharedCurvePolicyRow(mixed, 2), CurvePolicyRow::kGeneral) << "optimized rows need every curve optimized";
}

TEST(MotionModuleStored, FieldsInOrderAndRoundTrips)
{
    TypeTree forceTree, velocityTree;
    ForceModule force;
    force.Reset();
    VelocityModule velocity;
    velocity.Reset();
    // The order matters as well as the names, because the binary form is read back by position.
    EXPECT_EQ(StoredFieldNames(force, forceTree), (std::vector<std::string>{"enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame"}));
    EXPECT_EQ(StoredFieldNames(velocity, velocityTree), (std::vector<std::string>{"enabled", "x", "y", "z", "inWorldSpace"}));

    // The axes get three different modes and both flags are set, so a reader that swaps axes or
    // loses a flag changes the bytes compared below.
    force.SetEnabled(true);
    SetKeys(force.x, kCurveModeCurve, 2.0f, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    force.y.Reset(kCurveModeRandomBetweenConstants, 3.0f);
    force.y.SetMinScalar(-1.0f);
    force.z.Reset(kCurveModeConstant, 7.0f);
    force.inWorldSpace = true;
    force.randomizePerFrame = true;
    const dynamic_array<uint8_t> bytes = WriteBinary(force);

    ForceModule binary, json, safe;
    binary.Reset();
    json.Reset();
    safe.Reset();
    ASSERT_TRUE(ReadBinary(bytes, binary));
    ReadJSON(WriteJSON(force), json);
    ASSERT_TRUE(SafeReadInto(force, safe, "ForceModule"));
    // Writing each copy again and comparing bytes checks all stored fields at once. The sizes are
    // asserted first so that memcmp stays inside both arrays.
    for (ForceModule* back : {&binary, &json, &safe})
    {
        const dynamic_array<uint8_t> again = WriteBinary(*back);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
        EXPECT_TRUE(back->x.IsOptimized()) << "reads rebuild the optimized form";
    }
}

// A stored force module without "randomizePerFrame" keeps the value the module has.
struct ForceWithoutRandomize
{
    bool enabled = true;
    // The type string is the one the real module is read under, so the stored data passes for a
    // force module with fewer fields.
    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        // Pads the stream after the single bool, so the stored size stays aligned.
        transfer.Align();
    }
};

TEST(MotionModuleStored, MissingFieldsKeepTheirValues)
{
    ForceWithoutRandomize stored;
    ForceModule back;
    back.Reset();
    // The flag and the y curve are set before the read and are missing from the stored form. They
    // survive only if reading neither resets the module nor writes defaults for absent fields.
    back.randomizePerFrame = true;
    back.y.Reset(kCurveModeConstant, 4.0f);
    ASSERT_TRUE(SafeReadInto(stored, back, "ForceModule"));
    EXPECT_TRUE(back.GetEnabled());
    EXPECT_TRUE(back.randomizePerFrame);
    EXPECT_EQ(back.y.GetScalar(), 4.0f);
}

TEST(MotionModuleRows, NamesAndWrites)
{
    ParticleSystemModules modules;
    int syncs = 0;
    // A static can be used in the lambda below without a capture, which lets the lambda convert to
    // a plain function pointer.
    static int* s_Syncs = nullptr;
    // Assigned on each run and not in the initialiser, which runs once: if the test were repeated,
    // the pointer would otherwise still refer to the counter of the earlier run.
    s_Syncs = &syncs;
    ParticlePropertyTarget target{nullptr, &modules, [](Object*) { ++*s_Syncs; }};

    const struct
    {
        ParticleModulePropertyHandler* handler;
        // The position of a name is the row's index, and the calls further down use those numbers:
        // in the force table 1 is x.scalar, 4 is y.minScalar and 7 is randomizePerFrame.
        std::vector<const char*> names;
    } tables[] = {
        {&g_ForceModulePropertyHandler,
            {"ForceModule.enabled", "ForceModule.x.scalar", "ForceModule.x.minScalar", "ForceModule.y.scalar", "ForceModule.y.minScalar",
                "ForceModule.z.scalar", "ForceModule.z.minScalar", "ForceModule.randomizePerFrame"}},
        {&g_VelocityModulePropertyHandler,
            {"VelocityModule.enabled", "VelocityModule.x.scalar", "VelocityModule.x.minScalar", "VelocityModule.y.scalar",
                "VelocityModule.y.minScalar", "VelocityModule.z.scalar", "VelocityModule.z.minScalar"}},
    };
    for (const auto& table : tables)
    {
        dynamic_array<ParticlePropertyEntry> rows;
        table.handler->BuildPropertyTable(rows);
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(rows.size(), table.names.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].nameHash, PropertyNameHash(table.names[i])) << table.names[i];
            EXPECT_EQ(rows[i].index, int32_t(i));
        }
        const int past = int(rows.size());
        // The first index past the end reads as 0 and does not touch memory beyond the rows.
        EXPECT_EQ(table.handler->GetPropertyValue(target, past), 0.0f);
        syncs = 0;
        table.handler->SetPropertyValue(target, past, 1.0f);
        EXPECT_EQ(syncs, 0) << "a row past the end neither writes nor waits";
    }

    ForceModule& force = modules.m_ForceModule;
    const struct
    {
        // A switch is on when the value's magnitude is large enough, whatever its sign: 0.0005 and
        // -0.0005 are off, while 0.002 and -1 are on. The sequence changes from off to on and
        // back, so a write that does nothing is noticed.
        float value;
        bool on;
    } switches[] = {{0.0005f, false}, {-1.0f, true}, {0.002f, true}, {-0.0005f, false}};
    for (const auto& s : switches)
    {
        g_ForceModulePropertyHandler.SetPropertyValue(target, 7, s.value);
        EXPECT_EQ(force.randomizePerFrame, s.on) << s.value;
        g_VelocityModulePropertyHandler.SetPropertyValue(target, 0, s.value);
        EXPECT_EQ(modules.m_VelocityModule.GetEnabled(), s.on) << s.value;
    }

    // The scalar row rebuilds its own curve's optimized form; the minimum scalar row none.
    force.x.Reset(kCurveModeCurve, 1.0f);
    force.y.SetMode(kCurveModeCurve);  // a script's mode change, form not rebuilt
    ASSERT_FALSE(force.y.IsOptimized());
    syncs = 0;
    // Row 1 is x.scalar. The write syncs once, then stores 3 and rebuilds the form of x; y is left
    // without its form, which shows that a write does not reach the other axes.
    g_ForceModulePropertyHandler.SetPropertyValue(target, 1, 3.0f);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(force.x.GetScalar(), 3.0f);
    EXPECT_TRUE(force.x.IsOptimized());
    // The form must carry the new scalar: a stale one would still give 1 at the end of life, the
    // scalar set by Reset.
    EXPECT_EQ(Lane(force.x.Evaluate4(_mm_set1_ps(1.0f), kNoRandom), 0), 3.0f);
    EXPECT_FALSE(force.y.IsOptimized());
    // Row 4 is y.minScalar. The value is stored and can be read back, yet y stays without an
    // optimized form, although its mode is a curve.
    g_ForceModulePropertyHandler.SetPropertyValue(target, 4, -2.0f);
    EXPECT_EQ(force.y.GetMinScalar(), -2.0f);
    EXPECT_FALSE(force.y.IsOptimized());
    EXPECT_EQ(g_ForceModulePropertyHandler.GetPropertyValue(target, 4), -2.0f);
}
