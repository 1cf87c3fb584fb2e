#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include <cmath>
#include <gtest/gtest.h>

namespace Tovan
{
namespace
{
const Quaternionf kNoRotation(0, 0, 0, 1);

ObstacleAvoidanceParams HighQuality()
{
    ObstacleAvoidanceParams params;
    params.divisions = 7;
    params.rings = 3;
    params.depth = 3;
    return params;
}
} // namespace

TEST(ObstacleAvoidance, DesiredVelocityPassesWithoutHorizonOrObstacles)
{
    ObstacleAvoidanceQuery query;
    query.Prepare(Vector3f(0, 0, 0), kNoRotation, 0.5f, 2.0f);
    const Vector3f desired(1, 0, 0.5f);
    Vector3f result;
    EXPECT_EQ(query.SampleVelocityAdaptive(&result, desired, desired, HighQuality(), 1.1f, 2.0f), 0);
    EXPECT_EQ(result, desired);
    query.AddCircle(Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.5f, 1.0f);
    EXPECT_EQ(query.SampleVelocityAdaptive(&result, desired, desired, HighQuality(), 1.1f, 0.0f), 0);
    EXPECT_EQ(result, desired);
    // A circle that is nowhere near leaves the first candidate, the desired velocity, the best.
    query.Prepare(Vector3f(0, 0, 0), kNoRotation, 0.5f, 2.0f);
    query.AddCircle(Vector3f(-50, 0, 0), Vector3f(0, 0, 0), 0.5f, 1.0f);
    EXPECT_GT(query.SampleVelocityAdaptive(&result, desired, desired, HighQuality(), Magnitude(desired), 2.0f), 0);
    EXPECT_NEAR(result.x, desired.x, 1e-5f);
    EXPECT_NEAR(result.z, desired.z, 1e-5f);
    // In a tile turned a quarter about y the velocity goes into the frame and back unchanged.
    const float half = std::sqrt(0.5f);
    query.Prepare(Vector3f(1, 0, 2), Quaternionf(0, half, 0, half), 0.5f, 2.0f);
    query.AddCircle(Vector3f(-50, 0, 0), Vector3f(0, 0, 0), 0.5f, 1.0f);
    query.SampleVelocityAdaptive(&result, desired, desired, HighQuality(), Magnitude(desired), 2.0f);
    EXPECT_NEAR(result.x, desired.x, 1e-5f);
    EXPECT_NEAR(result.z, desired.z, 1e-5f);
}

TEST(ObstacleAvoidance, HeadOnAgentsTurnToDifferentSides)
{
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0)};
    const Vector3f desired[2] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)};
    Vector3f result[2];
    for (int a = 0; a < 2; ++a)
    {
        ObstacleAvoidanceQuery query;
        query.Prepare(positions[a], kNoRotation, 0.5f, 2.0f);
        query.AddCircle(positions[1 - a], desired[1 - a], 0.5f, 0.5f);
        query.SampleVelocityAdaptive(&result[a], desired[a], desired[a], HighQuality(), 1.0f, 2.0f);
    }
    EXPECT_LT(result[0].z, 0.0f) << result[0].x;
    EXPECT_GT(result[1].z, 0.0f);
    EXPECT_NEAR(result[0].z, -result[1].z, 1e-5f);  // mirror images of each other
}

TEST(ObstacleAvoidance, WallsTouchingMoveOutAndWallsBehindAreSkipped)
{
    ObstacleAvoidanceQuery query;
    query.Prepare(Vector3f(10, 0, 10), kNoRotation, 0.5f, 2.0f);
    query.AddWallSegment(Vector3f(9, 0, 10.01f), Vector3f(11, 0, 10.01f));  // touching
    ASSERT_EQ(query.GetWallSegmentCount(), 1);
    EXPECT_NEAR(query.GetWallSegment(0).p.y, 0.025f, 1e-6f);
    EXPECT_NEAR(query.GetWallSegment(0).q.y, 0.025f, 1e-6f);
    EXPECT_EQ(query.GetWallSegment(0).timeDivisor, 0.5f);
    query.AddWallSegment(Vector3f(9, 0, 12), Vector3f(11, 0, 12));  // the agent on its inner side
    query.AddWallSegment(Vector3f(11, 0, 12), Vector3f(9, 0, 12));  // the agent behind it
    EXPECT_EQ(query.GetWallSegmentCount(), 2);
}

TEST(ObstacleAvoidance, ShapesBecomeCirclesAndSegmentsAndEachKindHasRoomFor104)
{
    ObstacleAvoidanceQuery query;
    query.Prepare(Vector3f(0, 0, 0), kNoRotation, 0.5f, 2.0f);
    query.AddCapsule(Vector3f(3, 1, 0), Vector3f(0.5f, 1, 0.5f), Vector3f(0, 1, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(query.GetCircleCount(), 2);  // an upright capsule through the band: a zero-length segment
    EXPECT_EQ(query.GetCapsuleSegmentCount(), 1);

    query.Prepare(Vector3f(0, 0, 0), kNoRotation, 0.5f, 2.0f);
    query.AddBox(Vector3f(3, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    // Only the face towards the agent: one edge and its two corners.
    EXPECT_EQ(query.GetCapsuleSegmentCount(), 1);
    EXPECT_EQ(query.GetCircleCount(), 2);
    // A box the agent walks into: every edge faces or touches it.
    Vector3f result;
    EXPECT_GT(query.SampleVelocityAdaptive(&result, Vector3f(1, 0, 0), Vector3f(1, 0, 0), HighQuality(), 1.0f, 2.0f), 0);
    EXPECT_LT(result.x, 1.0f);

    query.Prepare(Vector3f(0, 0, 0), kNoRotation, 0.5f, 2.0f);
    for (int i = 0; i < 105; ++i)
        query.AddCircle(Vector3f(float(i), 0, 0), Vector3f(0, 0, 0), 0.1f, 1.0f);
    EXPECT_EQ(query.GetCircleCount(), ObstacleAvoidanceQuery::kMaxEntries);
}
} // namespace Tovan
