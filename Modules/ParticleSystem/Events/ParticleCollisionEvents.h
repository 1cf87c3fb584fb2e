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

class ParticleSystemParticles;
struct Particle;

// One "OnParticleCollision" pair per receiver, in event order (sort first): to the particle
// system's game object with the receiver's game object as the argument, then to the receiver's
// game object with the system's. Receivers that cannot be found (destroyed, or id 0) get nothing.
// Both game objects are looked up again before each send, since a handler may destroy either;
// the caller passes a list that handlers cannot change (a copy) and holds the destroy guard.
void SendCollisionMessages(const ParticleCollisionEventList& events, int32_t particleSystemInstanceId);
// Copies the first run of events whose receiver belongs to game object `gameObjectId` (up to
// `maxCount`) into `out`; returns how many were copied, 0 for none or a `maxCount` of 0 or less.
int GetCollisionEventsForGameObject(const ParticleCollisionEventList& events, int32_t gameObjectId, ParticleCollisionEvent* out, int maxCount);

// Sends "OnParticleTrigger" to the system's game object, then limits every particle's age
// percentage to 100.00001 (so expired particles stay expired), reading the buffer afresh after the
// handlers ran.
void SendTriggerMessage(int32_t particleSystemInstanceId, ParticleSystemParticles& particles);
// Copies the particles listed in trigger list `listIndex` (up to `maxCount`) into `out`; listed
// indices no longer inside the buffer are skipped. Returns how many were written.
int GetTriggerParticles(ParticleSystemParticles& particles, int listIndex, Particle* out, int maxCount);
void ClearTriggerLists(ParticleSystemParticles& particles);

class TriggerModule;
// The particles scripts may read for trigger event type 0 (inside) to 3 (exit): the size of that
// type's list when the module's action for it hands particles to scripts, else 0 (also for any
// other type).
int32_t GetTriggerParticleCount(const TriggerModule& trigger, ParticleSystemParticles& particles, int32_t type);
// Writes records 0 to count-1 back to the particles that entries offset to offset+count-1 of list
// `type` (0 to 3) name, keeping the particles' trigger state. An entry past the list logs
// "Assigning trigger particles to the wrong event type!" once and ends the write; an entry naming
// a particle no longer in the buffer is skipped. The caller has checked type, offset and count and
// waited for the system's jobs.
void SetTriggerParticles(ParticleSystemParticles& particles, int32_t type, const Particle* records, int32_t offset, int32_t count);
