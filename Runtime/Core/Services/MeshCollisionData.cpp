/*
 * Keeps at most one cooked physics shape per kind in a small array, where null means not cooked
 * yet. GetShape fills an empty slot on demand, AdoptStoredShape fills it from saved bytes, and
 * Release empties both. Kind 0 is freed as a triangle mesh and kind 1 as a convex mesh, so the
 * slot index must match the shape's type.
 */
#include "Runtime/Core/Services/MeshCollisionData.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include <cstdint>

void MeshCollisionData::Initialize()
{
    m_Shapes[kMeshShapeKind0] = nullptr;
    m_Shapes[kMeshShapeKind1] = nullptr;
    m_Dirty = false;
}

void MeshCollisionData::FlagDirty()
{
    // Only a mark is set: the shapes stay held, and GetShape keeps returning them while the flag
    // is up.
    if (m_Shapes[kMeshShapeKind0] != nullptr || m_Shapes[kMeshShapeKind1] != nullptr)
        m_Dirty = true;
}

void* MeshCollisionData::GetShape(Mesh& mesh, MeshShapeKind kind)
{
    if (m_Shapes[kind] == nullptr)
        m_Shapes[kind] = GetPhysicsModule().CreatePhysXMesh(mesh, kind == kMeshShapeKind1, false, nullptr, 0, 0.0f);
    return m_Shapes[kind];
}

void MeshCollisionData::PrepareShapes(Mesh& mesh, uint32_t flags)
{
    if (flags & kPrepareKind0)
        GetShape(mesh, kMeshShapeKind0);
    if (flags & kPrepareKind1)
        GetShape(mesh, kMeshShapeKind1);
}

void MeshCollisionData::AdoptStoredShape(MeshShapeKind kind, const uint8_t* bytes, size_t size)
{
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    void* shape = nullptr;
    // The module takes the size as int32_t, so a larger one is refused before the cast could
    // change it.
    if (physics != nullptr && size != 0 && size <= size_t(INT32_MAX))
        shape = physics->CreatePhysXMeshFromBytes(kind == kMeshShapeKind1, bytes, int32_t(size));
    if (m_Shapes[kind] != nullptr && physics != nullptr)
    {
        if (kind == kMeshShapeKind0)
            physics->ReleaseTriangleMesh(m_Shapes[kind]);
        else
            physics->ReleaseConvexMesh(m_Shapes[kind]);
    }
    m_Shapes[kind] = shape;
}

void MeshCollisionData::Release()
{
    // Shapes exist only when a physics module cooked them; if it has gone since, its shapes went
    // with it.
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics != nullptr && m_Shapes[kMeshShapeKind0] != nullptr)
        physics->ReleaseTriangleMesh(m_Shapes[kMeshShapeKind0]);
    if (physics != nullptr && m_Shapes[kMeshShapeKind1] != nullptr)
        physics->ReleaseConvexMesh(m_Shapes[kMeshShapeKind1]);
    m_Shapes[kMeshShapeKind0] = nullptr;
    m_Shapes[kMeshShapeKind1] = nullptr;
}
