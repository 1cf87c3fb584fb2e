/*
 * Checks plane clipping of polygons, the screen rectangle of projected polygons and the extruded
 * points of a clipped cube, using small shapes whose results can be worked out by hand. A plane
 * keeps the side where its normal dotted with the point, plus its distance, is zero or more, and
 * the clip tests build on that sign. Counts and rectangles are both input and output, so tests
 * seed them with recognisable values and then look for a reset, an append or no change. Where the
 * byte-count clip or the rectangle would outgrow its limits, one assert is expected, counted by a
 * LogCapture around the call.
 */
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Geometry/Internal/BoundedPolygonClip.h"
#include "Runtime/Geometry/PolygonClipping.h"
#include "Runtime/Geometry/ShadowCasterVolume.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

// Counter-clockwise seen from +z and two units wide. A cut along y = 0 crosses edges 1-2 and 3-0,
// which gives the two new points the clip tests count on.
const Vector3f kSquare[4] = {Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), Vector3f(-1.0f, 1.0f, 0.0f)};
const Plane kKeepBelowXAxis(0.0f, -1.0f, 0.0f, 0.0f); // keeps y <= 0: vertices 0 and 1
const float kInfinity = std::numeric_limits<float>::infinity();

// Inverted bounds: the first point merged in by min and max replaces both corners, so nothing of
// the starting value remains.
MinMaxAABB EmptyRect() { return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity)); }

// A regular polygon in the z = 0 plane with n vertices on the unit circle, counter-clockwise.
std::vector<Vector3f> RegularPolygon(int n)
{
    std::vector<Vector3f> out;
    for (int i = 0; i < n; ++i)
    {
        // Index 0 lands exactly on (1, 0). With n = 255 its neighbours have x = cos(2 pi / 255),
        // about 0.9997, so a plane at x = 0.9999 removes just that one vertex.
        const double a = 2.0 * 3.14159265358979 * i / n;
        out.push_back(Vector3f(float(std::cos(a)), float(std::sin(a)), 0.0f));
    }
    return out;
}

