/*
 * Wraps a Bullet rigid body as an actor with a list of shapes and translates poses, mass, forces
 * and sleep between the two. Bullet's body frame sits at the centre of mass, so poses and child
 * transforms pass through bodyOffset() on their way in and out. A change of shapes or offset
 * updates the compound first, then refreshCollisionShape picks what the body really collides with,
 * then the scene is told. Dynamic actors need prepareStep before a simulation step and finishStep
 * after it. A process-wide counter records motion and sleep changes, so that holders of copied
 * states can tell when these are stale.
 */
#include "External/PhysicsKit/Actor.h"

#include <algorithm>
#include <atomic>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/KitObjectPools.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
namespace
{
// Only ever counts up, so a reader compares it with the value it saw last. The relaxed order makes
// the count itself atomic but orders no other memory: seeing a new value does not prove that the
// body's new data is visible to another thread.
std::atomic<uint64_t> s_MotionChanges{0};

// What an actor without shapes collides with: its bounds are a point at the body, where an empty
// compound's would span everything and pair every shapeless body with every other one.
btEmptyShape& ShapelessBody()
{
    // One instance serves all actors without shapes, so no actor may delete or alter it.
    static btEmptyShape shape;
    return shape;
}
} // namespace

uint64_t motionChangeCount() { return s_MotionChanges.load(std::memory_order_relaxed); }
void noteMotionChange() { s_MotionChanges.fetch_add(1, std::memory_order_relaxed); }

namespace
{
// Every wake goes through here: it may end a body's sleep, which copies of sleep states must learn.
void Activate(btRigidBody& body)
{
    // The argument forces the wake: without it Bullet ignores the call for static and kinematic
    // bodies. The call also restarts the rest time that leads to sleep.
    body.activate(true);
    noteMotionChange();
}
} // namespace

RigidActor::RigidActor(Physics& physics, ActorType type, const Transform& pose)
    : m_Physics(physics), m_Type(type)
{
    // Children of a compound that never changes shape count are cheap to test without a tree,
    // but an actor may hold many shapes: keep the library's child tree.
    m_Compound = new btCompoundShape(true, 0);
    // Bullet takes a mass of zero as a static body. The unit mass and inertia of a dynamic actor
    // are starting values that applyMassProperties later overwrites.
    const float mass = type == kActorRigidDynamic ? 1.0f : 0.0f;
    const btVector3 inertia = type == kActorRigidDynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, m_Compound, inertia);
    info.m_startWorldTransform = ToBullet(pose);
    info.m_friction = 0.6f;
    KitObjectPools* pools = m_Physics.objectPools();
    // The destructor makes the same choice between pool and heap, so objectPools() must give the
    // same answer for the whole life of the actor.
    m_Body = pools ? pools->bodies.make<btRigidBody>(info) : new btRigidBody(info);
    m_Body->setUserPointer(this);
    // With no shape attached yet, this swaps the compound given at construction for the shared
    // empty shape.
    refreshCollisionShape();
    refreshPose();
    // Every contact takes its coefficients from the shapes' materials.
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

// The body goes before the compound, which it may still refer to as its collision shape. The
// shapes are not deleted here; release() lets go of them first.
RigidActor::~RigidActor()
{
    if (KitObjectPools* pools = m_Physics.objectPools())
        pools->bodies.destroy(m_Body);
    else
        delete m_Body;
    delete m_Compound;
}

// Destroys the actor, so the caller's pointer is dead afterwards. The order matters: the scene and
// the physics object let go while the actor is still whole, then the shapes go, then the memory.
void RigidActor::release()
{
    noteMotionChange();
    if (m_Scene)
        m_Scene->removeActor(*this);
    m_Physics.onActorReleased(*this);
    // Ends only because releasing a shape takes it out of m_Shapes, as detachShape does. Taking
    // from the back avoids moving the remaining entries.
    while (!m_Shapes.empty())
        m_Shapes.back()->release();
    kitDelete(this);
}

