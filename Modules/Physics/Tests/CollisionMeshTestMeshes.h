#pragma once
// Small meshes for the collision-mesh tests, built through the mesh's public setters.
#include <initializer_list>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace meshfixtures
{
class MeshFixtureTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

struct SubMeshSpec
{
    int32_t topology;
    std::vector<uint16_t> indices;
};

// Destroys the mesh when the test leaves the scope.
class ScopedMesh
{
public:
    explicit ScopedMesh(Mesh* mesh) : m_Mesh(mesh) {}
    ~ScopedMesh();
    ScopedMesh(const ScopedMesh&) = delete;
    ScopedMesh& operator=(const ScopedMesh&) = delete;
    Mesh* operator->() const { return m_Mesh; }
    Mesh& operator*() const { return *m_Mesh; }
    Mesh* get() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
};

Mesh* NewMeshWith(const char* name, const std::vector<Vector3f>& vertices, const std::vector<SubMeshSpec>& subMeshes);
// A unit cube centred on the origin with four vertices per face (24) and 36 indices.
Mesh* NewCubeMesh(const char* name);
// A flat grid of cells × cells quads (two triangles each) in the y = 0 plane, one unit per cell.
Mesh* NewGridMesh(const char* name, int cells);
// Sub-mesh 0 gets indices that the setters would refuse (reaching beyond the vertices), as stored
// data may hold them.
void SetRawSubMesh(Mesh& mesh, int32_t topology, const std::vector<uint16_t>& indices);
} // namespace meshfixtures
