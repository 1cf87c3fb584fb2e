/*
 * Creates the single physics object and, through it, the materials, shapes, actors and scene,
 * enforcing the limits on their number. Creation checks its input first and returns null on
 * refusal. Materials are reference-counted and call back here when the last reference goes, while
 * joints and shapes report their release so that the lists and counts stay right. A collision
 * configuration passes from a released scene to the next one through a single spare slot. Release
 * works from the outside in: the scene, then the joints, then the object with whatever materials
 * and spare configuration it still holds.
 */
#include "External/PhysicsKit/Physics.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <LinearMath/btPoolAllocator.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/KitObjectPools.h"
#include "External/PhysicsKit/Joint.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
// Set by createPhysics and cleared by Physics::release, after which another physics object may be
// created. Nothing locks it, so creation and release must not race.
Physics* s_Physics = nullptr;

bool IsFiniteNonNegative(float value) { return std::isfinite(value) && value >= 0.0f; }

// Slots in the collision configuration's pools of contact manifolds and pair algorithms. The pools
// are made whole and written through at once (Bullet's default of 4,096 each is 4.4 MB, 3.4-3.8 ms
// of page faults at engine start); pairs beyond them are allocated one by one from the heap,
// which a scene of a thousand touching bodies does only as its pairs first meet.
const int kPooledContactManifolds = 1024;
const int kPooledPairAlgorithms = 1024;
} // namespace

Physics* createPhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale)
{
    if (&foundation != getFoundation())
        return nullptr;
    if (version != kKitVersion && version != kKitVersionCompatible)
    {
        foundation.report(kInvalidParameter, __FILE__, __LINE__, "createPhysics: version mismatch (0x%08x)", version);
        return nullptr;
    }
    // isValid tests only for values above zero, which infinity passes; the finite checks close
    // that gap.
    if (!scale.isValid() || !std::isfinite(scale.length) || !std::isfinite(scale.mass) || !std::isfinite(scale.speed))
    {
        foundation.report(kInvalidParameter, __FILE__, __LINE__, "createPhysics: invalid parameter");
        return nullptr;
    }
    if (s_Physics)
    {
        foundation.report(kInvalidOperation, __FILE__, __LINE__, "createPhysics: a physics object already exists");
        return nullptr;
    }
    s_Physics = kitNew<Physics>(foundation, scale);
    return s_Physics;
}

Physics::Physics(Foundation& foundation, const TolerancesScale& scale)
    : m_Foundation(foundation), m_Scale(scale), m_ObjectPools(kitNew<KitObjectPools>())
{
}

Physics::~Physics()
{
    // Deletes the remaining materials directly, whatever their reference counts. Going through
    // releaseReference would call onMaterialReleased and erase from the vector while it is being
    // walked.
    for (Material* material : m_Materials)
        kitDelete(material);
    kitDelete(m_SpareCollisionConfiguration);
    kitDelete(m_ObjectPools);
}

btDefaultCollisionConfiguration* Physics::takeCollisionConfiguration()
{
    btDefaultCollisionConfiguration* configuration = m_SpareCollisionConfiguration;
    // The caller takes ownership. Emptying the slot keeps a configuration from being handed out
    // twice.
    m_SpareCollisionConfiguration = nullptr;
    if (configuration)
        return configuration;
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kPooledContactManifolds;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPooledPairAlgorithms;
    return kitNew<btDefaultCollisionConfiguration>(info);
}

void Physics::keepCollisionConfiguration(btDefaultCollisionConfiguration* configuration)
{
    if (!configuration)
        return;
    const btPoolAllocator* manifolds = configuration->getPersistentManifoldPool();
    const btPoolAllocator* algorithms = configuration->getCollisionAlgorithmPool();
    // A free count below the maximum, say 1023 of 1024, means a block is still in use somewhere,
    // and such a pool must not pass to another scene.
    const bool allReturned = manifolds->getFreeCount() == manifolds->getMaxCount() && algorithms->getFreeCount() == algorithms->getMaxCount();
    // There is one slot; overwriting an occupied one would leak the configuration in it.
    if (allReturned && !m_SpareCollisionConfiguration)
    {
        m_SpareCollisionConfiguration = configuration;
        return;
    }
    kitDelete(configuration);
}

void Physics::release()
{
    // The scene goes first because its destructor hands its configuration back to this object
    // through keepCollisionConfiguration.
    if (m_Scene)
        m_Scene->release();
    // Joints their owners kept go with the physics object.
    while (!m_Joints.empty())
        m_Joints.back()->release();
    s_Physics = nullptr;
    kitDelete(this);
}

void Physics::onJointReleased(Joint& joint)
{
    m_Joints.erase(std::remove(m_Joints.begin(), m_Joints.end(), &joint), m_Joints.end());
}

void Physics::onActorReleased(const RigidActor& actor)
{
    // m_Joints is walked directly, so onActorGone must not create or release joints.
    for (Joint* joint : m_Joints)
        joint->onActorGone(actor);
}

Material* Physics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    PK_CHECK_PARAM_RETURN(IsFiniteNonNegative(staticFriction) && IsFiniteNonNegative(dynamicFriction) &&
                              IsFiniteNonNegative(restitution) && restitution <= 1.0f,
                          "Physics::createMaterial", nullptr);
    // A material stays in the list until its last reference goes, so one its creator has released
    // but a shape still uses counts towards the limit.
    if (m_Materials.size() >= kMaxMaterials)
    {
        PK_REPORT(kInvalidOperation, "Physics::createMaterial: more than %u materials", kMaxMaterials);
        return nullptr;
    }
    // The new material starts with one reference, which is the creator's and is dropped by
    // Material::release.
    Material* material = kitNew<Material>(*this, staticFriction, dynamicFriction, restitution);
    m_Materials.push_back(material);
    PK_CALL_LOG("Physics::createMaterial(%g, %g, %g)", staticFriction, dynamicFriction, restitution);
    return material;
}