void RigidActor::setGlobalPose(const Transform& pose, bool autowake)
{
    PK_CHECK_PARAM(pose.isValid(), "RigidActor::setGlobalPose");
    if (m_Scene && m_Scene->isSimulating())
    {
        PK_REPORT(kInvalidOperation, "RigidActor::setGlobalPose: not allowed while the scene simulates");
        return;
    }
    // The body stands at the actor's pose times the offset. With the actor at (5, 0, 0) and a
    // centre of mass at (0, 1, 0), unrotated, the body goes to (5, 1, 0); computeGlobalPose takes
    // the offset off again.
    m_Body->setWorldTransform(ToBullet(pose) * ToBullet(bodyOffset()));
    // Bullet derives a kinematic body's velocity from the gap between these two transforms. Moving
    // both makes this a jump without velocity, whereas prepareStep moves only one of them on
    // purpose.
    m_Body->setInterpolationWorldTransform(m_Body->getWorldTransform());
    refreshPose();
    if (autowake && m_Type == kActorRigidDynamic)
        Activate(*m_Body);
    PK_CALL_LOG("RigidActor::setGlobalPose(%g, %g, %g; %g, %g, %g, %g)", pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

// Brings the cached m_Pose back in line with the body. Code that sets the body's transform outside
// a step calls this afterwards, or the cached pose and the scene would keep the old place.
void RigidActor::refreshPose()
{
    m_Pose = computeGlobalPose();
    noteMotionChange();
    if (m_Scene)
        m_Scene->onActorChanged(*this);
}

Transform RigidActor::computeGlobalPose() const
{
    // Most bodies keep their centre of mass at the actor's origin: no offset to take off.
    const Transform offset = bodyOffset();
    if (offset.p.x == 0.0f && offset.p.y == 0.0f && offset.p.z == 0.0f && offset.q.x == 0.0f && offset.q.y == 0.0f && offset.q.z == 0.0f &&
        offset.q.w == 1.0f)
        return FromBullet(m_Body->getWorldTransform());
    // Undoes body = actor * offset by multiplying with the inverse on the right; the order matters
    // as soon as either part is rotated.
    return FromBullet(m_Body->getWorldTransform() * ToBullet(offset).inverse());
}

// A shape belongs to one actor at a time. On false nothing has changed, neither the shape nor the
// actor.
bool RigidActor::attachShape(Shape& shape)
{
    if (shape.getActor())
    {
        PK_REPORT(kInvalidOperation, "RigidActor::attachShape: the shape is on another actor");
        return false;
    }
    if (m_Scene && m_Scene->isSimulating())
    {
        PK_REPORT(kInvalidOperation, "RigidActor::attachShape: not allowed while the scene simulates");
        return false;
    }
    // Owner, list and compound are all updated before the scene is called, so its handler meets a
    // shape that is fully attached.
    shape.setActorInternal(this);
    m_Shapes.push_back(&shape);
    // Children are placed relative to the centre of mass: with an offset of (0, 1, 0), a shape at
    // the actor's origin becomes a child at (0, -1, 0).
    m_Compound->addChildShape(ToBullet(bodyOffset()).inverse() * ToBullet(shape.getLocalPose()), shape.bulletShape());
    if (m_Scene)
        m_Scene->onShapeFilterChanged(shape);
    refreshCollisionShape();
    if (m_Scene)
        m_Scene->onActorChanged(*this);
    return true;
}

// A shape that is not on this actor is ignored without a report.
void RigidActor::detachShape(Shape& shape)
{
    if (shape.getActor() != this)
        return;
    if (m_Scene && m_Scene->isSimulating())
    {
        PK_REPORT(kInvalidOperation, "RigidActor::detachShape: not allowed while the scene simulates");
        return;
    }
    // The scene hears of it first, while the shape still knows its actor and has its place in the
    // compound.
    if (m_Scene)
        m_Scene->onShapeDetached(shape);
    // Bullet fills the gap with the last child. Removing A from A, B, C leaves C, B in the
    // compound but B, C in m_Shapes, so an index into one must not be used on the other.
    m_Compound->removeChildShape(shape.bulletShape());
    m_Shapes.erase(std::remove(m_Shapes.begin(), m_Shapes.end(), &shape), m_Shapes.end());
    shape.setActorInternal(nullptr);
    refreshCollisionShape();
    if (m_Scene)
        m_Scene->onActorChanged(*this);
}

// Copies one page of the list and returns how many entries it wrote. With 5 shapes, a start of 3
// and room for 4 it writes 2; a start past the end writes none.
uint32_t RigidActor::getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t written = 0;
    for (uint32_t i = startIndex; i < m_Shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

// Keeps the compound's child up to date even while the body collides with its single shape
// directly. The new pose may begin or cease to match the body frame, so the collision shape is
// chosen again.
void RigidActor::updateChildPose(const Shape& shape)
{
    const btTransform offsetInverse = ToBullet(bodyOffset()).inverse();
    for (int i = 0; i < m_Compound->getNumChildShapes(); ++i)
        if (m_Compound->getChildShape(i) == shape.bulletShape())
            m_Compound->updateChildTransform(i, offsetInverse * ToBullet(shape.getLocalPose()));
    refreshCollisionShape();
    if (m_Scene)
        m_Scene->onActorChanged(*this);
}

// Chooses between the shared empty shape, the single shape itself and the compound. The shortcut
// saves the compound's extra level but works only when the shape lies exactly in the body's frame,
// since a Bullet body cannot hold a separate pose for its shape.
void RigidActor::refreshCollisionShape()
{
    btCollisionShape* target = m_Compound;
    if (m_Shapes.empty())
        target = &ShapelessBody();
    else if (m_Shapes.size() == 1)
    {
        // The shape's pose seen from the centre of mass. A shape at (0, 1, 0) with the offset also
        // at (0, 1, 0) cancels to identity and is used directly. The comparison is exact, so a
        // rounding error merely falls back to the compound.
        const btTransform child = ToBullet(bodyOffset()).inverse() * ToBullet(m_Shapes[0]->getLocalPose());
        const btTransform identity = btTransform::getIdentity();
        if (child.getOrigin() == identity.getOrigin() && child.getBasis() == identity.getBasis())
            target = m_Shapes[0]->bulletShape();
    }
    // The contact reports key a pair by its shapes' ids: a body that collides with its one shape
    // directly carries that shape's id, so the reports need not look the shape up.
    m_Body->setUserIndex2(!m_Shapes.empty() && target == m_Shapes[0]->bulletShape() ? int(m_Shapes[0]->getId()) : 0);
    if (m_Body->getCollisionShape() == target)
        return;
    // In a scene the swap must go through the scene, because Bullet keeps broad-phase and contact
    // data there that was built for the old shape.
    if (m_Scene)
        m_Scene->replaceCollisionShape(*this, target);
    else
        m_Body->setCollisionShape(target);
}

// Maps a child index from a Bullet contact or query to the kit's shape through the user pointer.
// The index counts only for a compound; a body with a direct shape ignores it, and the empty shape
// yields null.
Shape* RigidActor::shapeForChildIndex(int index) const
{
    const btCollisionShape* shape = m_Body->getCollisionShape();
    if (shape != m_Compound)
        return static_cast<Shape*>(shape->getUserPointer());
    if (index < 0 || index >= m_Compound->getNumChildShapes())
        return nullptr;
    return static_cast<Shape*>(m_Compound->getChildShape(index)->getUserPointer());
}

// A shape used directly shares the body's transform, as refreshCollisionShape demands. Otherwise
// the child is found by pointer, because compound order may differ from list order. A shape that
// is not on this actor gets the body's own transform.
btTransform RigidActor::shapeWorldTransform(const Shape& shape) const
{
    if (m_Body->getCollisionShape() == shape.bulletShape())
        return m_Body->getWorldTransform();
    for (int i = 0; i < m_Compound->getNumChildShapes(); ++i)
        if (m_Compound->getChildShape(i) == shape.bulletShape())
            return m_Body->getWorldTransform() * m_Compound->getChildTransform(i);
    return m_Body->getWorldTransform();
}

void RigidActor::applyBodyOffsetChange()
{
    // The actor frame stays where it is; the children follow the body to its new offset.
    for (Shape* shape : m_Shapes)
        updateChildPose(*shape);
}

// Dynamic actors.

RigidDynamic::RigidDynamic(Physics& physics, const Transform& pose)
    : RigidActor(physics, kActorRigidDynamic, pose)
{
    // The base constructor knows nothing of these members, so their initial values are handed to
    // Bullet here.
    m_Body->setDamping(m_LinearDamping, m_AngularDamping);
    setSleepThreshold(m_SleepThreshold);
}

// Changes of mass, inertia and kinematic state all end here. The stored m_Mass and m_Inertia
// survive a kinematic phase, so switching back to dynamic restores them.
void RigidDynamic::applyMassProperties()
{
    // The library treats a kinematic body as one of infinite mass; a zero inertia component is
    // an infinite one, so that axis does not turn.
    const btVector3 inertia = m_Kinematic ? btVector3(0, 0, 0) : ToBullet(m_Inertia);
    // Bullet marks a body of zero mass as static in this call, so the flag has to be cleared after
    // it, not before.
    m_Body->setMassProps(m_Kinematic ? 0.0f : m_Mass, inertia);
    // A mass of zero means an infinite mass here, not a static object.
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    // Rebuilds the world-space inertia from the new local values and the current rotation; torques
    // applied before the next step would otherwise use the old one.
    m_Body->updateInertiaTensor();
    // Setting the mass drops the body's gravity when the mass is zero; put it back.
    if (m_Scene && !m_GravityDisabled && !m_Kinematic)
        m_Body->setGravity(ToBullet(m_Scene->getGravity()));
    applyCcd();
}

void RigidDynamic::setKinematic(bool kinematic)
{
    if (kinematic == m_Kinematic)
        return;
    // Set before applyMassProperties, which reads it to choose between zero and the stored mass.
    m_Kinematic = kinematic;
    int flags = m_Body->getCollisionFlags();
    flags = kinematic ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT) : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    m_Body->setCollisionFlags(flags);
    if (kinematic)
    {
        // Clears the motion left over from the dynamic phase, as a kinematic body moves only by
        // its targets or by a set pose.
        m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Body->setAngularVelocity(btVector3(0, 0, 0));
    }
    applyMassProperties();
    // The broad phase files kinematic bodies with the static ones: the body is filed again.
    if (m_Scene)
        m_Scene->replaceCollisionShape(*this, m_Body->getCollisionShape());
    Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::setKinematic(%d)", int(kinematic));
}

void RigidDynamic::setGravityDisabled(bool disabled)
{
    m_GravityDisabled = disabled;
    int flags = m_Body->getFlags();
    // The flag stops Bullet from giving the body the world's gravity when it joins a world or that
    // gravity changes; without it the zero set below would be overwritten.
    flags = disabled ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY);
    m_Body->setFlags(flags);
    const btVector3 gravity = disabled || !m_Scene ? btVector3(0, 0, 0) : ToBullet(m_Scene->getGravity());
    m_Body->setGravity(gravity);
}

void RigidDynamic::setCcdEnabled(bool enabled)
{
    m_CcdEnabled = enabled;
    applyCcd();
}

// Bullet sweeps a sphere for a body that moves further in one step than the threshold, and a
// threshold of zero turns this off. The values reflect the shapes held at the time of the call.
// The early return also keeps BT_LARGE_FLOAT from becoming the radius when there are no shapes.
void RigidDynamic::applyCcd()
{
    if (!m_CcdEnabled || m_Shapes.empty())
    {
        m_Body->setCcdMotionThreshold(0.0f);
        m_Body->setCcdSweptSphereRadius(0.0f);
        return;
    }
    // The largest sphere that fits in every shape keeps the sweep conservative.
    btScalar radius = BT_LARGE_FLOAT;
    for (const Shape* shape : m_Shapes)
    {
        btVector3 centre;
        btScalar bound;
        shape->bulletShape()->getBoundingSphere(centre, bound);
        const Geometry& g = shape->getGeometry();
        // For a box of half extents (1, 0.2, 2) this is 0.2, giving a threshold of 0.2 and a swept
        // radius of 0.18. Types other than boxes and meshes use their own radius.
        btScalar inner = g.type == kGeometryBox ? std::min({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z}) : g.radius;
        if (g.type == kGeometryConvexMesh || g.type == kGeometryTriangleMesh)
            inner = bound * 0.5f; // a hull's inscribed sphere is not at hand; half the bound is safe for blocky hulls

        // The smallest shape decides for the whole actor: a sphere of 0.05 beside a large box
        // makes the radius 0.05.
        radius = std::min(radius, std::min(bound, btScalar(inner)));
    }
    m_Body->setCcdMotionThreshold(radius);
    m_Body->setCcdSweptSphereRadius(radius * 0.9f);
}

// Leaves m_Inertia alone: a caller who wants the rotation to follow the new mass must set the
// inertia as well.
void RigidDynamic::setMass(float mass)
{
    PK_CHECK_PARAM(std::isfinite(mass) && mass >= 0.0f, "RigidDynamic::setMass");
    m_Mass = mass;
    applyMassProperties();
    PK_CALL_LOG("RigidDynamic::setMass(%g)", mass);
}

// The moments are about the axes of the centre-of-mass frame. A zero locks its axis, which
// withoutLockedRotation also honours.
void RigidDynamic::setMassSpaceInertiaTensor(const Vec3& inertia)
{
    PK_CHECK_PARAM(inertia.isFinite() && inertia.x >= 0.0f && inertia.y >= 0.0f && inertia.z >= 0.0f,
                   "RigidDynamic::setMassSpaceInertiaTensor");
    m_Inertia = inertia;
    applyMassProperties();
}

void RigidDynamic::setCMassLocalPose(const Transform& pose)
{
    PK_CHECK_PARAM(pose.isValid(), "RigidDynamic::setCMassLocalPose");
    // Read before the offset changes, because the pose is derived from the offset. With the actor
    // at (5, 0, 0) and a new offset of (0, 1, 0), the body moves to (5, 1, 0) while the actor
    // stays put.
    const Transform actorPose = getGlobalPose();
    m_CMassLocalPose = pose;
    m_Body->setWorldTransform(ToBullet(actorPose) * ToBullet(m_CMassLocalPose));
    applyBodyOffsetChange();
    refreshPose();
}

void RigidDynamic::setLinearVelocity(const Vec3& velocity, bool autowake)
{
    PK_CHECK_PARAM(velocity.isFinite(), "RigidDynamic::setLinearVelocity");
    m_Body->setLinearVelocity(ToBullet(velocity));
    // A zero velocity wakes nothing, so stopping a body that already sleeps leaves it asleep.
    if (autowake && !(velocity == Vec3()))
        Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::setLinearVelocity(%g, %g, %g)", velocity.x, velocity.y, velocity.z);
}

Vec3 RigidDynamic::getLinearVelocity() const { return FromBullet(m_Body->getLinearVelocity()); }

void RigidDynamic::setAngularVelocity(const Vec3& velocity, bool autowake)
{
    PK_CHECK_PARAM(velocity.isFinite(), "RigidDynamic::setAngularVelocity");
    // Stored as given; the speed limit is applied only around a step, by limitAngularVelocity.
    m_Body->setAngularVelocity(ToBullet(velocity));
    if (autowake && !(velocity == Vec3()))
        Activate(*m_Body);
}

Vec3 RigidDynamic::getAngularVelocity() const { return FromBullet(m_Body->getAngularVelocity()); }

void RigidDynamic::setLinearDamping(float damping)
{
    PK_CHECK_PARAM(std::isfinite(damping) && damping >= 0.0f, "RigidDynamic::setLinearDamping");
    m_LinearDamping = damping;
    // Bullet takes both dampings in one call, so the other stored value is passed along unchanged.
    m_Body->setDamping(m_LinearDamping, m_AngularDamping);
}

void RigidDynamic::setAngularDamping(float damping)
{
    PK_CHECK_PARAM(std::isfinite(damping) && damping >= 0.0f, "RigidDynamic::setAngularDamping");
    m_AngularDamping = damping;
    m_Body->setDamping(m_LinearDamping, m_AngularDamping);
}

bool RigidDynamic::refusedForKinematic(const char* operation) const
{
    if (!m_Kinematic)
        return false;
    PK_REPORT(kInvalidOperation, "%s: not allowed on a kinematic body", operation);
    return true;
}

// The mode decides how mass and time enter. For mass 2 and a value of 10 over a step of 0.02 s, a
// force adds 0.1 to the speed and an acceleration 0.2, while an impulse adds 5 and a velocity
// change 10 at once.
void RigidDynamic::addForce(const Vec3& force, ForceMode mode, bool autowake)
{
    PK_CHECK_PARAM(force.isFinite() && mode >= kForceModeForce && mode <= kForceModeAcceleration, "RigidDynamic::addForce");
    if (refusedForKinematic("RigidDynamic::addForce"))
        return;
    const btVector3 value = ToBullet(force);
    switch (mode)
    {
        case kForceModeForce: m_Body->applyCentralForce(value); break;
        case kForceModeImpulse: m_Body->applyCentralImpulse(value); break;
        case kForceModeVelocityChange: m_Body->setLinearVelocity(m_Body->getLinearVelocity() + value); break;
        // Multiplied by the mass so that Bullet's division by it cancels out. With a mass of zero
        // the product is zero and the body does not accelerate.
        case kForceModeAcceleration: m_Body->applyCentralForce(value * m_Mass); break;
    }
    if (autowake)
        Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::addForce(%g, %g, %g; mode %d)", force.x, force.y, force.z, int(mode));
}

// Velocity changes bypass the inertia, so locked axes must be taken out by hand; torques and
// torque impulses are stopped by Bullet's zero inverse inertia. With inertia (1, 0, 1) and the
// body turned 90 degrees about z, a world spin of (1, 0, 0) is (0, -1, 0) locally and vanishes.
Vec3 RigidDynamic::withoutLockedRotation(const Vec3& angular) const
{
    if (m_Inertia.x > 0.0f && m_Inertia.y > 0.0f && m_Inertia.z > 0.0f)
        return angular;
    // Into the principal frame, drop the locked components, back to the world.
    const btQuaternion frame = m_Body->getWorldTransform().getRotation();
    btVector3 local = quatRotate(frame.inverse(), ToBullet(angular));
    if (!(m_Inertia.x > 0.0f)) local.setX(0);
    if (!(m_Inertia.y > 0.0f)) local.setY(0);
    if (!(m_Inertia.z > 0.0f)) local.setZ(0);
    return FromBullet(quatRotate(frame, local));
}

void RigidDynamic::addTorque(const Vec3& torque, ForceMode mode, bool autowake)
{
    PK_CHECK_PARAM(torque.isFinite() && mode >= kForceModeForce && mode <= kForceModeAcceleration, "RigidDynamic::addTorque");
    if (refusedForKinematic("RigidDynamic::addTorque"))
        return;
    const btVector3 value = ToBullet(torque);
    switch (mode)
    {
        case kForceModeForce: m_Body->applyTorque(value); break;
        case kForceModeImpulse: m_Body->applyTorqueImpulse(value); break;
        case kForceModeVelocityChange:
            m_Body->setAngularVelocity(m_Body->getAngularVelocity() + ToBullet(withoutLockedRotation(torque)));
            break;
        case kForceModeAcceleration:
        {
            // The library has no angular acceleration: it is integrated when the step starts.
            const Vec3 locked = withoutLockedRotation(torque);
            // Several calls before a step add up. Locked axes are removed with the rotation the
            // body has now, not the one it has when the step starts.
            m_PendingAngularAcceleration = Vec3(m_PendingAngularAcceleration.x + locked.x, m_PendingAngularAcceleration.y + locked.y,
                                                m_PendingAngularAcceleration.z + locked.z);
            break;
        }
    }
    if (autowake)
        Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::addTorque(%g, %g, %g; mode %d)", torque.x, torque.y, torque.z, int(mode));
}

// Only stores the target, which is a pose of the actor and not of its centre of mass. The next
// prepareStep applies it; a second call before then replaces the first.
void RigidDynamic::setKinematicTarget(const Transform& target)
{
    PK_CHECK_PARAM(target.isValid(), "RigidDynamic::setKinematicTarget");
    if (!m_Kinematic || !m_Scene)
    {
        PK_REPORT(kInvalidOperation, "RigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
        return;
    }
    m_KinematicTarget = target;
    m_HasKinematicTarget = true;
    Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::setKinematicTarget(%g, %g, %g)", target.p.x, target.p.y, target.p.z);
}

// True only between setting a target and the step that uses it up.
bool RigidDynamic::getKinematicTarget(Transform& target) const
{
    if (!m_HasKinematicTarget || !m_Kinematic)
        return false;
    target = m_KinematicTarget;
    return true;
}

// Must run before the step, with that step's length. The sleep state is sampled first, since the
// wake below would hide it from finishStep.
void RigidDynamic::prepareStep(float elapsedTime)
{
    m_SleptBeforeStep = isSleeping();
    if (m_Kinematic)
    {
        m_PendingAngularAcceleration = Vec3();
        if (!m_HasKinematicTarget)
            return;
        // The library derives a kinematic body's velocity from its last two transforms: only the
        // current one moves, so the contacts of the step see the motion towards the target.
        m_Body->setWorldTransform(ToBullet(m_KinematicTarget) * ToBullet(bodyOffset()));
        Activate(*m_Body);
        // A target lasts for one step. Without a new one the transform stays, and Bullet then
        // derives a velocity of zero.
        m_HasKinematicTarget = false;
        return;
    }
    // Drops a target left from a kinematic phase, which would otherwise move the body if it became
    // kinematic again.
    m_HasKinematicTarget = false;
    if (m_PendingAngularAcceleration != Vec3())
    {
        // An acceleration of (0, 3, 0) over 0.02 s adds 0.06 to the y spin. The limit comes
        // afterwards so that it covers this gain too.
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() + ToBullet(m_PendingAngularAcceleration) * elapsedTime);
        m_PendingAngularAcceleration = Vec3();
    }
    limitAngularVelocity();
}

// Returns whether the actor may have changed in the step. The spin is limited again because
// contacts solved in the step can raise it.
bool RigidDynamic::finishStep()
{
    // A body falls asleep only after resting for a while, so one asleep before and after the step
    // was never woken in between.
    if (m_SleptBeforeStep && isSleeping())
        return false;
    if (!m_Kinematic)
        limitAngularVelocity();
    return true;
}

void RigidDynamic::limitAngularVelocity()
{
    const btVector3 angular = m_Body->getAngularVelocity();
    const btScalar speed = angular.length();
    // Scales all components alike, so the axis is kept: a speed of 10 with a limit of 7 is
    // multiplied by 0.7. The limit is never negative, so a speed above it cannot be zero in the
    // division.
    if (speed > m_MaxAngularVelocity)
        m_Body->setAngularVelocity(angular * (m_MaxAngularVelocity / speed));
}

void RigidDynamic::setMaxAngularVelocity(float maxAngularVelocity)
{
    PK_CHECK_PARAM(std::isfinite(maxAngularVelocity) && maxAngularVelocity >= 0.0f, "RigidDynamic::setMaxAngularVelocity");
    // Takes effect at the next prepareStep or finishStep; the current spin is not touched here.
    m_MaxAngularVelocity = maxAngularVelocity;
}

void RigidDynamic::setMaxDepenetrationVelocity(float maxDepenetrationVelocity)
{
    PK_CHECK_PARAM(std::isfinite(maxDepenetrationVelocity) && maxDepenetrationVelocity > 0.0f, "RigidDynamic::setMaxDepenetrationVelocity");
    m_MaxDepenetrationVelocity = maxDepenetrationVelocity;
}

// Forces at a point.

void addForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode, bool wakeup)
{
    PK_CHECK_PARAM(force.isFinite() && position.isFinite(), "addForceAtPos");
    if (mode != kForceModeForce && mode != kForceModeImpulse)
    {
        PK_REPORT(kInvalidParameter, "addForceAtPos: only force and impulse modes apply at a point");
        return;
    }
    if (body.isKinematic())
    {
        PK_REPORT(kInvalidOperation, "addForceAtPos: not allowed on a kinematic body");
        return;
    }
    btRigidBody& rigid = *body.body();
    // The library's body frame is the centre of mass.
    const btVector3 arm = ToBullet(position) - rigid.getCenterOfMassPosition();
    if (mode == kForceModeForce)
        rigid.applyForce(ToBullet(force), arm);
    else
        rigid.applyImpulse(ToBullet(force), arm);
    if (wakeup)
        Activate(rigid);
    PK_CALL_LOG("addForceAtPos(%g, %g, %g; at %g, %g, %g; mode %d)", force.x, force.y, force.z, position.x, position.y, position.z, int(mode));
}