TEST(ClipPolygonByPlane, SquareCutInHalfStartsAtVertexOneAndAddsTwoCapPoints)
{
    Vector3f out[5], cap[4];
    uint8_t outCount = 0, capCount = 0;
    // The vertices have signed distances 1, 1, -1, -1. The expected order follows from walking
    // edges 0-1, 1-2, 2-3, 3-0 and adding a crossing before a kept end point: vertex 1, (1, 0, 0),
    // (-1, 0, 0), vertex 0.
    ASSERT_TRUE(ClipPolygonByPlane(4, kSquare, kKeepBelowXAxis, outCount, out, capCount, cap));
    ASSERT_EQ(4, outCount);
    EXPECT_TRUE(out[0] == kSquare[1]);
    EXPECT_TRUE(out[1] == Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(out[2] == Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(out[3] == kSquare[0]);
    ASSERT_EQ(2, capCount);
    EXPECT_TRUE(cap[0] == out[1] && cap[1] == out[2]);
}

TEST(ClipPolygonByPlane, WholeAndEmptyResults)
{
    const Vector3f triangle[3] = {Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}; // last on the plane
    Vector3f out[4], cap[2];
    uint8_t outCount = 0, capCount = 0;
    // The distances are 1, 2 and 0. Zero counts as kept and makes no crossing, so the triangle
    // comes back whole, rotated to start at vertex 1, with an empty cap.
    ASSERT_TRUE(ClipPolygonByPlane(3, triangle, kKeepBelowXAxis, outCount, out, capCount, cap));
    ASSERT_EQ(3, outCount);
    EXPECT_TRUE(out[0] == triangle[1] && out[1] == triangle[2] && out[2] == triangle[0]);
    EXPECT_EQ(0, capCount);

    const Vector3f above[3] = {Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f)};
    // A stale nonzero count proves that the refusal itself writes 0.
    outCount = 9;
    EXPECT_FALSE(ClipPolygonByPlane(3, above, kKeepBelowXAxis, outCount, out, capCount, cap));
    EXPECT_EQ(0, outCount);
    EXPECT_EQ(0, capCount);

    outCount = 9;
    // Two vertices make no polygon, even though both lie on the kept side, so the result is empty.
    EXPECT_FALSE(ClipPolygonByPlane(2, triangle, kKeepBelowXAxis, outCount, out, capCount, cap));
    EXPECT_EQ(0, outCount);
}

TEST(ClipPolygonByPlane, RefusesResultsThatWouldWrapTheEightBitCounts)
{
    // 255 vertices with one cut off: 254 kept plus two crossings would be 256.
    const std::vector<Vector3f> polygon = RegularPolygon(255);
    // The buffer has room for far more than 256 points, so the refusal concerns the 8-bit count,
    // where 256 would wrap to 0.
    std::vector<Vector3f> out(512), cap(4);
    // The seeds meet different fates: a refusal resets the output count to 0 but leaves the cap
    // count at 1, because the cap list is appended to and may already hold points.
    uint8_t outCount = 7, capCount = 1;
    {
        LogCapture log;
        EXPECT_FALSE(ClipPolygonByPlane(255, polygon.data(), Plane(-1.0f, 0.0f, 0.0f, 0.9999f), outCount, out.data(), capCount, cap.data()));
        EXPECT_EQ(1u, log.CountOfType(kLogTypeAssert));
    }
    EXPECT_EQ(0, outCount);
    EXPECT_EQ(1, capCount);

    // A cap list one short of full takes no two more points.
    std::vector<Vector3f> fullCap(256);
    // New cap points go behind those already counted: 254 + 2 would be 256 and wrap, while 253 + 2
    // = 255 is the largest count that fits.
    capCount = 254;
    {
        LogCapture log;
        EXPECT_FALSE(ClipPolygonByPlane(4, kSquare, kKeepBelowXAxis, outCount, out.data(), capCount, fullCap.data()));
        EXPECT_EQ(1u, log.CountOfType(kLogTypeAssert));
    }
    EXPECT_EQ(254, capCount);
    capCount = 253;
    EXPECT_TRUE(ClipPolygonByPlane(4, kSquare, kKeepBelowXAxis, outCount, out.data(), capCount, fullCap.data()));
    EXPECT_EQ(255, capCount);
}

TEST(ClipPolygonByPlane, BoundedClipLeavesCountsUntouchedOnOverflow)
{
    Vector3f out[4], cap[2];
    int outCount = -1, capCount = 0;
    // This clip needs 4 output points and 2 cap points. The first call is one short in the output,
    // the second has room there but is one short in the cap.
    EXPECT_EQ(PolygonClipResult::kOverflow, ClipPolygonByPlaneBounded(kSquare, 4, kKeepBelowXAxis, out, 3, outCount, cap, 2, capCount));
    EXPECT_EQ(PolygonClipResult::kOverflow, ClipPolygonByPlaneBounded(kSquare, 4, kKeepBelowXAxis, out, 4, outCount, cap, 1, capCount));
    EXPECT_EQ(-1, outCount);
    EXPECT_EQ(0, capCount);
    // Without a cap list only the output's room counts.
    EXPECT_EQ(PolygonClipResult::kClipped, ClipPolygonByPlaneBounded(kSquare, 4, kKeepBelowXAxis, out, 4, outCount, nullptr, 0, capCount));
    EXPECT_EQ(4, outCount);
}

// The six faces of the cube centre +- range, as the light code builds them for a point light.
void PointLightFaces(float range, std::vector<Vector3f>& vertices, std::vector<uint8_t>& counts)
{
    // Corner numbers are bit sets: 1 selects +x, 2 selects +y and 4 selects +z. Neighbours within
    // a face differ in one bit, so its corners run around the rim and not across a diagonal.
    // Corner 5 is (range, -range, range).
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const int* face : faces)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int corner = face[k];
            vertices.push_back(Vector3f((corner & 1) ? range : -range, (corner & 2) ? range : -range, (corner & 4) ? range : -range));
        }
        counts.push_back(4);
    }
}

