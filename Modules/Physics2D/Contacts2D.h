#pragma once
// The contact table's records: one entry per pair of colliders, however many of their shapes
// touch, holding one point record per touching pair of shapes the world solves; and the report,
// the private copy of an entry that messages are delivered from after a step.
#include <cstdint>
#include "Modules/Physics2D/ColliderPair2D.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

namespace Physics2DKit
{
class b2Fixture;
}

enum ContactState2D : int32_t
{
    kContactNone = 0,
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
};

struct ContactPointRecord2D
{
    bool ended = false;
    bool enabled = true;
    Physics2DKit::b2Fixture* fixtures[2] = {nullptr, nullptr};
    int32_t childIndices[2] = {0, 0};
    int32_t pointCount = 0;
    // From the pair's second collider toward the first.
    Vector2f normal;
    Vector2f points[2];
    // The second collider's body velocity minus the first's, at each point.
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

struct ContactEntry2D
{
    dynamic_array<ContactPointRecord2D> points;
    int32_t state = kContactNone;
    int32_t touchingCount = 0;
    // The rigid bodies each collider was attached to when the entry was made; 0 for none.
    InstanceID rigidbodies[2] = {0, 0};
    Collider2D* colliders[2] = {nullptr, nullptr};
    // Whether that body sits on the collider's own game object, whose messages the collider's
    // mask already answers for: the body need not be looked up to learn who hears a report.
    bool bodyOnColliderObject[2] = {false, false};
    bool enabled = false;
    bool trigger = false;
    bool keep = false;
};

// Ids only: a callback may unload or destroy any object named here, so every delivery resolves
// them again.
struct ContactReport2D
{
    InstanceID colliders[2] = {0, 0};
    InstanceID rigidbodies[2] = {0, 0};
    InstanceID receivingCollider = 0;
    int32_t state = kContactNone;
    bool enabled = false;
    bool trigger = false;
    dynamic_array<ContactPointRecord2D> points;
};

// The native values of the script-side collision of one receiving collider.
struct Collision2DValues
{
    InstanceID collider = 0;
    InstanceID otherCollider = 0;
    InstanceID rigidbody = 0;
    InstanceID otherRigidbody = 0;
    Vector2f relativeVelocity;
    int32_t enabled = 0;
};

// Seen from the report's receiving collider: the other side's ids first, and the other side's
// velocity relative to the receiving side at the first point, (0, 0) without a point.
void FillCollision2D(const ContactReport2D& report, Collision2DValues& out);

// One contact point as scripts see it (56 bytes), seen from the own collider.
struct ContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    InstanceID collider = 0;
    InstanceID otherCollider = 0;
    InstanceID rigidbody = 0;
    InstanceID otherRigidbody = 0;
    int32_t enabled = 0;
};
static_assert(sizeof(ContactPoint2D) == 56, "the script-side layout");
