#pragma once
// The particle module's one global record, alive from the ParticleSystem class set-up to its
// clean-up: the systems the per-frame update visits, the fences of the last particle and trail
// geometry batches, the frame's delta times and the generator of automatic seeds.
// Main thread only.
#include <cstdint>
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"
#include "Modules/ParticleSystem/Core/ParticleSystemLiveList.h"
#include "Runtime/Jobs/JobTypes.h"

class ParticleSystem;

class ParticleSystemManager
{
public:
    static constexpr int kRenderJobSlots = 2;

    explicit ParticleSystemManager(ParticleSeedClock clock);
    // Drops both render job fences without waiting and frees the live list.
    ~ParticleSystemManager();

    ParticleSystemLiveList<ParticleSystem>& GetLiveSystems() { return m_LiveSystems; }

    // Slot 0 holds the particle batch, slot 1 the trail batch.
    void SetRenderFence(int slot, uint32_t gpuFence) { m_RenderGpuFence[slot] = gpuFence; }
    // The slot's previous fence is dropped without waiting.
    void SetRenderJobFence(int slot, const JobFence& fence);
    // Before particle data the geometry jobs read is changed: waits for both slots' work.
    void WaitForRenderJobs();
    uint32_t GetRenderFence(int slot) const { return m_RenderGpuFence[slot]; }
    const JobFence& GetRenderJobFence(int slot) const { return m_RenderJobFence[slot]; }
    // Whether a geometry batch may still read particle data: a slot holds a job or device fence.
    bool HasRenderWork() const
    {
        return !m_RenderJobFence[0].IsEmpty() || !m_RenderJobFence[1].IsEmpty() || (m_RenderGpuFence[0] | m_RenderGpuFence[1]) != 0;
    }

    uint32_t DrawRandomSeed() { return m_SeedGenerator.Draw(); }

    void SetFrameDeltaTimes(float delta, float unscaledDelta)
    {
        m_FrameDelta = delta;
        m_FrameUnscaledDelta = unscaledDelta;
    }
    float GetFrameDelta() const { return m_FrameDelta; }
    float GetFrameUnscaledDelta() const { return m_FrameUnscaledDelta; }

private:
    ParticleSystemLiveList<ParticleSystem> m_LiveSystems;
    static_assert(kRenderJobSlots == 2, "HasRenderWork reads both slots");
    uint32_t m_RenderGpuFence[kRenderJobSlots] = {0, 0};
    JobFence m_RenderJobFence[kRenderJobSlots];
    ParticleSeedGenerator m_SeedGenerator;
    float m_FrameDelta = 1.0f;
    float m_FrameUnscaledDelta = 0.0f;
};

// The manager, written only by the ParticleSystem class set-up and clean-up; read inline, as
// script setters look at it on every call.
extern ParticleSystemManager* g_ParticleSystemManager;

// Null outside the class's lifetime, and when the manager could not be allocated.
inline ParticleSystemManager* GetParticleSystemManagerPtr()
{
    return g_ParticleSystemManager;
}
