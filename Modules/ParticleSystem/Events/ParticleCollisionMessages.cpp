// Telling scripts about a step's collisions and triggers, and the queries they read them with.
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"

namespace
{
// The game object of a live component (or the game object itself); no loading from disk.
GameObject* GameObjectOfInstance(int32_t instanceId)
{
    // An id of 0 stands for no object, so it is answered without a lookup.
    if (instanceId == 0)
        return nullptr;
    Object* object = FindObjectInIdMap(instanceId);
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object);
    // An object that is neither a game object nor a component gives null, which the callers treat
    // like a destroyed one.
    return object->Is<Component>() ? static_cast<Component*>(object)->GetGameObjectPtr() : nullptr;
}

void SendCollision(GameObject* target, GameObject* argument)
{
    MessageData data(GameObject::GetTypeStatic(), argument);
    target->SendMessageAny(kOnParticleCollision, data);
}
}

void SendCollisionMessages(const ParticleCollisionEventList& events, int32_t particleSystemInstanceId)
{
    // Holds the receiver of the last pair of messages sent. Starting at 0 also skips records whose
    // receiver id is 0.
    int32_t last = 0;
    for (const ParticleCollisionEventRecord& e : events)
    {
        // Only neighbouring records are merged: receivers 7, 7, 9 send two pairs, but 7, 9, 7
        // would send three. One pair per receiver therefore depends on its records standing
        // together in the list.
        if (e.receiverInstanceId == last)
            continue;
        // Both ids are looked up again for each record, because a handler run for an earlier
        // record may have destroyed either object.
        GameObject* receiver = GameObjectOfInstance(e.receiverInstanceId);
        GameObject* system = GameObjectOfInstance(particleSystemInstanceId);
        if (receiver == nullptr || system == nullptr)
            continue;
        SendCollision(system, receiver);
        // The first handler may have destroyed either side.
        receiver = GameObjectOfInstance(e.receiverInstanceId);
        system = GameObjectOfInstance(particleSystemInstanceId);
        if (receiver != nullptr && system != nullptr)
            SendCollision(receiver, system);
        // Set even when the first handler destroyed the receiver, so the rest of its run is passed
        // over.
        last = e.receiverInstanceId;
    }
}

// Finds the first record whose receiver belongs to the game object, then copies the run of
// neighbouring records with that same receiver id. Returns how many entries of `out` were written.
int GetCollisionEventsForGameObject(const ParticleCollisionEventList& events, int32_t gameObjectId, ParticleCollisionEvent* out, int maxCount)
{
    if (maxCount <= 0 || gameObjectId == 0)
        return 0;
    for (size_t k = 0; k < events.size(); ++k)
    {
        const GameObject* go = GameObjectOfInstance(events[k].receiverInstanceId);
        // A record may name a component, so the comparison is made on the game object that owns
        // it. Records whose receiver is gone are skipped.
        if (go == nullptr || go->GetInstanceID() != gameObjectId)
            continue;
        const int32_t receiver = events[k].receiverInstanceId;
        int n = 0;
        // A run of 5 records with `maxCount` 3 fills out[0] to out[2] and returns 3.
        for (size_t j = k; j < events.size() && n < maxCount && events[j].receiverInstanceId == receiver; ++j, ++n)
            out[n] = ParticleCollisionEvent{events[j].intersection, events[j].normal, events[j].velocity, events[j].colliderInstanceId};
        return n;
    }
    return 0;
}

void SendTriggerMessage(int32_t particleSystemInstanceId, ParticleSystemParticles& particles)
{
    if (GameObject* go = GameObjectOfInstance(particleSystemInstanceId))
    {
        MessageData data(nullptr, nullptr);
        go->SendMessageAny(kOnParticleTrigger, data);
    }
    // A handler may have cleared, refilled or grown the buffer: read it only now.
    float* age = particles.Channel(kParticleAge);
    const size_t count = particles.GetCount();
    // Ages above the limit come down to just over 100: 250 ends there, while 40 stays as it is.
    // This happens even when no game object was found to message.
    for (size_t i = 0; i < count; ++i)
        age[i] = std::min(age[i], 100.00001f);
}

int GetTriggerParticles(ParticleSystemParticles& particles, int listIndex, Particle* out, int maxCount)
{
    if (listIndex < 0 || listIndex >= kParticleTriggerLists || maxCount <= 0)
        return 0;
    const dynamic_array<uint32_t>& list = particles.TriggerList(listIndex);
    const size_t count = particles.GetCount();
    int n = 0;
    for (size_t k = 0; k < list.size() && n < maxCount; ++k)
    {
        // The list holds buffer indices taken earlier, and the buffer may have shrunk since. With
        // 6 live particles, the list 2, 9, 5 yields particles 2 and 5 packed together, and the
        // result is 2.
        if (list[k] >= count)
            continue;
        particles.CopyParticle(out + n, 1, list[k]);
        ++n;
    }
    return n;
}

void ClearTriggerLists(ParticleSystemParticles& particles)
{
    for (int list = 0; list < kParticleTriggerLists; ++list)
        particles.TriggerList(list).resize_uninitialized(0);
}

int32_t GetTriggerParticleCount(const TriggerModule& trigger, ParticleSystemParticles& particles, int32_t type)
{
    // The order must match the numbering of the trigger lists: 0 inside, 1 outside, 2 enter, 3
    // exit.
    const int32_t actions[kParticleTriggerLists] = {trigger.inside, trigger.outside, trigger.enter, trigger.exit};
    if (type < 0 || type >= kParticleTriggerLists || actions[type] != kTriggerActionCallback)
        return 0;
    // Counts list entries without testing them against the live particles, so GetTriggerParticles
    // may copy fewer.
    return int32_t(particles.TriggerList(type).size());
}

// Writes script-edited records back through the list of one trigger type. `type` must already be a
// valid list index, since it is used here without a check.
void SetTriggerParticles(ParticleSystemParticles& particles, int32_t type, const Particle* records, int32_t offset, int32_t count)
{
    const dynamic_array<uint32_t>& list = particles.TriggerList(type);
    const size_t live = particles.GetCount();
    // The sum is formed in 64 bits, so a large offset plus count cannot overflow.
    for (int64_t i = offset; i < int64_t(offset) + count; ++i)
    {
        // The unsigned cast turns a negative position into a huge one, so a single test covers
        // both ends of the list. Records written before the bad position stay written.
        if (uint64_t(i) >= list.size())
        {
            ErrorString("Assigning trigger particles to the wrong event type!");
            return;
        }
        const size_t index = list[size_t(i)];
        // A script may have changed the buffer since the list was made.
        if (index >= live)
            continue;
        // Writing a particle clears its trigger bit; the particle is still where the list says.
        const bool triggered = particles.UsesTriggerBits() && particles.GetTriggerBit(index);
        // records[0] belongs to list entry `offset`, not to entry 0. An entry skipped above still
        // uses up its record, which keeps the later ones paired.
        particles.SetFromParticleRecords(records + (i - offset), 1, index);
        if (particles.UsesTriggerBits())
            particles.SetTriggerBit(index, triggered);
    }
}
