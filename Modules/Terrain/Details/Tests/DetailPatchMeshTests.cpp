// Detail patch meshes: where the generator reseeded per cell places instances, how many a density
// byte yields under the ordered dither, the per-patch vertex limit, and the billboard bounds.
#include <algorithm>
#include "Modules/Terrain/Details/DetailLimits.h"
#include "Modules/Terrain/Details/DetailPatchMesh.h"
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace detailtest
{
namespace
{
// Has to match the text logged by the mesh builder, because the cap test finds its warning by this
// string.
const char kLimitWarning[] =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try decreasing detail density or detail "
    "resolution per patch.";

// Copies the triangle list out of temporary memory into a std::vector, so that two meshes' lists
// can be compared with == and searched with std::max_element.
std::vector<uint32_t> Indices(const Mesh& mesh)
{
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    mesh.GetTriangles(indices);
    return std::vector<uint32_t>(indices.begin(), indices.end());
}
}

// Build takes patch coordinates, a render mode and a density. A patch without instances comes back
// as null, and that null passes through Keep, so tests may compare the result with nullptr.
class DetailPatchMeshTest : public DetailTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the texture helper and the detail database come from
        // it.
        DetailTest::SetUp();
        grass = NewTexture(4, 4, ColorRGBA32(0, 255, 0, 255));
    }
    Mesh* Build(int32_t px, int32_t py, int32_t mode, float density) { return Keep(details->BuildPatchMesh(px, py, terrainSize, mode, density)); }
    Texture2D* grass = nullptr;
};

TEST_F(DetailPatchMeshTest, TheFirstInstanceStandsWhereSeedZeroPutsIt)
{
    SetPrototypes({QuadPrototype(grass, kDetailGrassBillboard)});
    const int32_t one = 1;
    // A single cell holds byte 1. At density 1 that gives exactly one quad, hence the 4 vertices
    // and 6 indices asked for below.
    ASSERT_TRUE(details->SetLayer(0, 0, 1, 1, 0, &one, 1));
    Mesh* mesh = Build(0, 0, kDetailGrassBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetIndexCount(), 6u);
    // The first two draws of the generator seeded with 0, over a cell of 100 / 32 units.
    const std::vector<Vector3f> positions = ReadPositions(*mesh);
    // A cell is 3.125 units wide, so both coordinates lie about 0.584 of the way across cell (0,
    // 0).
    EXPECT_NEAR(positions[0].x, 1.8254362f, 1e-5f);
    EXPECT_NEAR(positions[0].z, 1.8252574f, 1e-5f);
    EXPECT_FLOAT_EQ(positions[0].y, 0.0f);
    // All four vertices of a billboard share the root position. What tells the corners apart is
    // the offset stored in the tangents, read further down.
    for (const Vector3f& p : positions)
        EXPECT_EQ(p, positions[0]);
    const std::vector<Vector2f> terrainUV = ReadUVs(*mesh, 1);
    // The second uv set is the root position divided by the terrain's side of 100. Vertex 3 may be
    // checked against positions[0] because the loop above found all four positions equal.
    EXPECT_NEAR(terrainUV[3].x, positions[0].x / 100.0f, 1e-6f);
    EXPECT_NEAR(terrainUV[3].y, positions[0].z / 100.0f, 1e-6f);
    // Billboard corners: (-hw, 0), (-hw, hh), (hw, hh), (hw, 0), within the prototype's ranges.
    const std::vector<Vector4f> corners = ReadTangents(*mesh);
    // Corner 2 is (hw, hh), so it alone supplies both measures that the other corners are compared
    // with.
    const float hw = corners[2].x, hh = corners[2].y;
    EXPECT_EQ(corners[0].x, -hw);
    EXPECT_EQ(corners[0].y, 0.0f);
    EXPECT_EQ(corners[1].y, hh);
    EXPECT_EQ(corners[3].y, 0.0f);
    EXPECT_GT(hh, 0.5f);
    EXPECT_LT(hh, 2.5f);
    // The quad's bottom corners stay transparent whatever the tint.
    const std::vector<ColorRGBA32> colors = ReadColors(*mesh);
    EXPECT_EQ(colors[0].a, 0);
    EXPECT_GT(colors[1].a, 0);
    for (const Vector3f& n : ReadNormals(*mesh))
        EXPECT_NEAR(n.y, 1.0f, 1e-6f);
}

