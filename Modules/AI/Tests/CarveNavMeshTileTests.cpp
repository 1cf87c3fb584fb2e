/*
 * Tests carving obstacles out of a serialized navmesh tile, from small flat tiles up to ones near
 * the format's index limits. The helpers build a source tile and shapes, run the carve and read
 * the resulting block through offsets worked out from its own header. Most checks are geometric:
 * remaining area, how many polygons cover a point, links between neighbours, and heights against
 * the source surface. A carve either hands out a new block, which must be freed, or leaves null
 * and size 0 with a result that says why.
 */
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Testing/AI/CarveTestTiles.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
constexpr float kAgentHeight = 2.0f;
constexpr float kAgentRadius = 0.5f;
constexpr float kWeldTolerance = 0.2f / 64.0f;

// One 10 x 10 square from (-5, -5) to (5, 5) at height 0, detail as a two-triangle fan.
dynamic_array<uint8_t> FlatTile(uint8_t area = 0)
{
    CarveTestTile tileLayout;
    tileLayout.bmin = Vector3f(-5, 0, -5);
    tileLayout.area = area;
    return MakeCarveTestTile(tileLayout);
}

// The same square with a detail vertex raised by `bump` at its centre: a pyramid surface.
dynamic_array<uint8_t> PyramidTile(float bump)
{
    CarveTestTile tileLayout;
    tileLayout.bmin = Vector3f(-5, 0, -5);
    tileLayout.detailCentres = true;
    tileLayout.centreBump = [bump](int, int) { return bump; };
    return MakeCarveTestTile(tileLayout);
}

// The bounds are derived from position and extents, so they are updated last, and again by whoever
// moves the shape later. The axes keep their defaults. The kind can be an unknown value, which one
// test relies on.
ObstacleShape BoxShape(const Vector3f& centre, const Vector3f& extents, int32_t kind = kObstacleShapeBox)
{
    ObstacleShape s;
    s.shape = kind;
    s.position = centre;
    s.extents = extents;
    UpdateObstacleShapeBounds(s);
    return s;
}

// Owns the carved block and frees it on destruction; copying is deleted because two copies would
// free the same block. Use one object per carve, since the carve overwrites data and an earlier
// block would be lost. The accessors read through data, so check the result before calling them.
struct Carved
{
    CarveTileResult result = kCarveTileInvalid;
    unsigned char* data = nullptr;
    int32_t size = 0;
    Carved() = default;
    Carved(const Carved&) = delete;
    ~Carved() { FreeCarvedTile(data); }

    NavMeshHeader Header() const
    {
        NavMeshHeader h;
        std::memcpy(&h, data, sizeof(h));
        return h;
    }
    const Vector3f* Vertices() const { return reinterpret_cast<const Vector3f*>(data + ComputeNavMeshTileLayout(Header()).verts); }
    const NavMeshPoly* Polygons() const { return reinterpret_cast<const NavMeshPoly*>(data + ComputeNavMeshTileLayout(Header()).polys); }
    const NavMeshPolyDetail* Details() const { return reinterpret_cast<const NavMeshPolyDetail*>(data + ComputeNavMeshTileLayout(Header()).detailMeshes); }
    const Vector3f* DetailVertices() const { return reinterpret_cast<const Vector3f*>(data + ComputeNavMeshTileLayout(Header()).detailVerts); }
    const uint16_t* DetailTriangles() const { return reinterpret_cast<const uint16_t*>(data + ComputeNavMeshTileLayout(Header()).detailTris); }
};

void Carve(Carved& out, const dynamic_array<uint8_t>& tile, const ObstacleShape* shapes, int32_t count, const Vector3f& position = Vector3f(0, 0, 0),
    const Quaternionf& rotation = Quaternionf(0, 0, 0, 1), CarveOutputAllocator allocate = nullptr)
{
    out.result = CarveNavMeshTile(&out.data, &out.size, tile.data(), int32_t(tile.size()), shapes, count, kAgentHeight, kAgentRadius, kWeldTolerance,
        position, rotation, allocate);
}

