/*
 * Sets up small physics worlds for tests and records what the world calls back. The fixture resets
 * the process-wide tuning around each test, and the builders then add bodies with one fixture
 * apiece to a world the test owns. A test reads results from the world itself, from the public
 * counters of the recording classes, or from the captured dump text. Code that replaces a joint
 * kind's table entry must put it back, because the table outlives the test.
 */
#pragma once
// What the world tests share: a fixture with the default tuning and the contact registry,
// a recording owner, a recording listener, a do-nothing joint kind, and small scene builders.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/JointKinds.h"
#include "External/Physics2DKit/RevoluteJoint.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"

namespace Physics2DKitTesting
{
using namespace Physics2DKit;

// Sixty of these steps make one simulated second.
constexpr float kStep = 1.0f / 60.0f;

// Every test starts from the settings' defaults and a filled contact registry, as the 2D module
// provides them at start-up.
class Physics2DWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        b2TuningSettings defaults;
        b2ResetTuningGlobals(defaults);
        b2Contact::InitializeRegisters();
    }
    void TearDown() override
    {
        // Reset again on the way out, so a tuning value changed by one test does not leak into
        // tests that use another fixture.
        b2TuningSettings defaults;
        b2ResetTuningGlobals(defaults);
    }
};

// The component side of a body: mass settings, and a record of the calls back.
class RecordingOwner : public b2BodyOwner
{
public:
    bool UsesAutoMass() const override { return autoMass; }
    float GetMass() const override { return mass; }
    void SetMass(float value) override
    {
        // The written value replaces the one GetMass returns, so a mass set by the test is lost
        // once the body writes its own; massWrites tells the two cases apart.
        mass = value;
        ++massWrites;
    }
    bool HasCustomCenterOfMass() const override { return hasCenter; }
    b2Vec2 GetCustomCenterOfMass() const override { return center; }
    bool HasCustomInertia() const override { return hasInertia; }
    float GetCustomInertia() const override { return inertia; }
    void UpdateConstraints(b2Body* body, bool keepJoints) override
    {
        (void)body;
        // Only the latest argument is kept. It starts as true, so reading false proves that a call
        // passed false, while true needs the call count beside it.
        lastKeepJoints = keepJoints;
        ++updateConstraintsCalls;
    }

    bool autoMass = true;
    float mass = 1.0f;
    bool hasCenter = false;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
    bool hasInertia = false;
    float inertia = 1.0f;
    int massWrites = 0;
    int updateConstraintsCalls = 0;
    bool lastKeepJoints = true;
};

// Counts the contact callbacks and lets a test act from inside them, through onBegin or
// tangentSpeed.
class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        ++begins;
        lastBeginPoints = contact->GetManifold()->pointCount;
        // The hook runs after the counters are updated, so it already sees this contact counted.
        if (onBegin)
            onBegin(contact);
    }
    void EndContact(b2Contact*) override { ++ends; }
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        ++preSolves;
        // Zero means leave the contact alone, so this field cannot be used to force a speed of
        // zero.
        if (tangentSpeed != 0.0f)
            contact->SetTangentSpeed(tangentSpeed);
    }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++postSolves; }

    int begins = 0;
    int ends = 0;
    int preSolves = 0;
    int postSolves = 0;
    // Starts at -1 so that no begin at all differs from a begin whose manifold has no points.
    int lastBeginPoints = -1;
    float tangentSpeed = 0.0f;
    // A plain function pointer: a lambda fits only if it captures nothing.
    void (*onBegin)(b2Contact*) = nullptr;
};

// A joint kind with no constraint, for the lifecycle: lists, edges and contact filtering.
class InertJoint : public b2Joint
{
public:
    explicit InertJoint(const b2JointDef* def) : b2Joint(def) {}
    b2Vec2 GetAnchorA() const override { return m_bodyA->GetPosition(); }
    b2Vec2 GetAnchorB() const override { return m_bodyB->GetPosition(); }
    b2Vec2 GetReactionForce(float) const override { return b2Vec2(0.0f, 0.0f); }
    float GetReactionTorque(float) const override { return 0.0f; }
    void InitVelocityConstraints(const b2SolverData&) override {}
    void SolveVelocityConstraints(const b2SolverData&) override {}
    // True reports that there is no position error left, so this joint never asks for more
    // position iterations.
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }

    // Builds the joint in a block from the allocator, so it must be released through Destroy and
    // not with delete.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator)
    {
        return new (allocator->Allocate(sizeof(InertJoint))) InertJoint(def);
    }
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator)
    {
        // The destructor runs before the memory goes back, and the size passed to Free must equal
        // the one passed to Allocate.
        static_cast<InertJoint*>(joint)->~InertJoint();
        allocator->Free(joint, sizeof(InertJoint));
    }
};

// The world's dump text, as b2Log writes it to standard output.
inline std::string DumpOf(b2World& world)
{
    // GoogleTest allows one stdout capture at a time, so this must not be called while another is
    // open.
    testing::internal::CaptureStdout();
    world.Dump();
    return testing::internal::GetCapturedStdout();
}

// Puts the revolute kind back after a test borrowed its table entry for InertJoint.
inline void RestoreRevoluteKind()
{
    b2Joint::SetKind(e_revoluteJoint, CreateJointOfKind<b2RevoluteJoint, b2RevoluteJointDef>, DestroyJointOfKind<b2RevoluteJoint>);
}

// The default body definition gives a static body at the origin, so y and halfWidth are world
// coordinates.
inline b2Body* AddGroundEdge(b2World& world, float y = 0.0f, float halfWidth = 40.0f)
{
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-halfWidth, y), b2Vec2(halfWidth, y));
    ground->CreateFixture(&edge, 0.0f);
    return ground;
}

// The shape and the definitions are locals that end with this call, but the owner is supplied by
// the caller.
inline b2Body* AddBox(b2World& world, b2BodyType type, const b2Vec2& position, float halfWidth, float halfHeight, float density = 1.0f,
                      float friction = 0.6f, b2BodyOwner* owner = nullptr)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.owner = owner;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.friction = friction;
    body->CreateFixture(&fd);
    return body;
}

inline b2Body* AddCircle(b2World& world, b2BodyType type, const b2Vec2& position, float radius, float restitution = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    fd.restitution = restitution;
    body->CreateFixture(&fd);
    return body;
}

// Counts contacts from a's list without asking whether they touch. Bodies with several fixtures
// can share more than one contact.
inline int CountContactsBetween(b2Body* a, b2Body* b)
{
    int count = 0;
    for (b2ContactEdge* edge = a->GetContactList(); edge; edge = edge->next)
        if (edge->other == b)
            ++count;
    return count;
}
}
