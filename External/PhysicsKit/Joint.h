#pragma once
// Joints between actor 0 and actor 1, or between actor 0 and the world when actor 1 is none.
// Local poses are given in each actor's frame (not its centre-of-mass frame); with no actor the
// pose is a world pose. A joint is simulated while each of its actors is in the physics object's
// scene; it is rebuilt in the library before the next step whenever its actors, poses or kind
// settings change.
//
// Sign convention, for every angle and angular velocity a joint takes or answers: they are those
// of actor 1's joint frame relative to actor 0's, about the joint frame's X axis, positive by the
// right-hand rule.
//
// Breaking: after each step the force and torque that the solver applied to actor 0 through the
// joint are compared with the break thresholds; a joint past either gets the broken flag, leaves
// the simulation and is reported once to the simulation event callback when the results are
// fetched.
#include <cstdint>
#include "External/PhysicsKit/KitMath.h"

class btTypedConstraint;
class btRigidBody;
class btTransform;

namespace pk
{
class Physics;
class RigidActor;
class Scene;

enum ConstraintFlag : uint32_t
{
    kConstraintBroken = 1,
    kConstraintProjection = 6,
    kConstraintCollisionEnabled = 8,
    kConstraintVisualization = 32,
    kConstraintDisablePreprocessing = 512,
};

enum JointType : int32_t
{
    kJointFixed = 0,
    kJointRevolute = 1,
    kJointDistance = 2,
    kJointD6 = 3,
};

class Joint
{
public:
    JointType getType() const { return m_Type; }
    // Either may be none (the world), not both. Changing the pair rebuilds the joint.
    void setActors(RigidActor* actor0, RigidActor* actor1);
    void getActors(RigidActor*& actor0, RigidActor*& actor1) const;
    void setLocalPose(uint32_t actorIndex, const Transform& pose);
    Transform getLocalPose(uint32_t actorIndex) const;
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    void setConstraintFlag(uint32_t flag, bool value);
    uint32_t getConstraintFlags() const { return m_Flags; }
    // Stored and answered; the solver underneath has no mass scales.
    void setInvMassScale0(float scale) { m_InvMassScale0 = scale; }
    void setInvInertiaScale0(float scale) { m_InvInertiaScale0 = scale; }
    void setInvMassScale1(float scale) { m_InvMassScale1 = scale; }
    void setInvInertiaScale1(float scale) { m_InvInertiaScale1 = scale; }
    float getInvMassScale0() const { return m_InvMassScale0; }
    float getInvInertiaScale0() const { return m_InvInertiaScale0; }
    float getInvMassScale1() const { return m_InvMassScale1; }
    float getInvInertiaScale1() const { return m_InvInertiaScale1; }
    // Stored and answered; the solver underneath has no such threshold.
    void setMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float getMinResponseThreshold() const { return m_MinResponseThreshold; }
    // The force and torque applied to actor 0 in the last step (also after breaking); zero before
    // the first step.
    void getForce(Vec3& force, Vec3& torque) const;
    void release();

    void* userData = nullptr;

    // Kit internals.
    // Brings the library's constraint up to date before a step; added to the world when simulated.
    void prepareStep(Scene& scene, float elapsedTime);
    // After a step: true when the joint broke in it.
    bool checkBreak();
    void onActorGone(const RigidActor& actor);
    void removeFromWorld();

protected:
    Joint(Physics& physics, JointType type, RigidActor* actor0, const Transform& pose0, RigidActor* actor1, const Transform& pose1);
    virtual ~Joint();
    template<class T> friend void kitDelete(T*);
    // A new library constraint between the two bodies with frames in each body's frame.
    virtual btTypedConstraint* build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1) = 0;
    // Pushes the kind's settings to the built constraint; runs before each step.
    virtual void applySettings(float elapsedTime) = 0;
    void markDirty() { m_Dirty = true; }
    btTypedConstraint* constraint() const { return m_Constraint; }
    // The world frames of the two joint frames (from the actors' current poses).
    Transform globalFrame(uint32_t actorIndex) const;

private:
    bool simulatedIn(const Scene& scene) const;
    Transform bodyFrame(uint32_t actorIndex) const;

