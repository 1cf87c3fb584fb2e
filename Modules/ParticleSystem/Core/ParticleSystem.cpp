/*
 * Controls a particle system's play state, culling, manager listing and seeding on the main
 * thread. Stop and Deactivate raise stopEmitting and then call Clear, which empties the buffer and
 * completes the change to stopped. Being listed in the manager is tracked by m_ManagerIndex;
 * pausing, culling and deactivation all take the system off the list. While culled, the state
 * queries rely on the clock instead of the particle buffer. Jobs that use the shared data have to
 * be finished before the buffer is changed.
 */
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// The time the culled and stopped queries measure against.
double GetCurrentTime()
{
    // Without a time manager the clock reads 0.
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

Transform* GetTransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

ParticleSystemRenderer* GetRendererOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
}

ParticleSystem* GetSystemOf(const Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}
} // namespace

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Shared(CreateParticleSystemSharedData())
{
}

ParticleSystem::~ParticleSystem()
{
    ReleaseData();
}

void ParticleSystem::ReleaseData()
{
    // A system destroyed while listed must not stay in the manager's walk.
    RemoveFromManager();
    // Nothing is left to complete for a system that goes.
    CompletePendingJob(false);
    // A geometry job that still reads the module set and buffer frees them when it ends.
    ReleaseParticleSystemSharedData(m_Shared);
}

// ---- Play state ---------------------------------------------------------------------------------

void ParticleSystem::Pause()
{
    // The caller must have completed the pending job before pausing, as the state below is written
    // without waiting.
    DebugAssert(!m_JobPending);
    m_State.playState = kParticlePaused;
    // Pausing keeps the particles and cancels a requested restart, whereas Stop requests one.
    m_State.needRestart = false;
    RemoveFromManager();
}

void ParticleSystem::Stop(bool keepParticles)
{
    DebugAssert(!m_JobPending);
    m_State.needRestart = true;
    // This must be set before Clear, which moves to the stopped state only when emission has
    // ended.
    m_State.stopEmitting = true;
    m_State.stopTime = GetCurrentTime();
    // With particles left to live out, the play state stays as it is and stopTime keeps the moment
    // emission ended. Otherwise Clear runs and sets stopTime back to 0.
    if (keepParticles && m_Shared.particles->GetCount() != 0)
        return;
    Clear();
}

void ParticleSystem::Clear()
{
    ParticleSystemParticles& particles = *m_Shared.particles;
    particles.Resize(0);
    m_Shared.modules->m_LightsModule.RecycleLights();
    for (int list = 0; list < kParticleTriggerLists; ++list)
        particles.TriggerList(list).clear();
    if (particles.UsesTriggerBits())
        particles.ClearTriggerBits();
    m_State.cullTime = 0.0;
    m_State.stopTime = 0.0;
    // Clearing a system that still emits removes its particles but leaves its play state alone, so
    // it can go on emitting.
    if (m_State.stopEmitting)
        SetStopped();
    // With no particle left the bounds shrink to a tiny box where particles would appear: at the
    // emitter in world space, at the origin in the emitter's own space.
    const Matrix4x4f& placed = m_State.localToWorld;
    // Column 3 of localToWorld is the emitter's position. An emitter at x = 5 in world space gets
    // bounds from about 4.99999 to 5.00001 on that axis.
    const Vector3f centre = m_Settings.moveWithTransform == 1 ? Vector3f(placed.Get(0, 3), placed.Get(1, 3), placed.Get(2, 3)) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f grow(0.00001f, 0.00001f, 0.00001f);
    m_State.boundsMin = centre - grow;
    m_State.boundsMax = centre + grow;
}

void ParticleSystem::SetStopped()
{
    // The lights module has no lights of its own to drop until its settings exist.
    m_State.playState = kParticleStopped;
}

float ParticleSystem::GetStartLifetimeScalar() const
{
    return m_Shared.modules->m_InitialModule.startLifetime.GetScalar();
}

bool ParticleSystem::IsPlaying() const
{
    // The clock is read only for a culled system; for others 0 is passed. The two queries below do
    // the same.
    const double now = m_State.culled ? GetCurrentTime() : 0.0;
    return IsParticleSystemPlaying(m_State, m_Settings, GetStartLifetimeScalar(), now);
}

