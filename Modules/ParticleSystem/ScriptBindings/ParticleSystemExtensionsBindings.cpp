// The script's queries of what a system's last update recorded: its collision events, per
// receiving game object, and the particles of its trigger lists, read and written back. The
// queries do not wait for the update job (they read what the last finished update left); the
// write-back does, since it changes particles the job moves.
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleBindingFrame.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
const ParticleCollisionEventList* EventsOf(ParticleSystem& s)
{
    return s.GetParticles() != nullptr ? &s.GetParticles()->CollisionEvents() : nullptr;
}

int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(ScriptingObjectPtr system)
{
    const ParticleCollisionEventList* events = EventsOf(ResolveParticleSystem(system));
    return events != nullptr ? int32_t(events->size()) : 0;
}

// The game object whose events are asked for; the empty NullReferenceException when it is gone.
InstanceID QueriedGameObject(ScriptingObjectPtr gameObject)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(gameObject);
    if (id == kInstanceIDNone)
        RaiseNullException();
    return id;
}

// The list is sized for every recorded event and then holds those of the game object's first
// receiver: its Count is the number copied, which is also the result.
int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(ScriptingObjectPtr system, ScriptingObjectPtr gameObject, ScriptingObjectPtr list)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    const InstanceID target = QueriedGameObject(gameObject);
    const ParticleCollisionEventList* events = EventsOf(s);
    const int32_t recorded = events != nullptr ? int32_t(events->size()) : 0;
    ScriptingArrayPtr items =
        BeginScriptingListFill(list, GetParticleSystemScriptingClasses().particleCollisionEvent, sizeof(ParticleCollisionEvent), recorded);
    if (items == nullptr)
        return 0;
    const int copied = recorded == 0 ? 0
        : GetCollisionEventsForGameObject(*events, target,
              static_cast<ParticleCollisionEvent*>(GetScriptingArrayElementPtr(items, 0, sizeof(ParticleCollisionEvent))), recorded);
    EndScriptingListFill(list, copied);
    return copied;
}

int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(ScriptingObjectPtr system, ScriptingObjectPtr gameObject, ScriptingArrayPtr array)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    const InstanceID target = QueriedGameObject(gameObject);
    const ParticleCollisionEventList* events = EventsOf(s);
    const int32_t length = GetScriptingArrayLength(array);
    if (events == nullptr || events->empty() || length <= 0)
        return 0;
    return GetCollisionEventsForGameObject(
        *events, target, static_cast<ParticleCollisionEvent*>(GetScriptingArrayElementPtr(array, 0, sizeof(ParticleCollisionEvent))), length);
}

int32_t TriggerCount(ParticleSystem& s, int32_t type)
{
    return s.GetParticles() != nullptr ? GetTriggerParticleCount(s.GetModules()->m_TriggerModule, *s.GetParticles(), type) : 0;
}

int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(ScriptingObjectPtr system, int32_t type)
{
    return TriggerCount(ResolveParticleSystem(system), type);
}

int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(ScriptingObjectPtr system, int32_t type, ScriptingObjectPtr list)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    const int32_t count = TriggerCount(s, type);
    ScriptingArrayPtr items = BeginScriptingListFill(list, GetParticleSystemScriptingClasses().particle, sizeof(Particle), count);
    if (items == nullptr)
        return 0;
    const int copied =
        count == 0 ? 0 : GetTriggerParticles(*s.GetParticles(), type, static_cast<Particle*>(GetScriptingArrayElementPtr(items, 0, sizeof(Particle))), count);
    EndScriptingListFill(list, copied);
    return copied;
}

// Waits for the update job first: the write-back changes particles the job moves. Only the four
// trigger types have lists; a negative offset or count is refused before anything is written.
void ParticleSystemExtensionsImpl_SetTriggerParticles(ScriptingObjectPtr system, int32_t type, ScriptingObjectPtr list, int32_t offset, int32_t count)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(system);
    ParticleSystemParticles* particles = s.GetParticles();
    const int32_t listed = particles != nullptr && type >= 0 && type < kParticleTriggerLists ? int32_t(particles->TriggerList(type).size()) : 0;
    if (offset < 0)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", offset, listed - 1);
    if (count < 0)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", count, listed - 1);
    if (particles == nullptr || type < 0 || type >= kParticleTriggerLists)
        return;
    ScriptingArrayPtr items = nullptr;
    int32_t given = 0;
    if (!ReadScriptingList(list, items, given) || given <= 0)
        return;
    const int32_t n = given < count ? given : count;
    if (n == 0)
        return;
    SetTriggerParticles(*particles, type, static_cast<const Particle*>(GetScriptingArrayElementPtr(items, 0, sizeof(Particle))), offset, n);
}

ScriptingObjectPtr ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceId)
{
    return InstanceIDToScriptingObject(instanceId);
}

#define PSE_ENTRY(name) {"TovanEngine.ParticleSystemExtensionsImpl::" #name, reinterpret_cast<const void*>(&ParticleSystemExtensionsImpl_##name)},
const InternalCallEntry kExtensionCalls[] = {
    PSE_ENTRY(GetSafeCollisionEventSize)
    PSE_ENTRY(GetCollisionEventsDeprecated)
    PSE_ENTRY(GetSafeTriggerParticlesSize)
    PSE_ENTRY(GetCollisionEvents)
    PSE_ENTRY(GetTriggerParticles)
    PSE_ENTRY(SetTriggerParticles)
    {nullptr, nullptr}};
#undef PSE_ENTRY

const InternalCallEntry kCollisionEventCalls[] = {
    {"TovanEngine.ParticleCollisionEvent::InstanceIDToColliderComponent", reinterpret_cast<const void*>(&ParticleCollisionEvent_InstanceIDToColliderComponent)},
    {nullptr, nullptr}};
} // namespace

const InternalCallEntry* GetParticleSystemExtensionsBindingBlock() { return kExtensionCalls; }
const InternalCallEntry* GetParticleCollisionEventBindingBlock() { return kCollisionEventCalls; }