    Physics& m_Physics;
    JointType m_Type;
    RigidActor* m_Actors[2] = {nullptr, nullptr};
    Transform m_LocalPoses[2];
    Transform m_BuiltOffsets[2];
    float m_BreakForce = 3.4028235e38f;
    float m_BreakTorque = 3.4028235e38f;
    uint32_t m_Flags = 0;
    float m_InvMassScale0 = 1.0f, m_InvInertiaScale0 = 1.0f, m_InvMassScale1 = 1.0f, m_InvInertiaScale1 = 1.0f;
    float m_MinResponseThreshold = 0.0f;
    btTypedConstraint* m_Constraint = nullptr;
    struct Feedback;
    Feedback* m_Feedback = nullptr;
    Scene* m_World = nullptr;
    bool m_Dirty = true;
};

class FixedJoint : public Joint
{
private:
    friend FixedJoint* createFixedJoint(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    FixedJoint(Physics& physics, RigidActor* a0, const Transform& p0, RigidActor* a1, const Transform& p1)
        : Joint(physics, kJointFixed, a0, p0, a1, p1) {}
    btTypedConstraint* build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1) override;
    void applySettings(float) override {}
};

enum RevoluteJointFlag : uint32_t
{
    kRevoluteLimitEnabled = 1,
    kRevoluteDriveEnabled = 2,
    kRevoluteDriveFreeSpin = 4,
};

// Angular limits in radians, with the soft-limit parameters every kind shares. Restitution, the
// bounce threshold and the contact distance are stored and answered; the limit is hard (the
// library's hinge has no soft limit, stiffness and damping are stored too).
struct JointAngularLimitPair
{
    float upper = 1.5707964f;
    float lower = -1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
    bool isValid() const;
};

// Rotation about the joint frame's X axis. The drive turns actor 1 relative to actor 0 at the
// drive velocity (rad/s) with at most the force limit.
class RevoluteJoint : public Joint
{
public:
    void setLimit(const JointAngularLimitPair& limit);
    const JointAngularLimitPair& getLimit() const { return m_Limit; }
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const { return m_DriveForceLimit; }
    void setRevoluteJointFlag(RevoluteJointFlag flag, bool value);
    uint32_t getRevoluteJointFlags() const { return m_RevoluteFlags; }
    // The current angle in (-pi, pi] and angular velocity of actor 1 relative to actor 0.
    float getAngle() const;
    float getVelocity() const;

private:
    friend RevoluteJoint* createRevoluteJoint(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    RevoluteJoint(Physics& physics, RigidActor* a0, const Transform& p0, RigidActor* a1, const Transform& p1)
        : Joint(physics, kJointRevolute, a0, p0, a1, p1) {}
    btTypedConstraint* build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1) override;
    void applySettings(float elapsedTime) override;

    JointAngularLimitPair m_Limit;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = 3.4028235e38f;
    uint32_t m_RevoluteFlags = 0;
};

enum DistanceJointFlag : uint32_t
{
    kDistanceMaxEnabled = 2,
    kDistanceMinEnabled = 4,
    kDistanceSpringEnabled = 8,
};

// Keeps the distance between the two frame origins within [minimum, maximum] (each end only when
// its flag is set), acting once the distance is outside by more than the tolerance. With the
// spring flag the ends pull back as a spring of the given stiffness and damping; without it they
// hold hard.
class DistanceJoint : public Joint
{
public:
    void setMinDistance(float distance);
    float getMinDistance() const { return m_Min; }
    void setMaxDistance(float distance);
    float getMaxDistance() const { return m_Max; }
    void setTolerance(float tolerance);
    float getTolerance() const { return m_Tolerance; }
    void setStiffness(float stiffness);
    float getStiffness() const { return m_Stiffness; }
    void setDamping(float damping);
    float getDamping() const { return m_Damping; }
    void setDistanceJointFlags(uint32_t flags);
    uint32_t getDistanceJointFlags() const { return m_DistanceFlags; }
    // The current distance between the two frame origins.
    float getDistance() const;

private:
    friend DistanceJoint* createDistanceJoint(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    DistanceJoint(Physics& physics, RigidActor* a0, const Transform& p0, RigidActor* a1, const Transform& p1)
        : Joint(physics, kJointDistance, a0, p0, a1, p1) {}
    btTypedConstraint* build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1) override;
    void applySettings(float elapsedTime) override;

