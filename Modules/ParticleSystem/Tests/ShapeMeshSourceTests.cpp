// Mesh sampling tables: the triangle records and their area lookup, the area-weighted pick, the
// colour bytes and the skinning of one point.
#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cstdint>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Records keep the order of the list and are not sorted here, so the callers write their areas
// largest first themselves. The corners are the same for all of them and have nothing to do with
// the area, which is enough because the lookup and the pick are handed no vertex positions.
dynamic_array<MeshTriangle> TrianglesOfAreas(std::initializer_list<float> areas)
{
    dynamic_array<MeshTriangle> out;
    for (float a : areas)
        out.push_back(MeshTriangle{a, {0, 1, 2}, 0});
    return out;
}

float Total(const dynamic_array<MeshTriangle>& triangles)
{
    float sum = 0.0f;
    for (const MeshTriangle& t : triangles)
        sum += t.area;
    return sum;
}

// Shares of `draws` evenly spaced random values per triangle.
std::vector<double> PickShares(const dynamic_array<MeshTriangle>& triangles, const dynamic_array<MeshAreaLookupEntry>& lookup, int draws)
{
    std::vector<double> shares(triangles.size(), 0.0);
    for (int i = 0; i < draws; ++i)
    {
        // The half step puts each value in the middle of its slot, so neither 0 nor 1 is drawn.
        // With 4 draws the values would be 0.125, 0.375, 0.625 and 0.875. Being evenly spaced,
        // they give the same shares on each run.
        const float r = (float(i) + 0.5f) / float(draws);
        // The total comes from the table being picked from, not from the one the lookup was built
        // for. The two differ when a caller passes a lookup made from other triangles.
        const int32_t t = PickTriangleByArea(triangles.data(), triangles.size(), lookup.data(), lookup.size(), Total(triangles), r);
        EXPECT_GE(t, 0);
        EXPECT_LT(size_t(t), triangles.size());
        // EXPECT failures do not stop the loop, so the index is tested again before it is used. A
        // rejected draw adds nothing, which leaves the sum of the shares below 1.
        if (t >= 0 && size_t(t) < triangles.size())
            shares[size_t(t)] += 1.0 / draws;
    }
    return shares;
}
} // namespace

TEST(MeshSamplingTables, AreaLookup)
{
    dynamic_array<MeshTriangle> triangles = TrianglesOfAreas({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    dynamic_array<MeshAreaLookupEntry> lookup;
    BuildMeshAreaLookup(triangles, 55.0f, lookup);
    // Entry j describes the triangle that holds j tenths of the total, together with the summed
    // area of the triangles before it. For j = 4 the target is 4 * 5.5 = 22. The running sums are
    // 0, 10, 19, 27, so triangle 2 covers 19 to 27 and the entry is {19, 2}. For j = 9 the target
    // 49.5 falls in triangle 7, which begins at 49, and triangle 6 gets no entry at all.
    const MeshAreaLookupEntry expected[] = {{0, 0}, {0, 0}, {10, 1}, {10, 1}, {19, 2}, {27, 3}, {27, 3}, {34, 4}, {40, 5}, {49, 7}};
    ASSERT_EQ(lookup.size(), 10u);
    for (size_t j = 0; j < 10; ++j)
    {
        EXPECT_EQ(lookup[j].areaBefore, expected[j].areaBefore) << j;
        EXPECT_EQ(lookup[j].triangle, expected[j].triangle) << j;
    }

    dynamic_array<MeshTriangle> many;
    for (int i = 0; i < 80; ++i)
        many.push_back(MeshTriangle{float(80 - i), {0, 1, 2}, 0});
    BuildMeshAreaLookup(many, Total(many), lookup);
    // Ten triangles gave ten entries, but 80 give only 50, so one entry can stand for a stretch of
    // several triangles. The size also shows that a rebuild replaces the ten entries left from the
    // first call.
    EXPECT_EQ(lookup.size(), 50u);
    // Neither column may step backwards: targets grow with j, so a later entry can repeat a
    // triangle but not name an earlier one.
    for (size_t j = 1; j < lookup.size(); ++j)
    {
        EXPECT_GE(lookup[j].triangle, lookup[j - 1].triangle);
        EXPECT_GE(lookup[j].areaBefore, lookup[j - 1].areaBefore);
    }
}

TEST(MeshSamplingTables, TrianglesNamingMissingVerticesAreDropped)
{
    // A unit right triangle and one of area 2, then a triangle naming vertex 9 of 5.
    const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 2, 0}};
    const uint16_t indices[] = {0, 1, 2, 0, 3, 4, 0, 1, 9};
    dynamic_array<MeshTriangle> triangles;
    // The stride of 12 bytes is three packed floats and 5 is the vertex count that indices are
    // held against. The last two arguments are the three triangles to read and the sub-mesh
    // ordinal stamped on their records.
    const float sum = ComputeTriangleAreas(triangles, MeshPositionSource{reinterpret_cast<const uint8_t*>(positions), 12, 5}, indices, 3, 4);
    ASSERT_EQ(triangles.size(), 2u);
    // Only the kept triangles count towards the sum: 0.5 + 2.0. Area from a dropped triangle would
    // skew the total that picks are scaled by.
    EXPECT_FLOAT_EQ(sum, 2.5f);
    SortTrianglesByArea(triangles);
    // Sorting puts the largest first, so the second input triangle moves to the front and carries
    // its corners 0, 3, 4 along. The ordinal has to travel with its record in the same way.
    EXPECT_FLOAT_EQ(triangles[0].area, 2.0f);
    EXPECT_EQ(triangles[0].corners[2], 4);
    EXPECT_EQ(triangles[1].subMeshOrdinal, 4);
}

