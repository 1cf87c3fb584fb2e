/*
 * Checks how a composite collider gathers boxes and polygons from child objects, merges their
 * outlines and builds fixtures from the result. SetUp makes the root with its static body and
 * composite; AddBox hangs a box below it and hands the box over. From then on the member has no
 * fixtures of its own, and a change to it reaches the composite's paths and shapes at once unless
 * generation is manual. Other tests write the composite to bytes and read it back, to see that
 * loading reuses stored outlines and refuses coordinates that cannot be merged.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Modules/Physics2D/Tests/PolygonShapeArea2D.h"

#include <cstring>
#include <limits>
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/ClipperBridge.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/CompositeGeometry2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"

namespace physics2dtests
{
namespace
{
using namespace Physics2DKit;


// A static body with a composite, and unit boxes on child objects feeding it.
class Composite2D : public Physics2DWorld
{
protected:
    void SetUp() override
    {
        // Has to run first: the base sets up the world that Make and the components need.
        Physics2DWorld::SetUp();
        root = &Make("Composite", Vector3f(), {Rigidbody2D::GetTypeStatic(), CompositeCollider2D::GetTypeStatic()});
        Get<Rigidbody2D>(*root)->SetBodyType(kRigidbodyStatic);
        composite = Get<CompositeCollider2D>(*root);
    }
    // Boxes are placed by their offset while their transforms stay at the origin. The offset is
    // set before the box joins, so the composite first sees it in its final place.
    BoxCollider2D& AddBox(const Vector2f& offset)
    {
        GameObject& go = Make("Box", Vector3f(), {BoxCollider2D::GetTypeStatic()}, &TransformOf(*root));
        BoxCollider2D& box = *Get<BoxCollider2D>(go);
        box.SetOffset(offset);
        box.SetUsedByComposite(true);
        return box;
    }

    GameObject* root = nullptr;
    // Owned by the root's game object. The test that destroys it sets this to null so that no
    // stale pointer is left.
    CompositeCollider2D* composite = nullptr;
};
} // namespace

TEST_F(Composite2D, OverlappingMembersMergeIntoOneOutlineAndSeparateOnesStayApart)
{
    // The unit boxes span x from -0.5 to 0.5 and from 0 to 1, and merge into one rectangle from
    // -0.5 to 1 with four corners.
    BoxCollider2D& a = AddBox(Vector2f(0.0f, 0.0f));
    BoxCollider2D& b = AddBox(Vector2f(0.5f, 0.0f));
    EXPECT_EQ(a.GetShapeCount(), 0);
    EXPECT_EQ(composite->GetColliderCount(), 2);
    EXPECT_EQ(composite->GetPathCount(), 1);
    EXPECT_EQ(composite->GetPointCount(), 4);
    ASSERT_EQ(composite->GetShapeCount(), 1);
    const b2Shape* loop = composite->GetFixture(0)->GetShape();
    ASSERT_EQ(loop->GetType(), b2Shape::e_chain);
    // A chain has a previous vertex before its first one when it is closed, so the outline is a
    // loop and not an open strip.
    EXPECT_TRUE(static_cast<const b2ChainShape*>(loop)->m_hasPrevVertex);

    // The box now spans 1.5 to 2.5, leaving a gap to the first. Setting the member's offset is
    // enough to merge again: two paths of four points, with one chain each.
    b.SetOffset(Vector2f(2.0f, 0.0f));
    EXPECT_EQ(composite->GetPathCount(), 2);
    EXPECT_EQ(composite->GetPointCount(), 8);
    EXPECT_EQ(composite->GetShapeCount(), 2);

    // Leaving the composite gives the member its own fixture again.
    b.SetUsedByComposite(false);
    EXPECT_EQ(composite->GetColliderCount(), 1);
    EXPECT_EQ(composite->GetPathCount(), 1);
    EXPECT_EQ(b.GetShapeCount(), 1);
    (void)a;
}

TEST_F(Composite2D, PolygonGeometryFillsTheMergedOutlineWithConvexPieces)
{
    AddBox(Vector2f(0.0f, 0.0f));
    AddBox(Vector2f(0.5f, 0.0f));
    // How many convex pieces result is left open, so the test adds up their areas: the merged
    // rectangle is 1.5 wide and 1 high.
    composite->SetGeometryType(CompositeCollider2D::kPolygons);
    ASSERT_GT(composite->GetShapeCount(), 0);
    float area = 0.0f;
    for (int32_t i = 0; i < composite->GetShapeCount(); ++i)
    {
        const b2Shape* shape = composite->GetFixture(i)->GetShape();
        ASSERT_EQ(shape->GetType(), b2Shape::e_polygon);
        area += PolygonShapeArea(*static_cast<const b2PolygonShape*>(shape));
    }
    EXPECT_NEAR(area, 1.5f, 1e-3f);
    // This point lies only in the second box. Chains have no inside, so filled polygons are needed
    // for it to be hit.
    EXPECT_TRUE(composite->OverlapPoint(Vector2f(0.9f, 0.0f)));
}

TEST_F(Composite2D, ManualGenerationKeepsTheShapesUntilAsked)
{
    BoxCollider2D& box = AddBox(Vector2f(0.0f, 0.0f));
    composite->SetGenerationType(CompositeCollider2D::kManual);
    // Neither the member's new offset nor the composite's own edge radius may replace this fixture
    // while generation is manual.
    b2Fixture* before = composite->GetFixture(0);
    box.SetOffset(Vector2f(3.0f, 0.0f));
    composite->SetEdgeRadius(0.1f);
    ASSERT_EQ(composite->GetShapeCount(), 1);
    EXPECT_EQ(composite->GetFixture(0), before);
    EXPECT_FALSE(composite->OverlapPoint(Vector2f(3.4f, 0.0f)));
    composite->GenerateGeometry();
    ASSERT_EQ(composite->GetShapeCount(), 1);
    // One call applies both waiting changes: the radius is now 0.1 plus the polygon skin, and the
    // outline belongs to the box moved to between 2.5 and 3.5.
    EXPECT_NEAR(composite->GetFixture(0)->GetShape()->m_radius, 0.1f + b2_polygonRadius, 1e-6f);
    EXPECT_GT(composite->GetCompositePolygon().GetPath(0)[0].x, 2.0f);
}

TEST_F(Composite2D, SettingsKeepTheirRangesAndPathQueriesRefuseBadIndices)
{
    AddBox(Vector2f(0.0f, 0.0f));
    // Clamped to the range from 0 to 1000000 instead of being refused.
    composite->SetEdgeRadius(-3.0f);
    EXPECT_EQ(composite->GetEdgeRadius(), 0.0f);
    composite->SetEdgeRadius(5000000.0f);
    EXPECT_EQ(composite->GetEdgeRadius(), 1000000.0f);
    composite->SetEdgeRadius(0.0f);

    const int32_t count = composite->GetPathCount();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(composite->GetPathPointCount(0), 4);
    // The count itself is one past the last index; like a negative index it gives -1, which cannot
    // be mistaken for a number of points.
    EXPECT_EQ(composite->GetPathPointCount(count), -1);
    EXPECT_EQ(composite->GetPathPointCount(-1), -1);
    // Deliberately one short of the four corners: GetPath fills what fits and returns the number
    // written.
    Vector2f points[3];
    EXPECT_EQ(composite->GetPath(0, points, 3), 3);
    EXPECT_EQ(composite->GetPath(count, points, 3), -1);

    int64_t converted = 0;
    // Coordinates are scaled by ten million and cut off, not rounded: 1234567.8 becomes 1234567.
    EXPECT_TRUE(ToIntCoordinate(0.12345678f, converted));
    EXPECT_EQ(converted, 1234567);
    EXPECT_FALSE(ToIntCoordinate(std::numeric_limits<float>::quiet_NaN(), converted));
    // Scaled, this is 2e18, which would fit 64 bits but is beyond the accepted range.
    EXPECT_FALSE(ToIntCoordinate(2e11f, converted));
}

TEST_F(Composite2D, ALoadedCompositeBuildsFromItsStoredOutlinesWithoutMerging)
{
    BoxCollider2D& box = AddBox(Vector2f(0.0f, 0.0f));
    AddBox(Vector2f(0.5f, 0.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*composite, bytes);
    // Empties the composite, so the paths checked later can only come from the bytes.
    composite->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*composite, bytes));
    // Taken after the read, so it covers just the two awakenings. Neither the composite nor its
    // member may call the clipper, since the stored outlines are already merged.
    const uint64_t calls = GetClipperCallCount();
    composite->AwakeFromLoad(kDidLoadFromDisk);
    box.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(GetClipperCallCount(), calls);
    EXPECT_EQ(composite->GetColliderCount(), 2);
    EXPECT_EQ(composite->GetPathCount(), 1);
    EXPECT_EQ(composite->GetShapeCount(), 1);
    EXPECT_EQ(box.GetShapeCount(), 0);
}

// A stored member point beyond the clipper's range would make it throw: it is refused at load.
TEST_F(Composite2D, StoredIntegerPointsOutsideTheUsableRangeAreRefused)
{
    AddBox(Vector2f(0.0f, 0.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*composite, bytes);
    // The unit box's corner coordinate +-0.5 as stored: 5,000,000 units.
    const int64_t corner = 5000000;
    // Zero doubles as "not found" and ends the search at the first match. The step is 4 bytes, so
    // an 8-byte value may start off its natural alignment and is copied out with memcpy.
    size_t at = 0;
    for (size_t i = 0; i + 8 <= bytes.size() && at == 0; i += 4)
    {
        int64_t value = 0;
        std::memcpy(&value, bytes.data() + i, 8);
        if (value == corner || value == -corner)
            at = i;
    }
    ASSERT_NE(at, 0u);
    // Two to the power of 62, one above the largest coordinate the clipper accepts.
    const int64_t huge = int64_t(1) << 62;
    std::memcpy(bytes.data() + at, &huge, 8);
    LogCapture log;
    // The load as a whole still succeeds; only the bad member points are refused, and the
    // composite then has nothing to build from.
    ASSERT_TRUE(ReadObjectFromByteArray(*composite, bytes));
    EXPECT_TRUE(log.Contains("outside the usable range")) << log.All();
    composite->GenerateGeometry();
    EXPECT_EQ(composite->GetShapeCount(), 0);

    // The bridge itself answers such a point with an error, never an abort.
    IntPaths in(kMemTempAlloc), out(kMemTempAlloc);
    IntPath path(kMemTempAlloc);
    path.push_back(IntPoint(0, 0));
    path.push_back(IntPoint(huge, 0));
    path.push_back(IntPoint(0, huge));
    in.push_back(path);
    // Drops the message from loading, so the text checked below must come from this call.
    log.Clear();
    EXPECT_FALSE(ClipperUnion(&in, nullptr, kClipperFillNonZero, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.Contains("Coordinate outside allowed range")) << log.All();
}

TEST_F(Composite2D, PolygonMembersDeliverTheirOutlinePaths)
{
    GameObject& go = Make("Polygon", Vector3f(), {PolygonCollider2D::GetTypeStatic()}, &TransformOf(*root));
    PolygonCollider2D& polygon = *Get<PolygonCollider2D>(go);
    const Vector2f square[4] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)};
    polygon.EditPoints().SetPoints(square, 4);
    // Editing the points does not announce itself; this call makes the collider take up the new
    // square before it joins.
    polygon.OnPathsChanged();
    polygon.SetUsedByComposite(true);
    EXPECT_EQ(polygon.GetShapeCount(), 0);
    EXPECT_EQ(composite->GetPathCount(), 1);
    EXPECT_EQ(composite->GetPointCount(), 4);
}
// A member under its own composite is not gathered by its parent's; deactivating a composite hands
// the members their own fixtures, and a composite made with its members in place gathers them.
TEST_F(Composite2D, CompositesGatherTheirMembersAndReleaseThemWhenDeactivated)
{
    BoxCollider2D& box = AddBox(Vector2f(0.0f, 0.0f));
    GameObject& inner = Make("Inner", Vector3f(), {Rigidbody2D::GetTypeStatic(), CompositeCollider2D::GetTypeStatic()}, &TransformOf(*root));
    GameObject& innerBox = Make("InnerBox", Vector3f(), {BoxCollider2D::GetTypeStatic()}, &TransformOf(inner));
    // The nearest composite above a member takes it, so this box goes to the inner one and both
    // counts are 1.
    Get<BoxCollider2D>(innerBox)->SetUsedByComposite(true);
    EXPECT_EQ(composite->GetColliderCount(), 1);
    EXPECT_EQ(Get<CompositeCollider2D>(inner)->GetColliderCount(), 1);

    // Deactivation empties the member list, and activation gathers the box again and rebuilds the
    // path without SetUsedByComposite being called anew.
    root->SetActive(false);
    EXPECT_EQ(composite->GetColliderCount(), 0);
    root->SetActive(true);
    EXPECT_EQ(composite->GetColliderCount(), 1);
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(composite->GetPathCount(), 1);

    // Taking the composite away gives the member its own fixture back.
    DestroyObjectChecked(composite);
    composite = nullptr;
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_EQ(box.GetComposite(), nullptr);
}
} // namespace physics2dtests