// The signed area seen from above: heights play no part, so a sloped polygon measures the same as
// its flat outline.
float PolygonArea(const Carved& c, int i)
{
    const NavMeshPoly& p = c.Polygons()[i];
    const Vector3f* v = c.Vertices();
    float sum = 0.0f;
    for (int k = 2; k < p.vertCount; ++k)
        sum += CarveArea(v[p.verts[0]], v[p.verts[k - 1]], v[p.verts[k]]);
    return 0.5f * sum;
}

float TotalArea(const Carved& c)
{
    float area = 0.0f;
    for (int i = 0; i < c.Header().polyCount; ++i)
        area += PolygonArea(c, i);
    return area;
}

// A point on an edge shared by two polygons belongs to the one that runs the edge towards +z
// (or +x), so every point off the vertices is counted once where the polygons tile the plane.
bool InsideOrOnOwnedEdge(const Vector3f& a, const Vector3f& b, const Vector3f& p)
{
    // Neighbours run a shared edge in opposite directions. For the edge between (0, 0) and (0, 1),
    // the polygon on the +x side runs it towards +z and owns its points; the one on the -x side
    // runs it back and does not.
    const float side = CarveArea(a, b, p);
    return side > 0.0f || (side == 0.0f && (b.z > a.z || (b.z == a.z && b.x > a.x)));
}

// Returns 0 in a hole, 1 where the surface is covered once and more where polygons overlap. A
// point must pass every edge test, which works because the polygons are convex.
int PolygonsContaining(const Carved& c, float x, float z)
{
    int count = 0;
    const Vector3f p(x, 0, z);
    for (int i = 0; i < c.Header().polyCount; ++i)
    {
        const NavMeshPoly& poly = c.Polygons()[i];
        bool inside = true;
        for (int j = 0; j < poly.vertCount; ++j)
            inside = inside && InsideOrOnOwnedEdge(c.Vertices()[poly.verts[j]], c.Vertices()[poly.verts[(j + 1) % poly.vertCount]], p);
        count += inside;
    }
    return count;
}

void* FailingAllocation(size_t) { return nullptr; }
} // namespace

TEST(CarveNavMeshTile, ABoxCutsItsFootprintGrownByTheAgentRadius)
{
    const dynamic_array<uint8_t> tile = FlatTile();
    const ObstacleShape box = BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    Carved c;
    Carve(c, tile, &box, 1);
    ASSERT_EQ(c.result, kCarveTileCarved);
    ASSERT_TRUE(IsValidCarvedTile(c.data, c.size));
    // The box reaches 1 from its centre and the agent radius adds 0.5, so the hole is 3 x 3 and 91
    // of the 100 remain.
    EXPECT_NEAR(TotalArea(c), 100.0f - 3.0f * 3.0f, 1e-3f);
    EXPECT_EQ(PolygonsContaining(c, 0, 0), 0);
    // The growth keeps square corners: (1.4, -1.4) is about 0.57 from the box's corner, beyond the
    // radius, yet still inside the hole. Further down, (-1.6, 0) is just past the hole's edge at
    // -1.5.
    EXPECT_EQ(PolygonsContaining(c, 1.4f, -1.4f), 0);
    EXPECT_EQ(PolygonsContaining(c, 4, 4), 1);
    EXPECT_EQ(PolygonsContaining(c, 4, 3.9f), 1);
    EXPECT_EQ(PolygonsContaining(c, -2.2f, 4.7f), 1);
    EXPECT_EQ(PolygonsContaining(c, -1.6f, 0), 1);

    // The header is the source's but for the counts, and there are no tree nodes.
    EXPECT_EQ(std::memcmp(c.data, tile.data(), 20), 0);
    // Together with the compare above this leaves out bytes 20 to 43, where the counts that
    // carving changes are kept.
    EXPECT_EQ(std::memcmp(c.data + 44, tile.data() + 44, 28), 0);
    EXPECT_EQ(c.Header().bvNodeCount, 0);

    const NavMeshHeader h = c.Header();
    for (int i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& p = c.Polygons()[i];
        for (int j = 0; j < p.vertCount; ++j)
        {
            const Vector3f& a = c.Vertices()[p.verts[j]];
            const Vector3f& b = c.Vertices()[p.verts[(j + 1) % p.vertCount]];
            // An edge's link takes one of three forms: 0 for no neighbour, the neighbour's index
            // plus one inside the tile, or a value with the top bit set on the tile's border.
            const uint16_t link = p.neis[j];
            uint16_t border = 0;
            // The exact comparison holds only if cutting leaves border vertices at precisely 5 or
            // -5. Both ends must lie on the same side; an edge that merely touches the border with
            // one end is an inner edge.
            if (a.x == 5 && b.x == 5)
                border = 0x8000;
            else if (a.z == 5 && b.z == 5)
                border = 0x8002;
            else if (a.x == -5 && b.x == -5)
                border = 0x8004;
            else if (a.z == -5 && b.z == -5)
                border = 0x8006;
            if (border != 0)
            {
                EXPECT_EQ(link, border) << i << " " << j;
                continue;
            }
            EXPECT_EQ(link & 0x8000, 0) << i << " " << j;
            // An inner edge with nothing across it, such as the rim of the hole, carries 0.
            if (link == 0)
                continue;
            // Internal links are symmetric, across the same edge.
            const NavMeshPoly& q = c.Polygons()[link - 1];
            bool back = false;
            // The neighbour must name this polygon, as i + 1, on an edge with the same two vertex
            // indices in reverse order. This also shows that the two polygons share vertices
            // rather than holding separate copies at the same place.
            for (int k = 0; k < q.vertCount; ++k)
                back = back || (q.neis[k] == i + 1 && q.verts[k] == p.verts[(j + 1) % p.vertCount] && q.verts[(k + 1) % q.vertCount] == p.verts[j]);
            EXPECT_TRUE(back) << i << " " << j;
        }
    }
}

