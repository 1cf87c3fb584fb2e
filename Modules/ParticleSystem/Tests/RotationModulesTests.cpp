// The rotation-over-lifetime and rotation-by-speed modules: the shared direction sign, the
// stepped and closed-form turns, the axes they touch, the speed mapping and its range, stored
// forms and animated rows.
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The sign the modules are expected to give a particle, worked out from its seed alone. The
// comparison is strict: with a value of 1 the result is -1 for every seed, because the random
// number does not exceed 1. With 0 it is 1 unless the random number is exactly 0.
float SignOf(uint32_t seed, float randomizeRotationDirection)
{
    return randomizeRotationDirection < ParticleRandom01(seed, kRotationDirectionRandomOffset) ? 1.0f : -1.0f;
}

// Arrays are enabled before Clear, so that it can reach them too. The same buffer is returned, not
// a copy.
MotionBuffer& WithAngularVelocity(MotionBuffer& b, bool rotation3D = false)
{
    b.particles.EnableAngularVelocity();
    if (rotation3D)
        b.particles.EnableRotation3D();
    b.Clear();
    return b;
}

void SetRamp(MinMaxCurve& curve)
{
    // The unit ramp: value t at time t.
    curve.Reset(kCurveModeCurve, 1.0f);
    AnimationCurve& c = curve.EditMaxCurve();
    // Drops the keys that Reset put there, so that the ramp has just the two added below.
    c = AnimationCurve();
    Keyframe a(0.0f, 0.0f), b(1.0f, 1.0f);
    a.outSlope = 1.0f;
    b.inSlope = 1.0f;
    c.AddKey(a);
    c.AddKey(b);
    // Comes after the last key, since the answer depends on the keys that were edited above.
    curve.CalculateIsOptimized();
}
} // namespace

TEST(RotationModules, DefaultModulesTurnAtAQuarterPiBySign)
{
    // The two ends and the middle of the setting: at 1 every particle turns the negative way, at
    // 0.5 the seeds decide.
    const float directions[] = {0.0f, 0.5f, 1.0f};
    for (float direction : directions)
    {
        RotationModule rotation;
        rotation.Reset();
        RotationBySpeedModule bySpeed;
        bySpeed.Reset();
        MotionBuffer a(64), b(64);
        WithAngularVelocity(a);
        WithAngularVelocity(b);
        // Speeds from 0 upwards: the default constant does not depend on them.
        for (size_t i = 0; i < 64; ++i)
            b.Channel(kParticleVelocityX)[i] = float(i);
        rotation.Update(a.particles, direction, 0, 64);
        bySpeed.Update(b.particles, direction, 0, 64);
        for (size_t i = 0; i < 64; ++i)
        {
            // Magnitude and sign are both compared exactly, so the two modules have to use the
            // same random offset and the same strict comparison as SignOf.
            const float expected = kDefaultRotationSpeed * SignOf(a.particles.RandomSeeds()[i], direction);
            EXPECT_EQ(a.Get(kParticleAngularVelocityZ, i), expected) << i;
            EXPECT_EQ(b.Get(kParticleAngularVelocityZ, i), expected) << i;
            if (direction == 1.0f)
            {
                EXPECT_EQ(expected, -kDefaultRotationSpeed) << "a random value never exceeds 1";
            }
        }
    }
}

TEST(RotationModules, StartRotationAndBothModulesAgreeOnEverySign)
{
    InitialModule initial;
    initial.Reset();
    // Start rotation and both speeds are the constant 1, so the only thing that can differ between
    // particles is the sign.
    initial.startRotation.Reset(kCurveModeConstant, 1.0f);
    initial.randomizeRotationDirection = 0.5f;
    RotationModule rotation;
    rotation.Reset();
    rotation.curve.Reset(kCurveModeConstant, 1.0f);
    RotationBySpeedModule bySpeed;
    bySpeed.Reset();
    bySpeed.curve.Reset(kCurveModeConstant, 1.0f);

    MotionBuffer a(1000), b(1000);
    WithAngularVelocity(a);
    WithAngularVelocity(b);
    for (size_t i = 0; i < 1000; ++i)
        a.particles.RandomSeeds()[i] = b.particles.RandomSeeds()[i] = uint32_t(i * 2654435761u);
    Matrix4x4f identity;
    identity.SetIdentity();
    initial.Start(a.particles, identity, 0, _mm_setzero_ps());
    // The start values give each particle its seed.
    std::copy(a.particles.RandomSeeds(), a.particles.RandomSeeds() + 1000, b.particles.RandomSeeds());
    // Runs after Start and after the seeds were copied to b. With seeds taken before Start, b
    // could draw other signs than a, and the comparison below would mean nothing.
    rotation.Update(a.particles, initial.randomizeRotationDirection, 0, 1000);
    bySpeed.Update(b.particles, initial.randomizeRotationDirection, 0, 1000);
    int negative = 0;
    for (size_t i = 0; i < 1000; ++i)
    {
        const float start = a.Get(kParticleRotationZ, i);
        // The direction a particle is born with has to match the way it turns later. Nothing
        // stores the sign between the two steps here: each derives it again from the seed and the
        // same setting.
        EXPECT_EQ(std::signbit(start), std::signbit(a.Get(kParticleAngularVelocityZ, i))) << i;
        EXPECT_EQ(a.Get(kParticleAngularVelocityZ, i), b.Get(kParticleAngularVelocityZ, i)) << i;
        negative += start < 0.0f;
    }
    // With even odds 500 negatives are expected, with a standard deviation of about 16, so the
    // limits of 400 and 600 are more than six deviations away. They catch a sign that hardly
    // varies, which the pairwise checks above would let through.
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);
}

