// The stand-alone position-based rope: its stretching and bending passes, pinned points, zero
// steps and its arrays' lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "External/Physics2DKit/Rope.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Physics2DKit;

namespace
{
struct RopeSetup
{
    std::vector<b2Vec2> points;
    std::vector<float> masses;
    b2RopeDef def;

    RopeSetup(std::vector<b2Vec2> p, std::vector<float> m, float k2, float k3) : points(std::move(p)), masses(std::move(m))
    {
        def.vertices = points.data();
        def.count = int32_t(points.size());
        def.masses = masses.data();
        def.gravity.SetZero();
        def.damping = 0.0f;
        def.k2 = k2;
        def.k3 = k3;
    }
};
}

TEST(Physics2DRopeTest, OneStretchingPassRestoresTheRestLengthSplittingTheError)
{
    // Two free points of equal mass and a pinned third; k3 = 0, so bending never acts.
    RopeSetup setup({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {2.0f, 2.0f, 0.0f}, 1.0f, 0.0f);
    b2Rope rope;
    rope.Initialize(&setup.def);
    EXPECT_EQ(rope.m_Ls[0], 1.0f);

    // The first segment stretched by 0.5 at rest; the pinned end already where the fixed first
    // segment will put its neighbour, so only the first pass acts.
    rope.m_ps[0].Set(-0.25f, 0.0f);
    rope.m_ps[1].Set(1.25f, 0.0f);
    rope.Step(0.5f, 0);
    EXPECT_EQ(rope.m_ps[0], b2Vec2(-0.25f, 0.0f));
    rope.Step(0.5f, 1);
    EXPECT_EQ(rope.m_ps[0], b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(rope.m_ps[1], b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(rope.m_ps[2], b2Vec2(2.0f, 0.0f));
    // Velocities are what the step moved.
    EXPECT_EQ(rope.m_vs[0], b2Vec2(0.5f, 0.0f));
    EXPECT_EQ(rope.m_vs[1], b2Vec2(-0.5f, 0.0f));
}

TEST(Physics2DRopeTest, PinnedPointsNeverMoveAndAZeroStepChangesNothing)
{
    // Pinned at the start (mass 0) and at the end (a negative mass); the middle sags.
    RopeSetup setup({b2Vec2(0.0f, 0.0f), b2Vec2(0.5f, -0.5f), b2Vec2(1.5f, -0.5f), b2Vec2(2.0f, 0.0f)}, {0.0f, 1.0f, 1.0f, -1.0f}, 0.9f, 0.0f);
    setup.def.gravity.Set(0.0f, -10.0f);
    setup.def.damping = 0.2f;
    b2Rope rope;
    rope.Initialize(&setup.def);
    EXPECT_EQ(rope.m_ims[0], 0.0f);
    EXPECT_EQ(rope.m_ims[3], 0.0f);
    for (int i = 0; i < 120; ++i)
        rope.Step(1.0f / 60.0f, 4);
    EXPECT_EQ(rope.m_ps[0], b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(rope.m_ps[3], b2Vec2(2.0f, 0.0f));
    EXPECT_EQ(rope.m_vs[0], b2Vec2(0.0f, 0.0f));
    EXPECT_NE(rope.m_ps[1], b2Vec2(0.5f, -0.5f));

    std::vector<b2Vec2> positions(rope.m_ps, rope.m_ps + 4);
    std::vector<b2Vec2> velocities(rope.m_vs, rope.m_vs + 4);
    rope.Step(0.0f, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rope.m_ps[i], positions[i]);
        EXPECT_EQ(rope.m_vs[i], velocities[i]);
    }
}

TEST(Physics2DRopeTest, BendingTakesTheShortWayAndLeavesAStraightRopeAlone)
{
    // Rest angle just below +pi; the bend now sits just above -pi: the short way is a small
    // turn through pi, not a full turn back.
    const float rest = b2_pi - 0.05f;
    RopeSetup bent({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, -0.1f)}, {1.0f, 1.0f, 1.0f}, 0.0f, 1.0f);
    b2Rope rope;
    rope.Initialize(&bent.def);
    const float before = rope.m_as[0];
    EXPECT_LT(before, -b2_pi + 0.2f);
    rope.SetAngle(rest);
    rope.Step(1.0f / 60.0f, 1);
    b2Vec2 d1 = rope.m_ps[1] - rope.m_ps[0];
    b2Vec2 d2 = rope.m_ps[2] - rope.m_ps[1];
    const float after = std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));
    // The wrapped error (rest − angle through pi) shrank, staying near the ±pi seam.
    auto wrappedError = [&](float angle) {
        float e = angle - rest;
        while (e > b2_pi)
            e -= 2.0f * b2_pi;
        while (e < -b2_pi)
            e += 2.0f * b2_pi;
        return b2Abs(e);
    };
    EXPECT_LT(wrappedError(after), wrappedError(before));
    EXPECT_GT(b2Abs(after), b2_pi - 0.3f);

    RopeSetup straight({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f}, 1.0f, 1.0f);
    b2Rope line;
    line.Initialize(&straight.def);
    EXPECT_EQ(line.m_as[0], 0.0f);
    line.Step(1.0f / 60.0f, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line.m_ps[i], b2Vec2(float(i), 0.0f));
}

