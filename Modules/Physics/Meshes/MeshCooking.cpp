#include "Modules/Physics/Meshes/MeshCooking.h"

#include "External/PhysicsKit/CollisionMesh.h"
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Modules/Physics/Meshes/CookingStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// Cooking writes whole meshes; a stream starts empty and grows as the kit writes.
const uint32_t kInitialStreamSize = 0;

bool CookConvex(const Mesh& mesh, const dynamic_array<Vector3f>& vertices, const MeshCookingOptions& options, CookingStream& stream)
{
    pk::ConvexMeshDesc desc;
    desc.points = reinterpret_cast<const pk::Vec3*>(vertices.data());
    desc.pointCount = uint32_t(vertices.size());
    desc.inflate = options.inflate;
    desc.inflation = options.skinWidth;
    if (pk::cookConvexMesh(desc, stream))
        return true;
    const core::string message = FormatString(
        "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the "
        "surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
        mesh.GetName());
    ErrorStringObject(message.c_str(), mesh.GetInstanceID());
    return false;
}

bool CookTriangles(const dynamic_array<Vector3f>& vertices, const dynamic_array<uint16_t>& triangles, const MeshCookingOptions& options,
                   CookingStream& stream)
{
    pk::TriangleMeshDesc desc;
    desc.points = reinterpret_cast<const pk::Vec3*>(vertices.data());
    desc.pointCount = uint32_t(vertices.size());
    desc.triangles = triangles.data();
    desc.triangleCount = uint32_t(triangles.size() / 3);
    desc.sixteenBitIndices = true;
    desc.flipNormals = (options.transformType & kOddNegativeScaleTransform) != 0;
    return pk::cookTriangleMesh(desc, stream);
}
} // namespace

static_assert(sizeof(Vector3f) == sizeof(pk::Vec3), "positions pass to the kit as they are");

bool CookMeshToStream(const Mesh& mesh, const MeshCookingOptions& options, CookingStream& stream)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionData(mesh, vertices, triangles, remap))
        return false;
    if (options.transformType != 0 && options.transform)
        for (Vector3f& v : vertices)
            v = options.transform->MultiplyVector3(v);
    return options.convex ? CookConvex(mesh, vertices, options, stream) : CookTriangles(vertices, triangles, options, stream);
}

pk::ConvexMesh* CreateConvexCollisionMesh(const Mesh& mesh, const MeshCookingOptions& options)
{
    CookingStream stream(kInitialStreamSize, kMemTempAlloc);
    MeshCookingOptions convex = options;
    convex.convex = true;
    if (!CookMeshToStream(mesh, convex, stream))
        return nullptr;
    return pk::createConvexMesh(stream.GetData(), stream.GetWrittenSize());
}

pk::TriangleMesh* CreateTriangleCollisionMesh(const Mesh& mesh, const MeshCookingOptions& options)
{
    CookingStream stream(kInitialStreamSize, kMemTempAlloc);
    MeshCookingOptions triangles = options;
    triangles.convex = false;
    if (!CookMeshToStream(mesh, triangles, stream))
        return nullptr;
    return pk::createTriangleMesh(stream.GetData(), stream.GetWrittenSize());
}

bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, dynamic_array<uint8_t>& out)
{
    CookingStream stream(kInitialStreamSize, kMemTempAlloc);
    MeshCookingOptions options;
    options.convex = convex;
    options.inflate = inflate;
    if (!CookMeshToStream(mesh, options, stream))
    {
        out.clear_dealloc();
        return false;
    }
    out.resize_uninitialized(stream.GetWrittenSize());
    stream.read(out.data(), stream.GetWrittenSize());
    return true;
}

void* CreateCollisionMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size)
{
    if (bytes == nullptr || size <= 0)
        return nullptr;
    CookingStream stream(bytes, uint32_t(size));
    if (convex)
        return pk::createConvexMesh(stream.GetData(), stream.GetWrittenSize());
    return pk::createTriangleMesh(stream.GetData(), stream.GetWrittenSize());
}

void* CreateSharedCollisionMesh(Mesh& mesh, bool convex)
{
    if (convex)
        return CreateConvexCollisionMesh(mesh, MeshCookingOptions());
    return CreateTriangleCollisionMesh(mesh, MeshCookingOptions());
}

void ReleaseTriangleCollisionMesh(void* mesh)
{
    if (mesh)
        static_cast<pk::TriangleMesh*>(mesh)->release();
}

void ReleaseConvexCollisionMesh(void* mesh)
{
    if (mesh)
        static_cast<pk::ConvexMesh*>(mesh)->release();
}