TEST(RotationModules, SteppedAndClosedFormTurns)
{
    RotationModule rotation;
    rotation.Reset();
    rotation.curve.Reset(kCurveModeConstant, 0.5f);
    // The second argument is the lifetime in seconds, so an age of 50 percent is 1 second, and a
    // speed of 0.5 has turned the particle by 0.5.
    MotionBuffer b(4, 2.0f);
    WithAngularVelocity(b);
    b.SetAgePercent(50.0f);
    // Makes sure that every seed gives the positive sign, so that the expected values below can
    // leave it out.
    for (size_t i = 0; i < 4; ++i)
        ASSERT_EQ(SignOf(b.particles.RandomSeeds()[i], 0.0f), 1.0f);
    rotation.Update(b.particles, 0.0f, 0, 4);
    // The closed form writes the rotation for the particle's whole age and leaves the angular
    // velocity alone: it still reads 0.5 after both calls.
    rotation.UpdateProcedural(b.particles, 0.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b.Get(kParticleAngularVelocityZ, i), 0.5f);
        EXPECT_NEAR(b.Get(kParticleRotationZ, i), 0.5f, 1e-6f);
    }

    // A curve in closed form against many small steps, mode 2 with one factor per particle.
    rotation.curve.Reset(kCurveModeRandomBetweenCurves, 2.0f);
    AnimationCurve& min = rotation.curve.EditMinCurve();
    min = AnimationCurve();
    min.AddKey(Keyframe(0.0f, -1.0f));
    min.AddKey(Keyframe(1.0f, 0.5f));
    // The curves were edited by hand, so the optimized state has to be worked out again before
    // either path evaluates them. The test stops here if they do not fit that form.
    ASSERT_TRUE(rotation.curve.CalculateIsOptimized());
    MotionBuffer stepped(8, 1.0f), closed(8, 1.0f);
    WithAngularVelocity(stepped);
    // 1000 steps of 0.0005 make half a second. With a lifetime of 1 that takes the age from 0 to
    // about 50 percent, 0.05 per step.
    const float dt = 0.0005f;
    for (int s = 0; s < 1000; ++s)
    {
        // Zeroed before each Update so that the speed of one step cannot carry over into the next.
        std::fill(stepped.Channel(kParticleAngularVelocityZ), stepped.Channel(kParticleAngularVelocityZ) + 8, 0.0f);
        rotation.Update(stepped.particles, 0.5f, 0, 8);
        for (size_t i = 0; i < 8; ++i)
        {
            // The speed belongs to the age at the start of the step, so the age moves on only
            // after the rotation has used it. The sum therefore lags the true integral by an
            // amount that shrinks with dt, which the 1e-3 tolerance below allows for.
            stepped.Channel(kParticleRotationZ)[i] += stepped.Get(kParticleAngularVelocityZ, i) * dt;
            stepped.Channel(kParticleAge)[i] += 100.0f * dt;
        }
    }
    // Takes the age the steps really reached and not a plain 50, so the rounding of 1000 additions
    // does not show up as a difference in rotation.
    closed.SetAgePercent(stepped.Get(kParticleAge, 0));
    rotation.UpdateProcedural(closed.particles, 0.5f);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(closed.Get(kParticleRotationZ, i), stepped.Get(kParticleRotationZ, i), 1e-3f) << i;
}