TEST(Physics2DRopeTest, SecondInitializeReplacesTheArraysAndTooFewPointsAreRefused)
{
    RopeSetup first({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f}, 1.0f, 0.1f);
    RopeSetup second({b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(0.0f, 2.0f), b2Vec2(0.0f, 3.0f)}, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.1f);
#if !TOVAN_SYSTEM_ALLOCATOR
    // The sanitizer builds use the system allocator, whose leak check covers the same ground.
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemPhysics2D);
    ASSERT_NE(allocator, nullptr);
    const size_t before = allocator->GetAllocatedMemorySize();
#endif
    {
        b2Rope rope;
        EXPECT_EQ(rope.m_count, 0);
        EXPECT_EQ(rope.m_k2, 1.0f);
        EXPECT_EQ(rope.m_k3, 0.1f);
        rope.Initialize(&first.def);
        rope.Initialize(&second.def);
        EXPECT_EQ(rope.m_count, 4);
        EXPECT_EQ(rope.m_ps[3], b2Vec2(0.0f, 3.0f));
        EXPECT_FLOAT_EQ(rope.m_Ls[2], 1.0f);

        RopeSetup tooShort({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)}, {1.0f, 1.0f}, 1.0f, 0.1f);
        LogCapture log;
        rope.Initialize(&tooShort.def);
        EXPECT_TRUE(log.Contains("A rope needs at least 3 points, not 2"));
        EXPECT_EQ(rope.m_count, 0);
        EXPECT_EQ(rope.m_ps, nullptr);
        EXPECT_EQ(rope.m_as, nullptr);
        // An empty rope steps and bends nothing.
        rope.Step(1.0f / 60.0f, 2);
        rope.SetAngle(0.5f);
        rope.Initialize(&second.def);
    }
#if !TOVAN_SYSTEM_ALLOCATOR
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), before);
#endif
}

TEST(Physics2DRopeTest, ANonFiniteRestAngleIsRefusedAndAFarOneWrapsAtOnce)
{
    // A bent three-point rope whose end is free, so that the bending pass acts on it.
    RopeSetup setup({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(1.5f, 0.8f)}, {0.0f, 0.0f, 1.0f}, 0.9f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float angle : {nan, inf, -inf})
    {
        b2Rope rope;
        rope.Initialize(&setup.def);
        const float rest = rope.m_as[0];
        LogCapture log;
        rope.SetAngle(angle);
        EXPECT_EQ(log.Count("A rope's rest angle must be finite"), 1u) << angle;
        EXPECT_EQ(rope.m_as[0], rest) << angle;
    }

    // Whole turns added to the rest angle bend the rope as the angle itself does; far ones (where
    // a float no longer changes by a turn) end too, with finite points.
    const float base = 0.3f;
    struct Case
    {
        float angle;
        bool sameAsBase;
    };
    const Case cases[] = {
        {base + 2.0f * b2_pi, true}, {base - 4.0f * b2_pi, true}, {base + 1000.0f * 2.0f * b2_pi, true},
        {1.0e9f, false}, {-1.0e30f, false}, {std::numeric_limits<float>::max(), false},
    };
    b2Rope reference;
    reference.Initialize(&setup.def);
    reference.SetAngle(base);
    reference.Step(1.0f / 60.0f, 4);
    for (const Case& c : cases)
    {
        b2Rope rope;
        rope.Initialize(&setup.def);
        rope.SetAngle(c.angle);
        rope.Step(1.0f / 60.0f, 4);
        EXPECT_TRUE(std::isfinite(rope.m_ps[2].x) && std::isfinite(rope.m_ps[2].y)) << c.angle;
        if (c.sameAsBase)
        {
            EXPECT_NEAR(rope.m_ps[2].x, reference.m_ps[2].x, 1e-3f) << c.angle;
            EXPECT_NEAR(rope.m_ps[2].y, reference.m_ps[2].y, 1e-3f) << c.angle;
        }
    }
}
