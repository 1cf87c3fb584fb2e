// Turning meshes into positions and triangle lists for cooking: welding, sub-mesh topologies, and
// the refusals with the mesh's description.
#include <cmath>
#include <limits>
#include <vector>
#include <gtest/gtest.h>
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Modules/Physics/Tests/CollisionMeshTestMeshes.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshfixtures;

namespace
{
// Holds one extraction's three output arrays next to its success flag. Check ok before indexing
// the arrays, because a refused mesh can leave them empty.
struct Extracted
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> triangles = dynamic_array<uint16_t>(kMemTempAlloc);
    dynamic_array<uint16_t> remap = dynamic_array<uint16_t>(kMemTempAlloc);
    bool ok = false;
};

// Runs the extraction on newly made arrays, so nothing from an earlier call can show up in the
// result. The arrays are returned even after a refusal, which lets a test check that nothing was
// written.
Extracted Extract(const Mesh& mesh)
{
    Extracted out;
    out.ok = ExtractCollisionData(mesh, out.vertices, out.triangles, out.remap);
    return out;
}

// Copies the array into a std::vector so that gtest can compare it with a literal list and print
// both on a mismatch.
std::vector<uint16_t> AsVector(const dynamic_array<uint16_t>& a) { return std::vector<uint16_t>(a.begin(), a.end()); }
} // namespace

class CollisionMeshExtractionTest : public MeshFixtureTest
{
};

// The 24-vertex cube (four per face, split by normals) welds to its 8 corners.
TEST_F(CollisionMeshExtractionTest, CubeWeldsToEightCornersWithItsIndicesRewritten)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    const Extracted out = Extract(*cube);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.vertices.size(), 8u);
    // The remap has one entry per source vertex, not per welded one. These two checks are ASSERTs
    // because the loops below index 24 and 36 entries.
    ASSERT_EQ(out.remap.size(), 24u);
    ASSERT_EQ(out.triangles.size(), 36u);
    std::vector<uint16_t> source(36);
    for (size_t i = 0; i < 36; ++i)
    {
        source[i] = cube->GetSubMeshIndexData(0)[i];
        // A welded triangle index is the source index sent through the remap, at the same place in
        // the list. Comparing entry by entry therefore also proves that the order and the winding
        // of the triangles are unchanged.
        EXPECT_EQ(out.triangles[i], out.remap[source[i]]);
    }
    // Every welded vertex sits where its source vertex sat.
    dynamic_array<Vector3f> original(kMemTempAlloc);
    original.resize_uninitialized(24);
    cube->GetVertices(original.data());
    for (size_t v = 0; v < 24; ++v)
        EXPECT_TRUE(out.vertices[out.remap[v]] == original[v]);
}

TEST_F(CollisionMeshExtractionTest, DistinctVerticesKeepEverythingWithAnIdentityRemap)
{
    // No position occurs twice, so nothing may merge. The two triangles share vertices 0 and 2 by
    // index, which must not be mistaken for duplicates.
    ScopedMesh quad(NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    const Extracted out = Extract(*quad);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.vertices.size(), 4u);
    EXPECT_EQ(AsVector(out.remap), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(AsVector(out.triangles), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(CollisionMeshExtractionTest, ZeroAndNegativeZeroWeld)
{
    // 0.0f and -0.0f compare equal but differ in their bits, so a weld that compared raw bytes
    // would keep vertices 0 and 1 apart.
    ScopedMesh mesh(NewMeshWith("Zeros", {{0, 0, 0}, {-0.0f, 0, -0.0f}, {1, 0, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {1, 2, 3, 0, 3, 2}}}));
    const Extracted out = Extract(*mesh);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.vertices.size(), 3u);
    // Vertex 1 joins vertex 0, and the later ones move down to close the gap: 2 becomes 1 and 3
    // becomes 2.
    EXPECT_EQ(AsVector(out.remap), (std::vector<uint16_t>{0, 0, 1, 2}));
    // Through that remap the source list 1, 2, 3, 0, 3, 2 turns into 0, 1, 2, 0, 2, 1.
    EXPECT_EQ(AsVector(out.triangles), (std::vector<uint16_t>{0, 1, 2, 0, 2, 1}));
}

// A strip sub-mesh before a list: the strip's triangles (every second one turned back) first.
TEST_F(CollisionMeshExtractionTest, StripThenListKeepsTheSubMeshOrder)
{
    // The strip 0, 1, 2, 3 holds two triangles: (0, 1, 2), and (1, 2, 3) with its first two
    // indices swapped to (2, 1, 3). The list's (1, 4, 3) follows. All five positions differ, so
    // the weld leaves the numbers alone.
    ScopedMesh mesh(NewMeshWith("Mixed", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}},
                                {{kMeshTopologyTriangleStrip, {0, 1, 2, 3}}, {kMeshTopologyTriangles, {1, 4, 3}}}));
    const Extracted out = Extract(*mesh);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(AsVector(out.triangles), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 1, 4, 3}));
}

