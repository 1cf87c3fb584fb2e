/*
 * Checks the blobs that CreateNavMeshTileData writes from small hand-made polygon meshes.
 * SinglePolyMesh owns the arrays and a parameter block pointing into them; a test adjusts either
 * one, builds a blob and reads it back through the header and the computed section offsets. Since
 * the parameters hold raw pointers, a test that grows an array has to set the matching pointer
 * again before building. The cases cover generated detail triangles, refused input, the
 * bounding-volume tree and large detail vertex offsets.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"

using namespace Tovan;

namespace
{
// One polygon of nv vertices on a unit grid, no detail mesh.
struct SinglePolyMesh
{
    // nv can be at most 6, the number of corners in the table, and must not exceed nvpIn, or the
    // polygon row would lose indices.
    explicit SinglePolyMesh(int nv, int nvpIn = 6) : nvp(nvpIn)
    {
        static const uint16_t kCorners[6][3] = {{0, 0, 0}, {0, 0, 2}, {1, 0, 3}, {2, 0, 2}, {2, 0, 0}, {1, 0, -0}};
        for (int i = 0; i < nv; ++i)
            for (int a = 0; a < 3; ++a)
                verts.push_back(kCorners[i][a]);
        // A polygon row has 2 * nvp words. The vertex indices come first and 0xFFFF ends the list,
        // so nv = 3 with nvp = 6 gives 0, 1, 2 and nine times 0xFFFF.
        for (int i = 0; i < 2 * nvp; ++i)
            polys.push_back(i < nv ? uint16_t(i) : uint16_t(0xFFFF));
        // The zeros leave the detail mesh absent and the bounding-volume tree off unless a test
        // asks for them.
        std::memset(&params, 0, sizeof(params));
        params.verts = verts.data();
        params.vertCount = nv;
        params.polys = polys.data();
        params.polyFlags = &flags;
        params.polyAreas = &area;
        params.polyCount = 1;
        params.nvp = nvp;
        params.bmax[0] = params.bmax[2] = 3.0f;
        params.cs = 1.0f;
        params.ch = 1.0f;
    }
    int nvp;
    dynamic_array<uint16_t> verts = dynamic_array<uint16_t>(kMemTempAlloc);
    dynamic_array<uint16_t> polys = dynamic_array<uint16_t>(kMemTempAlloc);
    // params uses flags and area as arrays of length one, so a test with more polygons has to
    // supply longer arrays of its own.
    uint32_t flags = 1;
    uint8_t area = 0;
    NavMeshTileBuildParams params;
};

// The reference points into the blob, so it holds only while the blob is neither resized nor
// destroyed, and an empty blob has no header to read.
const NavMeshHeader& HeaderOf(const dynamic_array<uint8_t>& blob) { return *reinterpret_cast<const NavMeshHeader*>(blob.data()); }

const uint16_t* DetailTris(const dynamic_array<uint8_t>& blob)
{
    return reinterpret_cast<const uint16_t*>(blob.data() + ComputeNavMeshTileLayout(HeaderOf(blob)).detailTris);
}
}

TEST(NavMeshTileBuilder, PolygonsWithoutDetailBecomeFans)
{
    struct Case
    {
        int nv;
        // The first three words are corner indices. The fourth fits two bits per edge, with 1 for
        // an edge on the polygon's outline: 21 = 1 + 4 + 16 marks all three, while the quad's
        // halves, 5 = 1 + 4 and 20 = 4 + 16, leave out the shared diagonal.
        uint16_t tris[2][4];
    };
    const Case cases[] = {
        {3, {{0, 1, 2, 21}}},
        {4, {{0, 1, 2, 5}, {0, 2, 3, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nv);
        SinglePolyMesh mesh(c.nv);
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        ASSERT_TRUE(CreateNavMeshTileData(mesh.params, blob));
        // A fan over nv corners has nv - 2 triangles. The loop below reads that many, so a wrong
        // count stops the test first.
        ASSERT_EQ(HeaderOf(blob).detailTriCount, c.nv - 2);
        // The fan uses only the polygon's own corners, so no extra detail vertices are stored.
        EXPECT_EQ(HeaderOf(blob).detailVertCount, 0);
        EXPECT_EQ(uint64_t(blob.size()), ComputeNavMeshTileLayout(HeaderOf(blob)).total);
        for (int t = 0; t < c.nv - 2; ++t)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(DetailTris(blob)[t * 4 + k], c.tris[t][k]) << "triangle " << t << " word " << k;
    }
}

TEST(NavMeshTileBuilder, RefusesTooManyVerticesPerPolygonAndPerTile)
{
    // The polygon itself has just three vertices; the refusal comes from the declared row width of
    // 7.
    SinglePolyMesh seven(3, 7);
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_FALSE(CreateNavMeshTileData(seven.params, blob));
    EXPECT_TRUE(blob.empty());
    // Two vertices, the list ending early: no triangle count to give.
    SinglePolyMesh two(3);
    // The row now reads 0, 1, 0xFFFF, which ends the polygon after two vertices. Changing a word
    // in place leaves params.polys valid.
    two.polys[2] = 0xFFFF;
    EXPECT_FALSE(CreateNavMeshTileData(two.params, blob));
    EXPECT_TRUE(blob.empty());

    // Vertex counts at the limit: the polygon uses the first three, the rest only count.
    for (int count : {65535, 65534})
    {
        SCOPED_TRACE(count);
        SinglePolyMesh many(3);
        many.verts.resize_initialized(size_t(count) * 3, 0);
        // Growing the array can move its storage, so the pointer taken in the constructor has to
        // be renewed.
        many.params.verts = many.verts.data();
        many.params.vertCount = count;
        dynamic_array<uint8_t> out(kMemDynamicArray);
        // 65534 vertices are the most accepted, and 65535 equals 0xFFFF, the value that ends a
        // vertex list.
        EXPECT_EQ(CreateNavMeshTileData(many.params, out), count == 65534);
        EXPECT_EQ(out.empty(), count == 65535);
    }
}

TEST(NavMeshTileBuilder, OnePolygonTreeHasTwoNodesTheSecondZero)
{
    SinglePolyMesh mesh(4);
    mesh.params.buildBvTree = true;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    ASSERT_TRUE(CreateNavMeshTileData(mesh.params, blob));
    ASSERT_EQ(HeaderOf(blob).bvNodeCount, 2);
    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(blob.data() + ComputeNavMeshTileLayout(HeaderOf(blob)).bvTree);
    EXPECT_EQ(nodes[0].i, 0);
    // The first four corners are (0, 0), (0, 2), (1, 3) and (2, 2) in x and z, so the maxima are 2
    // and 3. With a cell size of 1 they reach the tree unscaled.
    EXPECT_EQ(nodes[0].bmax[0], 2);
    EXPECT_EQ(nodes[0].bmax[2], 3);
    const NavMeshBVNode zero = {};
    // memcmp covers the whole second node, so a leftover byte in it would fail the test.
    EXPECT_EQ(std::memcmp(&nodes[1], &zero, sizeof(zero)), 0);
}

TEST(NavMeshTileBuilder, ExtraDetailVertexBasesRunPast65535)
{
    // Three triangles whose detail runs carry 40000 extra vertices each: the third base is past
    // what 16 bits hold.
    const uint32_t extra = 40000;
    const int polyCount = 3;
    SinglePolyMesh mesh(3);
    // A row takes 2 * 6 = 12 words, so three polygons need 36. The inner loop below then writes
    // the three corner indices at the start of each row.
    mesh.polys.resize_initialized(size_t(12 * polyCount), 0xFFFF);
    dynamic_array<uint32_t> flags(polyCount, 1u, kMemTempAlloc);
    dynamic_array<uint8_t> areas(polyCount, uint8_t(0), kMemTempAlloc);
    dynamic_array<uint32_t> detailMeshes(kMemTempAlloc);
    dynamic_array<uint16_t> detailTris(kMemTempAlloc);
    for (int p = 0; p < polyCount; ++p)
    {
        for (int i = 0; i < 3; ++i)
            mesh.polys[12 * p + i] = uint16_t(i);
        // The four words are vertex base, vertex count, triangle base and triangle count. Input
        // runs include the polygon's three corners, so the bases are 0, 40003 and 80006.
        for (uint32_t word : {uint32_t(p) * (3 + extra), 3 + extra, uint32_t(p), 1u})
            detailMeshes.push_back(word);
        for (uint16_t word : {0, 1, 2, 21})
            detailTris.push_back(word);
    }
    // The 3 * 40003 = 120009 vertices share one position, since only offsets and counts are
    // checked.
    dynamic_array<float> detailVerts(size_t(polyCount * (3 + extra) * 3), 0.5f, kMemTempAlloc);
    mesh.params.polys = mesh.polys.data();
    mesh.params.polyFlags = flags.data();
    mesh.params.polyAreas = areas.data();
    mesh.params.polyCount = polyCount;
    mesh.params.detailMeshes = detailMeshes.data();
    mesh.params.detailVerts = detailVerts.data();
    mesh.params.detailVertCount = int32_t(detailVerts.size() / 3);
    mesh.params.detailTris = detailTris.data();
    mesh.params.detailTriCount = polyCount;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    ASSERT_TRUE(CreateNavMeshTileData(mesh.params, blob));
    // The writer leaves out the three corners of each run, so 120000 of the 120009 input vertices
    // are stored.
    EXPECT_EQ(HeaderOf(blob).detailVertCount, int32_t(polyCount * extra));
    const NavMeshPolyDetail* details = reinterpret_cast<const NavMeshPolyDetail*>(blob.data() + ComputeNavMeshTileLayout(HeaderOf(blob)).detailMeshes);
    // Two earlier runs of 40000 put the third base at 80000, which 16 bits would cut to 14464.
    EXPECT_EQ(details[2].vertBase, 2 * extra);
    EXPECT_EQ(details[2].vertCount, extra);
}