bool ParticleSystem::IsEmitting() const
{
    const double now = m_State.culled ? GetCurrentTime() : 0.0;
    return IsParticleSystemEmitting(m_State, m_Settings, GetStartLifetimeScalar(), now);
}

bool ParticleSystem::IsStopped() const
{
    const double now = m_State.culled ? GetCurrentTime() : 0.0;
    return IsParticleSystemStopped(m_State, m_Settings, GetStartLifetimeScalar(), now);
}

bool ParticleSystem::IsAliveNow() const
{
    // No update ends a culled system, so its end is worked out from the time that has passed.
    if (m_State.culled && HasFinishedWhileCulled(m_State, m_Settings, GetStartLifetimeScalar(), GetCurrentTime()))
        return false;
    // A culled system never touches its buffer: it counts as alive while it plays.
    return m_State.playState != kParticleStopped || (!m_State.culled && m_Shared.particles->GetCount() != 0);
}

// ---- Culling ------------------------------------------------------------------------------------

void ParticleSystem::Cull()
{
    ParticleSystemRenderer* renderer = GetRendererOf(*this);
    if (renderer == nullptr || !renderer->IsInScene())
        return;
    // An unpredictable system (scripts changed it, or its modules depend on the world) must keep
    // being simulated to stay right.
    if (m_State.culled || !m_State.supportsProcedural || m_State.proceduralInvalidated || !IsWorldPlaying())
        return;
    // Culling leaves the play state and the particles as they are. The system just leaves the
    // manager's list, and cullTime records when that happened.
    m_State.culled = true;
    m_State.cullTime = GetCurrentTime();
    RemoveFromManager();
}

// ---- Manager ------------------------------------------------------------------------------------

void ParticleSystem::AddToManager()
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    // An index of 0 or more means the system is already listed, so repeated calls don't add it
    // twice.
    if (manager == nullptr || m_ManagerIndex >= 0)
        return;
    manager->GetLiveSystems().Add(*this);
    // A listed system follows its transform; the first frame takes the placement as it is now.
    m_State.emitterRefreshRequested = true;
    Transform* transform = GetTransformOf(*this);
    // A system without a transform stays listed but registers no interest in changes.
    if (transform == nullptr)
        return;
    if (GetParticleTransformChangeSystem() >= 0)
        transform->SetChangeSystemInterested(GetParticleTransformChangeSystem(), true);
    if (GetParticleHierarchyChangeSystem() >= 0)
        transform->SetHierarchySystemInterested(GetParticleHierarchyChangeSystem(), true);
}

void ParticleSystem::RemoveFromManager()
{
    if (m_ManagerIndex < 0)
        return;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->GetLiveSystems().Remove(*this);
    // The index is reset even when the manager no longer exists, so the system doesn't go on
    // counting as listed.
    m_ManagerIndex = -1;
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void ParticleSystem::MainThreadCleanup()
{
    // The shape module leaves its mesh's users and lets go of what it holds.
    m_Shared.modules->m_ShapeModule.DetachFromMesh();
    Super::MainThreadCleanup();
}

namespace
{
// Restarts the modules' random sequences from the system's stored seed, so the same seed gives the
// same starting state on every restart.
void ReseedOwnModules(ParticleSystem& system)
{
    // The noise field starts unscrolled.
    ParticleSystemModules& modules = *system.GetModules();
    const uint32_t seed = uint32_t(system.GetMainSettings().randomSeed);
    modules.m_InitialModule.ResetRandom(seed);
    modules.m_ShapeModule.ResetRandom(seed);
    modules.m_ForceModule.ResetRandom(seed);
    modules.m_CollisionModule.SeedRandom(system.GetMainSettings());
    modules.m_LightsModule.ResetRandom(seed);
    modules.m_NoiseModule.ResetScroll();
}
} // namespace

void ParticleSystem::ReseedModules()
{
    ReseedOwnModules(*this);
    // One level down: the sub-emitters' own restarts reseed theirs.
    ParticleSystem* stack[kMaxCollectedSubEmitters];
    dynamic_array<ParticleSystem*> heap(kMemTempAlloc);
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const size_t n = size_t(std::max(m_Shared.modules->m_SubModule.GetSubEmittersCount(), 0));
    ParticleSystem** systems = stack;
    // The stack array serves the usual case, and the temporary heap array replaces it only when
    // the count exceeds its capacity.
    if (n > kMaxCollectedSubEmitters)
    {
        heap.resize_uninitialized(n);
        systems = heap.data();
    }
    const size_t collected = CollectLiveSubEmitterSystems(*this, systems, n);
    // Fewer systems than n may be collected, so the loop stops at the returned number and skips
    // the unfilled entries.
    for (size_t i = 0; i < collected; ++i)
        ReseedOwnModules(*systems[i]);
}

void ParticleSystem::EnsureRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    core::string error;
    // The error text goes through "%s" so that a percent sign in it isn't read as a format.
    if (AddComponentWithRequirements(*go, ParticleSystemRenderer::GetTypeStatic(), &error) == nullptr && !error.empty())
        LogStringFormat("%s", error.c_str());
}