TEST_F(CollisionMeshExtractionTest, MeshWithoutSubMeshesGivesNoTriangles)
{
    ScopedMesh mesh(NewMeshWith("Cloud", {{0, 0, 0}, {1, 0, 0}}, {}));
    const Extracted out = Extract(*mesh);
    // Success does not promise triangles: two vertices without a sub-mesh are accepted, and a
    // caller has to look at the triangle list itself.
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.triangles.empty());
}

// Every refusal: false, one error with the mesh's description, and nothing to cook.
TEST_F(CollisionMeshExtractionTest, RefusalsNameTheMesh)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vector3f> four = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The NaN sits in vertex 5, which the "Bad" case's only triangle (0, 1, 2) does not use. The
    // check must therefore cover all vertices and not just the referenced ones.
    std::vector<Vector3f> withNaN = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {nan, 0, 0}};
    // A row names the mesh, its data and the text the log must contain. The absent text must not
    // appear, and null skips that check.
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<SubMeshSpec> subMeshes;
        const char* message;
        const char* absent;
    };
    // In the "Quads" row a valid triangle list comes first, so the message has to name sub-mesh 1.
    // The hint about "Keep Quads" belongs to quads alone, which is why the lines and points rows
    // list it as absent.
    const Case cases[] = {
        {"Bad", withNaN, {{kMeshTopologyTriangles, {0, 1, 2}}},
         "Failed extracting collision mesh because vertex at index 5 contains a non-finite value (nan, 0.000000, 0.000000). Mesh asset path \"\", Mesh name \"Bad\"", nullptr},
        {"Quads", four, {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyQuads, {0, 1, 2, 3}}},
         "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or \"Triangles\". "
         "Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings. Mesh asset path \"\", Mesh name \"Quads\"", nullptr},
        {"Lines", four, {{kMeshTopologyLines, {0, 1, 2, 3}}},
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" or \"Triangles\". Mesh asset path \"\", Mesh name \"Lines\"",
         "Keep Quads"},
        {"Points", four, {{kMeshTopologyPoints, {0, 1, 2}}}, "unsupported primitive type \"Points\"", "Keep Quads"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedMesh mesh(NewMeshWith(c.name, c.vertices, c.subMeshes));
        // The capture starts after the mesh is built, so the error count below covers the
        // extraction alone.
        LogCapture log;
        EXPECT_FALSE(Extract(*mesh).ok);
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        if (c.absent)
        {
            EXPECT_FALSE(log.Contains(c.absent));
        }
    }
}

