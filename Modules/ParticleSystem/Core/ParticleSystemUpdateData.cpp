// The module passes around the movement of the particles. Each module acts only when enabled;
// modules whose per-step work is not part of the player yet have no entry here.
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// Stores pointers into the system without owning anything. The renderer may be null, so each use
// has to check it.
ParticleSystemUpdateData::ParticleSystemUpdateData(ParticleSystem& s)
    : system(&s), settings(&s.GetMainSettings()), state(&s.GetState()), modules(s.GetModules()), renderer(s.GetRenderer())
{
}

// Returns false when the shape module is off; otherwise the module decides.
bool AcquireShapeMeshData(ParticleSystem& system)
{
    ShapeModule& shape = system.GetModules()->m_ShapeModule;
    if (!shape.GetEnabled())
        return false;
    GameObject* go = system.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    Matrix4x4f emitter;
    if (transform != nullptr)
        emitter = transform->GetWorldToLocalMatrixNoScale();
    else
        emitter.SetIdentity();
    // The emitter matrix goes from world to local space without scale, or is the identity when
    // there is no transform.
    return shape.AcquireMeshData(emitter);
}

void ParticleSystemUpdateData::PrepareCollision()
{
    CollisionModule& collision = modules->m_CollisionModule;
    // A count of 0 is enough to turn the planes off: UpdateStep converts them only when the count
    // is above 0.
    collisionPlaneCount = collision.GetEnabled() ? collision.PreparePlanes(collisionPlanes) : 0;
}

void ParticleSystemUpdateData::PrepareTriggerAndLights()
{
    if (modules->m_TriggerModule.GetEnabled())
        modules->m_TriggerModule.ResolveColliders(triggerColliders);
    else
        triggerColliders = TriggerColliders();
    LightsModule& lights = modules->m_LightsModule;
    if (!lights.GetEnabled())
        return;
    // The template is refreshed once here, ahead of the sub-steps that use the module.
    lights.RefreshTemplate();
    ParticleSystemParticles& particles = *system->GetParticles();
    // The channel must exist before the lights pass runs, and the check avoids refilling one
    // already in use.
    if (!particles.UsesLightBits())
        particles.EnableLightBits();
}

void ParticleSystemUpdateData::UpdateTriggerAndLights(ParticleSystemParticles& particles, size_t from, float dt)
{
    ParticleSystemModules& m = *modules;
    if (m.m_TriggerModule.GetEnabled())
    {
        const TriggerTestSpace space{settings->moveWithTransform, &state->localToWorld};
        m.m_TriggerModule.Update(triggerColliders, space, GetRaycastInterface(), GetPhysics2DInterface(), particles, from, dt);
    }
    if (m.m_LightsModule.GetEnabled())
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        const bool world = settings->moveWithTransform == 1;
        const bool meshes = renderer != nullptr && renderer->GetRenderMode() == kParticleRenderModeMesh;
        // Particles simulated in world space need no further transform, hence the identity. The
        // frame holds a pointer to that local matrix, so it is valid only for the call below.
        const ParticleLightsFrame frame{modules, world ? &identity : &state->localToWorld, state->emitterScale, meshes};
        m.m_LightsModule.Update(particles, frame);
    }
}

// Handles one group of four particles, where each lane of dt may carry a different step.
// UpdateModulesPreMove runs the same modules in the same order with one step for the whole range.
void ParticleSystemUpdateData::PreMoveGroup(ParticleSystemParticles& particles, size_t index, __m128 dt)
{
    const ParticleSystemModules& m = *modules;
    const bool rotates = m.m_RotationModule.GetEnabled() || m.m_RotationBySpeedModule.GetEnabled();
    m.m_InitialModule.Update(*settings, *state, particles, index, index + 4, dt, rotates);
    UpdateMotionModules(particles, index, index + 4, dt, false);
    alignas(16) float steps[4];
    // The limit module takes its steps as an array, so the lanes are written out.
    _mm_store_ps(steps, dt);
    UpdateLimitAndCustomData(particles, index, index + 4, steps);
}

void ParticleSystemUpdateData::UpdateLimitAndCustomData(ParticleSystemParticles& particles, size_t from, size_t to, const float steps[4])
{
    // The limit sees the velocities every velocity module has written; custom data comes last.
    const ParticleSystemModules& m = *modules;
    if (m.m_ClampVelocityModule.GetEnabled())
        m.m_ClampVelocityModule.Process(*settings, *state, particles, from, to, steps);
    if (m.m_CustomDataModule.GetEnabled())
        m.m_CustomDataModule.Process(particles, from, to);
}