TEST(CarveNavMeshTile, CarvedQuadsWithoutDetailAreFannedAndTakeTheirAreaAsFlags)
{
    const dynamic_array<uint8_t> tile = FlatTile(3);
    const ObstacleShape box = BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    Carved c;
    Carve(c, tile, &box, 1);
    ASSERT_EQ(c.result, kCarveTileCarved);
    const NavMeshHeader h = c.Header();
    EXPECT_EQ(h.detailVertCount, 0);
    for (int i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& p = c.Polygons()[i];
        const NavMeshPolyDetail& d = c.Details()[i];
        // The flags are one bit chosen by the area: 1 << 3 = 8.
        EXPECT_EQ(p.flags, 8u);
        EXPECT_EQ(p.area, 3);
        ASSERT_EQ(d.triCount, p.vertCount - 2);
        if (p.vertCount != 4)
            continue;
        const uint16_t* t = c.DetailTriangles() + size_t(d.triBase) * 4;
        // Four words per triangle: three corners and a word of edge bits. With two bits per edge,
        // 0x05 marks edges 0-1 and 1-2 of the first triangle and 0x14 marks 2-3 and 3-0 of the
        // second. These are the quad's outline; the diagonal 0-2 stays unmarked in both.
        const uint16_t expected[8] = {0, 1, 2, 0x05, 0, 2, 3, 0x14};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(t[k], expected[k]) << i;
    }
}

TEST(CarveNavMeshTile, NewVerticesAndRebuiltDetailLieOnTheSourceSurface)
{
    const float bump = 1.0f;
    const dynamic_array<uint8_t> tile = PyramidTile(bump);
    const ObstacleShape box = BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    Carved c;
    Carve(c, tile, &box, 1);
    ASSERT_EQ(c.result, kCarveTileCarved);
    ASSERT_TRUE(IsValidCarvedTile(c.data, c.size));
    // The pyramid's height falls evenly from the bump at the centre to 0 on the border: at (1.5,
    // 0) it is 1 - 1.5 / 5 = 0.7.
    auto surface = [bump](const Vector3f& p) { return bump * (1.0f - std::max(std::fabs(p.x), std::fabs(p.z)) / 5.0f); };
    const NavMeshHeader h = c.Header();
    for (int i = 0; i < h.vertCount; ++i)
        EXPECT_NEAR(c.Vertices()[i].y, surface(c.Vertices()[i]), 1e-4f) << i;
    EXPECT_GT(h.detailVertCount, 0);
    for (int i = 0; i < h.detailVertCount; ++i)
        EXPECT_NEAR(c.DetailVertices()[i].y, surface(c.DetailVertices()[i]), 1e-4f) << i;
    // Every polygon's detail triangles cover it.
    for (int i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& p = c.Polygons()[i];
        const NavMeshPolyDetail& d = c.Details()[i];
        float area = 0.0f;
        for (uint32_t t = 0; t < d.triCount; ++t)
        {
            const uint16_t* tri = c.DetailTriangles() + (size_t(d.triBase) + t) * 4;
            Vector3f v[3];
            // Indices below vertCount name the polygon's own corners, the rest its extra detail
            // vertices. In a polygon of 4 corners, index 5 is DetailVertices()[vertBase + 1].
            for (int k = 0; k < 3; ++k)
                v[k] = tri[k] < p.vertCount ? c.Vertices()[p.verts[tri[k]]] : c.DetailVertices()[d.vertBase + tri[k] - p.vertCount];
            area += 0.5f * CarveArea(v[0], v[1], v[2]);
        }
        // Triangles that left a gap would add up to less than the polygon, and overlapping ones to
        // more.
        EXPECT_NEAR(area, PolygonArea(c, i), 1e-3f) << i;
    }
}