// Local means the actor's frame, not that of the centre of mass. The force is only rotated, while
// the position is also translated; mode and kinematic checks are left to addForceAtPos.
void addLocalForceAtLocalPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode, bool wakeup)
{
    PK_CHECK_PARAM(force.isFinite() && position.isFinite(), "addLocalForceAtLocalPos");
    const btTransform pose = ToBullet(body.getGlobalPose());
    const btVector3 worldForce = quatRotate(pose.getRotation(), ToBullet(force));
    const btVector3 worldPosition = pose * ToBullet(position);
    addForceAtPos(body, FromBullet(worldForce), FromBullet(worldPosition), mode, wakeup);
}

// Takes a world position and adds the spin's share to the linear velocity: a spin of (0, 0, 2) at
// an arm of (1, 0, 0) contributes (0, 2, 0).
Vec3 getVelocityAtPos(const RigidDynamic& body, const Vec3& position)
{
    const btRigidBody& rigid = *body.body();
    return FromBullet(rigid.getVelocityInLocalPoint(ToBullet(position) - rigid.getCenterOfMassPosition()));
}

void RigidDynamic::setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    PK_CHECK_PARAM(positionIterations >= 1 && positionIterations <= 255 && velocityIterations >= 1 && velocityIterations <= 255,
                   "RigidDynamic::setSolverIterationCounts");
    m_PositionIterations = positionIterations;
    m_VelocityIterations = velocityIterations;
}

void RigidDynamic::setSleepThreshold(float threshold)
{
    PK_CHECK_PARAM(std::isfinite(threshold) && threshold >= 0.0f, "RigidDynamic::setSleepThreshold");
    m_SleepThreshold = threshold;
    // Kinetic energy per unit mass e = v^2 / 2 below the threshold: speeds below sqrt(2 e).
    const float speed = std::sqrt(2.0f * threshold);
    m_Body->setSleepingThresholds(speed, speed);
}

// A body that Bullet has only marked as wanting to sleep still counts as awake.
bool RigidDynamic::isSleeping() const { return m_Body->getActivationState() == ISLAND_SLEEPING; }

void RigidDynamic::wakeUp()
{
    Activate(*m_Body);
    PK_CALL_LOG("RigidDynamic::wakeUp");
}

void RigidDynamic::putToSleep()
{
    // The velocities are cleared first, or the body would carry on with its old motion once woken.
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    m_Body->setActivationState(ISLAND_SLEEPING);
    // Sleep does not pass through Activate, so the change is counted here.
    noteMotionChange();
}
} // namespace pk