void ParticleSystemUpdateData::UpdateModulesPreMove(ParticleSystemParticles& particles, size_t from, size_t to, float dt, bool withShape)
{
    ParticleSystemModules& m = *modules;
    // Comes before the check for an empty range, so that the shape's phases keep running while no
    // particle is alive.
    if (withShape && m.m_ShapeModule.GetEnabled())
        m.m_ShapeModule.UpdateLoopPhases(*settings, *state, dt);
    if (from >= to)
        return;
    const bool rotates = m.m_RotationModule.GetEnabled() || m.m_RotationBySpeedModule.GetEnabled();
    // Runs before the motion modules, and the velocity limit follows them, so a change of order
    // would change the resulting speeds.
    m.m_InitialModule.Update(*settings, *state, particles, from, to, _mm_set1_ps(dt), rotates);
    UpdateMotionModules(particles, from, to, _mm_set1_ps(dt), true);
    const float steps[4] = {dt, dt, dt, dt};
    UpdateLimitAndCustomData(particles, from, to, steps);
}

void ParticleSystemUpdateData::UpdateSizeModules(ParticleSystemParticles& particles, size_t from, size_t to)
{
    // Each module of the pass scales what the one before it wrote, else the start sizes.
    const ParticleSystemModules& m = *modules;
    if (from >= to || !particles.UsesSize())
        return;
    // Tells the next module whether current sizes exist for this step. With only size by speed and
    // noise enabled, the first gets false and starts from the start sizes, and noise then gets
    // true.
    bool written = false;
    if (m.m_SizeModule.GetEnabled())
    {
        m.m_SizeModule.Update(particles, from, to);
        written = true;
    }
    if (m.m_SizeBySpeedModule.GetEnabled())
    {
        m.m_SizeBySpeedModule.Update(particles, from, to, written);
        written = true;
    }
    if (m.m_NoiseModule.GetEnabled())
        m.m_NoiseModule.ApplySize(particles, written, from, to);
}

void ParticleSystemUpdateData::UpdateSubEmitters(ParticleSystemParticles& particles, size_t from, size_t to, float dt)
{
    // This step is still contained in timeToSimulate, so it is taken off to get the time that
    // remains after it.
    subEmitterTimeLeft = std::max(0.0f, state->timeToSimulate - dt);
    const float steps[4] = {dt, dt, dt, dt};
    SubModule::Update(*this, particles, from, to, steps);
}

void ParticleSystemUpdateData::UpdateModulesPostMove(ParticleSystemParticles& particles, size_t from, float dt)
{
    // Collision goes first, so that the passes below see the particles as it leaves them.
    if (modules->m_CollisionModule.GetEnabled())
        modules->m_CollisionModule.Process(*this, particles, from, dt);
    // Read after the collision pass, so that the passes below do not depend on a count taken
    // before it.
    const size_t count = particles.GetCount();
    UpdateSizeModules(particles, from, count);
    if (modules->m_SubModule.GetEnabled())
        UpdateSubEmitters(particles, from, count, dt);
    // Comes after the size modules, so the lights pass finds the sizes of this step.
    UpdateTriggerAndLights(particles, from, dt);
    if (modules->m_TrailModule.GetEnabled())
    {
        TrailRecordingSpace space;
        space.simulatesInWorld = settings->moveWithTransform == 1;
        space.localToWorld = state->localToWorld;
        // Trails come last, once the other passes are done with the particles.
        modules->m_TrailModule.Update(space, particles, from, dt);
        return;
    }
    // Rings the trail module no longer writes start empty when it is switched on again.
    if (particles.UsesTrails() && particles.GetTrailRingLength() != 0)
    {
        // The length was checked above, because 0 - 1 would wrap to a huge unsigned value. For a
        // ring of 8 the head rests on slot 7.
        const uint64_t head = particles.GetTrailRingLength() - 1;
        // The count may exceed the rows allocated for trails, so both bound the loop.
        for (size_t i = 0; i < count && i < particles.GetTrailRows(); ++i)
        {
            particles.TrailHeads()[i] = head;
            particles.TrailStarts()[i] = 0;
            particles.TrailCounts()[i] = 0;
        }
    }
}