TEST(RotationModules, OnlyTheArraysTheBufferHasAndTheAxesInUse)
{
    RotationModule rotation;
    rotation.Reset();
    rotation.x.Reset(kCurveModeConstant, 1.0f);
    rotation.y.Reset(kCurveModeConstant, 2.0f);
    rotation.curve.Reset(kCurveModeConstant, 3.0f);

    // Update must cope with a buffer that has no angular velocity arrays, and must not switch them
    // on itself.
    MotionBuffer without(4);
    rotation.Update(without.particles, 0.0f, 0, 4);
    EXPECT_FALSE(without.particles.UsesAngularVelocity());

    // The x and y curves hold 1 and 2 in both cases, so the zeros in the first show that they are
    // ignored until separateAxes is set. The z axis uses the member named curve either way.
    const struct
    {
        bool separateAxes;
        float x, y, z;
    } cases[] = {{false, 0.0f, 0.0f, 3.0f}, {true, 1.0f, 2.0f, 3.0f}};
    for (const auto& c : cases)
    {
        rotation.separateAxes = c.separateAxes;
        MotionBuffer b(4);
        WithAngularVelocity(b, true);
        rotation.Update(b.particles, 0.0f, 0, 4);
        EXPECT_EQ(b.Get(kParticleAngularVelocityX, 1), c.x) << c.separateAxes;
        EXPECT_EQ(b.Get(kParticleAngularVelocityY, 1), c.y) << c.separateAxes;
        EXPECT_EQ(b.Get(kParticleAngularVelocityZ, 1), c.z) << c.separateAxes;
    }
}

TEST(RotationBySpeed, SpeedMapsThroughTheRange)
{
    StoredModule<RotationBySpeedModule> stored, back;
    // A range of zero width is widened by the transfer: what comes back is 5 to 5.001. The rest of
    // the test maps speeds through that narrow range.
    stored.module.range = Vector2f(5.0f, 5.0f);
    ASSERT_TRUE(ReadBinary(WriteBinary(stored), back));
    EXPECT_EQ(back.module.range.x, 5.0f);
    EXPECT_EQ(back.module.range.y, 5.0f + 0.001f);

    RotationBySpeedModule& module = back.module;
    SetRamp(module.curve);
    // The ramp returns its input, so the result is the mapped speed itself: (5.0005 - 5) / 0.001 =
    // 0.5, with speeds outside the range held at 0 or 1. Floats near 5 are about 5e-7 apart, which
    // the division by 0.001 turns into 5e-4, hence the wide tolerance below.
    const struct
    {
        float speed, value;
    } cases[] = {{0.0f, 0.0f}, {5.0f, 0.0f}, {5.0005f, 0.5f}, {6.0f, 1.0f}, {100.0f, 1.0f}};
    MotionBuffer b(8);
    WithAngularVelocity(b);
    for (size_t i = 0; i < 5; ++i)
    {
        // Split over the two velocities: the speed is that of their sum.
        b.Channel(kParticleVelocityX)[i] = cases[i].speed * 0.6f;
        // 0.6² + 0.8² = 1, so the sum has exactly the wanted length. Either velocity alone would
        // be too short: a speed of 6 would count as 3.6 or 4.8 and map to 0 instead of 1.
        b.Channel(kParticleAnimatedVelocityY)[i] = cases[i].speed * 0.8f;
    }
    module.Update(b.particles, 0.0f, 0, 8);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(b.Get(kParticleAngularVelocityZ, i), cases[i].value, 2e-3f) << cases[i].speed;
}

// Rows and scripts store the range as it comes; a zero-width one must not reach the particles as
// infinities or NaNs.
TEST(RotationBySpeed, NarrowRangesMapAsAStep)
{
    // With no width the mapping is a step: 0 below the limit and 1 from the limit on. 2.0000001f
    // rounds to 2.0f, so that case has zero width as well. A NaN limit gives 0. The backwards
    // range still divides normally: (2 - 3) / (1 - 3) = 0.5.
    const struct
    {
        Vector2f range;
        float speed, expected;
    } cases[] = {
        {Vector2f(2.0f, 2.0f), 1.0f, 0.0f},
        {Vector2f(2.0f, 2.0f), 2.0f, 1.0f},
        {Vector2f(2.0f, 2.0000001f), 3.0f, 1.0f},
        {Vector2f(std::nanf(""), 1.0f), 3.0f, 0.0f},
        {Vector2f(3.0f, 1.0f), 2.0f, 0.5f},  // backwards: still within 0..1
    };
    for (const auto& c : cases)
    {
        RotationBySpeedModule module;
        module.Reset();
        SetRamp(module.curve);
        // Set directly and not through a transfer, so the minimum width is not applied and Update
        // sees the range as written here.
        module.range = c.range;
        MotionBuffer b(4);
        WithAngularVelocity(b);
        std::fill(b.Channel(kParticleVelocityZ), b.Channel(kParticleVelocityZ) + 4, c.speed);
        module.Update(b.particles, 0.0f, 0, 4);
        const float w = b.Get(kParticleAngularVelocityZ, 0);
        EXPECT_TRUE(std::isfinite(w)) << c.range.x << " " << c.range.y;
        EXPECT_NEAR(w, c.expected, 1e-6f) << c.range.x << " " << c.range.y << " at " << c.speed;
    }
}