// The expected counts follow byte × density + offset, rounded down, with the offset below 1 and at
// least 0.5 in 32 of the patch's 64 cells. Byte 3 at 0.5 gives 1.5: one instance in each cell and
// a second in half of them, 64 + 32 = 96.
TEST_F(DetailPatchMeshTest, DensityBytesYieldInstancesThroughTheDither)
{
    SetPrototypes({QuadPrototype(grass, kDetailGrass)});
    struct Case
    {
        int32_t byte;
        float density;
        int32_t instances;
    };
    // Byte 1 at half density: exactly the cells whose dither offset reaches 0.5. Density 0: the
    // offset alone never reaches 1.
    const Case cases[] = {{1, 0.5f, 32}, {1, 1.0f, 64}, {2, 0.5f, 64}, {3, 0.5f, 64 + 32}, {255, 0.0f, 0}, {1, 0.0f, 0}};
    for (const Case& c : cases)
    {
        // Refills the same patch for each case, so a case depends on its own byte and not on the
        // one before.
        FillPatch(1, 2, 0, c.byte);
        Mesh* mesh = Build(1, 2, kDetailGrass, c.density);
        EXPECT_EQ(InstanceCount(mesh, 4), c.instances) << c.byte << " at " << c.density;
        // A patch without instances gives no mesh at all rather than an empty one. InstanceCount
        // therefore also has to accept null, which it receives in the two cases at density 0.
        EXPECT_EQ(mesh == nullptr, c.instances == 0);
    }
    // Another render mode's mesh of the same patch holds nothing.
    EXPECT_EQ(Build(1, 2, kDetailVertexLit, 1.0f), nullptr);
    // This patch is not filled by the test, so it has no instances in the right render mode
    // either.
    EXPECT_EQ(Build(0, 0, kDetailGrass, 1.0f), nullptr);
}

TEST_F(DetailPatchMeshTest, APatchOverTheVertexLimitIsCappedWithOneWarning)
{
    SetPrototypes({QuadPrototype(grass, kDetailGrass)});
    FillPatch(0, 0, 0, 255);
    // Capturing starts after the prototypes and the layer are set, so the count below concerns the
    // build alone.
    LogCapture log;
    Mesh* mesh = Build(0, 0, kDetailGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    // 64 cells × 255 quads need 65280 vertices.
    EXPECT_EQ(InstanceCount(mesh, 4), 16250);
    // 16250 quads × 4 vertices = 65000, so the limit is filled exactly. Of the 16320 quads asked
    // for, 70 are dropped.
    EXPECT_EQ(mesh->GetVertexCount(), uint32_t(kMaxDetailPatchVertices));
    EXPECT_EQ(mesh->GetIndexCount(), 16250u * 6u);
    // The 70 dropped quads together cause one message, not one each.
    EXPECT_EQ(log.Count(kLimitWarning), 1u);
    const std::vector<uint32_t> indices = Indices(*mesh);
    // Capping must also hold back the indices of the dropped quads; one left in would point past
    // the vertex array.
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), uint32_t(kMaxDetailPatchVertices));
}

TEST_F(DetailPatchMeshTest, LayersOfDifferentSizesNearTheLimitStayWithinTheCountedArrays)
{
    // 16 × 16 cells: 170 cells of a triangle prototype count past the limit, so the count gives
    // the quads nothing; at half density the triangles' own cap leaves room that a quad would
    // take one vertex past the counted 64998.
    ASSERT_TRUE(details->SetDetailResolution(1, 16));
    PrototypeMeshDesc triangle;
    triangle.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    triangle.indices = {0, 1, 2};
    SetPrototypes({MeshPrototype(NewPrototypeObject(triangle), kDetailGrass), QuadPrototype(grass, kDetailGrass)});
    // At half density the 170 filled cells ask for 170 × 127.5 = 21675 triangles, or 65025
    // vertices, which is just over 65000.
    std::vector<int32_t> first(256, 0);
    std::fill(first.begin(), first.begin() + 170, 255);
    ASSERT_TRUE(details->SetLayer(0, 0, 16, 16, 0, first.data(), first.size()));
    // Every cell also asks for quads, so any room wrongly seen after the triangles would be taken
    // by one.
    FillPatch(0, 0, 1, 255);
    int32_t vertexCount = 0, indexCount = 0;
    // The count must be taken with the same render mode and density as the build, since it is the
    // size the build has to stay within.
    details->ComputePatchCounts(details->GetPatches()[0], kDetailGrass, vertexCount, indexCount, 0.5f);
    // 21666 triangles × 3 = 64998 is the largest whole number of triangles that fits below 65000.
    EXPECT_EQ(vertexCount, 64998);
    Mesh* mesh = Build(0, 0, kDetailGrass, 0.5f);
    ASSERT_NE(mesh, nullptr);
    // The build may use less than was counted but not more, otherwise it would write past arrays
    // sized by the count.
    EXPECT_LE(mesh->GetVertexCount(), uint32_t(vertexCount));
    EXPECT_LE(mesh->GetIndexCount(), uint32_t(indexCount));
    // One quad among the triangles would add 4 vertices and leave a remainder of 1.
    EXPECT_EQ(mesh->GetVertexCount() % 3, 0u) << "only triangles fit";
    const std::vector<uint32_t> indices = Indices(*mesh);
    // Compared with the mesh's real vertex count, not the counted one, so that no index points at
    // a vertex that was left out.
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), mesh->GetVertexCount());
}

