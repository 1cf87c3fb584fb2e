// Shape emission: where the volume, arc and radius shapes place new particles and where they send
// them, the loop phases that drive the loop modes, and the shape's share of the bounds.
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/ShapeEmitters.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Math/Matrix3x3f.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Ten thousand draws make the range checks below dependable. In the full-sphere case, a uniform
// fill of the outer 99 hundredths puts about 1.7% of the points under 0.3 of the radius, some 170
// of them.
constexpr size_t kCount = 10000;

// Positions and directions copied out of the particle store, which ends with Emit. The same index
// in both lists is the same particle.
struct Emitted
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> directions;
};

// Places `count` particles from the origin with a fixed seed.
Emitted Emit(ShapeModule& shape, size_t count = kCount, uint32_t emitted = 0)
{
    // Emission writes whole groups of four, so the store needs room past `count`: a single
    // particle still has slots 0 to 3 written.
    ParticleSystemParticles particles;
    particles.Reserve(count + 4);
    particles.Resize(count);
    // The padding is cleared along with the live particles, since a group of four reads and writes
    // it too. With every start at 0, the position read back is the shape's own offset.
    for (size_t i = 0; i < count + 3; ++i)
        for (ParticleChannel c : {kParticlePositionX, kParticlePositionY, kParticlePositionZ})
            particles.Channel(c)[i] = 0.0f;
    Matrix3x3f identity;
    identity.SetIdentity();
    // Reseeding here makes each call independent of earlier ones, so a test can emit twice from
    // one shape and get repeatable draws.
    shape.random.SetSeed(1234);
    // An `emitted` of 0 stands for `count` itself.
    shape.Start(Vector3f(1, 1, 1), particles, 0.0f, 0.0f, identity, 0, true, emitted ? emitted : uint32_t(count));
    Emitted out;
    for (size_t i = 0; i < count; ++i)
    {
        out.positions.push_back(Vector3f(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]));
        // Start leaves each particle's direction in the velocity channels, so that is where it is
        // read from.
        out.directions.push_back(Vector3f(particles.Channel(kParticleVelocityX)[i], particles.Channel(kParticleVelocityY)[i], particles.Channel(kParticleVelocityZ)[i]));
    }
    return out;
}

// Turns atan2's range of -180 to 180 into 0 to 360, so a point on the negative y axis gives 270
// and not -90. Angles between -0.01 and 0 are kept as they are; otherwise a rounding error just
// below 0 would read as almost 360 and fail a comparison with 0.
float AngleDegrees(const Vector3f& p)
{
    float a = std::atan2(p.y, p.x) * 57.29578f;
    return a < -0.01f ? a + 360.0f : a;
}
}

TEST(ShapeEmitters, SpheresAndHemispheres)
{
    ShapeModule shape;
    shape.type = kSphere;
    shape.radius.value = 2.0f;
    // Thickness 0 leaves only the surface, so every point lies at the full radius of 2.
    shape.radiusThickness = 0.0f;
    for (const Vector3f& p : Emit(shape).positions)
        ASSERT_NEAR(Magnitude(p), 2.0f, 1e-4f);

    shape.radiusThickness = 1.0f;
    float smallest = 10.0f;
    for (const Vector3f& p : Emit(shape).positions)
        smallest = std::min(smallest, Magnitude(p) / 2.0f);
    // 0.2154 is the cube root of 0.01: a sphere of that share of the radius holds a hundredth of
    // the volume. The upper limit of 0.3 shows that the draws do come near the inner boundary.
    EXPECT_GE(smallest, 0.2154f) << "the innermost hundredth of the volume stays empty";
    EXPECT_LT(smallest, 0.3f);

    // Thickness is still 1 from the step above, so this checks the filled half, positions and
    // directions alike.
    shape.type = kHemisphere;
    const Emitted half = Emit(shape);
    for (size_t i = 0; i < kCount; ++i)
    {
        ASSERT_GE(half.positions[i].z, 0.0f);
        ASSERT_GE(half.directions[i].z, 0.0f);
    }
}

