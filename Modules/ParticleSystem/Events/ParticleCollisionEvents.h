#pragma once
// The collision events a particle system records in a step, in world space, for scripts to
// query after the step. Events are sorted by the object that receives them so that one message
// pair goes to each receiver and a query copies one contiguous run.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

struct ParticleCollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceId;
    // The rigid body of the hit collider, or the collider itself; the sort key and message target.
    int32_t receiverInstanceId;
};
static_assert(sizeof(ParticleCollisionEventRecord) == 44, "an event record is eleven four-byte fields");

// The script-facing copy: the receiver id is not handed out.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceId;
};
static_assert(sizeof(ParticleCollisionEvent) == 40, "scripts read events as ten four-byte fields");

using ParticleCollisionEventList = dynamic_array<ParticleCollisionEventRecord>;

void MakeCollisionEvent(ParticleCollisionEventRecord& out, const Vector3f& intersection, const Vector3f& normal, const Vector3f& velocity,
    int32_t colliderInstanceId, int32_t receiverInstanceId);
// Ascending by receiver id as a signed integer; equal ids in no defined order.
void SortCollisionEvents(ParticleCollisionEventList& events);
// Size 0, storage kept.
void ClearCollisionEvents(ParticleCollisionEventList& events);