TEST(ProjectedPolygonsRect, PointLightAroundTheCameraCoversTheScreen)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // Keeps z <= -0.3, the space in front of a camera that looks down -z.
    const Plane nearPlane(0.0f, 0.0f, -1.0f, -0.3f);
    std::vector<Vector3f> vertices;
    std::vector<uint8_t> counts;
    PointLightFaces(5.0f, vertices, counts);
    MinMaxAABB rect = EmptyRect();
    ComputeProjectedPolygonsRect(vertices.data(), counts.data(), uint8_t(counts.size()), nearPlane, projection, rect);
    // The camera sits inside the cube, so the side faces cross the near plane. Clipped at z =
    // -0.3, x = 5 projects to 5 * 1.732 / 0.3, about 28.9, so exactly 1 means the rectangle is
    // limited to the screen.
    EXPECT_EQ(-1.0f, rect.m_Min.x);
    EXPECT_EQ(-1.0f, rect.m_Min.y);
    EXPECT_EQ(1.0f, rect.m_Max.x);
    EXPECT_EQ(1.0f, rect.m_Max.y);
    EXPECT_LT(rect.m_Min.z, rect.m_Max.z);
}

TEST(ProjectedPolygonsRect, AVertexWithZeroWProjectsToTheOrigin)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // The first vertex has z = 0 and so w = 0; it counts as the origin and pulls the minimum down
    // to 0. The second gives the largest x: 1.7320508 / 2 = 0.8660254.
    const Vector3f triangle[3] = {Vector3f(0.1f, 0.1f, 0.0f), Vector3f(1.0f, 0.2f, -2.0f), Vector3f(0.2f, 1.0f, -2.0f)};
    const uint8_t count = 3;
    MinMaxAABB rect = EmptyRect();
    ComputeProjectedPolygonsRect(triangle, &count, 1, Plane(0.0f, 0.0f, 0.0f, 1.0f), projection, rect);
    EXPECT_EQ(0.0f, rect.m_Min.x);
    EXPECT_EQ(0.0f, rect.m_Min.y);
    EXPECT_NEAR(0.8660254f, rect.m_Max.x, 1e-6f);
}

TEST(ProjectedPolygonsRect, InputBeyondTheWorkingStorageLeavesTheRectUnchanged)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    const Plane keepAll(0.0f, 0.0f, 0.0f, 1.0f);
    const Plane cutEvery(-1.0f, -1.0f, 0.0f, 1.5f); // cuts one corner off every quad below: 4 become 5
    // The squares differ only in depth, from z = -2 to -66, so a plane without a z term treats
    // them alike. For cutEvery, corner (1, 1) gives -1 - 1 + 1.5 = -0.5 and is cut, while the
    // other three stay positive.
    std::vector<Vector3f> quads;
    for (int i = 0; i < 65; ++i)
        for (const Vector3f& v : kSquare)
            quads.push_back(v + Vector3f(0.0f, 0.0f, -2.0f - float(i)));
    // The third case starts with the same 128 vertices that the last check accepts and outgrows
    // the storage only during clipping, at 32 * 5 = 160, so testing the input size alone would not
    // catch it.
    struct Case { const char* name; uint8_t polygons; std::vector<uint8_t> counts; Plane plane; };
    const Case cases[] = {
        {"65 polygons", 65, std::vector<uint8_t>(65, 3), keepAll},
        {"33 quads, 132 vertices", 33, std::vector<uint8_t>(33, 4), keepAll},
        {"32 quads growing to 160 vertices", 32, std::vector<uint8_t>(32, 4), cutEvery},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These bounds lie outside the screen's -1 to 1 range, so even a partial write would show.
        MinMaxAABB rect(Vector3f(5.0f, 5.0f, 5.0f), Vector3f(6.0f, 6.0f, 6.0f));
        LogCapture log;
        ComputeProjectedPolygonsRect(quads.data(), c.counts.data(), c.polygons, c.plane, projection, rect);
        EXPECT_EQ(1u, log.CountOfType(kLogTypeAssert));
        EXPECT_TRUE(rect.m_Min == Vector3f(5.0f, 5.0f, 5.0f) && rect.m_Max == Vector3f(6.0f, 6.0f, 6.0f));
    }
    // 32 quads that the plane leaves whole fit exactly.
    MinMaxAABB rect = EmptyRect();
    LogCapture log;
    // The temporary count vector lives until the end of this full expression, so its pointer stays
    // valid during the call.
    ComputeProjectedPolygonsRect(quads.data(), std::vector<uint8_t>(32, 4).data(), 32, keepAll, projection, rect);
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_GT(rect.m_Max.x, rect.m_Min.x);
}

