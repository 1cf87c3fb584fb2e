#pragma once
// Cooking a Mesh into the kit's collision meshes with the module's cooking object: the geometry
// comes from the collision-mesh extraction, is optionally brought under a 3×3 transform (scale and
// skew baked into the vertices) and cooked into the kit's bytes, from which the kit mesh is made.
// Main thread.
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
    // Convex only: the hull's face planes move out by the cooking object's skin width.
    bool inflate = false;
    // The upper-left 3×3 block transforms the vertices when transformType is not 0; a transform
    // type with the odd-negative-scale bit reverses the triangles so they keep facing outwards.
    const Matrix4x4f* transform = nullptr;
    int32_t transformType = 0;
};

// False when the extraction or the cooking failed (each logs why; a failed hull names the mesh),
// and without a cooking object.
[[nodiscard]] bool CookMeshToStream(const Mesh& mesh, const MeshCookingOptions& options, CookingStream& stream);

// A kit mesh (pk::ConvexMesh when convex, else pk::TriangleMesh) cooked with the given skin width,
// which the cooking object holds for this call only; the caller owns the returned reference, null
// on failure.
void* CreatePhysXMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f* transform, int32_t transformType, float skinWidth);

// The cooked bytes of the mesh without transform, at the cooking object's own skin width; the
// alternate platform only marks the settings while cooking. On failure out is emptied and freed.
[[nodiscard]] bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool alternatePlatform, dynamic_array<uint8_t>& out);
// A kit mesh made from stored cooked bytes, or null when they are not whole, valid bytes of the
// kit's own format (the mesh then cooks again when it is readable).
void* CreatePhysXMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size);

// Each release drops one reference; null is ignored.
void ReleaseTriangleMesh(void* mesh);
void ReleaseConvexMesh(void* mesh);
