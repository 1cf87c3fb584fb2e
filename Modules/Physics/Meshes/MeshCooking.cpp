/*
 * Cooks meshes into the kit's binary form and creates kit meshes from it. CreatePhysXMesh does
 * both in one go for a collider's own mesh, while CookMeshToBytes and CreatePhysXMeshFromBytes
 * split the work so that the bytes can be kept in between. Both cooking paths run through
 * CookMeshToStream, which extracts the geometry, applies an optional transform and cooks a hull or
 * triangles. They share one cooking object, whose settings are changed only for the length of a
 * call.
 */
#include "Modules/Physics/Meshes/MeshCooking.h"

#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Cooking.h"
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Modules/Physics/Meshes/CookingStream.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// Cooking writes whole meshes; a stream starts empty and grows as the kit writes.
const uint32_t kInitialStreamSize = 0;
const uint32_t kAlternatePlatform = 2;

// Only the positions are handed over; the kit computes the hull, so the mesh's triangles play no
// part.
bool CookConvex(const pk::Cooking& cooking, const Mesh& mesh, const dynamic_array<Vector3f>& vertices, bool inflate, CookingStream& stream)
{
    const uint32_t flags = pk::kConvexComputeConvex | (inflate ? pk::kConvexInflateConvex : 0u);
    if (cooking.cookConvexMesh(reinterpret_cast<const pk::Vec3*>(vertices.data()), uint32_t(vertices.size()), flags, stream))
        return true;
    const core::string message = FormatString(
        "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the "
        "surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
        mesh.GetName());
    ErrorStringObject(message.c_str(), mesh.GetInstanceID());
    return false;
}

// Unlike the convex case, a failure here is returned without a message of its own.
bool CookTriangles(const pk::Cooking& cooking, const dynamic_array<Vector3f>& vertices, const dynamic_array<uint16_t>& triangles,
                   const MeshCookingOptions& options, CookingStream& stream)
{
    pk::TriangleMeshDesc desc;
    desc.points = reinterpret_cast<const pk::Vec3*>(vertices.data());
    desc.pointCount = uint32_t(vertices.size());
    desc.triangles = triangles.data();
    desc.triangleCount = uint32_t(triangles.size() / 3);
    desc.sixteenBitIndices = true;
    // Scaling by an odd number of negative axes, such as (-1, 1, 1), mirrors the mesh and turns
    // its triangles inside out, so the normals are flipped back. Two negative axes cancel out and
    // need no flip.
    desc.flipNormals = (options.transformType & kOddNegativeScaleTransform) != 0;
    return cooking.cookTriangleMesh(desc, stream);
}

// Gives the cooking object changed settings for one cooking and its own back afterwards, on
// every path.
class ScopedCookingParams
{
public:
    // The old settings are copied in the initializer list, before the body replaces them.
    ScopedCookingParams(pk::Cooking& cooking, const pk::CookingParams& params) : m_Cooking(cooking), m_Saved(cooking.getParams())
    {
        cooking.setParams(params);
    }
    ~ScopedCookingParams() { m_Cooking.setParams(m_Saved); }
    ScopedCookingParams(const ScopedCookingParams&) = delete;
    ScopedCookingParams& operator=(const ScopedCookingParams&) = delete;

private:
    pk::Cooking& m_Cooking;
    const pk::CookingParams m_Saved;
};
} // namespace

// The arrays are reinterpreted in place instead of converted, so a difference in size would shift
// every position after the first.
static_assert(sizeof(Vector3f) == sizeof(pk::Vec3), "positions pass to the kit as they are");

bool CookMeshToStream(const Mesh& mesh, const MeshCookingOptions& options, CookingStream& stream)
{
    const pk::Cooking* cooking = GetPhysicsCooking();
    if (!cooking)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionData(mesh, vertices, triangles, remap))
        return false;
    // Applied after extraction, so welding compares the mesh's original positions, and points that
    // the scale moves together stay separate vertices.
    if (options.transformType != 0 && options.transform)
        for (Vector3f& v : vertices)
            v = options.transform->MultiplyVector3(v);
    return options.convex ? CookConvex(*cooking, mesh, vertices, options.inflate, stream) : CookTriangles(*cooking, vertices, triangles, options, stream);
}

void* CreatePhysXMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f* transform, int32_t transformType, float skinWidth)
{
    pk::Cooking* cooking = GetPhysicsCooking();
    if (!cooking)
        return nullptr;
    // Starts from a copy of the current settings, so only the skin width differs during this call.
    // The guard below lives until the return and therefore also covers the creation of the mesh.
    pk::CookingParams params = cooking->getParams();
    params.skinWidth = skinWidth;
    ScopedCookingParams scoped(*cooking, params);
    CookingStream stream(kInitialStreamSize, kMemTempAlloc);
    const MeshCookingOptions options{.convex = convex, .inflate = inflate, .transform = transform, .transformType = transformType};
    if (!CookMeshToStream(mesh, options, stream))
        return nullptr;
    if (convex)
        return pk::createConvexMesh(stream.GetData(), stream.GetWrittenSize());
    return pk::createTriangleMesh(stream.GetData(), stream.GetWrittenSize());
}

bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool alternatePlatform, dynamic_array<uint8_t>& out)
{
    pk::Cooking* cooking = GetPhysicsCooking();
    CookingStream stream(kInitialStreamSize, kMemTempAlloc);
    bool cooked = false;
    if (cooking)
    {
        pk::CookingParams params = cooking->getParams();
        params.targetPlatform = alternatePlatform ? kAlternatePlatform : 0u;
        ScopedCookingParams scoped(*cooking, params);
        // No transform is passed, so the bytes describe the mesh at its own scale. The skin width
        // stays that of the cooking object.
        cooked = CookMeshToStream(mesh, MeshCookingOptions{.convex = convex, .inflate = inflate}, stream);
    }
    if (!cooked)
    {
        // Emptied on failure, so bytes from an earlier cooking cannot be taken for the result of
        // this one.
        out.clear_dealloc();
        return false;
    }
    out.resize_uninitialized(stream.GetWrittenSize());
    // Nothing has been read from the stream before, so this copies everything from the first byte.
    stream.read(out.data(), stream.GetWrittenSize());
    return true;
}

void* CreatePhysXMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size)
{
    // The size is checked while it is still signed; converted first, -1 would become 4294967295
    // readable bytes.
    if (bytes == nullptr || size <= 0)
        return nullptr;
    // The stream wraps the caller's bytes without a copy, so they must stay valid throughout this
    // call.
    CookingStream stream(bytes, uint32_t(size));
    if (convex)
        return pk::createConvexMesh(stream.GetData(), stream.GetWrittenSize());
    return pk::createTriangleMesh(stream.GetData(), stream.GetWrittenSize());
}

// The untyped pointer does not tell its kind, so a triangle mesh must come here and a hull must go
// to ReleaseConvexMesh. Null is ignored.
void ReleaseTriangleMesh(void* mesh)
{
    if (mesh)
        static_cast<pk::TriangleMesh*>(mesh)->release();
}

void ReleaseConvexMesh(void* mesh)
{
    if (mesh)
        static_cast<pk::ConvexMesh*>(mesh)->release();
}
