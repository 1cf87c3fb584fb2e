#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Runtime/Jobs/JobSystem.h"

ParticleSystemManager::ParticleSystemManager(ParticleSeedClock clock) : m_SeedGenerator(clock)
{
}

ParticleSystemManager::~ParticleSystemManager()
{
    for (JobFence& fence : m_RenderJobFence)
        ClearJobFence(fence);
    m_LiveSystems.FreeStorage();
}

void ParticleSystemManager::SetRenderJobFence(int slot, const JobFence& fence)
{
    ClearJobFence(m_RenderJobFence[slot]);
    m_RenderJobFence[slot] = fence;
}

void ParticleSystemManager::WaitForRenderJobs()
{
    for (int slot = 0; slot < kRenderJobSlots; ++slot)
    {
        // The device keeps no CPU-side fences yet: a batch's device work is done once its jobs are.
        m_RenderGpuFence[slot] = 0;
        if (!m_RenderJobFence[slot].IsEmpty())
            SyncJobFence(m_RenderJobFence[slot]);
    }
}
