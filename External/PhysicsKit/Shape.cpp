/*
 * Turns a kit geometry into a Bullet collision shape and keeps the two in step while the shape
 * moves between actors, geometries and materials. The constructor takes references to the material
 * and the mesh, then builds the Bullet shape; the destructor undoes this in reverse. Changes that
 * a scene has to notice go through the owning actor, and those that would disturb a running step
 * are refused with a report. Primitives come from the physics object's pools when it has them, so
 * creation and destruction both ask the same physics object.
 */
#include "External/PhysicsKit/Shape.h"

#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/HeightField.h"
#include "External/PhysicsKit/Internal/HeightFieldShape.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/KitObjectPools.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
bool IsPositiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }
bool IsUsableScale(const Vec3& s) { return s.isFinite() && s.x != 0.0f && s.y != 0.0f && s.z != 0.0f; }

// Takes a reference only on the mesh that the type selects; primitives and null pointers pass
// through untouched. ReleaseMesh mirrors it branch by branch, so a new mesh kind needs an entry in
// both.
void AcquireMesh(const Geometry& g, Shape* shape)
{
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        g.convexMesh->acquireReference();
    else if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        g.triangleMesh->acquireReference();
    else if (g.type == kGeometryHeightField && g.heightField)
    {
        g.heightField->acquireReference();
        g.heightField->addShapeInternal(shape);
    }
}

void ReleaseMesh(const Geometry& g, Shape* shape)
{
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        g.convexMesh->release();
    else if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        g.triangleMesh->release();
    else if (g.type == kGeometryHeightField && g.heightField)
    {
        // Unregisters while this shape's reference still keeps the field alive, because the
        // release after it may be the last.
        g.heightField->removeShapeInternal(shape);
        g.heightField->release();
    }
}
} // namespace

bool Geometry::isValid() const
{
    // Only the fields the type uses are read, so stale values in the others do no harm.
    switch (type)
    {
        case kGeometrySphere: return IsPositiveFinite(radius);
        // A half height of zero passes: the segment shrinks to a point and the capsule is as round
        // as a sphere.
        case kGeometryCapsule: return IsPositiveFinite(radius) && std::isfinite(halfHeight) && halfHeight >= 0.0f;
        case kGeometryBox: return IsPositiveFinite(halfExtents.x) && IsPositiveFinite(halfExtents.y) && IsPositiveFinite(halfExtents.z);
        case kGeometryConvexMesh: return convexMesh != nullptr && IsUsableScale(meshScale);
        case kGeometryTriangleMesh: return triangleMesh != nullptr && IsUsableScale(meshScale);
        case kGeometryHeightField: return heightField != nullptr && IsPositiveFinite(heightScale) && IsPositiveFinite(rowScale) && IsPositiveFinite(columnScale);
    }
    // Reached by a type value without an enumerator, such as 1.
    return false;
}

namespace
{
// Primitive shapes take a slot of the physics object's pool.
template<class T, class... Args>
btCollisionShape* MakePrimitive(Physics& physics, Args&&... args)
{
    KitObjectPools* pools = physics.objectPools();
    return pools ? pools->primitiveShapes.make<T>(std::forward<Args>(args)...) : new T(std::forward<Args>(args)...);
}

void DestroyBulletShape(Physics& physics, btCollisionShape* shape)
{
    // Has to make the same choice as MakePrimitive. The pointer may be null, as on a shape's first
    // build, or a hull or triangle mesh shape that came from plain new.
    if (KitObjectPools* pools = physics.objectPools())
        pools->primitiveShapes.destroy(shape);
    else
        delete shape;
}
} // namespace

Shape::Shape(Physics& physics, uint32_t id, const Geometry& geometry, Material& material, uint32_t flags)
    : m_Physics(physics), m_Id(id), m_Geometry(geometry), m_Material(&material), m_Flags(flags)
{
    material.acquireReference();
    AcquireMesh(m_Geometry, this);
    buildBulletShape();
}

Shape::~Shape()
{
    // The Bullet shape goes first because a scaled triangle mesh shape points into the mesh whose
    // reference is dropped next.
    DestroyBulletShape(m_Physics, m_Bullet);
    ReleaseMesh(m_Geometry, this);
    m_Material->releaseReference();
}

btConvexShape* Shape::convexShape() const
{
    // The cast holds because sphere, capsule, box and hull all derive from btConvexShape; a new
    // concave type must be added to this test.
    const bool concave = m_Geometry.type == kGeometryTriangleMesh || m_Geometry.type == kGeometryHeightField;
    return concave ? nullptr : static_cast<btConvexShape*>(m_Bullet);
}