// On a surface at height 0 an agent 2 tall needs the space up to y 2. The first box starts at 3
// and leaves it free; the second starts at 2.5 - 1 = 1.5 and blocks it. An unchanged tile comes
// without a block, so the caller has to go on using the source.
TEST(CarveNavMeshTile, AnObstacleAboveTheAgentsHeadCarvesNothing)
{
    const dynamic_array<uint8_t> tile = FlatTile();
    const ObstacleShape high = BoxShape(Vector3f(0, 4, 0), Vector3f(1, 1, 1));  // underside at y 3
    Carved c;
    Carve(c, tile, &high, 1);
    EXPECT_EQ(c.result, kCarveTileUnchanged);
    EXPECT_EQ(c.data, nullptr);
    // Lowered to an underside below one agent height, it carves.
    const ObstacleShape low = BoxShape(Vector3f(0, 2.5f, 0), Vector3f(1, 1, 1));
    Carved d;
    Carve(d, tile, &low, 1);
    EXPECT_EQ(d.result, kCarveTileCarved);
}

TEST(CarveNavMeshTile, MovingSurfaceAndObstacleTogetherCarvesTheSameTile)
{
    const dynamic_array<uint8_t> tile = FlatTile();
    const ObstacleShape local[2] = {BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), BoxShape(Vector3f(3, 1, 2), Vector3f(0.4f, 1, 0.4f), kObstacleShapeCapsule)};
    Carved plain;
    Carve(plain, tile, local, 2);
    ASSERT_EQ(plain.result, kCarveTileCarved);

    const Vector3f axis = Normalize(Vector3f(0.3f, 0.9f, -0.2f));
    const float half = 0.55f;
    // A quaternion takes the sine and cosine of half the angle, so this turns by 1.1 radians about
    // the tilted axis.
    const Quaternionf rotation(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
    const Vector3f position(12.5f, -3.0f, 40.0f);
    Matrix4x4f pose;
    pose.SetTR(position, rotation);
    ObstacleShape moved[2];
    for (int i = 0; i < 2; ++i)
    {
        // The centre moves as a point, with rotation and translation, while the axes only rotate.
        // The extents are measured along the shape's own axes and stay as they are.
        moved[i] = local[i];
        moved[i].position = pose.MultiplyPoint3(local[i].position);
        moved[i].xAxis = pose.MultiplyVector3(local[i].xAxis);
        moved[i].yAxis = pose.MultiplyVector3(local[i].yAxis);
        moved[i].zAxis = pose.MultiplyVector3(local[i].zAxis);
        UpdateObstacleShapeBounds(moved[i]);
    }
    SortObstacleShapesForCarving(moved, 2);
    Carved transformed;
    Carve(transformed, tile, moved, 2, position, rotation);
    ASSERT_EQ(transformed.result, kCarveTileCarved);
    ASSERT_TRUE(IsValidCarvedTile(transformed.data, transformed.size));
    // The tile's data stays in its own space and only the pose passed to the carve differs, so the
    // areas can be compared directly. Bytes could differ, through rounding and because the sort
    // may put the moved shapes in another order.
    EXPECT_NEAR(TotalArea(transformed), TotalArea(plain), 1e-3f);
}

