// The velocity limit and drag: the dampening over steps of any length, both limit forms with and
// without a change of axes, the drag factors, the loaded ranges and unchecked writes, and the
// kernel against the scalar reference.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Particles/ParticleKernelReference.h"

using namespace kernelfixtures;

namespace
{
// Gives the particle's own velocity only. The animated velocity lives in channels of its own, so a
// test that sets one has to add it back to get the speed the limit works on.
Vector3f VelocityOf(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.Channel(kParticleVelocityX)[i], p.Channel(kParticleVelocityY)[i], p.Channel(kParticleVelocityZ)[i]);
}

// Writes both parts, the animated one as zero unless given, so nothing left by the fill leaks into
// a test. The loop steps from the x channel by number and relies on y and z following x in the
// ParticleChannel enum.
void SetParticleVelocity(ParticleSystemParticles& p, size_t i, const Vector3f& v, const Vector3f& animated = Vector3f(0, 0, 0))
{
    for (int a = 0; a < 3; ++a)
    {
        p.Channel(ParticleChannel(kParticleVelocityX + a))[i] = v[a];
        p.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i] = animated[a];
    }
}

float SpeedOf(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A system turned 90° about z: local x points along world y, local y along world −x.
void TurnedSystemState(ParticleSystemState& state)
{
    state.localToWorld.SetIdentity();
    state.localToWorld.Get(0, 0) = 0.0f;
    state.localToWorld.Get(1, 1) = 0.0f;
    state.localToWorld.Get(1, 0) = 1.0f;
    state.localToWorld.Get(0, 1) = -1.0f;
    // The inverse of a pure rotation is its transpose. With the rest of the matrix still identity,
    // swapping the two off-diagonal entries is the whole transpose: worldToLocal gets (1,0) = -1
    // and (0,1) = 1, so world y maps to local x.
    state.worldToLocal = state.localToWorld;
    std::swap(state.worldToLocal.Get(1, 0), state.worldToLocal.Get(0, 1));
}

// One module with the settings, state and four particles it runs on. A new stepper has no drag,
// local simulation and identity matrices, so a test states just what it changes.
struct ClampStepper
{
    ClampVelocityModule module;
    ParticleSystemMainSettings settings;
    ParticleSystemState state;
    ParticleSystemParticles particles;

    ClampStepper()
    {
        module.Reset();
        module.drag.Reset(kCurveModeConstant, 0.0f);
        settings.moveWithTransform = 0;
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        Fill(particles, 4);
    }
    void Step(float dt, int times = 1)
    {
        // One entry per lane, matching the four particles from the constructor. A test that needs
        // unequal lanes calls Process itself.
        const float steps[4] = {dt, dt, dt, dt};
        for (int k = 0; k < times; ++k)
            module.Process(settings, state, particles, 0, 4, steps);
    }
};
}

