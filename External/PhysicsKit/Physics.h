#pragma once
// The physics object: creates materials, shapes, actors and scenes and counts what it created.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/Shape.h"

class btDefaultCollisionConfiguration;

namespace pk
{
class Foundation;
class Joint;
class RigidActor;
class Material;
class RigidStatic;
class RigidDynamic;
class Scene;
struct SceneDesc;
struct KitObjectPools;

struct TolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
    bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

// Most shapes and materials one physics object holds at a time.
const uint32_t kMaxShapes = 262143;
const uint32_t kMaxMaterials = 65535;

class Physics
{
public:
    Material* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    uint32_t getNbMaterials() const { return uint32_t(m_Materials.size()); }
    // Materials in creation order, from startIndex; the number written.
    uint32_t getMaterials(Material** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    Shape* createShape(const Geometry& geometry, Material& material, uint32_t flags = kSimulationShape | kSceneQueryShape);
    uint32_t getNbShapes() const { return m_ShapeCount + m_ReservedShapeCount; }
    // Tests reach the shape limit without making a quarter of a million shapes: the reserved
    // shapes count towards the limit and the count until the physics object goes.
    void setReservedShapeCountForTesting(uint32_t count) { m_ReservedShapeCount = count; }
    RigidStatic* createRigidStatic(const Transform& pose);
    RigidDynamic* createRigidDynamic(const Transform& pose);
    // Tests see how callers cope with a kit out of memory: while set, no actor is made.
    void setRefuseActorsForTesting(bool refuse) { m_RefuseActors = refuse; }
    Scene* createScene(const SceneDesc& desc);
    uint32_t getNbScenes() const { return m_Scene ? 1 : 0; }
    const TolerancesScale& getTolerancesScale() const { return m_Scale; }
    Foundation& getFoundation() const { return m_Foundation; }
    // The visual debugger is not supported: there is never a connection.
    bool isVisualDebuggerConnected() const { return false; }
    void release();

    // Kit internals.
    void onMaterialReleased(Material& material);
    void onShapeReleased(Shape& shape);
    void onSceneReleased() { m_Scene = nullptr; }
    // The collision configuration of a new scene: the one the last released scene left, when it
    // was kept, else a new one (null when out of memory).
    btDefaultCollisionConfiguration* takeCollisionConfiguration();
    // A released scene's configuration. Its contact and pair-algorithm pools are large and every
    // block of them is written when they are made, so a configuration whose blocks all came back
    // is kept for the next scene instead of being made again; any other is destroyed.
    void keepCollisionConfiguration(btDefaultCollisionConfiguration* configuration);
    void onJointCreated(Joint& joint) { m_Joints.push_back(&joint); }
    void onJointReleased(Joint& joint);
    // The actor goes: joints that hold it lose it (and leave the simulation until given another).
    void onActorReleased(const RigidActor& actor);
    const std::vector<Joint*>& joints() const { return m_Joints; }
    // Where the actors' bodies and the primitive shapes' library objects live; null when there was
    // no memory for it, and the library allocates each of them itself.
    KitObjectPools* objectPools() { return m_ObjectPools; }

private:
    friend Physics* createPhysics(uint32_t, Foundation&, const TolerancesScale&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    Physics(Foundation& foundation, const TolerancesScale& scale);
    ~Physics();

    Foundation& m_Foundation;
    TolerancesScale m_Scale;
    std::vector<Material*> m_Materials;
    uint32_t m_ShapeCount = 0;
    uint32_t m_ReservedShapeCount = 0;
    bool m_RefuseActors = false;
    uint32_t m_NextShapeId = 1;
    Scene* m_Scene = nullptr;
    btDefaultCollisionConfiguration* m_SpareCollisionConfiguration = nullptr;
    std::vector<Joint*> m_Joints;
    KitObjectPools* m_ObjectPools = nullptr;
};

// Null when the version is not the kit's, the foundation is not the live one, the scale is not
// valid or a physics object already exists.
Physics* createPhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale);
} // namespace pk