    float m_Min = 0.0f;
    float m_Max = 0.0f;
    float m_Tolerance = 0.025f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    uint32_t m_DistanceFlags = kDistanceMaxEnabled;
};

enum D6Axis : uint32_t
{
    kD6AxisX = 0,
    kD6AxisY = 1,
    kD6AxisZ = 2,
    kD6AxisTwist = 3,
    kD6AxisSwing1 = 4,
    kD6AxisSwing2 = 5,
};

enum D6Motion : uint32_t
{
    kD6Locked = 0,
    kD6Limited = 1,
    kD6Free = 2,
};

enum D6Drive : uint32_t
{
    kD6DriveX = 0,
    kD6DriveY = 1,
    kD6DriveZ = 2,
    kD6DriveSwing = 3,
    kD6DriveTwist = 4,
    kD6DriveSlerp = 5,
};

struct JointLinearLimit
{
    float value = 3.4028235e38f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
    bool isValid() const;
};

// A swing cone by its two half-angles (radians) about Y and Z. The library limits each swing
// axis on its own, so the cone is approximated by its two axis ranges.
struct JointLimitCone
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
    bool isValid() const;
};

struct D6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    uint32_t flags = 0;
    bool isValid() const;
};

// Six degrees of freedom of actor 1's frame relative to actor 0's: three along the frame's axes
// and the twist about X and swings about Y and Z, each locked, limited or free; drives pull
// towards the drive pose and velocities. The slerp drive acts through the three angular axes.
// Projection tolerances are stored and answered: the library has no projection.
class D6Joint : public Joint
{
public:
    // A motion outside locked, limited and free is refused (reported) and the axis left free.
    void setMotion(D6Axis axis, uint32_t motion);
    D6Motion getMotion(D6Axis axis) const { return m_Motion[axis]; }
    void setLinearLimit(const JointLinearLimit& limit);
    const JointLinearLimit& getLinearLimit() const { return m_LinearLimit; }
    void setTwistLimit(const JointAngularLimitPair& limit);
    const JointAngularLimitPair& getTwistLimit() const { return m_TwistLimit; }
    void setSwingLimit(const JointLimitCone& limit);
    const JointLimitCone& getSwingLimit() const { return m_SwingLimit; }
    void setDrive(D6Drive index, const D6JointDrive& drive);
    const D6JointDrive& getDrive(D6Drive index) const { return m_Drives[index]; }
    void setDrivePosition(const Transform& pose);
    const Transform& getDrivePosition() const { return m_DrivePose; }
    void setDriveVelocity(const Vec3& linear, const Vec3& angular);
    void getDriveVelocity(Vec3& linear, Vec3& angular) const;
    void setProjectionLinearTolerance(float tolerance);
    float getProjectionLinearTolerance() const { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(float tolerance);
    float getProjectionAngularTolerance() const { return m_ProjectionAngular; }
    // The twist angle of actor 1's frame relative to actor 0's, in (-pi, pi].
    float getTwist() const;

private:
    friend D6Joint* createD6Joint(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    D6Joint(Physics& physics, RigidActor* a0, const Transform& p0, RigidActor* a1, const Transform& p1)
        : Joint(physics, kJointD6, a0, p0, a1, p1) {}
    btTypedConstraint* build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1) override;
    void applySettings(float elapsedTime) override;

    D6Motion m_Motion[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
    JointLinearLimit m_LinearLimit;
    JointAngularLimitPair m_TwistLimit;
    JointLimitCone m_SwingLimit;
    D6JointDrive m_Drives[6];
    Transform m_DrivePose;
    Vec3 m_DriveLinearVelocity;
    Vec3 m_DriveAngularVelocity;
    float m_ProjectionLinear = 1e10f;
    float m_ProjectionAngular = 3.1415927f;
};

// Null (reported) when both actors are none, the actors are the same or a pose is not valid.
FixedJoint* createFixedJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1);
RevoluteJoint* createRevoluteJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1);
D6Joint* createD6Joint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1);
DistanceJoint* createDistanceJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1);
} // namespace pk