TEST(ShapeEmitters, Boxes)
{
    ShapeModule shape;
    shape.type = kBox;
    shape.m_Scale = Vector3f(2, 1, 1);
    // The limits start at the opposite ends, so the first draws replace them. The scale of 2 gives
    // x a half extent of 1, while y keeps 0.5.
    float lo = 1, hi = -1;
    for (const Vector3f& p : Emit(shape).positions)
    {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
        ASSERT_LE(std::fabs(p.y), 0.5f);
    }
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
    // A plain box sends its particles straight along +z.
    EXPECT_EQ(Emit(shape, 4).directions[0].z, 1.0f);

    // Zero thickness: a shell keeps one coordinate on a face, an edge two.
    shape.m_Scale = Vector3f(2, 4, 6);
    // The scale of (2, 4, 6) puts the faces at 1, 2 and 3 from the centre, a different distance on
    // each axis, so a mix-up of axes would show.
    for (int32_t kind : {int32_t(kBoxShell), int32_t(kBoxEdge)})
    {
        shape.type = kind;
        for (const Vector3f& p : Emit(shape, 400).positions)
        {
            // Counts how many coordinates lie on a face: (1, 0.3, -3) counts 2, which suits an
            // edge and also a shell. A corner counts 3, hence the comparison with "at least".
            const int onFace = (std::fabs(std::fabs(p.x) - 1.0f) < 1e-5f) + (std::fabs(std::fabs(p.y) - 2.0f) < 1e-5f)
                + (std::fabs(std::fabs(p.z) - 3.0f) < 1e-5f);
            ASSERT_GE(onFace, kind == kBoxShell ? 1 : 2);
        }
    }
}

TEST(ShapeEmitters, ConeRimDirectionsMakeTheConeAngle)
{
    ShapeModule shape;
    shape.type = kCone;
    // On the rim the direction leans out by the whole cone angle; points further in would lean
    // less. Angle and radius are left at their defaults, which the checks below take to be 25
    // degrees and 1.
    shape.radiusThickness = 0.0f;
    const Emitted cone = Emit(shape);
    for (size_t i = 0; i < kCount; ++i)
    {
        // Rounding can leave z slightly above 1, where acos would return NaN, so it is capped
        // first.
        const float degrees = std::acos(std::min(1.0f, cone.directions[i].z)) * 57.29578f;
        ASSERT_NEAR(degrees, 25.0f, 1e-3f);
        ASSERT_NEAR(std::hypot(cone.positions[i].x, cone.positions[i].y), 1.0f, 1e-5f);
    }
}