TEST(RotationModulesStored, FieldsAndRows)
{
    RotationModule rotation;
    rotation.Reset();
    RotationBySpeedModule bySpeed;
    bySpeed.Reset();
    TypeTree a, b;
    // Names and order are both part of the stored form. The z curve is stored as "curve", and
    // range comes last, in the by-speed module only.
    EXPECT_EQ(StoredFieldNames(rotation, a), (std::vector<std::string>{"enabled", "x", "y", "curve", "separateAxes"}));
    EXPECT_EQ(StoredFieldNames(bySpeed, b), (std::vector<std::string>{"enabled", "x", "y", "curve", "separateAxes", "range"}));

    // Fields are moved away from their defaults, so one that a transfer loses comes back as the
    // default and changes the bytes compared below.
    bySpeed.SetEnabled(true);
    bySpeed.separateAxes = true;
    bySpeed.range = Vector2f(1.0f, 3.0f);
    SetRamp(bySpeed.x);
    bySpeed.y.Reset(kCurveModeRandomBetweenConstants, 2.0f);
    RotationBySpeedModule binary, json, safe;
    binary.Reset();
    json.Reset();
    safe.Reset();
    const dynamic_array<uint8_t> bytes = WriteBinary(bySpeed);
    ASSERT_TRUE(ReadBinary(bytes, binary));
    ReadJSON(WriteJSON(bySpeed), json);
    ASSERT_TRUE(SafeReadInto(bySpeed, safe, "RotationBySpeedModule"));
    for (RotationBySpeedModule* back : {&binary, &json, &safe})
    {
        // Whichever way the module was read, it is written again as binary. Comparing those bytes
        // covers every stored field at once, without a check for each.
        const dynamic_array<uint8_t> again = WriteBinary(*back);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    }

    ParticleSystemModules modules;
    // Only the modules pointer is set, so the rows used below have to work without the other two.
    ParticlePropertyTarget target{nullptr, &modules, nullptr};
    // The order matters as much as the names, because SetPropertyValue addresses a row by its
    // index: 0 is enabled in both tables, and 8 is range.y in the by-speed table.
    const struct
    {
        ParticleModulePropertyHandler* handler;
        std::vector<const char*> names;
    } tables[] = {
        {&g_RotationModulePropertyHandler,
            {"RotationModule.enabled", "RotationModule.x.scalar", "RotationModule.x.minScalar", "RotationModule.y.scalar", "RotationModule.y.minScalar",
                "RotationModule.curve.scalar", "RotationModule.curve.minScalar"}},
        {&g_RotationBySpeedModulePropertyHandler,
            {"RotationBySpeedModule.enabled", "RotationBySpeedModule.x.scalar", "RotationBySpeedModule.x.minScalar", "RotationBySpeedModule.y.scalar",
                "RotationBySpeedModule.y.minScalar", "RotationBySpeedModule.curve.scalar", "RotationBySpeedModule.curve.minScalar",
                "RotationBySpeedModule.range.x", "RotationBySpeedModule.range.y"}},
    };
    for (const auto& table : tables)
    {
        dynamic_array<ParticlePropertyEntry> rows;
        table.handler->BuildPropertyTable(rows);
        // Stops on a different count, since the loop uses the row index to read names as well.
        ASSERT_EQ(rows.size(), table.names.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].nameHash, PropertyNameHash(table.names[i])) << table.names[i];
    }
    // The range rows write as they come: no check until the next transfer.
    g_RotationBySpeedModulePropertyHandler.SetPropertyValue(target, 8, -4.0f);
    // -4 is kept as it is, even if that puts the upper limit below the lower one.
    EXPECT_EQ(modules.m_RotationBySpeedModule.range.y, -4.0f);
    // The enabled flag is animated as a float. A value very close to zero counts as off, and the
    // sign plays no part: 0.0005 switches the module off, -0.002 switches it on.
    g_RotationModulePropertyHandler.SetPropertyValue(target, 0, 0.0005f);
    EXPECT_FALSE(modules.m_RotationModule.GetEnabled());
    g_RotationModulePropertyHandler.SetPropertyValue(target, 0, -0.002f);
    EXPECT_TRUE(modules.m_RotationModule.GetEnabled());
}