TEST_F(DetailPatchMeshTest, BuildingIsDeterministicAndACellsInstancesDependOnlyOnIt)
{
    SetPrototypes({QuadPrototype(grass, kDetailGrassBillboard)});
    FillPatch(2, 1, 0, 3);
    Mesh* first = Build(2, 1, kDetailGrassBillboard, 1.0f);
    Mesh* second = Build(2, 1, kDetailGrassBillboard, 1.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const VertexData& a = first->GetVertexData();
    const VertexData& b = second->GetVertexData();
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    // Compares the whole vertex buffer, so every channel has to repeat bit for bit. The sizes are
    // asserted equal first, which keeps the comparison inside both buffers.
    EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())), 0);
    EXPECT_EQ(Indices(*first), Indices(*second));
    // One more instance in the last cell leaves every earlier instance where it was.
    const int32_t four = 4;
    // Cell (23, 15) is the last of patch (2, 1). Raising it from 3 to 4 adds an instance after all
    // the others, 193 instead of 192, so the earlier ones can be compared as a prefix.
    ASSERT_TRUE(details->SetLayer(2 * 8 + 7, 1 * 8 + 7, 1, 1, 0, &four, 1));
    Mesh* grown = Build(2, 1, kDetailGrassBillboard, 1.0f);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(InstanceCount(grown, 4), InstanceCount(first, 4) + 1);
    const std::vector<Vector3f> before = ReadPositions(*first), after = ReadPositions(*grown);
    // Only the first mesh's 192 × 4 = 768 positions are compared; the four of the new quad come
    // after them.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

TEST_F(DetailPatchMeshTest, BillboardBoundsReachTheTallestBillboardAboveTheHighestInstance)
{
    // A sloped terrain, so that instances stand at different heights.
    Heightmap& heightmap = data->GetHeightmap();
    std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetDepth()));
    for (int32_t z = 0; z < heightmap.GetDepth(); ++z)
        for (int32_t x = 0; x < heightmap.GetWidth(); ++x)
            heights[size_t(z) * size_t(heightmap.GetWidth()) + size_t(x)] = float(x) / float(heightmap.GetWidth() - 1);
    ASSERT_TRUE(heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetDepth(), heights.data(), heights.size(), false));
    // This prototype's corners lie at least 3 to each side, further than the billboards are tall,
    // so the sideways reach of the bounds comes from a width.
    DetailPrototype wide = QuadPrototype(grass, kDetailGrassBillboard);
    wide.minWidth = 6.0f;
    wide.maxWidth = 8.0f;
    SetPrototypes({QuadPrototype(grass, kDetailGrassBillboard), wide});
    FillPatch(1, 1, 0, 2);
    FillPatch(1, 1, 1, 1);
    Mesh* mesh = Build(1, 1, kDetailGrassBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    float lowY = 1e9f, highY = -1e9f, lowX = 1e9f, highX = -1e9f, tallest = 0.0f, widest = 0.0f;
    const std::vector<Vector3f> positions = ReadPositions(*mesh);
    const std::vector<Vector4f> corners = ReadTangents(*mesh);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        lowY = std::min(lowY, positions[i].y);
        highY = std::max(highY, positions[i].y);
        lowX = std::min(lowX, positions[i].x);
        highX = std::max(highX, positions[i].x);
        // Corners with y = 0 or a negative x do not disturb the maxima, so these end up as the
        // greatest hh and hw of the patch.
        tallest = std::max(tallest, corners[i].y);
        widest = std::max(widest, corners[i].x);
    }
    // Without differing root heights, the checks below could not tell the highest instance from
    // the lowest.
    ASSERT_LT(lowY, highY);
    const AABB& bounds = mesh->GetBounds();
    // The positions are roots only, so the top has to be raised by the tallest billboard, even if
    // that one does not stand on the highest root. The bottom needs no such margin, as corners
    // start at y = 0.
    EXPECT_NEAR(bounds.m_Center.y + bounds.m_Extent.y, highY + tallest, 1e-4f);
    EXPECT_NEAR(bounds.m_Center.y - bounds.m_Extent.y, lowY, 1e-4f);
    const float sideways = std::max(tallest, widest);
    EXPECT_NEAR(bounds.m_Center.x + bounds.m_Extent.x, highX + sideways, 1e-4f);
    EXPECT_NEAR(bounds.m_Center.x - bounds.m_Extent.x, lowX - sideways, 1e-4f);
}