TEST(ClampVelocityModule, DampeningDoesNotDependOnTheStepLength)
{
    struct Case
    {
        const char* name;
        float dampen;
        float dt;
        int steps;
        float speed;
        float tolerance;
    };
    // At the start the excess over the limit of 2 is 8, and a step keeps (1 - dampen)^(30 dt) of
    // it. One step of 1/30 s at 0.5 keeps half, 2 + 4 = 6; two steps of 1/60 s keep 0.7071 each, 8
    // to 5.657 to 4, again 6. Dampen 1 reaches 2 in a single step, while 0 and NaN leave the speed
    // at 10.
    const Case cases[] = {
        {"half per 1/30 s, one step", 0.5f, 1.0f / 30.0f, 1, 6.0f, 1e-5f},
        {"half per 1/30 s, two steps of 1/60 s", 0.5f, 1.0f / 60.0f, 2, 6.0f, 1e-4f},
        {"all at once", 1.0f, 1.0f / 90.0f, 1, 2.0f, 1e-5f},
        {"no dampening", 0.0f, 1.0f / 30.0f, 1, 10.0f, 0.0f},
        {"NaN dampening", NAN, 1.0f / 30.0f, 1, 10.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        for (bool separate : {false, true})
        {
            ClampStepper s;
            s.module.dampen = c.dampen;
            s.module.separateAxis = separate;
            s.module.magnitude.Reset(kCurveModeConstant, 2.0f);
            s.module.x.Reset(kCurveModeConstant, 2.0f);
            SetParticleVelocity(s.particles, 0, Vector3f(7.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f));
            s.Step(c.dt, c.steps);
            // The limit acts on the sum of own and animated velocity, 7 + 3 = 10, but only the own
            // part is written back. A sum of 6 is therefore stored as 3, and the animated 3 is
            // added again here.
            const float speed = VelocityOf(s.particles, 0).x + 3.0f;
            EXPECT_NEAR(speed, c.speed, c.tolerance) << c.name << (separate ? ", separate axes" : ", magnitude");
            // A component needs no square root: with f = 1 it lands on the limit exactly.
            if (separate && c.dampen == 1.0f)
            {
                EXPECT_EQ(speed, c.speed) << c.name;
            }
        }
    }
}

TEST(ClampVelocityModule, LanesWithoutTimeAreLeftAlone)
{
    ClampStepper s;
    s.module.dampen = 1.0f;
    s.module.separateAxis = true;
    s.module.drag.Reset(kCurveModeConstant, 5.0f);
    s.module.multiplyDragByParticleSize = false;
    s.module.multiplyDragByParticleVelocity = false;
    for (size_t i = 0; i < 4; ++i)
        SetParticleVelocity(s.particles, i, Vector3f(4.0f, -3.0f, 0.5f));
    // Lanes 1 and 3 get no time while their neighbours do, so the kernel has to leave single lanes
    // of a group of four untouched. With dampen 1 their factor would be 0 to the power 0, a corner
    // case that the exact comparisons below guard.
    const float steps[4] = {1.0f / 30.0f, 0.0f, 1.0f / 30.0f, 0.0f};
    s.module.Process(s.settings, s.state, s.particles, 0, 4, steps);
    EXPECT_EQ(VelocityOf(s.particles, 1), Vector3f(4.0f, -3.0f, 0.5f));
    EXPECT_EQ(VelocityOf(s.particles, 3), Vector3f(4.0f, -3.0f, 0.5f));
    // Limited to 1 on each axis, then 5/30 of speed taken by drag.
    const Vector3f limited = VelocityOf(s.particles, 0);
    // (4, -3, 0.5) becomes (1, -1, 0.5), whose squares add up to 2.25, a speed of 1.5; drag takes
    // 0.1667 and leaves 1.3333.
    EXPECT_NEAR(SpeedOf(limited), std::sqrt(2.25f) - 5.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(limited.x, -limited.y, 1e-6f);
}

TEST(ClampVelocityModule, SeparateAxesFollowTheLimitSpace)
{
    struct Case
    {
        const char* name;
        // As the case names tell, 1 is world simulation, 0 local and 2 custom. Only with 1 are the
        // stored velocities taken as world vectors.
        int moveWithTransform;
        bool inWorldSpace;
        Vector3f velocity;
        Vector3f expected;
    };
    // Limits x 1, y 2, z 1 along the chosen axes.
    const Case cases[] = {
        {"world simulation, local limits", 1, false, Vector3f(3, 0, 0), Vector3f(2, 0, 0)},
        {"world simulation, world limits", 1, true, Vector3f(3, 0, 0), Vector3f(1, 0, 0)},
        {"local simulation, world limits", 0, true, Vector3f(0, 3, 0), Vector3f(0, 1, 0)},
        {"local simulation, local limits", 0, false, Vector3f(0, 3, 0), Vector3f(0, 2, 0)},
        {"custom simulation counts as local", 2, true, Vector3f(3, 0, 0), Vector3f(2, 0, 0)},
        {"inside every limit", 1, false, Vector3f(0.5f, -0.75f, 0.25f), Vector3f(0.5f, -0.75f, 0.25f)},
        {"a zero component stays zero", 1, true, Vector3f(0, -5, 0), Vector3f(0, -2, 0)},
    };
    // Velocities are turned only if they and the limits are in different spaces. In the first case
    // world (3, 0, 0) is local (0, -3, 0), the y limit cuts it to (0, -2, 0), and turning back
    // gives world (2, 0, 0). In the second no turn is made and the x limit of 1 applies directly.
    for (const Case& c : cases)
    {
        ClampStepper s;
        TurnedSystemState(s.state);
        s.settings.moveWithTransform = c.moveWithTransform;
        s.module.inWorldSpace = c.inWorldSpace;
        s.module.separateAxis = true;
        s.module.dampen = 1.0f;
        s.module.y.Reset(kCurveModeConstant, 2.0f);
        SetParticleVelocity(s.particles, 0, c.velocity);
        s.Step(1.0f / 30.0f);
        const Vector3f v = VelocityOf(s.particles, 0);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(v[a], c.expected[a], 1e-6f) << c.name << ", axis " << a;
    }
}

TEST(ClampVelocityModule, DragByItsFactors)
{
    struct Case
    {
        const char* name;
        bool bySize, byVelocity;
        float drag;
        Vector3f size;  // x only unless 3D
        bool size3D;
        float speed;
        float expected;
    };
    const float dt = 1.0f / 30.0f;
    const float pi = 3.1415927f;
    // The speed lost is drag × area × speed² × time. A factor that is switched off counts as 1,
    // and the area is that of a circle with the size as its diameter. Plain: 60 / 30 = 2, so 10
    // becomes 8, while 600 / 30 = 20 stops at 0. By area and speed: radius 1 and speed² 4 lose 0.1
    // × 3.1416 × 4 / 30 = 0.042. The 3D case takes size 4, radius 2, and loses 1.257.
    const Case cases[] = {
        {"plain", false, false, 60.0f, Vector3f(1, 1, 1), false, 10.0f, 8.0f},
        {"plain, never below 0", false, false, 600.0f, Vector3f(1, 1, 1), false, 10.0f, 0.0f},
        {"by area and speed", true, true, 0.1f, Vector3f(2, 2, 2), false, 2.0f, 2.0f - 0.1f * pi * 1.0f * 4.0f * dt},
        {"3D sizes use the largest", true, false, 3.0f, Vector3f(2, 1, 4), true, 2.0f, 2.0f - 3.0f * pi * 4.0f * dt},
        {"negative drag speeds up", false, false, -30.0f, Vector3f(1, 1, 1), false, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        ClampStepper s;
        if (c.size3D)
        {
            // The constructor filled the particles before the 3D sizes were switched on, so they
            // are filled again. Sizes and velocity are set after this, as a later fill could
            // overwrite them.
            s.particles.EnableSize3D();
            Fill(s.particles, 4);
        }
        s.module.drag.Reset(kCurveModeConstant, c.drag);
        s.module.multiplyDragByParticleSize = c.bySize;
        s.module.multiplyDragByParticleVelocity = c.byVelocity;
        for (int a = 0; a < (c.size3D ? 3 : 1); ++a)
            s.particles.Channel(ParticleChannel(kParticleStartSizeX + a))[0] = c.size[a];
        // 0.6 and 0.8 make a direction of length 1, so the speed is that of the case while two
        // components have to change together.
        SetParticleVelocity(s.particles, 0, Vector3f(0, c.speed * 0.6f, c.speed * 0.8f));
        s.Step(dt);
        EXPECT_NEAR(SpeedOf(VelocityOf(s.particles, 0)), c.expected, 1e-5f) << c.name;
    }

    // Random between constants with a zero scalar: no drag stage at all, whatever minScalar says.
    ClampStepper s;
    s.module.drag.Reset(kCurveModeRandomBetweenConstants, 0.0f);
    s.module.drag.SetMinScalar(5.0f);
    SetParticleVelocity(s.particles, 0, Vector3f(1, 2, 3));
    s.Step(dt);
    EXPECT_EQ(VelocityOf(s.particles, 0), Vector3f(1, 2, 3));
}

TEST(ClampVelocityModule, ZeroSumKeepsTheSumZero)
{
    ClampStepper s;
    s.module.dampen = 1.0f;
    s.module.magnitude.Reset(kCurveModeConstant, 0.5f);
    s.module.drag.Reset(kCurveModeConstant, 1.0f);
    // Own and animated velocity cancel out, so the speed is 0 and there is no direction to scale.
    // Dividing by that length would give NaN; the own velocity has to come back unchanged, even
    // though it is far above the limit by itself.
    SetParticleVelocity(s.particles, 0, Vector3f(1, -2, 3), Vector3f(-1, 2, -3));
    s.Step(1.0f / 30.0f);
    EXPECT_EQ(VelocityOf(s.particles, 0), Vector3f(1, -2, 3));
}

TEST(ClampVelocityModule, ConsistencyBringsLoadedValuesIntoRange)
{
    struct Case
    {
        float dampen, drag, x, minX;
        float loadedDampen, loadedDrag, loadedX;
    };
    // Dampen is held to 0..1, drag to 0..100000 and the x scalar to 0 or more. The minScalar is
    // outside these checks: -3 survives beside a scalar of 0.
    const Case cases[] = {
        {1.5f, 2e5f, -3.0f, -3.0f, 1.0f, 1e5f, 0.0f},
        {-0.2f, -1.0f, 2.0f, -3.0f, 0.0f, 0.0f, 2.0f},
        {0.5f, 7.0f, -0.0f, 1.0f, 0.5f, 7.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.dampen = c.dampen;
        module.drag.Reset(kCurveModeConstant, c.drag);
        module.x.Reset(kCurveModeRandomBetweenConstants, c.x);
        module.x.SetMinScalar(c.minX);
        module.CheckConsistency();
        EXPECT_EQ(module.dampen, c.loadedDampen);
        EXPECT_EQ(module.drag.GetScalar(), c.loadedDrag);
        EXPECT_EQ(module.x.GetScalar(), c.loadedX);
        EXPECT_FALSE(std::signbit(module.x.GetScalar())) << "-0 becomes +0";
        EXPECT_EQ(module.x.GetMinScalar(), c.minX) << "minScalar is kept";
    }
    ClampVelocityModule fresh;
    fresh.Reset();
    EXPECT_EQ(fresh.x.GetScalar(), 1.0f);
    EXPECT_EQ(fresh.magnitude.GetScalar(), 1.0f);
    EXPECT_EQ(fresh.drag.GetScalar(), 0.0f);
    EXPECT_TRUE(fresh.multiplyDragByParticleSize && fresh.multiplyDragByParticleVelocity);
}

TEST(ClampVelocityModule, RowsStoreUncheckedValuesThatTheKernelStillBounds)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_ClampVelocityModulePropertyHandler;
    // Row 9 is dampen. A row write stores the value as it is, without the range check a load
    // makes, so the kernel has to cope with 1.5.
    rows.SetPropertyValue(target, 9, 1.5f);
    EXPECT_EQ(modules.m_ClampVelocityModule.dampen, 1.5f);
    EXPECT_EQ(rows.GetPropertyValue(target, 9), 1.5f);

    // Above 1 a factor of (1 - dampen)^(30 dt) would be NaN; the kernel takes it as 1.
    ClampStepper s;
    s.module = modules.m_ClampVelocityModule;
    s.module.magnitude.Reset(kCurveModeConstant, 2.0f);
    SetParticleVelocity(s.particles, 0, Vector3f(0, 10, 0));
    // 1/45 s makes the exponent 30 / 45 = 2/3, and -0.5 to a fractional power is NaN. A step of
    // 1/30 s would have the exponent 1 and give a finite -0.5, so the NaN check would not be put
    // to use.
    s.Step(1.0f / 45.0f);
    const Vector3f v = VelocityOf(s.particles, 0);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(v.y, 2.0f, 1e-5f);

    // The minScalar row leaves the optimized flag as it was; the scalar row rebuilds it.
    ClampVelocityModule& module = modules.m_ClampVelocityModule;
    module.x.Reset(kCurveModeCurve, 1.0f);
    ASSERT_TRUE(module.x.IsOptimized());
    // Six keys from 0.1 to 0.85, with values going between 0 and 1, make a curve that does not
    // qualify as optimized. Adding them through the reference does not update the flag, so it
    // stays true until the write to row 1, the scalar of x, rebuilds it.
    AnimationCurve& keys = module.x.EditMaxCurve();
    for (int k = 0; k < 6; ++k)
        keys.AddKey(KeyframeTpl<float>(0.1f + 0.15f * float(k), float(k % 2)));
    rows.SetPropertyValue(target, 2, -1.0f);
    EXPECT_TRUE(module.x.IsOptimized());
    rows.SetPropertyValue(target, 1, 3.0f);
    EXPECT_FALSE(module.x.IsOptimized());
    EXPECT_EQ(rows.GetPropertyValue(target, 12), 0.0f);
}

TEST(ClampVelocityModule, KernelMatchesTheReference)
{
    struct Case
    {
        const char* name;
        bool separate, inWorld;
        int moveWithTransform;
        MinMaxCurveMode limitMode;
        MinMaxCurveMode dragMode;
        bool bySize, byVelocity;
    };
    const Case cases[] = {
        {"magnitude, constant, drag by both", false, false, 0, kCurveModeConstant, kCurveModeConstant, true, true},
        {"magnitude, curve, random drag", false, false, 1, kCurveModeCurve, kCurveModeRandomBetweenConstants, false, true},
        {"magnitude, two curves, curve drag", false, false, 0, kCurveModeRandomBetweenCurves, kCurveModeCurve, true, false},
        {"axes, same space, random limits", true, false, 0, kCurveModeRandomBetweenConstants, kCurveModeConstant, false, false},
        {"axes, world limits of a local system", true, true, 0, kCurveModeCurve, kCurveModeConstant, true, true},
        {"axes, local limits of a world system", true, false, 1, kCurveModeRandomBetweenCurves, kCurveModeRandomBetweenCurves, true, true},
    };
    for (const Case& c : cases)
    {
        ClampStepper s;
        TurnedSystemState(s.state);
        s.state.localToWorld.Get(0, 2) = 0.3f;  // a sheared, scaled basis; the inverse need not match for this
        s.settings.moveWithTransform = c.moveWithTransform;
        s.module.separateAxis = c.separate;
        s.module.inWorldSpace = c.inWorld;
        s.module.dampen = 0.4f;
        for (MinMaxCurve* curve : {&s.module.x, &s.module.y, &s.module.z, &s.module.magnitude})
        {
            curve->Reset(c.limitMode, 1.5f);
            curve->SetMinScalar(0.5f);
            curve->CalculateIsOptimized();
        }
        s.module.drag.Reset(c.dragMode, 0.3f);
        s.module.drag.SetMinScalar(0.1f);
        s.module.drag.CalculateIsOptimized();
        s.module.multiplyDragByParticleSize = c.bySize;
        s.module.multiplyDragByParticleVelocity = c.byVelocity;
        // 402 particles are 100 groups of four and 2 over, so a last, partly filled group is
        // compared too.
        FillRandom(s.particles, 402, 13);
        const size_t n = s.particles.GetCount();
        // The reference has to run first, because Process overwrites the velocities it reads.
        std::vector<reference::Vec> expected;
        for (size_t i = 0; i < n; ++i)
            expected.push_back(reference::ClampVelocity(s.module, s.settings, s.state, s.particles, i, 1.0f / 50.0f));
        const float steps[4] = {1.0f / 50.0f, 1.0f / 50.0f, 1.0f / 50.0f, 1.0f / 50.0f};
        s.module.Process(s.settings, s.state, s.particles, 0, n, steps);
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f v = VelocityOf(s.particles, i);
            // The tolerance is 0.0001 near zero and grows with the value: an expected 9 allows
            // 0.001.
            for (int a = 0; a < 3; ++a)
                ASSERT_NEAR(v[a], expected[i].v[a], 1e-4f * (1.0f + std::fabs(expected[i].v[a]))) << c.name << ": particle " << i << ", axis " << a;
        }
    }
}