bool Shape::buildBulletShape()
{
    // The replacement is built before the old shape is destroyed, so when nothing is built the old
    // one stays and the result is false.
    btCollisionShape* shape = nullptr;
    const btVector3 scale(m_Geometry.meshScale.x, m_Geometry.meshScale.y, m_Geometry.meshScale.z);
    switch (m_Geometry.type)
    {
        case kGeometryConvexMesh:
        {
            // A copy per shape: the scale lives in the library's hull, not in the shared mesh.
            const ConvexMesh& mesh = *m_Geometry.convexMesh;
            btConvexHullShape* hull = new btConvexHullShape(&mesh.getVertices()[0].x, int(mesh.getNbVertices()), sizeof(Vec3));
            hull->setMargin(0.0f);
            hull->setLocalScaling(scale);
            shape = hull;
            break;
        }
        // Only the scale belongs to this shape; the triangle tree is the mesh's own and is shared
        // by reference.
        case kGeometryTriangleMesh: shape = new btScaledBvhTriangleMeshShape(m_Geometry.triangleMesh->bvhShape(), scale); break;
        case kGeometryHeightField: shape = createHeightFieldShape(m_Geometry); break;
        case kGeometrySphere: shape = MakePrimitive<btSphereShape>(m_Physics, m_Geometry.radius); break;
        // Bullet wants the full distance between the cap centres: a half height of 0.7 is passed
        // as 1.4, and with radius 0.3 the capsule is 2.0 long.
        case kGeometryCapsule: shape = MakePrimitive<btCapsuleShapeX>(m_Physics, m_Geometry.radius, 2.0f * m_Geometry.halfHeight); break;
        case kGeometryBox:
            shape = MakePrimitive<btBoxShape>(m_Physics, btVector3(m_Geometry.halfExtents.x, m_Geometry.halfExtents.y, m_Geometry.halfExtents.z));
            break;
    }
    if (!shape)
        return false;
    shape->setUserPointer(this);
    DestroyBulletShape(m_Physics, m_Bullet);
    m_Bullet = shape;
    return true;
}

void Shape::setGeometry(const Geometry& geometry)
{
    PK_CHECK_PARAM(geometry.isValid() && geometry.type == m_Geometry.type, "Shape::setGeometry");
    RigidActor* actor = m_Actor;
    // The running step still points at the shape's collision object, which a new geometry frees.
    if (actor && actor->getScene() && actor->getScene()->isSimulating())
    {
        PK_REPORT(kInvalidOperation, "Shape::setGeometry: not allowed while the scene simulates");
        return;
    }
    if (actor)
        actor->detachShape(*this);
    // The new mesh is held before the old one goes: both may be the same mesh.
    AcquireMesh(geometry, this);
    ReleaseMesh(m_Geometry, this);
    m_Geometry = geometry;
    buildBulletShape();
    if (actor)
        actor->attachShape(*this);
}

void Shape::onHeightFieldModified()
{
    // The Bullet shape is refreshed in place and before the actor is told, since the actor's boxes
    // are computed from its bounds.
    refreshHeightFieldShapeBounds(*m_Bullet);
    // The actor's compound and the scene's trees box the shape again.
    if (m_Actor)
        m_Actor->updateChildPose(*this);
}

void Shape::setLocalPose(const Transform& pose)
{
    PK_CHECK_PARAM(pose.isValid(), "Shape::setLocalPose");
    m_LocalPose = pose;
    if (m_Actor)
        m_Actor->updateChildPose(*this);
}

void Shape::setMaterial(Material& material)
{
    // Acquiring first matters when the same material is set again: a count of 1 goes to 2 and back
    // instead of touching zero.
    material.acquireReference();
    m_Material->releaseReference();
    m_Material = &material;
}

void Shape::setSimulationFilterData(const FilterData& data)
{
    Scene* scene = m_Actor ? m_Actor->getScene() : nullptr;
    if (scene && scene->isSimulating())
    {
        PK_REPORT(kInvalidOperation, "Shape::setSimulationFilterData: not allowed while the scene simulates");
        return;
    }
    m_SimulationFilter = data;
    PK_CALL_LOG("Shape::setSimulationFilterData(%u, %u, %u, %u)", data.word0, data.word1, data.word2, data.word3);
    if (scene)
        scene->onShapeFilterChanged(*this);
}

void Shape::setFlags(uint32_t flags)
{
    m_Flags = flags;
    if (m_Actor && m_Actor->getScene())
        m_Actor->getScene()->onShapeFilterChanged(*this);
}

void Shape::setContactOffset(float offset)
{
    // The contact offset stays strictly above the rest offset, so raising both starts here: from
    // 0.02 and 0, going to 0.05 and 0.03 works only with the contact offset first.
    PK_CHECK_PARAM(std::isfinite(offset) && offset > m_RestOffset, "Shape::setContactOffset");
    m_ContactOffset = offset;
}

void Shape::setRestOffset(float offset)
{
    // Lowering both starts here instead: from 0.05 and 0.03 down to 0.02 and 0.01, a contact
    // offset of 0.02 would fail against the old 0.03.
    PK_CHECK_PARAM(std::isfinite(offset) && offset < m_ContactOffset, "Shape::setRestOffset");
    m_RestOffset = offset;
}

void Shape::release()
{
    // The actor lets go and the physics object is told while the shape is still whole; the pointer
    // is dead after the delete.
    if (m_Actor)
        m_Actor->detachShape(*this);
    m_Physics.onShapeReleased(*this);
    kitDelete(this);
}
} // namespace pk
