#pragma once
// What the core asks of the 3D physics module through GetPhysicsInterface (null while the
// module is absent). The module derives its implementation from this class.
#include <cstdint>

class Mesh;
class Object;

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

    // Queries of other modules on a rigid body (an object of the physics module's body class).
    // Until bodies simulate, a body moves only with its transform: it is not kinematic and has no
    // velocity of its own, and no transform waits to be synchronised.
    virtual void AutoSyncTransforms() {}
    // The physics settings' automatic transform sync, which queries from worker threads need off.
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool) {}
    virtual bool IsRigidbodyKinematic(Object& body) { return false; }
    virtual void GetRigidbodyVelocity(Object& body, float velocity[3])
    {
        velocity[0] = velocity[1] = velocity[2] = 0.0f;
    }
    // The scene's gravity in world space, in units per second squared; the module's default
    // until it reports the physics settings.
    virtual void GetGravity(float gravity[3])
    {
        gravity[0] = 0.0f;
        gravity[1] = -9.81f;
        gravity[2] = 0.0f;
    }
};