TEST(MeshSamplingPick, SharesFollowTheArea)
{
    dynamic_array<MeshTriangle> triangles = TrianglesOfAreas({3, 1});
    dynamic_array<MeshAreaLookupEntry> lookup;
    BuildMeshAreaLookup(triangles, 4.0f, lookup);
    std::vector<double> shares = PickShares(triangles, lookup, 40000);
    // Areas 3 and 1 out of 4 give shares of 0.75 and 0.25. The tolerance of 0.015 allows a drift
    // of 600 draws out of 40000.
    EXPECT_NEAR(shares[0], 0.75, 0.015);
    EXPECT_NEAR(shares[1], 0.25, 0.015);

    dynamic_array<MeshTriangle> ten = TrianglesOfAreas({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    BuildMeshAreaLookup(ten, 55.0f, lookup);
    shares = PickShares(ten, lookup, 40000);
    for (size_t t = 0; t < 10; ++t)
        EXPECT_NEAR(shares[t], ten[t].area / 55.0, 0.015) << t;
}

TEST(MeshSamplingPick, StaleOrEmptyLookupsStayInsideTheTable)
{
    // A lookup of 80 older triangles over a table of two, and no lookup at all.
    dynamic_array<MeshTriangle> older;
    for (int i = 0; i < 80; ++i)
        older.push_back(MeshTriangle{1.0f, {0, 1, 2}, 0});
    dynamic_array<MeshAreaLookupEntry> stale;
    // With 80 equal areas the 50 entries lie 1.6 apart, so the later ones name triangles far
    // beyond a table of two. Entry 49 stands at 78.4 and names triangle 78.
    BuildMeshAreaLookup(older, 80.0f, stale);
    dynamic_array<MeshAreaLookupEntry> empty;
    dynamic_array<MeshTriangle> triangles = TrianglesOfAreas({3, 1});
    for (const dynamic_array<MeshAreaLookupEntry>* lookup : {&stale, &empty})
    {
        std::vector<double> shares = PickShares(triangles, *lookup, 4000);
        // Only the sum is checked, since an unrelated lookup promises no particular split. It
        // reaches 1 when each draw landed on index 0 or 1, because PickShares leaves out the
        // others.
        EXPECT_NEAR(shares[0] + shares[1], 1.0, 1e-9);
    }
}

TEST(MeshSamplingPick, TargetPastTheSumsPicksTheLargest)
{
    dynamic_array<MeshTriangle> triangles = TrianglesOfAreas({3, 2, 1});
    dynamic_array<MeshAreaLookupEntry> lookup;
    BuildMeshAreaLookup(triangles, 6.0f, lookup);
    // A total slightly above the real sum of 6 puts the target at 6.001, where no triangle
    // contains it. The answer is then index 0, the largest in a sorted table. A target of exactly
    // 6 still belongs to the last triangle, so the upper end is inclusive.
    EXPECT_EQ(PickTriangleByArea(triangles.data(), 3, lookup.data(), lookup.size(), 6.001f, 1.0f), 0);
    EXPECT_EQ(PickTriangleByArea(triangles.data(), 3, lookup.data(), lookup.size(), 6.0f, 1.0f), 2);
    EXPECT_EQ(PickTriangleByArea(triangles.data(), 3, lookup.data(), lookup.size(), 6.0f, 0.0f), 0);
}

TEST(MeshSamplingColors, BytesAndProducts)
{
    // Red sits in the lowest byte and alpha in the highest. Channels are clamped to 0..1 before
    // scaling, so 2.0 becomes FF and -0.1 becomes 00, and 0.5 * 255 = 127.5 rounds up to 80 hex.
    const struct
    {
        float rgba[4];
        uint32_t expected;
    } colors[] = {
        {{1.0f, 0.5f, 0.0f, 2.0f}, 0xFF0080FFu},
        {{1.2f, 0.5f, -0.1f, 1.0f}, 0xFF0080FFu},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0u},
    };
    for (const auto& c : colors)
        EXPECT_EQ(ColorToRGBA32(c.rgba), c.expected);
    // The product is divided by 255, not 256, so that 255 acts as one: 255 times 128 stays 128 and
    // white times white stays white. 128 * 128 / 255 is 64.25, which gives 64.
    EXPECT_EQ(MultiplyColorBytes(128, 128), 64);
    EXPECT_EQ(MultiplyColorBytes(255, 255), 255);
    EXPECT_EQ(MultiplyColorBytes(255, 128), 128);
    EXPECT_EQ(MultiplyColorBytes(0, 255), 0);
}

TEST(MeshSamplingSkinning, TwoBonesAndIndicesPastTheBoneCount)
{
    // Exactly two column-major bone matrices: translations (4, 0, 0) and (0, 4, 0).
    float bones[2][16] = {};
    // Steps of 5 walk the diagonal of a 4 by 4 matrix, elements 0, 5, 10 and 15. The translation
    // of a column-major matrix starts at element 12.
    for (int b = 0; b < 2; ++b)
        for (int d = 0; d < 4; ++d)
            bones[b][5 * d] = 1.0f;
    bones[0][12] = 4.0f;
    bones[1][13] = 4.0f;
    const float weights[2] = {0.25f, 0.75f};
    const int32_t indices[2] = {0, 1};
    float p[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    SkinMeshPoint(&bones[0][0], 2, MeshBoneInfluence{2, weights, indices}, p, n);
    // Each bone's result is weighted: 0.25 * 4 = 1 in x and 0.75 * 4 = 3 in y. The normal takes no
    // translation and stays (0, 0, 1).
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 3.0f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
    EXPECT_FLOAT_EQ(n[2], 1.0f);

    // Index 5 of 2 bones is skipped: only bone 1 moves the point.
    const int32_t bad[2] = {5, 1};
    float q[3] = {0, 0, 0}, m[3] = {0, 0, 1};
    SkinMeshPoint(&bones[0][0], 2, MeshBoneInfluence{2, weights, bad}, q, m);
    EXPECT_FLOAT_EQ(q[0], 0.0f);
    // The weight of the skipped bone is not handed to the others. Bone 1 still counts 0.75 and
    // gives 3, where rescaled weights would give 4.
    EXPECT_FLOAT_EQ(q[1], 3.0f);
}

// ---- Tables from a mesh --------------------------------------------------------------------------

namespace
{
class MeshTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
        mesh = meshtest::NewMesh();
        // A 4 × 4 grid of unit cells in the z = 0 plane: 25 vertices.
        std::vector<Vector3f> positions;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                positions.push_back(Vector3f(float(x), float(y), 0.0f));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    }
    void TearDown() override
    {
        // The fixture owns the raw mesh pointer, so it destroys the mesh itself, and does so while
        // the helper created before it in SetUp is still alive.
        meshtest::DestroyMesh(mesh);
        m_Meshes.reset();
    }
    // `count` triangles, each half of a unit cell.
    static std::vector<uint16_t> Triangles(int count, int start = 0)
    {
        std::vector<uint16_t> out;
        for (int t = start; t < start + count; ++t)
        {
            // Two consecutive values of t share a cell and yield the same triangle, so each adds
            // an area of 0.5. For t = 9 the column is 9 / 2 % 4 = 0 and the row is 1, giving v = 5
            // and corners 5, 6, 10. Values of t must stay below 32: t = 32 would name vertex 25 of
            // a grid that ends at 24.
            const uint16_t v = uint16_t((t / 2 % 4) + 5 * (t / 8));
            out.insert(out.end(), {v, uint16_t(v + 1), uint16_t(v + 5)});
        }
        return out;
    }
    Mesh* mesh = nullptr;
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
};
} // namespace

