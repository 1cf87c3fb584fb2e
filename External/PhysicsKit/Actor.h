#pragma once
// Static and dynamic actors. Each actor holds its shapes in one compound; a dynamic actor's body
// sits in its centre-of-mass frame, so its shapes are placed relative to that frame.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"

class btRigidBody;
class btCompoundShape;
class btTransform;

namespace pk
{
class Physics;
class Scene;
class Shape;

enum ActorType : int32_t
{
    kActorRigidStatic = 0,
    kActorRigidDynamic = 1,
};

// Scene::getActors selection bits.
enum ActorTypeSelection : uint32_t
{
    kSelectRigidStatic = 1,
    kSelectRigidDynamic = 2,
};

// How a force or torque acts: force and acceleration over the next step, impulse and velocity
// change at once. Impulse and force are divided by the mass (or inertia); the other two are not.
enum ForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 3,
};

// Counts the changes made outside a step that a copy of the dynamic actors' kept poses and sleep
// states, taken after the step, would miss: a kept pose set, a body woken or put to sleep, an
// actor made, filed in or taken out of a scene, or released. A reader that took such a copy keeps
// the count beside it; while the two are equal the copy holds.
uint64_t motionChangeCount();
// Kit internal: one more such change.
void noteMotionChange();

class RigidActor
{
public:
    ActorType getType() const { return m_Type; }
    bool isDynamic() const { return m_Type == kActorRigidDynamic; }
    // Refused (reported) while the actor's scene simulates: the step writes poses in place.
    void setGlobalPose(const Transform& pose, bool autowake = true);
    // Kept beside the library's body and brought up to date when the step's results are fetched:
    // while the scene simulates it is the pose from before the step, so readers on other threads
    // never see a pose the step is writing, and a read costs no conversion.
    Transform getGlobalPose() const { return m_Pose; }
    // The shape must not be on another actor.
    bool attachShape(Shape& shape);
    void detachShape(Shape& shape);
    uint32_t getNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    Scene* getScene() const { return m_Scene; }
    // Removes the actor from its scene and frees it with its shapes.
    void release();

    void* userData = nullptr;

    // Kit internals.
    btRigidBody* body() const { return m_Body; }
    Transform bodyOffsetInternal() const { return bodyOffset(); }
    btCompoundShape* compound() const { return m_Compound; }
    void setSceneInternal(Scene* scene, uint32_t index) { m_Scene = scene; m_SceneIndex = index; }
    uint32_t sceneIndex() const { return m_SceneIndex; }
    void updateChildPose(const Shape& shape);
    Shape* shapeAt(uint32_t index) const { return m_Shapes[index]; }
    // The shape at a contact point's child index: the compound's child, or the one shape an
    // actor collides with directly.
    Shape* shapeForChildIndex(int index) const;
    // Where the shape is in the world.
    btTransform shapeWorldTransform(const Shape& shape) const;
    // Called by the scene after a step that moved the actor: the kept pose catches up; the query
    // tree is told by the scene.
    void refreshPoseAfterStep() { m_Pose = computeGlobalPose(); }
    // Whether the query tree holds a note that this actor moved.
    bool queryTreeNoted() const { return m_QueryTreeNoted; }
    void setQueryTreeNoted(bool noted) { m_QueryTreeNoted = noted; }

protected:
    RigidActor(Physics& physics, ActorType type, const Transform& pose);
    virtual ~RigidActor();
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    // Where the body sits relative to the actor frame: the centre of mass of a dynamic actor.
    virtual Transform bodyOffset() const { return Transform(); }
    void applyBodyOffsetChange();
    Transform computeGlobalPose() const;
    // Also moves the actor's leaves in its scene's query tree.
    void refreshPose();
    // An actor with one shape at the body's own frame collides with that shape itself: the
    // library's compound pair test costs far more than a plain one. Others use the compound.
    void refreshCollisionShape();

    Physics& m_Physics;
    ActorType m_Type;
    btRigidBody* m_Body = nullptr;
    btCompoundShape* m_Compound = nullptr;
    std::vector<Shape*> m_Shapes;
    Scene* m_Scene = nullptr;
    uint32_t m_SceneIndex = 0;
    // Written on the thread that owns the scene: by pose changes and when results are fetched.
    Transform m_Pose;
    bool m_QueryTreeNoted = false;
    friend class Scene;
};

