#pragma once
// What the core asks of the 3D physics module through GetPhysicsInterface (null while the
// module is absent). The module derives its implementation from this class.
#include <cstdint>

class Mesh;

enum MeshShapeKind : int32_t
{
    kMeshShapeKind0 = 0,
    kMeshShapeKind1 = 1,
    kMeshShapeKindCount = 2,
};

class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;
    // A shape of the kind cooked from the mesh with default cooking settings; null on failure.
    // The handle is the module's.
    virtual void* CreateSharedMeshShape(Mesh& mesh, MeshShapeKind kind) = 0;
    virtual void ReleaseMeshShapeKind0(void* shape) = 0;
    virtual void ReleaseMeshShapeKind1(void* shape) = 0;
};