TEST(ShapeEmitters, BurstSpreadAndEdges)
{
    struct Case { int32_t type; int32_t mode; float arc; std::vector<float> degrees; };
    // A full circle divides by the particle count, 360 / 4 = 90, because a particle at 360 would
    // land on the one at 0. A partial arc uses both of its ends and divides by one less, 180 / 3 =
    // 60. Mode 7 is expected to place particles just as burst spread does.
    const Case cases[] = {
        {kCircle, kModeBurstSpread, 360.0f, {0, 90, 180, 270}},
        {kCircle, kModeBurstSpread, 180.0f, {0, 60, 120, 180}},
        {kCircle, 7, 360.0f, {0, 90, 180, 270}},
        {kCone, kModeBurstSpread, 360.0f, {0, 90, 180, 270}},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.type = c.type;
        shape.arc.mode = c.mode;
        shape.arc.value = c.arc;
        shape.radiusThickness = 0.0f;
        const Emitted e = Emit(shape, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(AngleDegrees(e.positions[i]), c.degrees[i], 1e-3f) << c.type << " " << c.arc << " " << i;
    }

    ShapeModule one;
    one.type = kCircle;
    one.arc.mode = kModeBurstSpread;
    // One particle leaves no gap to divide the arc by; it goes to the start of the arc.
    EXPECT_NEAR(AngleDegrees(Emit(one, 1).positions[0]), 0.0f, 1e-3f);

    ShapeModule edge;
    edge.type = kEdge;
    edge.radius.value = 2.0f;
    edge.radius.mode = kModeBurstSpread;
    // Three particles on an edge from -2 to 2 are 4 / 2 = 2 apart, with one on each end.
    const Emitted e = Emit(edge, 3);
    EXPECT_NEAR(e.positions[0].x, -2.0f, 1e-5f);
    EXPECT_NEAR(e.positions[1].x, 0.0f, 1e-5f);
    EXPECT_NEAR(e.positions[2].x, 2.0f, 1e-5f);
    EXPECT_EQ(e.directions[1].y, 1.0f);
}

TEST(ShapeEmitters, ArcValuesByMode)
{
    // Random with spread 0.25 of a full circle gives quarter turns only.
    ArcPick quarter{kTwoPi, 0.25f * kTwoPi, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // _mm_store_ps requires an address aligned to 16 bytes.
    alignas(16) float v[4];
    // The angle falls as the draw rises: 1 - 0.6 = 0.4 of a turn is rounded down to the quarter
    // step, 0.25. Each of the four draws lands on a different step.
    _mm_store_ps(v, ArcRandomValue4(quarter, _mm_setr_ps(0.9f, 0.6f, 0.3f, 0.1f)));
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(v[1], kTwoPi * 0.25f, 1e-5f);
    EXPECT_NEAR(v[2], kTwoPi * 0.5f, 1e-5f);
    EXPECT_NEAR(v[3], kTwoPi * 0.75f, 1e-5f);

    // A loop wraps the phase at the span; ping-pong turns back at it.
    ArcPick loop{kTwoPi * 0.25f, 0.0f, kTwoPi * 1.3f, kTwoPi * 1.3f, 0.0f, 0.0f, 1.0f};
    // 1.3 turns on a span of a quarter turn are 5.2 spans; the 0.2 left over is 0.05 of a turn.
    // Current and previous phase are equal, so the lanes do not spread out between them.
    _mm_store_ps(v, ArcLoopValue4(loop, _mm_setzero_ps()));
    EXPECT_NEAR(v[0], kTwoPi * 0.05f, 1e-4f);
    ArcPick pingPong{kTwoPi * 0.5f, 0.0f, kTwoPi * 0.75f, kTwoPi * 0.75f, 0.0f, 0.0f, 1.0f};
    _mm_store_ps(v, ArcPingPongValue4(pingPong, _mm_setzero_ps()));
    EXPECT_NEAR(v[0], kTwoPi * 0.25f, 1e-4f) << "one and a half spans along is half a span back";

    // An empty arc places every loop and ping-pong particle at its start instead of dividing by 0.
    ArcPick empty{0.0f, 0.0f, 3.0f, 2.0f, 0.5f, 0.0f, 1.0f};
    _mm_store_ps(v, ArcLoopValue4(empty, _mm_setr_ps(0, 1, 2, 3)));
    // A division by the empty span would leave NaN or infinity here, and neither compares equal to
    // 0. The phases of 3 and 2 differ, so a zero cannot come from them.
    EXPECT_EQ(v[3], 0.0f);
    _mm_store_ps(v, ArcPingPongValue4(empty, _mm_setr_ps(0, 1, 2, 3)));
    EXPECT_EQ(v[3], 0.0f);
}

TEST(ShapeEmitters, FinishingModifiers)
{
    // A looping edge with both phases at 0 starts every particle at its left end.
    ShapeModule edge;
    edge.type = kEdge;
    edge.radius.mode = kModeLoop;
    edge.randomPositionAmount = 0.5f;
    for (const Vector3f& p : Emit(edge, 400).positions)
        ASSERT_NEAR(Magnitude(p - Vector3f(-1, 0, 0)), 0.5f, 1e-5f) << "on the sphere of that radius, not inside it";

    ShapeModule shape;
    shape.type = kBox;
    // An amount of 1 replaces the box's +z direction completely by the one from the centre through
    // the particle's position.
    shape.sphericalDirectionAmount = 1.0f;
    const Emitted spherical = Emit(shape, 400);
    for (size_t i = 0; i < 400; ++i)
    {
        const Vector3f n = Normalize(spherical.positions[i]);
        ASSERT_NEAR(Dot(n, spherical.directions[i]), 1.0f, 1e-4f);
    }
}

TEST(ShapeLoopPhases, AdvanceBySpeedAndStep)
{
    ShapeModule shape;
    shape.radius.speed.Reset(kCurveModeConstant, 2.0f);
    shape.arc.speed.Reset(kCurveModeRandomBetweenConstants, 3.0f);
    // The lower bound differs from the upper so that the check can tell them apart: 3 * 0.5 gives
    // 1.5 a step, while the lower bound would give 0.5 and the middle 1.
    shape.arc.speed.SetMinScalar(1.0f);
    ParticleSystemMainSettings settings;
    ParticleSystemState state;
    for (int step = 1; step <= 3; ++step)
    {
        // Each call moves the current phase into the previous one, then adds speed times step, 2 *
        // 0.5 = 1 for the radius. These values are exact in binary, which allows the equality
        // checks.
        shape.UpdateLoopPhases(settings, state, 0.5f);
        EXPECT_EQ(shape.radiusLoopPhase, float(step));
        EXPECT_EQ(shape.radiusLoopPhasePrevious, float(step - 1));
        EXPECT_EQ(shape.arcLoopPhase, 1.5f * float(step)) << "random modes run at their upper bound";
    }
    shape.ResetRandom(1);
    // Resetting the random state also rewinds the loop phase, so a restarted shape begins its loop
    // anew.
    EXPECT_EQ(shape.radiusLoopPhase, 0.0f);
}

TEST(ShapeBounds, ShapesAndTravel)
{
    struct Case { int32_t type; float radius, angle; Vector3f scale; float nearD, farD; Vector3f min, max; };
    // Travel is added on the side the shape emits towards: the box ends at 3 + 5 = 8 in z, and the
    // edge at 2 + 0.1 = 2.1 in y. The edge's z range ends at 0.1 although the incoming box reaches
    // 2, so the result replaces that box and does not merely grow it.
    const Case cases[] = {
        {kSphere, 2.0f, 25.0f, Vector3f(1, 1, 1), 0.0f, 0.0f, Vector3f(-2, -2, -2), Vector3f(2, 2, 2)},
        {kBox, 1.0f, 25.0f, Vector3f(2, 4, 6), 0.0f, 5.0f, Vector3f(-1, -2, -3), Vector3f(1, 2, 8)},
        {kCone, 1.0f, 0.0f, Vector3f(1, 1, 1), 0.0f, 10.0f, Vector3f(-1, -1, 0), Vector3f(1, 1, 10)},
        {kEdge, 3.0f, 25.0f, Vector3f(1, 1, 1), 0.0f, 2.0f, Vector3f(-3, -0.1f, -0.1f), Vector3f(3, 2.1f, 0.1f)},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.type = c.type;
        shape.radius.value = c.radius;
        shape.angle = c.angle;
        shape.m_Scale = c.scale;
        MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, c.farD));
        // CalculateBounds may change both distances, as the last check of this test shows, so it
        // gets copies of the constant row's values.
        float nearD = c.nearD, farD = c.farD;
        shape.CalculateBounds(bounds, Vector3f(1, 1, 1), nearD, farD);
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(bounds.m_Min.x, c.min.x, 1e-5f);
        EXPECT_NEAR(bounds.m_Min.y, c.min.y, 1e-5f);
        EXPECT_NEAR(bounds.m_Min.z, c.min.z, 1e-5f);
        EXPECT_NEAR(bounds.m_Max.x, c.max.x, 1e-5f);
        EXPECT_NEAR(bounds.m_Max.y, c.max.y, 1e-5f);
        EXPECT_NEAR(bounds.m_Max.z, c.max.z, 1e-5f);
    }

    ShapeModule random;
    random.type = kSphere;
    random.randomDirectionAmount = 0.5f;
    // The near distance of -3 stands for travel backwards along z, and the incoming box spans the
    // same range.
    MinMaxAABB bounds(Vector3f(0, 0, -3), Vector3f(0, 0, 0));
    float nearD = -3.0f, farD = 0.0f;
    random.CalculateBounds(bounds, Vector3f(1, 1, 1), nearD, farD);
    EXPECT_EQ(nearD, 3.0f) << "the caller sees the positive distance";
}