TEST_F(MeshTables, SelectedSubMeshes)
{
    mesh->SetSubMeshCount(2, false);
    const std::vector<uint16_t> a = Triangles(4), b = Triangles(6, 4);
    ASSERT_TRUE(mesh->SetIndices16(a.data(), uint32_t(a.size()), 0, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh->SetIndices16(b.data(), uint32_t(b.size()), 1, kMeshTopologyTriangles));
    ShapeMeshTables tables;
    // With the selection on, only sub-mesh 1 is read. Its six triangles carry ordinal 0, because
    // ordinals count the sub-meshes taken and so match the single colour entry. The area is 6 *
    // 0.5 = 3.
    ASSERT_TRUE(BuildMeshSamplingTables(*mesh, true, 1, tables));
    EXPECT_EQ(tables.meshTriangles.size(), 6u);
    for (const MeshTriangle& t : tables.meshTriangles)
        EXPECT_EQ(t.subMeshOrdinal, 0);
    ASSERT_EQ(tables.subMeshColors.size(), 1u);
    EXPECT_EQ(tables.subMeshColors[0], 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(tables.meshTotalArea, 3.0f);

    // The same tables object is filled again, so 10 triangles, not 16, shows that earlier contents
    // are replaced.
    ASSERT_TRUE(BuildMeshSamplingTables(*mesh, false, 0, tables));
    EXPECT_EQ(tables.meshTriangles.size(), 10u);
    EXPECT_EQ(tables.subMeshColors.size(), 2u);
    EXPECT_EQ(tables.meshAreaLookup.size(), 10u) << "built whatever the placement";
}

TEST_F(MeshTables, MaterialIndexAndBounds)
{
    const struct
    {
        int32_t index;
        uint32_t subMeshes;
        // The index is held to 0..count - 1, so 9 of 3 gives 2. A count of zero needs its own
        // answer of 0, since an unsigned 0 - 1 would wrap to a huge upper limit.
        int32_t expected;
    } cases[] = {{9, 3, 2}, {-1, 3, 0}, {1, 3, 1}, {4, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampMeshMaterialIndex(c.index, c.subMeshes), c.expected) << c.index << " of " << c.subMeshes;

    mesh->SetSubMeshCount(0, false);
    const AABB whole = MeshSourceBounds(*mesh);
    EXPECT_EQ(whole.m_Center.x, mesh->GetBounds().m_Center.x);
    EXPECT_EQ(whole.m_Extent.y, mesh->GetBounds().m_Extent.y) << "no sub-mesh: the whole mesh's box";
}

TEST_F(MeshTables, StripsAndUnusableMeshes)
{
    const uint16_t strip[] = {0, 5, 1, 6, 2, 7};
    ASSERT_TRUE(mesh->SetIndices16(strip, 6, 0, kMeshTopologyTriangleStrip));
    ShapeMeshTables tables;
    ASSERT_TRUE(BuildMeshSamplingTables(*mesh, false, 0, tables));
    // A strip of n indices makes n - 2 triangles, here 4 from 6, each reusing two corners of the
    // one before.
    EXPECT_EQ(tables.meshTriangles.size(), 4u);

    const uint16_t lines[] = {0, 1, 1, 2};
    ASSERT_TRUE(mesh->SetIndices16(lines, 4, 0, kMeshTopologyLines));
    // Lines have no area to sample, so the build fails. It must also empty the tables, which still
    // hold the four strip triangles at this point.
    EXPECT_FALSE(BuildMeshSamplingTables(*mesh, false, 0, tables));
    EXPECT_TRUE(tables.meshTriangles.empty());
    EXPECT_TRUE(tables.meshAreaLookup.empty());
}
