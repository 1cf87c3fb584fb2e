#pragma once
// What the core asks of the 3D physics module through GetPhysicsInterface (null while the
// module is absent). The module derives its implementation from this class.
#include <cstddef>
#include <cstdint>

class Mesh;
class Object;
class GameObject;
template<class T, size_t Align> class dynamic_array;

// A collider as a primitive for other modules' geometry (navigation building): kind 0 mesh,
// 1 box, 2 sphere, 3 capsule (standing along its local y axis); position and rotation in world
// space, size the full extent along the three local axes.
struct ColliderShapeDescription
{
    Object* collider = nullptr;
    int32_t kind = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float size[3] = {0, 0, 0};
    Mesh* mesh = nullptr;
};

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
    // A shape of the kind made from stored cooked bytes; null when they are not whole, valid bytes
    // of the module's own format.
    virtual void* CreateMeshShapeFromBytes(MeshShapeKind kind, const uint8_t* bytes, int32_t size) { return nullptr; }

    // False for a null object, an object that is no collider, a mesh collider without a mesh and
    // kinds that have no primitive form.
    virtual bool GetColliderShapeDescription(Object* collider, ColliderShapeDescription& out) { return false; }
    // Appends the colliders of the game object and its children; without includeDisabled, every
    // disabled collider in the array is then removed (the order is not kept).
    virtual void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Object*, 16>& out) {}

    // A body's pose and motion, set and read in this order: position, rotation, velocity, angular
    // velocity.
    struct RigidbodyState
    {
        float position[3] = {0, 0, 0};
        float rotation[4] = {0, 0, 0, 1};
        float velocity[3] = {0, 0, 0};
        float angularVelocity[3] = {0, 0, 0};
    };
    virtual void SetRigidbodyState(Object& body, const RigidbodyState& state) {}
    virtual void GetRigidbodyState(Object& body, RigidbodyState& out) {}
    virtual void SetCapsuleHeight(Object& capsule, float height) {}
    // The collider's material and the mesh collider's mesh; none for other objects.
    virtual int32_t GetColliderMaterialID(Object& collider) { return 0; }
    virtual int32_t GetMeshColliderMeshID(Object& collider) { return 0; }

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
