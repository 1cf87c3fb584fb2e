/*
 * Checks the ordering of triangles for the vertex cache and the renumbering of vertices by first
 * use, on bare index lists and then on whole meshes. The bare lists are compared with orders
 * worked out by hand and with a slow model that rescans the remaining triangles before a pick. The
 * mesh tests place vertex i at x = i, so the x values read back tell which old vertex sits in
 * which new slot. Read together with the stored indices, they show whether positions, indices,
 * weights and blend shapes moved in step.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Graphics/Mesh/MeshOptimization.h"
#include "Runtime/Graphics/Mesh/VertexCacheOrder.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshtest;

namespace
{
class MeshOptimization : public ::testing::Test, public MeshTest
{
};

// Copies the temporary list into a std::vector, which the expectations can compare with a literal
// list.
std::vector<uint32_t> StoredIndices(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t, 16> list(kMemTempAlloc);
    mesh.GetIndices(list, subMesh);
    return std::vector<uint32_t>(list.begin(), list.end());
}

// A mesh whose vertex i lies at (i, 0, 0), with one sub-mesh per (topology, indices) entry.
Mesh* NewLineOfVertices(uint32_t vertexCount, const std::vector<std::pair<int32_t, std::vector<uint32_t>>>& subMeshes)
{
    Mesh* mesh = NewMesh("Opt");
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < vertexCount; ++i)
        positions.push_back(Vector3f(float(i), 0, 0));
    mesh->SetVertices(positions.data(), vertexCount);
    // Comes before the indices because SetIndices addresses a sub-mesh by number. An empty list
    // leaves the mesh with vertices but no sub-mesh.
    mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
    for (uint32_t s = 0; s < subMeshes.size(); ++s)
        EXPECT_TRUE(mesh->SetIndices(subMeshes[s].second.data(), uint32_t(subMeshes[s].second.size()), s, subMeshes[s].first));
    return mesh;
}

std::vector<float> XsOf(const Mesh& mesh)
{
    // Sized beforehand because GetVertices writes through a bare pointer.
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    std::vector<float> xs;
    for (const Vector3f& p : positions)
        xs.push_back(p.x);
    return xs;
}

// The ordering as stated: before every pick, rescan all remaining triangles.
std::vector<uint32_t> ReferenceOrder(const std::vector<uint32_t>& indices, uint32_t vertexCount, bool pessimize)
{
    const size_t triangleCount = indices.size() / 3;
    // A queue of cache slots with the oldest vertex in front, where -1 marks a slot not yet
    // filled. The cached array mirrors its content, so the score of a triangle is a plain sum of
    // three flags.
    std::vector<int64_t> slots(kVertexCacheSize, -1);
    std::vector<uint8_t> cached(vertexCount, 0), emitted(triangleCount, 0);
    std::vector<uint32_t> out;
    for (size_t n = 0; n < triangleCount; ++n)
    {
        int best = -1;
        size_t picked = 0;
        for (size_t t = 0; t < triangleCount; ++t)
        {
            if (emitted[t])
                continue;
            const int c = cached[indices[3 * t]] + cached[indices[3 * t + 1]] + cached[indices[3 * t + 2]];
            // Settles ties. When optimizing, the strict comparison keeps the first of equal
            // scores; when pessimizing, <= moves on to the last. For scores 1, 2, 1 optimizing
            // picks the second triangle and pessimizing the third.
            const bool better = best < 0 || (pessimize ? c <= best : c > best);
            if (better)
            {
                best = c;
                picked = t;
            }
            // This is more than a shortcut. When pessimizing, <= would go on to the last triangle
            // that scores 0, and stopping here makes the first one win. When optimizing, nothing
            // can beat 3, so stopping does not change the pick.
            if (c == (pessimize ? 0 : 3))
                break;
        }
        emitted[picked] = 1;
        for (int corner = 0; corner < 3; ++corner)
            out.push_back(indices[3 * picked + corner]);
        for (int corner = 0; corner < 3; ++corner)
        {
            const uint32_t v = indices[3 * picked + corner];
            // A hit does not move the vertex to the back: slots are given up in order of arrival,
            // not of last use. The test also stops a vertex repeated within one triangle from
            // taking two slots.
            if (cached[v])
                continue;
            // The flag has to be cleared before the erase below loses the vertex number. A front
            // slot of -1 means the queue is still filling and nothing is evicted.
            if (slots[0] >= 0)
                cached[size_t(slots[0])] = 0;
            slots.erase(slots.begin());
            slots.push_back(v);
            cached[v] = 1;
        }
    }
    return out;
}

std::vector<uint32_t> FastOrder(const std::vector<uint32_t>& indices, uint32_t vertexCount, bool pessimize)
{
    std::vector<uint32_t> out(indices.size());
    OrderTrianglesForVertexCache(indices.data(), uint32_t(indices.size() / 3), vertexCount, pessimize, out.data());
    return out;
}
}

TEST(VertexCacheOrder, SmallCases)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> optimized, pessimized;
    };
    // In the first case (2, 1, 6) scores 2 after (0, 1, 2) and overtakes (3, 4, 5), which scores
    // 0; pessimizing prefers the 0. In the last, (5, 5, 5) scores 3 after (5, 6, 7), one for each
    // corner, and beats (8, 6, 9) with 1.
    const Case cases[] = {
        {"shared edge pulled forward", {0, 1, 2, 3, 4, 5, 2, 1, 6}, {0, 1, 2, 2, 1, 6, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 2, 1, 6}},
        {"disjoint triangles keep their order", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"a repeated cached vertex counts three times", {5, 6, 7, 8, 6, 9, 5, 5, 5}, {5, 6, 7, 5, 5, 5, 8, 6, 9}, {5, 6, 7, 8, 6, 9, 5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FastOrder(c.indices, 10, false), c.optimized) << c.what;
        EXPECT_EQ(FastOrder(c.indices, 10, true), c.pessimized) << c.what;
    }
}

TEST(VertexCacheOrder, VertexLeavesAfterSixteenNewOnes)
{
    // A strip (k, k+1, k+2) always has two cached corners, so it is emitted first; then Z, which
    // uses vertex 0, beats the disjoint D only while vertex 0 is still cached. Strip triangle k
    // brings vertex k+2, so a strip of 15 triangles brings the 16th vertex after 0 and evicts it.
    const uint32_t z[3] = {0, 50, 51}, d[3] = {60, 61, 62};
    for (uint32_t stripLength : {14u, 15u})
    {
        // D stands before Z, so D wins when both score 0. With 14 strip triangles, vertices 0 to
        // 15 just fill the cache and Z scores 1. With 15, vertex 16 pushes out vertex 0, Z drops
        // to 0 and the tie goes to D.
        std::vector<uint32_t> indices = {0, 1, 2, d[0], d[1], d[2], z[0], z[1], z[2]};
        for (uint32_t k = 1; k < stripLength; ++k)
            indices.insert(indices.end(), {k, k + 1, k + 2});
        std::vector<uint32_t> expected = {0, 1, 2};
        for (uint32_t k = 1; k < stripLength; ++k)
            expected.insert(expected.end(), {k, k + 1, k + 2});
        const bool evicted = stripLength == 15;
        expected.insert(expected.end(), evicted ? d : z, (evicted ? d : z) + 3);
        expected.insert(expected.end(), evicted ? z : d, (evicted ? z : d) + 3);
        EXPECT_EQ(FastOrder(indices, 63, false), expected) << stripLength;
    }
}

TEST(VertexCacheOrder, GridMatchesTheRescanningOrder)
{
    // 100 x 100 quads, triangles shuffled by a fixed generator.
    const uint32_t side = 100, columns = side + 1;
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            // The lower corner of quad (x, y); for x = 0, y = 1 it is 101. Both triangles share
            // the edge from v + 1 to v + columns.
            const uint32_t v = y * columns + x;
            indices.insert(indices.end(), {v, v + 1, v + columns, v + 1, v + columns + 1, v + columns});
        }
    uint32_t state = 12345;
    for (size_t t = indices.size() / 3 - 1; t > 0; --t)
    {
        // The unsigned arithmetic wraps, so the same sequence comes out on each run. The shift
        // drops the low bits, which repeat soonest in such a generator. Whole triangles are
        // swapped, so their corners stay together.
        state = state * 1664525u + 1013904223u;
        const size_t other = (state >> 8) % (t + 1);
        for (int corner = 0; corner < 3; ++corner)
            std::swap(indices[3 * t + corner], indices[3 * other + corner]);
    }
    const uint32_t vertexCount = columns * columns;
    // The lists must be identical, ties included; an order that merely used the cache equally well
    // would fail.
    EXPECT_EQ(FastOrder(indices, vertexCount, false), ReferenceOrder(indices, vertexCount, false));
    EXPECT_EQ(FastOrder(indices, vertexCount, true), ReferenceOrder(indices, vertexCount, true));
}

TEST_F(MeshOptimization, TriangleOrdersOnAMesh)
{
    Mesh* mesh = NewLineOfVertices(8, {{kMeshTopologyTriangles, {0, 1, 2, 3, 4, 5, 2, 1, 6}},
                                       {kMeshTopologyLines, {7, 0, 1, 7}},
                                       {kMeshTopologyQuads, {0, 1, 2, 3}}});
    LogCapture log;
    // Only triangles are ordered. Lines are left as they are, and the quad is first turned into
    // two triangles, so its four indices become six.
    OptimizeTriangleOrder(*mesh);
    EXPECT_EQ(StoredIndices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 2, 1, 6, 3, 4, 5}));
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kMeshTopologyLines);
    EXPECT_EQ(StoredIndices(*mesh, 1), (std::vector<uint32_t>{7, 0, 1, 7}));
    EXPECT_EQ(mesh->GetSubMesh(2).topology, kMeshTopologyTriangles);
    EXPECT_EQ(StoredIndices(*mesh, 2).size(), 6u);
    // Works on the list just optimized. After (0, 1, 2), the triangle (2, 1, 6) scores 2 and (3,
    // 4, 5) scores 0, so the latter comes first again and the original order returns.
    PessimizeTriangleOrder(*mesh);
    EXPECT_EQ(StoredIndices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 2, 1, 6}));
    EXPECT_EQ(StoredIndices(*mesh, 1), (std::vector<uint32_t>{7, 0, 1, 7}));
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    DestroyMesh(mesh);
}

TEST_F(MeshOptimization, ReorderByFirstUseCarriesWeightsAndBlendShapes)
{
    Mesh* mesh = NewLineOfVertices(4, {{kMeshTopologyTriangles, {2, 3, 1}}});
    BoneWeights4 weights[4] = {};
    // The bone index repeats the old vertex number, so the skin can be traced after the reorder
    // just as the x values are.
    for (int i = 0; i < 4; ++i)
        weights[i] = {{1, 0, 0, 0}, {i, 0, 0, 0}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    // Frame 0 touches old vertices 0 and 3, frame 1 old vertex 1.
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    for (uint32_t index : {0u, 3u, 1u})
    {
        BlendShapeVertex entry;
        entry.vertex = Vector3f(float(index), 0, 0);
        entry.index = index;
        shapes.vertices.push_back(entry);
    }
    // The first two fields are the start and the count in the common vertex list: frame 0 owns
    // entries 0 and 1, frame 1 owns entry 2.
    shapes.shapes.push_back({0, 2, false, false});
    shapes.shapes.push_back({2, 1, false, false});

    // The triangle (2, 3, 1) maps old vertex 2 to 0, 3 to 1 and 1 to 2. No index names vertex 0,
    // so it is dropped together with its weights and its blend shape entry.
    ReorderVerticesByFirstUse(*mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(XsOf(*mesh), (std::vector<float>{2, 3, 1}));
    EXPECT_EQ(StoredIndices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(mesh->GetSkin().size(), 3u);
    EXPECT_EQ(mesh->GetSkin()[0].boneIndex[0], 2);
    EXPECT_EQ(mesh->GetSkin()[2].boneIndex[0], 1);
    const BlendShapeData& after = mesh->GetBlendShapeData();
    // With the entry for old vertex 0 gone, frame 0 shrinks to one entry and the start of frame 1
    // moves from 2 to 1. The remaining entries take the new vertex numbers but keep their deltas.
    ASSERT_EQ(after.vertices.size(), 2u);
    EXPECT_EQ(after.shapes[0].vertexCount, 1u);
    EXPECT_EQ(after.vertices[0].index, 1u);
    EXPECT_EQ(after.vertices[0].vertex.x, 3.0f);
    EXPECT_EQ(after.shapes[1].firstVertex, 1u);
    EXPECT_EQ(after.vertices[1].index, 2u);
    DestroyMesh(mesh);
}

TEST_F(MeshOptimization, ReorderNumbersSubMeshesInTurnAndKeepsLineVertices)
{
    Mesh* mesh = NewLineOfVertices(9, {{kMeshTopologyLines, {8, 4}},
                                       {kMeshTopologyTriangles, {5, 6, 7}},
                                       {kMeshTopologyTriangles, {7, 0, 1}}});
    ReorderVerticesByFirstUse(*mesh);
    // Triangles first (5, 6, 7, then 0, 1), then the line's own vertices in index order.
    EXPECT_EQ(XsOf(*mesh), (std::vector<float>{5, 6, 7, 0, 1, 8, 4}));
    EXPECT_EQ(StoredIndices(*mesh, 0), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyLines);
    // Old vertex 7 already got number 2 from sub-mesh 1 and keeps it; 0 and 1 then take 3 and 4.
    // Old vertices 2 and 3 are used nowhere and disappear.
    EXPECT_EQ(StoredIndices(*mesh, 2), (std::vector<uint32_t>{2, 3, 4}));
    // Sub-mesh 1 uses exactly its own new vertices, sub-mesh 2 also one numbered before it: both
    // get the bounds of the positions they use.
    struct Bounds { uint32_t subMesh; float centreX, extentX; };
    // Sub-mesh 1 covers x from 5 to 7, centre 6 and extent 1. Sub-mesh 2 uses x = 7, 0 and 1, so
    // it covers 0 to 7, centre 3.5 and extent 3.5.
    for (const Bounds& b : {Bounds{1, 6.0f, 1.0f}, Bounds{2, 3.5f, 3.5f}})
    {
        EXPECT_EQ(mesh->GetSubMesh(b.subMesh).localAABB.m_Center.x, b.centreX) << b.subMesh;
        EXPECT_EQ(mesh->GetSubMesh(b.subMesh).localAABB.m_Extent.x, b.extentX) << b.subMesh;
    }
    DestroyMesh(mesh);
}

TEST_F(MeshOptimization, ReorderWithoutIndicesEmptiesTheMesh)
{
    Mesh* mesh = NewLineOfVertices(3, {});
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    BlendShapeVertex entry;
    entry.index = 1;
    shapes.vertices.push_back(entry);
    shapes.shapes.push_back({0, 1, false, false});
    // With no sub-mesh no vertex is used, so all three go and the blend shape entry with them. The
    // frame itself stays in the list with a count of zero, so frame numbers remain valid.
    ReorderVerticesByFirstUse(*mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetBlendShapeData().vertices.size(), 0u);
    EXPECT_EQ(mesh->GetBlendShapeData().shapes[0].vertexCount, 0u);
    DestroyMesh(mesh);
}
