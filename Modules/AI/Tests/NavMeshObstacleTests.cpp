/*
 * Checks how an obstacle component reports changes of shape and movement to the manager, reads
 * older stored layouts, fits itself to bounds and treats unknown shapes. Setters alone do not
 * raise the version or the moving state: the tests call UpdateObstacles after a change and then
 * read the result. The fitting test calls a free function and needs no world.
 */
#include <gtest/gtest.h>
#include <limits>
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Modules/AI/Tests/NavigationWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

class NavMeshObstacleTest : public NavigationWorld
{
protected:
    NavMeshObstacle& MakeObstacle(const Vector3f& position)
    {
        return *Make("Obstacle", position, {NavMeshObstacle::GetTypeStatic()}).QueryComponent<NavMeshObstacle>();
    }
};

TEST_F(NavMeshObstacleTest, VersionFollowsShapeChangesButNotRepeatedFlags)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    ASSERT_NE(obstacle.GetManagerHandle(), -1);
    // The first update takes in the new obstacle and brings its version to 1.
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetVersion(), 1);
    obstacle.SetCenter(obstacle.GetCenter());
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetVersion(), 2) << "setting the centre always re-reads the shape";
    // Writing back the same flag is no change, so the version stays at 2 after the update.
    obstacle.SetCarving(obstacle.GetCarving());
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetVersion(), 2);

    LogCapture log;
    // Refused values leave the old ones in place and log one message each, and the next update
    // finds nothing to re-read.
    obstacle.SetCenter(Vector3f(kNotANumber, 0, 0));
    obstacle.SetRadius(kNotANumber);
    EXPECT_EQ(obstacle.GetCenter().x, 0.0f);
    EXPECT_EQ(obstacle.GetRadius(), 0.5f);
    EXPECT_EQ(log.Count("must be finite"), 2u);
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetVersion(), 2);
}

TEST_F(NavMeshObstacleTest, SmallStepsAddUpFromTheSnapshotUntilTheObstacleMoves)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    obstacle.SetCarvingMoveThreshold(0.1f);
    manager->UpdateObstacles();
    Transform& transform = *obstacle.GetGameObject().QueryTransform();
    int movedAt = 0;
    // The positions are 0.04, 0.08 and 0.12, so the threshold of 0.1 is first passed at update 3.
    // Measured from the previous update, each step would be 0.04 and the obstacle would never
    // count as moving.
    for (int update = 1; update <= 4 && movedAt == 0; ++update)
    {
        transform.SetPosition(Vector3f(0.04f * float(update), 0, 0));
        manager->UpdateObstacles();
        if (obstacle.IsMoving())
            movedAt = update;
    }
    EXPECT_EQ(movedAt, 3);
}

TEST_F(NavMeshObstacleTest, OlderStoredLayoutsConvertToExtents)
{
    NavMeshObstacle* obstacle = NewObject<NavMeshObstacle>();
    const std::string versionOne = R"({"types": [{"classID": 208, "className": "NavMeshObstacle", "version": 1, "fields": [
        {"name": "m_Radius", "type": "float"}, {"name": "m_Height", "type": "float"}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Radius": 0.5, "m_Height": 2.0}}]})";
    ASSERT_TRUE(ReadObjectFromPythonFile(versionOne, 1, *obstacle));
    EXPECT_EQ(obstacle->GetShape(), kObstacleShapeCapsule);
    // A radius of 0.5 becomes a width of 1 in x and z, and the height stays 2. The centre moves up
    // by half the height, to 1.
    EXPECT_EQ(obstacle->GetSize(), Vector3f(1, 2, 1));
    EXPECT_EQ(obstacle->GetCenter().y, 1.0f);
    EXPECT_FALSE(obstacle->GetCarveOnlyStationary());

    const std::string versionTwo = R"({"types": [{"classID": 208, "className": "NavMeshObstacle", "version": 2, "fields": [
        {"name": "m_Shape", "type": "int"}, {"name": "m_Size", "type": "Vector3f", "fields": [
          {"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Shape": 1, "m_Size": {"x": 2, "y": 4, "z": 6}}}]})";
    // Set to true first, so that the false checked below must come from reading the older layout.
    obstacle->SetCarveOnlyStationary(true);
    ASSERT_TRUE(ReadObjectFromPythonFile(versionTwo, 1, *obstacle));
    EXPECT_EQ(obstacle->GetShape(), kObstacleShapeBox);
    EXPECT_EQ(obstacle->GetSize(), Vector3f(2, 4, 6));
    EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
    DestroySingleObject(obstacle);
}

TEST(NavMeshObstacleFit, ShapesFitRendererBoundsSnappedToAThousandth)
{
    struct Case
    {
        int32_t shape;
        bool valid;
        Vector3f boundsExtent;
        Vector3f extents;
    };
    // A capsule is round, so it takes the larger of x and z for both: 0.30004 and 0.7 give 0.7. A
    // box keeps each axis, with 0.30004 snapped to 0.3. Without valid bounds the given extent is
    // ignored and each shape has its own default.
    const Case cases[] = {
        {kObstacleShapeCapsule, true, Vector3f(0.30004f, 1.0f, 0.7f), Vector3f(0.7f, 1.0f, 0.7f)},
        {kObstacleShapeCapsule, true, Vector3f(0.8f, 0.25f, 0.8f), Vector3f(0.8f, 0.25f, 0.8f)},
        {kObstacleShapeBox, true, Vector3f(0.30004f, 1.0f, 0.7f), Vector3f(0.3f, 1.0f, 0.7f)},
        {kObstacleShapeCapsule, false, Vector3f(3, 3, 3), Vector3f(0.5f, 1.0f, 0.5f)},
        {kObstacleShapeBox, false, Vector3f(3, 3, 3), Vector3f(0.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        Vector3f center, extents;
        // The centre is snapped too: 0.0004 becomes 0 and 1.2346 becomes 1.235.
        FitObstacleShapeToBounds(c.shape, c.valid, Vector3f(0.0004f, 1.2346f, 0), c.boundsExtent, &center, &extents);
        EXPECT_NEAR(extents.x, c.extents.x, 1e-6f);
        EXPECT_NEAR(extents.y, c.extents.y, 1e-6f);
        EXPECT_NEAR(extents.z, c.extents.z, 1e-6f);
        EXPECT_NEAR(center.y, c.valid ? 1.235f : 0.0f, 1e-6f);
        EXPECT_EQ(center.x, 0.0f);
    }
}

TEST_F(NavMeshObstacleTest, UnknownShapesAreKeptUntilTheConsistencyCheck)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    LogCapture log;
    obstacle.SetShape(5);
    EXPECT_EQ(obstacle.GetShape(), 5);
    ASSERT_EQ(log.Count("Unknown NavMeshObstacle shape"), 1u);
    EXPECT_EQ(log.Entries()[0].instanceId, obstacle.GetInstanceID());
    // Until then it counts as a box.
    ObstacleShape shape;
    obstacle.MakeShape(shape);
    // A box reaches half its size from the centre along each axis.
    EXPECT_EQ(shape.boundsMax, obstacle.GetSize() * 0.5f);
    // Only this call replaces the unknown value 5, and it picks the capsule, not the box it was
    // counted as.
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetShape(), kObstacleShapeCapsule);
}
} // namespace
} // namespace Tovan
