#pragma once
// Cooking a Mesh into the kit's collision meshes: the geometry comes from the collision-mesh
// extraction, is optionally brought under a 3×3 transform (scale and skew baked into the vertices)
// and cooked into the kit's bytes, from which the kit mesh is made. Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Mesh;
class CookingStream;
struct Matrix4x4f;
namespace pk
{
class ConvexMesh;
class TriangleMesh;
}

struct MeshCookingOptions
{
    bool convex = false;
    // Convex only: the hull's face planes move out by skinWidth.
    bool inflate = false;
    float skinWidth = 0.0f;
    // The upper-left 3×3 block transforms the vertices when transformType is not 0; a transform
    // type with the odd-negative-scale bit reverses the triangles so they keep facing outwards.
    const Matrix4x4f* transform = nullptr;
    int32_t transformType = 0;
};

// False when the extraction or the cooking failed (each logs why; a failed hull names the mesh).
[[nodiscard]] bool CookMeshToStream(const Mesh& mesh, const MeshCookingOptions& options, CookingStream& stream);

// The caller owns the returned reference; null on failure.
pk::ConvexMesh* CreateConvexCollisionMesh(const Mesh& mesh, const MeshCookingOptions& options);
pk::TriangleMesh* CreateTriangleCollisionMesh(const Mesh& mesh, const MeshCookingOptions& options);

// The cooked bytes of the mesh without transform; on failure out is emptied and freed.
[[nodiscard]] bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, dynamic_array<uint8_t>& out);
// A kit mesh (pk::ConvexMesh when convex, else pk::TriangleMesh) made from stored cooked bytes,
// or null when they are not whole, valid bytes of the kit's own format (the mesh then cooks
// again when it is readable).
void* CreateCollisionMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size);

// The mesh's shared collision meshes, as the module interface hands them to the mesh code: a
// triangle mesh when convex is false, else a convex hull, cooked with default settings (no
// inflation, no transform); null on failure. Each release drops the reference the mesh holds.
void* CreateSharedCollisionMesh(Mesh& mesh, bool convex);
void ReleaseTriangleCollisionMesh(void* mesh);
void ReleaseConvexCollisionMesh(void* mesh);