void ParticleSystem::SmartReset()
{
    Super::SmartReset();
    EnsureRenderer();
    m_Settings.Reset();
    // The seed is drawn after the settings reset so that the reset can't overwrite it. Without a
    // manager the seed stays as the reset left it.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_Settings.randomSeed = int32_t(manager->DrawRandomSeed());
    // The sub-emitter list empties with its module.
    m_Shared.modules->ResetAll();
}

void ParticleSystem::Deactivate(DeactivateOperation)
{
    // Both waits come before Clear, because update and render jobs may still be using the
    // particles it removes.
    SyncJobs();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->WaitForRenderJobs();
    m_State.needRestart = true;
    m_State.stopEmitting = true;
    m_State.stopTime = GetCurrentTime();
    Clear();
    RemoveFromManager();
    ReleaseTransformInterest();
}

void ParticleSystem::ReleaseTransformInterest()
{
    Transform* transform = GetTransformOf(*this);
    const int32_t hierarchySystem = GetParticleHierarchyChangeSystem();
    // A negative index means there is no change system to leave, and it must not reach the shift
    // below.
    if (transform == nullptr || hierarchySystem < 0)
        return;
    TransformAccess access = transform->GetTransformAccess();
    // The hierarchy interest bit stands for both registrations. For system 3 the mask is 8; if
    // that bit is clear, neither interest is touched.
    if (access.hierarchy == nullptr || (access.hierarchy->hierarchySystemInterest[access.index] & (1u << hierarchySystem)) == 0)
        return;
    if (GetParticleTransformChangeSystem() >= 0)
        transform->SetChangeSystemInterested(GetParticleTransformChangeSystem(), false);
    transform->SetHierarchySystemInterested(hierarchySystem, false);
}

// ---- Play on awake ------------------------------------------------------------------------------

ParticleSystem* ParticleSystem::FindRootSystem()
{
    // The climb goes on only while the direct parent also has a particle system. If a grandparent
    // has one but the parent has none, the search ends below the gap.
    ParticleSystem* root = this;
    for (;;)
    {
        Transform* transform = GetTransformOf(*root);
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        ParticleSystem* parentSystem = parent != nullptr ? GetSystemOf(*parent) : nullptr;
        if (parentSystem == nullptr)
            return root;
        root = parentSystem;
    }
}

void ParticleSystem::SetPlayOnAwakeRecursive(bool value)
{
    m_Settings.playOnAwake = value;
    Transform* transform = GetTransformOf(*this);
    if (transform == nullptr)
        return;
    // A child without a particle system ends its branch, so systems deeper under it keep their own
    // value. This is the same gap rule as in FindRootSystem.
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (ParticleSystem* child = GetSystemOf(transform->GetChild(i)))
            child->SetPlayOnAwakeRecursive(value);
}

void PropagatePlayOnAwakeToChildren(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The hierarchy maps each index back to its transform object; an empty slot or an object
        // without a particle system is skipped.
        Transform* transform = transforms[i].hierarchy->mainThreadTransforms[transforms[i].index];
        ParticleSystem* system = transform != nullptr ? GetSystemOf(*transform) : nullptr;
        if (system == nullptr)
            continue;
        // When a parent and its child are both in the batch, the parent's value wins in either
        // order: it either reaches the child before the child passes it on, or overwrites the
        // whole branch afterwards.
        const bool value = system->GetMainSettings().playOnAwake;
        for (size_t child = 0; child < transform->GetChildrenCount(); ++child)
            if (ParticleSystem* childSystem = GetSystemOf(transform->GetChild(child)))
                childSystem->SetPlayOnAwakeRecursive(value);
    }
}
