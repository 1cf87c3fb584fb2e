#pragma once
// What other areas ask of the 3D physics module through GetPhysicsInterface (null while the
// module is absent). The module derives its implementation from this class; the operations stand
// in the module's slot order. The base answers as a world without physics would (nothing found,
// nothing made, bodies at rest), so that stand-ins override only what they play.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class Mesh;
class Object;
class GameObject;
struct Matrix4x4f;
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

// The mesh's two shared collision meshes.
enum MeshShapeKind : int32_t
{
    kMeshShapeKind0 = 0,  // the triangle mesh
    kMeshShapeKind1 = 1,  // the convex hull
    kMeshShapeKindCount = 2,
};

// A grid of height samples for the terrain's collision: rows × columns samples, row-major, each
// a signed 16-bit height, a material index whose top bit flips the cell's diagonal, and a second
// material index.
struct HeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};
struct HeightFieldDesc
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    const HeightFieldSample* samples = nullptr;
    // Bytes from one sample to the next.
    uint32_t sampleStride = sizeof(HeightFieldSample);
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;
};

class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;

    // 0. Each collider overlapping the box (rotation x, y, z, w) that the layer mask and trigger
    // rule accept, once.
    using ColliderVisitor = void (*)(Object& collider, void* userData);
    virtual void OverlapBoxVisit(const float centre[3], const float halfExtents[3], const float rotation[4], uint32_t layerMask,
                                 int32_t triggerRule, ColliderVisitor visitor, void* userData)
    {
    }
    // 1. False for a null object, an object that is no collider, a mesh collider without a mesh
    // and kinds that have no primitive form.
    virtual bool GetColliderShapeDescription(Object* collider, ColliderShapeDescription& out) { return false; }
    // 2. Appends the colliders of the game object and its children; without includeDisabled,
    // every disabled collider in the array is then removed (the order is not kept).
    virtual void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Object*, 16>& out) {}

    // 3, 4. A body's pose and motion, set and read in this order: position, rotation, velocity,
    // angular velocity.
    struct RigidbodyState
    {
        float position[3] = {0, 0, 0};
        float rotation[4] = {0, 0, 0, 1};
        float velocity[3] = {0, 0, 0};
        float angularVelocity[3] = {0, 0, 0};
    };
    virtual void SetRigidbodyState(Object& body, const RigidbodyState& state) {}
    virtual void GetRigidbodyState(Object& body, RigidbodyState& out) {}
    // 5. A body's linear velocity.
    virtual void GetRigidbodyVelocity(Object& body, float velocity[3])
    {
        velocity[0] = velocity[1] = velocity[2] = 0.0f;
    }
    // 6. The scene's gravity in world space, in units per second squared.
    virtual void GetGravity(float gravity[3])
    {
        gravity[0] = 0.0f;
        gravity[1] = -9.81f;
        gravity[2] = 0.0f;
    }
    // 7.
    virtual bool IsRigidbodyKinematic(Object& body) { return false; }
    // 8.
    virtual void SetCapsuleHeight(Object& capsule, float height) {}
    // 9. The script object of a collision record as the receiving side sees it (the managed
    // runtime's object pointer); null without one.
    virtual void* CreateCollisionScriptObject(const void* collisionRecord) { return nullptr; }
    // 10, 11. The collider's material and the mesh collider's mesh; none for other objects.
    virtual int32_t GetColliderMaterialID(Object& collider) { return 0; }
    virtual int32_t GetMeshColliderMeshID(Object& collider) { return 0; }

    // 12. A mesh cooked into the module's convex hull (convex) or triangle mesh, the transform's
    // 3×3 block baked in when transformType is not 0 (null stands for the identity), inflated by
    // skinWidth; the caller owns the handle, null on failure.
    virtual void* CreatePhysXMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f* transform, int32_t transformType, float skinWidth)
    {
        return nullptr;
    }
    // 13. The cooked bytes of the mesh; false, with out emptied, on failure.
    virtual bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool alternatePlatform, dynamic_array<uint8_t, 16>& out) { return false; }
    // 14. Drops the caller's reference to any object the module handed out (meshes, height fields).
    virtual void ReleaseObject(void* object) {}
    // 15. Null, logged by the module, for a descriptor it refuses.
    virtual void* CreateHeightField(const HeightFieldDesc& desc) { return nullptr; }
    // 16, 17. Drop the mesh's reference to a shared triangle mesh or convex hull.
    virtual void ReleaseTriangleMesh(void* mesh) {}
    virtual void ReleaseConvexMesh(void* mesh) {}
    // 18. A mesh made from stored cooked bytes; null when they are not whole, valid bytes of the
    // module's own format.
    virtual void* CreatePhysXMeshFromBytes(bool convex, const uint8_t* bytes, int32_t size) { return nullptr; }
    // 19. Frees a buffer the module allocated with plain new.
    virtual void FreeBuffer(void* buffer) {}

    // 20-22. Pending transform changes pushed into the scene when automatic sync is on, and that
    // setting, which queries from worker threads need off.
    virtual void AutoSyncTransforms() {}
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool) {}

    // 23. Writes the sub-field's rows × columns samples into a height field from CreateHeightField
    // in place, from (startRow, startColumn); the shapes over it take in the new heights, their
    // bounds only growing. False, logged by the module, when the block does not fit the field.
    virtual bool ModifyHeightField(void* heightField, uint32_t startRow, uint32_t startColumn, const HeightFieldDesc& subField) { return false; }
};

// The 3D physics module's interface, or the base class's answers while the module is absent.
inline PhysicsModuleInterface& GetPhysicsModule()
{
    return ModuleOrNullObject(GetPhysicsInterface());
}
