/*
 * Builds small meshes in memory for the collision tests and destroys them again. The cube and grid
 * builders only compute positions and 16-bit indices, then pass them to NewMeshWith, which creates
 * the object and fills it through the mesh's setters. The returned pointer belongs to the caller,
 * and the tests hand it to a ScopedMesh. SetRawSubMesh changes an existing mesh so that its
 * indices reach past its vertices.
 */
#include "Modules/Physics/Tests/CollisionMeshTestMeshes.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include <algorithm>
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace meshfixtures
{
void MeshFixtureTest::SetUp() { playertests::EnsurePlayerObjectModel(); }

ScopedMesh::~ScopedMesh() { DestroySingleObject(m_Mesh); }

Mesh* NewMeshWith(const char* name, const std::vector<Vector3f>& vertices, const std::vector<SubMeshSpec>& subMeshes)
{
    // Vertices go in before indices, because the index setter refuses indices beyond the vertices
    // present. With an empty sub-mesh list the count becomes 0 and the loop does not run.
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
    mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
    for (size_t i = 0; i < subMeshes.size(); ++i)
        EXPECT_TRUE(mesh->SetSubMeshIndices(subMeshes[i].indices.data(), uint32_t(subMeshes[i].indices.size()), uint32_t(i),
                                            subMeshes[i].topology, kIndicesAre16Bit));
    return mesh;
}

Mesh* NewCubeMesh(const char* name)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    // Each face: a normal axis and a sign; its four corners in a loop around the normal.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-0.5f, 0.5f})
        {
            const uint16_t first = uint16_t(vertices.size());
            // Taking the next two axes in cyclic order makes u, v and the normal axis
            // right-handed. For axis 1 (Y), u is Z and v is X.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& c : corners)
            {
                float p[3];
                p[axis] = sign;
                p[u] = c[0];
                p[v] = c[1];
                vertices.push_back(Vector3f(p[0], p[1], p[2]));
            }
            // The corner loop runs the same way for both signs, so the negative face reads its
            // quad backwards (3, 2, 0, 2, 1, 0) to face outwards too.
            const bool flip = sign < 0.0f;
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; ++k)
                indices.push_back(uint16_t(first + (flip ? quad[5 - k] : quad[k])));
        }
    return NewMeshWith(name, vertices, {{kMeshTopologyTriangles, indices}});
}

Mesh* NewGridMesh(const char* name, int cells)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    // A row has one more vertex than it has cells: 2 cells give 3 × 3 = 9 vertices and 8
    // triangles. Indices are cast to 16 bits, so cells may be at most 255.
    const int side = cells + 1;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            vertices.push_back(Vector3f(float(x), 0.0f, float(z)));
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // With 2 cells, the cell at x = 1, z = 0 has a = 1, b = 2, c = 4 and d = 5.
            const uint16_t a = uint16_t(z * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            for (uint16_t i : {a, c, b, b, c, d})
                indices.push_back(i);
        }
    return NewMeshWith(name, vertices, {{kMeshTopologyTriangles, indices}});
}

void SetRawSubMesh(Mesh& mesh, int32_t topology, const std::vector<uint16_t>& indices)
{
    // Set while the mesh has enough vertices, then shrink the vertices under the indices.
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The positions are copied out first, because SetVertices below replaces them.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(vertexCount);
    mesh.GetVertices(positions.data());
    // Finds the vertex count that makes all indices valid for a moment: three vertices and an
    // index of 40000 need 40001.
    uint32_t needed = vertexCount;
    for (uint16_t i : indices)
        needed = std::max<uint32_t>(needed, uint32_t(i) + 1);
    std::vector<Vector3f> grown(positions.begin(), positions.end());
    grown.resize(needed, Vector3f(0.0f, 0.0f, 0.0f));
    mesh.SetVertices(grown.data(), needed);
    mesh.SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh.SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, topology, kIndicesAre16Bit));
    mesh.ResizeVertices(vertexCount, mesh.GetAvailableChannels());
}
} // namespace meshfixtures
