/*
 * Tests how polygon and edge colliders turn outlines into physics shapes: splitting into convex
 * pieces, holes, welding of close points, error states and reading from stored bytes. MakePolygon
 * and MakeEdge put a collider on a new object, and the tests then look at the fixtures' shapes
 * through PolygonOf and ChainOf. Polygon points edited through EditPoints are followed by
 * OnPathsChanged before shapes are checked. The expected numbers come from the few outlines
 * declared as constants.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Modules/Physics2D/Tests/PolygonShapeArea2D.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
// An older polygon form: the paths stored as "m_Poly".
class StoredPolygonOldName : public Object
{
    DECLARE_OBJECT_CLASS(StoredPolygonOldName, Object)
public:
    StoredPolygonOldName(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Poly(kMemTempAlloc)
    {
        // Three points, so that the load test can tell this outline from the four-point square it
        // replaces.
        const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 2)};
        m_Poly.SetPoints(triangle, 3);
    }
    Polygon2D m_Poly;
};

template<class TransferFunction>
void StoredPolygonOldName::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    // The field's own name is what gets stored, so renaming m_Poly would defeat the load test.
    TRANSFER(m_Poly);
}
IMPLEMENT_OBJECT_CLASS(StoredPolygonOldName, {.persistentTypeID = kFirstTestPersistentTypeID + 5381})
IMPLEMENT_TRANSFERS(StoredPolygonOldName)

namespace
{
using namespace Physics2DKit;
const float kEdgeNaN = std::numeric_limits<float>::quiet_NaN();

typedef std::vector<Vector2f> Path;


// The cast is unchecked: the collider's fixtures must hold polygons, and index must be below
// GetShapeCount().
const b2PolygonShape& PolygonOf(const Collider2D& collider, int32_t index)
{
    return *static_cast<const b2PolygonShape*>(collider.GetFixture(index)->GetShape());
}

class PathColliders2D : public Physics2DWorld
{
protected:
    PolygonCollider2D& MakePolygon(std::initializer_list<Path> paths)
    {
        GameObject& go = Make("Polygon", Vector3f(), {PolygonCollider2D::GetTypeStatic()});
        PolygonCollider2D& polygon = *Get<PolygonCollider2D>(go);
        SetPaths(polygon, paths);
        return polygon;
    }
    // Replaces the whole outline. The path count is set first so that the indices given to SetPath
    // exist, and OnPathsChanged comes once at the end, when the collider can rebuild from a
    // complete set of paths.
    static void SetPaths(PolygonCollider2D& polygon, std::initializer_list<Path> paths)
    {
        Polygon2D& points = polygon.EditPoints();
        points.SetPathCount(int32_t(paths.size()));
        int32_t index = 0;
        for (const Path& path : paths)
        {
            // SetPath takes the engine's own path type, so the points of the std::vector go
            // through a temporary.
            Polygon2DPath copy(kMemTempAlloc);
            copy.assign(path.data(), path.data() + path.size());
            points.SetPath(index++, copy);
        }
        polygon.OnPathsChanged();
    }
    EdgeCollider2D& MakeEdge(const Path& points)
    {
        GameObject& go = Make("Edge", Vector3f(), {EdgeCollider2D::GetTypeStatic()});
        EdgeCollider2D& edge = *Get<EdgeCollider2D>(go);
        edge.SetPoints(points.data(), int32_t(points.size()));
        return edge;
    }
    // Reads fixture 0, so the edge must have built a shape; an edge whose points all weld together
    // has none.
    static const b2ChainShape& ChainOf(const EdgeCollider2D& edge) { return *static_cast<const b2ChainShape*>(edge.GetFixture(0)->GetShape()); }
};

const Path kUnitSquare = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
// A 2 x 2 square without its upper right 1 x 1 corner: area 3, with an inward corner at (1, 1)
// that rules out a single convex piece.
const Path kLShape = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
const Path kOuterSquare = {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)};
// Wound the same way as the outer square, so a hole made by this path comes from the odd rule and
// not from a reversed direction.
const Path kInnerSquare = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
} // namespace

TEST_F(PathColliders2D, PolygonPathsDecomposeIntoConvexPiecesOfAtMostEightVertices)
{
    PolygonCollider2D& square = MakePolygon({kUnitSquare});
    ASSERT_EQ(square.GetShapeCount(), 1);
    EXPECT_EQ(PolygonOf(square, 0).m_count, 4);
    EXPECT_NEAR(PolygonShapeArea(PolygonOf(square, 0)), 1.0f, 1e-5f);

    PolygonCollider2D& l = MakePolygon({kLShape});
    // How many pieces come out is left open. What must hold is the vertex limit of each piece and
    // a total area of 3, which a gap or an overlap between pieces would change.
    ASSERT_GE(l.GetShapeCount(), 2);
    float area = 0.0f;
    for (int32_t i = 0; i < l.GetShapeCount(); ++i)
    {
        EXPECT_LE(PolygonOf(l, i).m_count, 8);
        area += PolygonShapeArea(PolygonOf(l, i));
    }
    EXPECT_NEAR(area, 3.0f, 1e-4f);
    EXPECT_EQ(l.GetErrorState(), kColliderNoError);
}

TEST_F(PathColliders2D, AnInnerPathIsAHoleUnderTheOddRuleAndTwoInnerPathsFillIt)
{
    PolygonCollider2D& ring = MakePolygon({kOuterSquare, kInnerSquare});
    ASSERT_GT(ring.GetShapeCount(), 0);
    // The origin lies inside both paths; two is even, so it is empty. (1.5, 0) lies inside the
    // outer path alone; one is odd, so it is solid. With the inner path given twice below, the
    // origin is inside three and is solid again.
    EXPECT_FALSE(ring.OverlapPoint(Vector2f(0.0f, 0.0f)));
    EXPECT_TRUE(ring.OverlapPoint(Vector2f(1.5f, 0.0f)));
    EXPECT_TRUE(ring.OverlapPoint(Vector2f(-1.5f, 1.5f)));
    SetPaths(ring, {kOuterSquare, kInnerSquare, kInnerSquare});
    EXPECT_TRUE(ring.OverlapPoint(Vector2f(0.0f, 0.0f)));
}

TEST_F(PathColliders2D, PathsThatCannotBeBuiltLeaveTheirErrorState)
{
    struct Case
    {
        const char* name;
        std::vector<Path> paths;
        int32_t shapes;
        int32_t errorState;
    };
    // Zero shapes is not in itself an error: collinear points build nothing and still report none.
    // A path with a far point is dropped alone, while a first path of two points stops the whole
    // polygon although a valid square follows. In the last case (0.001, 0) merges with (0, 0), so
    // five points give a four-sided shape.
    const Case cases[] = {
        {"collinear", {{Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(3, 0)}}, 0, kColliderNoError},
        {"a far point skips its path", {{Vector2f(0, 0), Vector2f(1e7f, 0), Vector2f(1, 1)}, kUnitSquare}, 1, kColliderNoError},
        {"a short first path", {{Vector2f(0, 0), Vector2f(1, 0)}, kUnitSquare}, 0, kColliderNoShapes},
        {"no path", {}, 0, kColliderNoShapes},
        {"points welded below the distance", {{Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}}, 1, kColliderNoError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonCollider2D& polygon = MakePolygon({});
        // Repeats the steps of SetPaths, whose initializer_list parameter cannot be made from the
        // vector in the case.
        Polygon2D& points = polygon.EditPoints();
        points.SetPathCount(int32_t(c.paths.size()));
        for (size_t i = 0; i < c.paths.size(); ++i)
        {
            Polygon2DPath copy(kMemTempAlloc);
            copy.assign(c.paths[i].data(), c.paths[i].data() + c.paths[i].size());
            points.SetPath(int32_t(i), copy);
        }
        polygon.OnPathsChanged();
        EXPECT_EQ(polygon.GetShapeCount(), c.shapes);
        EXPECT_EQ(polygon.GetErrorState(), c.errorState);
        // Both cases with one shape come down to the unit square, hence four vertices. With no
        // shapes there is no fixture 0 to look at.
        if (c.shapes == 1)
        {
            EXPECT_EQ(PolygonOf(polygon, 0).m_count, 4);
        }
    }
}

TEST_F(PathColliders2D, SetPolygonMessageAndPrimitiveReplaceTheOutline)
{
    PolygonCollider2D& polygon = MakePolygon({kOuterSquare, kInnerSquare});
    Polygon2D message(kMemTempAlloc);
    message.SetPoints(kUnitSquare.data(), 4);
    polygon.OnSetPolygon2D(message);
    // Path 0 replaced, path 1 kept: the inner square now sticks out of the unit square.
    EXPECT_EQ(polygon.GetPoints().GetPathCount(), 2);
    // Point 2 tells the outlines apart: (1, 1) in the unit square, (2, 2) in the outer square it
    // replaces.
    EXPECT_EQ(polygon.GetPoints().GetPath(0)[2], Vector2f(1, 1));
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0), true);
    const Polygon2DPath& diamond = polygon.GetPoints().GetPath(0);
    ASSERT_EQ(diamond.size(), 4u);
    // The points lie at radius 1, start at the top and go round counterclockwise by 90 degrees.
    const Vector2f expected[4] = {Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1), Vector2f(1, 0)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(diamond[i].x, expected[i].x, 1e-6f);
        EXPECT_NEAR(diamond[i].y, expected[i].y, 1e-6f);
    }
    // The count shows that path 1 is gone, which the area alone would not. The diamond has area 2,
    // but the inner square of area 4 less the diamond also leaves 2, as four separate corners.
    ASSERT_EQ(polygon.GetShapeCount(), 1);
    EXPECT_NEAR(PolygonShapeArea(PolygonOf(polygon, 0)), 2.0f, 1e-5f);

    EdgeCollider2D& edge = MakeEdge({Vector2f(0, 0), Vector2f(1, 0)});
    message.SetPoints(kLShape.data(), 6);
    edge.OnSetPolygon2D(message);
    EXPECT_EQ(edge.GetPointCount(), 6);
    // A single point cannot form an edge, so this message is ignored and the six points stay.
    message.SetPoints(kLShape.data(), 1);
    edge.OnSetPolygon2D(message);
    EXPECT_EQ(edge.GetPointCount(), 6);
}

TEST_F(PathColliders2D, EdgePointsWeldToTheirPredecessorAndTheRadiusAddsTheContactOffset)
{
    // The middle point is 0.005 from its predecessor and merges into it, leaving two. The next
    // edge shows that a gap of 0.01 is kept.
    EdgeCollider2D& welded = MakeEdge({Vector2f(0, 0), Vector2f(0.005f, 0), Vector2f(1, 0)});
    ASSERT_EQ(welded.GetShapeCount(), 1);
    EXPECT_EQ(ChainOf(welded).m_count, 2);
    EdgeCollider2D& kept = MakeEdge({Vector2f(0, 0), Vector2f(0.01f, 0)});
    ASSERT_EQ(kept.GetShapeCount(), 1);
    EXPECT_EQ(ChainOf(kept).m_count, 2);
    EXPECT_FALSE(ChainOf(kept).m_hasPrevVertex || ChainOf(kept).m_hasNextVertex);

    kept.SetEdgeRadius(0.25f);
    // The shape's radius is the edge radius plus a contact offset of 0.01: 0.25 + 0.01 = 0.26.
    EXPECT_NEAR(ChainOf(kept).m_radius, 0.26f, 1e-6f);
    // A negative radius is stored as 0.
    kept.SetEdgeRadius(-3.0f);
    EXPECT_EQ(kept.GetEdgeRadius(), 0.0f);

    // Three equal points weld into one, too few for a chain, so there is no shape and the error
    // state says so.
    EdgeCollider2D& same = MakeEdge({Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)});
    EXPECT_EQ(same.GetShapeCount(), 0);
    EXPECT_EQ(same.GetErrorState(), kColliderNoShapes);

    const Vector2f one = Vector2f(2, 2);
    // A refused call leaves the two earlier points in place.
    EXPECT_FALSE(kept.SetPointsChecked(&one, 1));
    EXPECT_EQ(kept.GetPointCount(), 2);
    const Vector2f withNaN[2] = {Vector2f(kEdgeNaN, 1), Vector2f(3, 0)};
    EXPECT_TRUE(kept.SetPointsChecked(withNaN, 2));
    // A NaN in one coordinate resets the whole point: y was 1 and becomes 0 too.
    EXPECT_EQ(kept.GetPoints()[0], Vector2f(0, 0));
    kept.SetPoints(nullptr, 0);
    EXPECT_EQ(kept.GetPointCount(), 0);
    EXPECT_EQ(kept.GetErrorState(), kColliderNoShapes);
}

TEST_F(PathColliders2D, PathsStoredUnderTheOldNameLoad)
{
    PolygonCollider2D& polygon = MakePolygon({kUnitSquare});
    StoredPolygonOldName* old = NewObject<StoredPolygonOldName>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, polygon));
    ASSERT_EQ(polygon.GetPoints().GetPathCount(), 1);
    EXPECT_EQ(polygon.GetPoints().GetPath(0).size(), 3u);
    EXPECT_EQ(polygon.GetPoints().GetPath(0)[1], Vector2f(2, 0));
    // Made with NewObject outside the fixture's helpers, so the test destroys it itself.
    DestroySingleObject(old);
}

// A stored count larger than the bytes behind it fails the read before anything is sized by it.
TEST_F(PathColliders2D, StoredCountsBeyondTheirBytesFailTheRead)
{
    struct Case
    {
        const char* name;
        bool polygon;
        // Where the count sits, counted back from the end of the stored bytes.
        size_t fromEnd;
    };
    // Polygon: ... path count, point count, 4 points. Edge: ... point count, 2 points.
    const Case cases[] = {
        {"polygon path count", true, 4 + 4 + 32},
        {"polygon point count", true, 4 + 32},
        {"edge point count", false, 4 + 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object* object = c.polygon ? static_cast<Object*>(&MakePolygon({kUnitSquare})) : static_cast<Object*>(&MakeEdge({Vector2f(0, 0), Vector2f(1, 0)}));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*object, bytes);
        // Guards the unsigned subtraction below, which would wrap if the stored bytes were shorter
        // than the distance.
        ASSERT_GT(bytes.size(), c.fromEnd);
        // Large but positive, so it is the missing bytes and not a negative sign that must make
        // the read fail.
        const int32_t huge = 0x7FFFFFF0;
        // A point is two floats, 8 bytes. Four points take 32, which puts the point count 36 bytes
        // from the end and the path count 40. The edge's two points take 16, so its count sits 20
        // from the end.
        std::memcpy(bytes.data() + bytes.size() - c.fromEnd, &huge, sizeof(huge));
        // Capturing starts after the write, so the errors counted come from the read.
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*object, bytes));
        EXPECT_GE(log.CountOfType(kLogTypeError), 1u) << log.All();
    }
}
} // namespace physics2dtests