TEST(CarveNavMeshTile, TheCarveOrderDoesNotDependOnTheOrderShapesWereGathered)
{
    const dynamic_array<uint8_t> tile = PyramidTile(0.5f);
    // The two boxes overlap once grown by the radius, covering x 1 to 3 and 1.3 to 3.7, so the
    // order in which they cut can change the pieces. Only the shared sort makes the two results
    // equal byte for byte.
    ObstacleShape shapes[3] = {BoxShape(Vector3f(2, 1, 1), Vector3f(0.5f, 1, 0.5f)), BoxShape(Vector3f(-2, 1, 0), Vector3f(0.4f, 1, 0.4f), kObstacleShapeCapsule),
        BoxShape(Vector3f(2.5f, 1, 1.5f), Vector3f(0.7f, 1, 0.3f))};
    ObstacleShape reversed[3] = {shapes[2], shapes[1], shapes[0]};
    SortObstacleShapesForCarving(shapes, 3);
    SortObstacleShapesForCarving(reversed, 3);
    EXPECT_LT(shapes[0].position.x, shapes[1].position.x);
    Carved a, b;
    Carve(a, tile, shapes, 3);
    Carve(b, tile, reversed, 3);
    ASSERT_EQ(a.result, kCarveTileCarved);
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(a.data, b.data, size_t(a.size)), 0);
    // NaN keys sort after every number instead of breaking the order.
    ObstacleShape withNaN[3] = {shapes[0], BoxShape(Vector3f(NAN, 1, 0), Vector3f(1, 1, 1)), shapes[1]};
    SortObstacleShapesForCarving(withNaN, 3);
    EXPECT_TRUE(std::isnan(withNaN[2].position.x));
}

TEST(CarveNavMeshTile, ResultsForRefusedAndEmptyInput)
{
    const dynamic_array<uint8_t> tile = FlatTile();
    const ObstacleShape box = BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    // Returns a copy of the good tile with one 32-bit word replaced; the cases use offset 0 for
    // the magic and offset 4 for the version.
    auto withWord = [&](size_t offset, uint32_t value) {
        dynamic_array<uint8_t> copy = tile;
        std::memcpy(copy.data() + offset, &value, 4);
        return copy;
    };
    dynamic_array<uint8_t> garbage(tile.size(), uint8_t(0xAB), kMemTempAlloc);
    dynamic_array<uint8_t> sevenCorners = tile;
    sevenCorners[ComputeNavMeshTileLayout(*reinterpret_cast<const NavMeshHeader*>(tile.data())).polys + offsetof(NavMeshPoly, vertCount)] = 7;
    const ObstacleShape otherKinds[2] = {BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1), 2), BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1), -1)};
    ObstacleShape notFinite = box;
    // Set after the bounds were computed, so the bounds are still finite and only the extents give
    // the shape away.
    notFinite.extents.y = INFINITY;
    const struct
    {
        const char* name;
        // Some cases bind this to a temporary from withWord. Brace-initialising the aggregate
        // extends the temporary's life to that of the array; giving the struct a constructor would
        // end that and leave the reference dangling.
        const dynamic_array<uint8_t>& tile;
        const ObstacleShape* shapes;
        int32_t count;
        CarveTileResult result;
    } cases[] = {
        {"no shapes, garbage tile", garbage, &box, 0, kCarveTileUnchanged},
        {"version 15", withWord(4, 15), &box, 1, kCarveTileInvalid},
        {"version 17", withWord(4, 17), &box, 1, kCarveTileInvalid},
        {"byte-swapped magic", withWord(0, __builtin_bswap32(uint32_t(kNavMeshMagic))), &box, 1, kCarveTileInvalid},
        {"seven corners", sevenCorners, &box, 1, kCarveTileInvalid},
        {"kinds 2 and -1 only", tile, otherKinds, 2, kCarveTileUnchanged},
        {"not finite", tile, &notFinite, 1, kCarveTileUnchanged},
        {"no shape array", tile, nullptr, 0, kCarveTileUnchanged},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        Carved out;
        // If an early return failed to clear this, the check for null would fail and the
        // destructor would be handed the bogus address.
        out.data = reinterpret_cast<unsigned char*>(1);  // overwritten on entry
        out.size = 7;
        out.result = CarveNavMeshTile(&out.data, &out.size, c.tile.data(), int32_t(c.tile.size()), c.shapes, c.count, kAgentHeight, kAgentRadius,
            kWeldTolerance, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(out.data, nullptr) << c.name;
        EXPECT_EQ(out.size, 0) << c.name;
    }
    // Grown by the radius, this box covers x 18.5 to 21.5, well past the tile's edge at 5, so a
    // good tile and a good shape still give no change.
    const ObstacleShape far = BoxShape(Vector3f(20, 1, 0), Vector3f(1, 1, 1));
    Carved beyond;
    Carve(beyond, tile, &far, 1);
    EXPECT_EQ(beyond.result, kCarveTileUnchanged);
    // The output block cannot be allocated: its own result, nothing handed out.
    Carved failed;
    Carve(failed, tile, &box, 1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), FailingAllocation);
    EXPECT_EQ(failed.result, kCarveTileOutOfMemory);
    EXPECT_EQ(failed.data, nullptr);
    EXPECT_EQ(failed.size, 0);
}

