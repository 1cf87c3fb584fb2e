/*
 * Builds the engine's update manager and systems in the kit's memory, and passes each system's
 * newly committed output on to its atlas textures as upload flags.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextureSet.h"

AtlasedSystem::~AtlasedSystem()
{
    if (m_AtlasTextureSet != nullptr)
    {
        // One use goes back for each of the two textures that CommitOutput flags.
        m_AtlasTextureSet->useCount.fetch_sub(1, std::memory_order_acq_rel);
        m_AtlasTextureSet->useCount.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void AtlasedSystem::CommitOutput()
{
    Enlighten::SystemSolutionSpace* space = GetSolutionSpace(0);
    if (space == nullptr || !space->HasPendingOutput())
        return;
    space->CommitPendingOutputs();
    // The kit outputs are committed even when no texture set is assigned; only the flags are
    // skipped.
    if (m_AtlasTextureSet == nullptr)
        return;
    GIAtlasTextureState& irradiance = m_AtlasTextureSet->textures[GIAtlasTextureSet::kIrradiance];
    irradiance.uploadPending = true;
    irradiance.hasData = space->IsOutputUpdated(0);
    GIAtlasTextureState& directionality = m_AtlasTextureSet->textures[GIAtlasTextureSet::kDirectionality];
    directionality.uploadPending = true;
    directionality.hasData = space->IsOutputUpdated(1);
}

void HLRTManager::Release()
{
    // The memory came from GeoNew, so it must go back through GEO_FREE, and no member may be
    // touched afterwards.
    this->~HLRTManager();
    GEO_FREE(this);
}

Enlighten::CpuSystem* HLRTManager::CreateSystemObject()
{
    return Geo::GeoNew<AtlasedSystem>(8);
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    return Geo::GeoNew<HLRTManager>(8, properties);
}