// Corners 0 to 3 circle the z = -1 face, and corner i + 4 lies straight above corner i. This
// differs from the bit numbering in PointLightFaces.
const Vector3f kCube[8] = {Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
                           Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
const Vector3f kLight(0.25f, -0.5f, 1.0f);

// The size check covers the whole array, so surplus points fail too. A failed ASSERT leaves just
// this helper, and the calling test goes on.
void ExpectPoints(const Vector3f* expected, size_t count, const dynamic_array<Vector3f>& actual, size_t first)
{
    ASSERT_EQ(first + count, actual.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_VECTOR3_NEAR(expected[i], actual[first + i], 1e-5f);
    }
}

TEST(ShadowCasterVolume, ContainingBoxKeepsEveryFaceCornerAndItsExitPoint)
{
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(7.0f, 7.0f, 7.0f)); // appended to, never cleared
    // Six faces of four corners, each corner with its exit point, add 6 * 4 * 2 = 48 points behind
    // the one already there.
    ClipHexahedronToBoxAndExtrude(kCube, kLight, MinMaxAABB(Vector3f(-2.0f, -3.0f, -4.0f), Vector3f(2.0f, 3.0f, 4.0f)), points);
    ASSERT_EQ(49u, points.size());
    EXPECT_TRUE(points[0] == Vector3f(7.0f, 7.0f, 7.0f));
    ExpectPoints(kContainingCasterPoints, 48, points, 1);
}

TEST(ShadowCasterVolume, CuttingBoxClipsTheFacesAndItsCaps)
{
    dynamic_array<Vector3f> points;
    // Just the sides x = -0.5 and y = 0.5 pass through the cube; the other four lie at distance 2,
    // clear of it.
    ClipHexahedronToBoxAndExtrude(kCube, kLight, MinMaxAABB(Vector3f(-0.5f, -2.0f, -2.0f), Vector3f(2.0f, 0.5f, 2.0f)), points);
    ExpectPoints(kCuttingCasterPoints, sizeof(kCuttingCasterPoints) / sizeof(kCuttingCasterPoints[0]), points, 0);
}

TEST(ShadowCasterVolume, DisjointBoxAppendsNothing)
{
    dynamic_array<Vector3f> points;
    ClipHexahedronToBoxAndExtrude(kCube, kLight, MinMaxAABB(Vector3f(3.0f, 3.0f, 3.0f), Vector3f(4.0f, 4.0f, 4.0f)), points);
    EXPECT_EQ(0u, points.size());
}

TEST(ShadowCasterVolume, AxisParallelLightExitsThroughTheFaceItMovesTowards)
{
    dynamic_array<Vector3f> points;
    const MinMaxAABB box(Vector3f(-2.0f, -3.0f, -4.0f), Vector3f(2.0f, 3.0f, 4.0f));
    // The light vector is not of unit length and has two zero components. Corners move against it,
    // so they must leave through z = -4 with x and y exactly unchanged.
    ClipHexahedronToBoxAndExtrude(kCube, Vector3f(0.0f, 0.0f, 2.0f), box, points);
    ASSERT_EQ(48u, points.size());
    // Even indices hold a corner and odd ones its exit point; the size check above keeps i + 1 in
    // range.
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_EQ(points[i].x, points[i + 1].x);
        EXPECT_EQ(points[i].y, points[i + 1].y);
        EXPECT_EQ(-4.0f, points[i + 1].z);
    }
}
}