TEST(CarveNavMeshTile, UntouchedPolygonsKeepTheirDetailByteForByte)
{
    CarveTestTile tileLayout;
    tileLayout.quadsX = 3;
    tileLayout.bmin = Vector3f(-15, 0, -5);
    tileLayout.detailCentres = true;
    // Gives the three centres different heights, 0.25, 0.5 and 0.75, so a detail vertex can be
    // traced back to its square.
    tileLayout.centreBump = [](int x, int) { return 0.25f * float(x + 1); };
    const dynamic_array<uint8_t> tile = MakeCarveTestTile(tileLayout);
    const ObstacleShape box = BoxShape(Vector3f(0, 1, 0), Vector3f(1, 1, 1));  // inside the middle square
    Carved c;
    Carve(c, tile, &box, 1);
    ASSERT_EQ(c.result, kCarveTileCarved);
    ASSERT_TRUE(IsValidCarvedTile(c.data, c.size));
    const NavMeshHeader& in = *reinterpret_cast<const NavMeshHeader*>(tile.data());
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(in);
    const Vector3f* sourceDetail = reinterpret_cast<const Vector3f*>(tile.data() + layout.detailVerts);
    int untouched = 0;
    for (int i = 0; i < c.Header().polyCount; ++i)
    {
        const NavMeshPolyDetail& d = c.Details()[i];
        // An uncut square has one detail vertex and four triangles around it. A cut piece may
        // happen to have the same counts, which is why the vertex is then compared exactly with
        // the outer squares' own.
        if (d.vertCount != 1 || d.triCount != 4)
            continue;
        // The single centre vertex is one of the outer squares', unchanged.
        const Vector3f& v = c.DetailVertices()[d.vertBase];
        const bool outer = v == sourceDetail[0] || v == sourceDetail[2];
        untouched += outer;
    }
    EXPECT_EQ(untouched, 2);
}
} // namespace Tovan

