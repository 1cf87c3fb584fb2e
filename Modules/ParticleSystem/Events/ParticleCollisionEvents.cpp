/*
 * Fills collision event records, orders them by receiver so each receiver's events sit together,
 * and empties the list for reuse.
 */
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include <algorithm>

void MakeCollisionEvent(ParticleCollisionEventRecord& out, const Vector3f& intersection, const Vector3f& normal, const Vector3f& velocity,
    int32_t colliderInstanceId, int32_t receiverInstanceId)
{
    out.intersection = intersection;
    out.normal = normal;
    out.velocity = velocity;
    out.colliderInstanceId = colliderInstanceId;
    out.receiverInstanceId = receiverInstanceId;
}

void SortCollisionEvents(ParticleCollisionEventList& events)
{
    // The comparison must stay strict: std::sort requires it, and ids repeat when one receiver is
    // hit more than once.
    std::sort(events.begin(), events.end(),
        [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) { return a.receiverInstanceId < b.receiverInstanceId; });
}

void ClearCollisionEvents(ParticleCollisionEventList& events)
{
    events.resize_uninitialized(0);
}