// An index at or beyond the vertex count is refused before anything reads through it, in a list
// and in a strip.
TEST_F(CollisionMeshExtractionTest, IndexBeyondTheVerticesIsRefused)
{
    // The casts give both values one type, which the braced list needs for its element type to be
    // deduced.
    for (int32_t topology : {int32_t(kMeshTopologyTriangles), int32_t(kMeshTopologyTriangleStrip)})
    {
        SCOPED_TRACE(topology);
        // The mesh starts with three vertices and no sub-mesh, because the normal setter would
        // refuse 40000. SetRawSubMesh then plants the index list: two triangles in list form, four
        // in strip form.
        ScopedMesh mesh(NewMeshWith("Broken", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}));
        SetRawSubMesh(*mesh, topology, {0, 1, 2, 0, 1, 40000});
        LogCapture log;
        EXPECT_FALSE(Extract(*mesh).ok);
        EXPECT_TRUE(log.Contains("Failed extracting collision mesh because submesh 0 has the index 40000, at or beyond the vertex count 3. "
                                 "Mesh asset path \"\", Mesh name \"Broken\""))
            << log.All();
    }
}

TEST_F(CollisionMeshExtractionTest, NoVerticesFailsSilently)
{
    ScopedMesh mesh(NewMeshWith("Empty", {}, {}));
    LogCapture log;
    // An empty mesh returns false without any message. This differs from the mesh below that has
    // vertices but no position channel, which logs an error.
    EXPECT_FALSE(Extract(*mesh).ok);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CollisionMeshExtractionTest, DescriptionStartsWithTheAssetPathWithoutAnOwner)
{
    ScopedMesh mesh(NewMeshWith("Rock", {{0, 0, 0}}, {}));
    // The mesh was made in memory, so the path between the quotes is empty while the name is still
    // given.
    EXPECT_EQ(std::string(GetCollisionDescription(*mesh).c_str()), "Mesh asset path \"\", Mesh name \"Rock\"");
}

// A mesh whose vertex data left the CPU (non-readable, uploaded) cannot be cooked.
TEST_F(CollisionMeshExtractionTest, VertexDataNotOnTheCpuIsRefused)
{
    ScopedMesh mesh(NewMeshWith("Uploaded", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2}}}));
    // The mesh has valid positions and a valid triangle up to here, so dropping its vertex data is
    // the only reason left for a refusal.
    mesh->GetWritableVertexData().Deallocate();
    LogCapture log;
    EXPECT_FALSE(Extract(*mesh).ok);
    EXPECT_TRUE(log.Contains("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh asset path \"\", Mesh name \"Uploaded\""))
        << log.All();
}

// Refused before the stored vertex count sizes anything: a mesh without positions (nothing to
// cook) and one with more vertices than the weld's 16-bit indices address.
TEST_F(CollisionMeshExtractionTest, MeshesThatCannotBeCookedAreRefusedBeforeTheirVerticesAreCopied)
{
    struct Case
    {
        const char* name;
        uint32_t vertexCount;
        uint32_t channels;
        const char* message;
    };
    // 16-bit indices run from 0 to 65535 and so address 65536 vertices; 65537 is the first count
    // that has to be refused. The "Normals" mesh has three vertices, so its refusal comes from the
    // missing channel and not from an empty mesh.
    const Case cases[] = {
        {"Normals", 3, kChannelMaskNormal, "Failed extracting collision mesh because the mesh has no vertex positions. Mesh asset path \"\", Mesh name \"Normals\""},
        {"Huge", 65537, kChannelMaskVertex,
         "Failed extracting collision mesh because the mesh has 65537 vertices; at most 65536 can be addressed by 16-bit indices. Mesh asset path \"\", Mesh name \"Huge\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedMesh mesh(NewMeshWith(c.name, {}, {}));
        // Sets the count and the channels directly, without supplying any vertex data. The refusal
        // has to follow from these two values alone.
        mesh->ResizeVertices(c.vertexCount, c.channels);
        // Makes sure the resize took effect; otherwise the extraction would be tested on an empty
        // mesh, which fails for another reason.
        ASSERT_EQ(mesh->GetVertexCount(), c.vertexCount);
        LogCapture log;
        const Extracted out = Extract(*mesh);
        EXPECT_FALSE(out.ok);
        // An output array that is still empty shows that the refusal came before the vertex count
        // was used to size it.
        EXPECT_EQ(out.vertices.size(), 0u);
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    }
}