namespace Tovan
{
TEST(CarveNavMeshTile, ACarveWhoseResultExceedsFifteenBitLinksFailsWithItsOwnResult)
{
    // 32,761 unit squares; a thin diagonal wall splits every square it crosses in two.
    CarveTestTile tileLayout;
    // 181 x 181 = 32,761 is only 6 short of 32,767, the largest value of 15 bits, so a cut that
    // adds more than a few polygons can no longer be linked.
    tileLayout.quadsX = tileLayout.quadsZ = 181;
    tileLayout.cellsPerQuad = 1;
    tileLayout.bmin = Vector3f(-90.5f, 0, -90.5f);
    const dynamic_array<uint8_t> tile = MakeCarveTestTile(tileLayout);
    ObstacleShape wall;
    wall.shape = kObstacleShapeBox;
    wall.position = Vector3f(0.3f, 1, 0.2f);
    wall.extents = Vector3f(10, 1, 0.01f);
    wall.xAxis = Vector3f(0.70710677f, 0, 0.70710677f);
    wall.zAxis = Vector3f(-0.70710677f, 0, 0.70710677f);
    UpdateObstacleShapeBounds(wall);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    int32_t size = 7;
    // Running out of link values reports the same result as a failed allocation. The bogus pointer
    // and size set above must be cleared on this path as well.
    EXPECT_EQ(CarveNavMeshTile(&data, &size, tile.data(), int32_t(tile.size()), &wall, 1, 2.0f, 0.5f, 1.0f / 64.0f, Vector3f(0, 0, 0),
                  Quaternionf(0, 0, 0, 1)),
        kCarveTileOutOfMemory);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    // The same wall on a smaller grid is written.
    tileLayout.quadsX = tileLayout.quadsZ = 41;
    tileLayout.bmin = Vector3f(-20.5f, 0, -20.5f);
    const dynamic_array<uint8_t> small = MakeCarveTestTile(tileLayout);
    // The pointer can be reused because the refused carve left it null. This time it receives a
    // block, which is freed by hand below.
    EXPECT_EQ(CarveNavMeshTile(&data, &size, small.data(), int32_t(small.size()), &wall, 1, 2.0f, 0.5f, 1.0f / 64.0f, Vector3f(0, 0, 0),
                  Quaternionf(0, 0, 0, 1)),
        kCarveTileCarved);
    // The grid starts with 1,681 squares, so a higher count shows that the wall adds more pieces
    // than it removes.
    EXPECT_GT(reinterpret_cast<const NavMeshHeader*>(data)->polyCount, 41 * 41);
    FreeCarvedTile(data);
}
} // namespace Tovan

namespace Tovan
{
// A checkerboard of 32,258 squares over 65,025 vertices, next to the 16-bit index limit: a carve
// through it is written whole and valid, or refused with its own result; never cut.
TEST(CarveNavMeshTile, ACarveNearTheSixteenBitIndexLimitIsValidOrRefused)
{
    struct Case
    {
        bool detail;
        int32_t shape;
        CarveTileResult expected;
    };
    const Case cases[] = {
        {false, kObstacleShapeBox, kCarveTileCarved},
        {true, kObstacleShapeBox, kCarveTileCarved},
        {false, kObstacleShapeCapsule, kCarveTileCarved},
        {true, kObstacleShapeCapsule, kCarveTileCarved},
    };
    for (const Case& c : cases)
    {
        CarveTestTile tileLayout;
        // 254 x 254 / 2 = 32,258 squares leave 509 polygons below the 15-bit limit, and 255 x 255
        // = 65,025 vertices leave 510 below 65,535. The carve's new pieces and vertices have to
        // fit in that room.
        tileLayout.quadsX = tileLayout.quadsZ = 254;
        tileLayout.cellsPerQuad = 1;
        tileLayout.bmin = Vector3f(-90, 0, -90);
        tileLayout.detailCentres = c.detail;
        tileLayout.centreBump = [](int x, int z) { return 0.1f * float((x + z) % 3); };
        // Squares of a checkerboard meet only at corners, so nearly all grid vertices are used
        // with half the polygons, bringing both counts near their limits at once.
        tileLayout.hasQuad = [](int x, int z) { return (x + z) % 2 == 0; };
        const dynamic_array<uint8_t> tile = MakeCarveTestTile(tileLayout);
        ObstacleShape shape;
        shape.shape = c.shape;
        shape.position = Vector3f(0.3f, 0.5f, 0.2f);
        shape.extents = Vector3f(3, 1, 2);
        shape.xAxis = Vector3f(0.70710677f, 0, 0.70710677f);
        shape.zAxis = Vector3f(-0.70710677f, 0, 0.70710677f);
        UpdateObstacleShapeBounds(shape);
        unsigned char* data = nullptr;
        // Starts at -1 so that the size of 0 expected on a refusal must have been written by the
        // call.
        int32_t size = -1;
        const CarveTileResult result = CarveNavMeshTile(&data, &size, tile.data(), int32_t(tile.size()), &shape, 1, 2.0f, 0.5f, 1.0f / 64.0f,
            Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        EXPECT_EQ(result, c.expected) << (c.detail ? "detail, " : "") << "shape " << c.shape;
        if (result == kCarveTileCarved)
            EXPECT_TRUE(IsValidCarvedTile(data, size));
        else
            EXPECT_TRUE(data == nullptr && size == 0);
        // Runs for refused carves too, where the pointer is null.
        FreeCarvedTile(data);
    }
}
} // namespace Tovan