class RigidStatic : public RigidActor
{
private:
    friend class Physics;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    RigidStatic(Physics& physics, const Transform& pose) : RigidActor(physics, kActorRigidStatic, pose) {}
};

class RigidDynamic : public RigidActor
{
public:
    void setMass(float mass);
    float getMass() const { return m_Mass; }
    void setMassSpaceInertiaTensor(const Vec3& inertia);
    Vec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    void setCMassLocalPose(const Transform& pose);
    const Transform& getCMassLocalPose() const { return m_CMassLocalPose; }
    void setLinearVelocity(const Vec3& velocity, bool autowake = true);
    Vec3 getLinearVelocity() const;
    void setAngularVelocity(const Vec3& velocity, bool autowake = true);
    Vec3 getAngularVelocity() const;
    void setLinearDamping(float damping);
    float getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(float damping);
    float getAngularDamping() const { return m_AngularDamping; }
    // Forces and torques on a kinematic body are refused (reported). A zero value changes
    // nothing but still wakes the body when asked to.
    void addForce(const Vec3& force, ForceMode mode = kForceModeForce, bool autowake = true);
    void addTorque(const Vec3& torque, ForceMode mode = kForceModeForce, bool autowake = true);
    // A kinematic body in a scene moves to the target during the next step, with the velocity
    // that takes it there; the target is used once. Refused (reported) for other bodies.
    void setKinematicTarget(const Transform& target);
    bool getKinematicTarget(Transform& target) const;
    // Kit internal: moves a kinematic body onto its target and applies pending angular
    // accelerations; called by the scene before the step.
    void prepareStep(float elapsedTime);
    // Kit internal: called by the scene after the step; false when the body slept through it,
    // so that nothing about it changed.
    bool finishStep();
    // The library has one iteration count per step; a scene uses the largest of its bodies'.
    void setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations = 1);
    uint32_t getPositionIterations() const { return m_PositionIterations; }
    uint32_t getVelocityIterations() const { return m_VelocityIterations; }
    // Kinetic energy per unit mass below which the body may sleep; becomes velocity thresholds.
    void setSleepThreshold(float threshold);
    float getSleepThreshold() const { return m_SleepThreshold; }
    // The body's angular speed is cut to this many radians per second before and after each
    // step (the library has no limit of its own).
    void setMaxAngularVelocity(float maxAngularVelocity);
    float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    // Kept and answered only: the library resolves penetration without a per-body speed limit.
    void setMaxDepenetrationVelocity(float maxDepenetrationVelocity);
    float getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // A kinematic body is moved by its owner only: forces, gravity and contacts leave it alone.
    void setKinematic(bool kinematic);
    bool isKinematic() const { return m_Kinematic; }
    void setGravityDisabled(bool disabled);
    bool isGravityDisabled() const { return m_GravityDisabled; }
    // Continuous collision: the body is swept as a sphere inside its shapes when it moves farther
    // in a step than that sphere's radius.
    void setCcdEnabled(bool enabled);
    bool isCcdEnabled() const { return m_CcdEnabled; }

private:
    friend class Physics;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    RigidDynamic(Physics& physics, const Transform& pose);
    Transform bodyOffset() const override { return m_CMassLocalPose; }
    void applyMassProperties();
    void applyCcd();
    // Drops the components about principal axes with infinite inertia (frozen axes).
    Vec3 withoutLockedRotation(const Vec3& angular) const;
    void limitAngularVelocity();
    bool refusedForKinematic(const char* operation) const;

    float m_Mass = 1.0f;
    Vec3 m_Inertia{1.0f, 1.0f, 1.0f};
    Transform m_CMassLocalPose;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    float m_SleepThreshold = 0.005f;
    float m_MaxAngularVelocity = 7.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    bool m_Kinematic = false;
    bool m_GravityDisabled = false;
    bool m_CcdEnabled = false;
    bool m_HasKinematicTarget = false;
    bool m_SleptBeforeStep = false;
    Transform m_KinematicTarget;
    Vec3 m_PendingAngularAcceleration;
};

// Forces at a point: only force and impulse modes (others are refused, reported). The world
// variant takes a world force at a world point; the local one a force in the actor's axes at a
// point in the actor's frame.
void addForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode = kForceModeForce, bool wakeup = true);
void addLocalForceAtLocalPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode = kForceModeForce, bool wakeup = true);
// The velocity of the body's material point at a world position.
Vec3 getVelocityAtPos(const RigidDynamic& body, const Vec3& position);
} // namespace pk