uint32_t Physics::getMaterials(Material** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t written = 0;
    // With five materials, a start index of 3 and room for eight, two are written. A start index
    // past the end writes none. Releasing a material shifts the indices after it.
    for (uint32_t i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

void Physics::onMaterialReleased(Material& material)
{
    m_Materials.erase(std::remove(m_Materials.begin(), m_Materials.end(), &material), m_Materials.end());
}

Shape* Physics::createShape(const Geometry& geometry, Material& material, uint32_t flags)
{
    PK_CHECK_PARAM_RETURN(geometry.isValid(), "Physics::createShape", nullptr);
    if (getNbShapes() >= kMaxShapes)
    {
        PK_REPORT(kInvalidOperation, "Physics::createShape: more than %u shapes", kMaxShapes);
        return nullptr;
    }
    // Ids start at 1 and count upwards without reusing those of released shapes.
    Shape* shape = kitNew<Shape>(*this, m_NextShapeId++, geometry, material, flags);
    ++m_ShapeCount;
    return shape;
}

// The count is unsigned, so this must be called exactly once per created shape; one call too many
// would wrap it and block createShape.
void Physics::onShapeReleased(Shape&) { --m_ShapeCount; }

RigidStatic* Physics::createRigidStatic(const Transform& pose)
{
    PK_CHECK_PARAM_RETURN(pose.isValid(), "Physics::createRigidStatic", nullptr);
    // Refusal for tests is silent: null comes back without a report. The actor made otherwise
    // belongs to no scene until Scene::addActor.
    if (m_RefuseActors)
        return nullptr;
    return kitNew<RigidStatic>(*this, pose);
}

RigidDynamic* Physics::createRigidDynamic(const Transform& pose)
{
    PK_CHECK_PARAM_RETURN(pose.isValid(), "Physics::createRigidDynamic", nullptr);
    if (m_RefuseActors)
        return nullptr;
    return kitNew<RigidDynamic>(*this, pose);
}

Scene* Physics::createScene(const SceneDesc& desc)
{
    PK_CHECK_PARAM_RETURN(desc.isValid(), "Physics::createScene", nullptr);
    if (m_Scene)
    {
        // The library's contact and pair callbacks are process-wide: one scene at a time.
        PK_REPORT(kInvalidOperation, "Physics::createScene: a scene already exists");
        return nullptr;
    }
    m_Scene = kitNew<Scene>(*this, desc);
    PK_CALL_LOG("Physics::createScene(flags %u)", desc.flags);
    return m_Scene;
}

// Materials.

float combineCoefficients(float a, CombineMode modeA, float b, CombineMode modeB)
{
    // The numeric order of the enum decides which mode wins, so renumbering it changes the
    // behaviour of mixed pairs. For 0.4 with average and 0.8 with multiply, multiply wins and
    // gives 0.32; had both been average the result would be 0.6.
    switch (modeA > modeB ? modeA : modeB)
    {
        case kCombineMin: return a < b ? a : b;
        case kCombineMultiply: return a * b;
        case kCombineMax: return a > b ? a : b;
        case kCombineAverage:
        default: return (a + b) * 0.5f;
    }
}

void Material::setStaticFriction(float value)
{
    // A refused value leaves the old one in place. Static and dynamic friction are not checked
    // against each other.
    PK_CHECK_PARAM(IsFiniteNonNegative(value), "Material::setStaticFriction");
    m_StaticFriction = value;
    PK_CALL_LOG("Material::setStaticFriction(%g)", value);
}

void Material::setDynamicFriction(float value)
{
    PK_CHECK_PARAM(IsFiniteNonNegative(value), "Material::setDynamicFriction");
    m_DynamicFriction = value;
    PK_CALL_LOG("Material::setDynamicFriction(%g)", value);
}

void Material::setRestitution(float value)
{
    PK_CHECK_PARAM(IsFiniteNonNegative(value) && value <= 1.0f, "Material::setRestitution");
    m_Restitution = value;
    PK_CALL_LOG("Material::setRestitution(%g)", value);
}

void Material::setFrictionCombineMode(CombineMode mode)
{
    PK_CHECK_PARAM(mode >= kCombineAverage && mode <= kCombineMax, "Material::setFrictionCombineMode");
    m_FrictionCombine = mode;
}

void Material::setRestitutionCombineMode(CombineMode mode)
{
    PK_CHECK_PARAM(mode >= kCombineAverage && mode <= kCombineMax, "Material::setRestitutionCombineMode");
    m_RestitutionCombine = mode;
}

void Material::release()
{
    // Keeps a repeated release from dropping a reference that belongs to a shape. With one shape
    // attached the count goes from 2 to 1, a second release is ignored, and the shape's own drop
    // brings it to 0.
    if (m_Released)
        return;
    m_Released = true;
    releaseReference();
}

void Material::releaseReference()
{
    if (--m_References != 0)
        return;
    // The material leaves the physics object's list before it is deleted, so the list does not
    // keep a dangling pointer. Nothing may touch the object after this.
    m_Physics.onMaterialReleased(*this);
    kitDelete(this);
}
} // namespace pk