TEST_F(DetailPatchMeshTest, MeshInstancesAreTurnedScaledAndTinted)
{
    PrototypeMeshDesc spike;
    spike.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    spike.indices = {0, 1, 2};
    spike.normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    spike.colors = {{255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}};
    DetailPrototype lit = MeshPrototype(NewPrototypeObject(spike), kDetailVertexLit);
    // Equal minimum and maximum leave nothing to chance in the size, and equal dry and healthy
    // colours do the same for the tint. Only the turn stays random.
    lit.minWidth = lit.maxWidth = 2.0f;
    lit.minHeight = lit.maxHeight = 3.0f;
    lit.dryColor = lit.healthyColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    SetPrototypes({lit});
    const int32_t one = 1;
    ASSERT_TRUE(details->SetLayer(0, 0, 1, 1, 0, &one, 1));
    Mesh* mesh = Build(0, 0, kDetailVertexLit, 1.0f);
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector3f> p = ReadPositions(*mesh);
    const std::vector<Vector3f> n = ReadNormals(*mesh);
    // Vertex 1 stands 3 above the root; vertex 2 lies 2 away from it in the turned x direction,
    // which the vertex-lit normal follows.
    EXPECT_NEAR(p[1].y - p[0].y, 3.0f, 1e-5f);
    const Vector3f side = (p[2] - p[0]) / 2.0f;
    // Vertex 2 starts at (1, 0, 0). After dividing out the width of 2, its horizontal length is
    // still 1, so the turn is about the vertical axis.
    EXPECT_NEAR(side.x * side.x + side.z * side.z, 1.0f, 1e-5f);
    EXPECT_NEAR(n[0].x, side.x, 1e-5f);
    EXPECT_NEAR(n[0].z, side.z, 1e-5f);
    // Tint (255, 128, 0, 255) times the prototype's colours.
    const std::vector<ColorRGBA32> colors = ReadColors(*mesh);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 128, 0, 255));
    // 128 × (128 + 1) / 256 = 64.5, cut to 64, while a tint of 255 multiplies by 256 / 256 and
    // keeps 128.
    EXPECT_EQ(colors[1], ColorRGBA32(128, 64, 0, 128));
    EXPECT_EQ(colors[2], ColorRGBA32(0, 0, 0, 0));
}

TEST(DetailColors, MultiplyColorsScalesEachChannelByTheTintPlusOne)
{
    const ColorRGBA32 source[2] = {{255, 128, 1, 0}, {10, 20, 30, 255}};
    ColorRGBA32 out[3] = {};
    // The last two arguments are the first output index and the number of colours: source[0] goes
    // to out[1] and source[1] to out[2].
    MultiplyColors(source, out, ColorRGBA32(255, 127, 0, 64), 1, 2);
    // Entries before the start index stay untouched.
    EXPECT_EQ(out[0], ColorRGBA32(0, 0, 0, 0));
    // Each channel is c × (tint + 1) / 256, rounded down: 128 × 128 / 256 = 64, and 1 × 1 / 256 =
    // 0.
    EXPECT_EQ(out[1], ColorRGBA32(255, 64, 0, 0));
    // 20 × 128 / 256 = 10, 30 × 1 / 256 = 0, and alpha 255 × 65 / 256 = 64.7, cut to 64.
    EXPECT_EQ(out[2], ColorRGBA32(10, 10, 0, 64));
}
}
