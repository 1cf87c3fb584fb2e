/*
 * Owns the kit's update manager and drives it once a frame. An update draws the pending systems'
 * inputs, sends the environment and the settings, issues albedo, ticks the kit, and then uploads
 * its output and releases unused atlases. The loaded data lives apart from the update manager, so
 * a change of worker count, output format or directional mode can rebuild the latter and register
 * the same systems again. Time budgets spread the drawing and issuing over frames, and stored
 * hashes and parameters keep unchanged state from being sent twice.
 */
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/GIWorkerThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/GI/Enlighten/Runtime/GIWorkerCount.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/GISettings.h"

namespace
{
// Only the address is kept here: whoever sets it owns the manager and must clear it before the
// manager goes.
EnlightenRuntimeManager* s_Manager = nullptr;

// Exact comparison; an unordered pair (a NaN) counts as different.
bool SameFloat(float a, float b) { return a == b; }

// The kit lights a system with an ambient cube: each face's mean colour of the captured cube.
void ReduceToAmbientCube(const float* cube, int32_t resolution, float ambient[18])
{
    // The captured cube has four floats a texel, of which the fourth is skipped, and the result
    // has three for each of six faces, 18 in all. Red values 1, 1, 0 and 2 on a 2 x 2 face average
    // to 1. Doubles keep the sums precise over many texels.
    const int32_t texels = resolution * resolution;
    for (int32_t face = 0; face < 6; ++face)
    {
        double sum[3] = {0, 0, 0};
        const float* faceTexels = cube + static_cast<size_t>(face) * texels * 4;
        for (int32_t t = 0; t < texels; ++t)
            for (int32_t c = 0; c < 3; ++c)
                sum[c] += faceTexels[t * 4 + c];
        for (int32_t c = 0; c < 3; ++c)
            ambient[face * 3 + c] = texels > 0 ? static_cast<float>(sum[c] / texels) : 0.0f;
    }
}
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return s_Manager; }
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager) { s_Manager = manager; }

// The processor count is read once, so later changes of the worker count can come only from the
// CPU usage setting.
EnlightenRuntimeManager::EnlightenRuntimeManager(IGIRuntimeInputs& inputs) : m_Inputs(inputs), m_ProcessorCount(inputs.ProcessorCount()) {}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The probes are detached first, because the probe set data they may be reading is removed
    // further down.
    if (LightProbes* probes = ProbeOutputOwner())
        probes->SetRealtimeCoefficients(nullptr);
    Clear();
    ReleaseUpdateManager();
    // The store leaves its entries' kit objects to its owner: with no kit left, none is in use.
    struct NoneRegistered final : IGISystemRegistry
    {
        bool IsSystemRegistered(const Hash128&) const override { return false; }
    };
    m_DataStore.ReleaseUnregisteredSystemData(NoneRegistered());
    // The hashes are copied out before removal, so that the store's own collections are not walked
    // while entries are taken from them.
    dynamic_array<Hash128> probeSets(kMemTempAlloc);
    for (const Hash128& hash : m_DataStore.LoadedProbeSets())
        probeSets.push_back(hash);
    for (const Hash128& hash : m_DataStore.NewlyLoadedProbeSets())
        probeSets.push_back(hash);
    for (const Hash128& hash : probeSets)
        m_DataStore.RemoveProbeSetData(hash);
    if (m_EnvironmentBuffer != nullptr)
        TOVAN_FREE(kMemGI, m_EnvironmentBuffer);
}

// Missing settings count as realtime lightmaps being off.
bool EnlightenRuntimeManager::RealtimeLightmapsEnabled()
{
    const GISettings* settings = m_Inputs.Settings();
    return settings != nullptr && settings->m_EnableRealtimeLightmaps;
}

// Creates the update manager on first use. The result can still be null when creation fails, and
// each further call then tries again, so callers must check it.
HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    return m_UpdateManager;
}

// The order matters: queued commands finish while the worker still runs, the worker stops, and
// only then is the manager released. Calling it without a manager does nothing.
void EnlightenRuntimeManager::ReleaseUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->FlushCommands();
    m_UpdateManager->ShutdownWorker();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

// Replaces the kit's update manager while the loaded data stays in the store, from which the
// systems and probe sets are registered again at the end. If creation fails the function leaves
// m_UpdateManager null, so callers have to test it again.
void EnlightenRuntimeManager::RecreateUpdateManager()
{
    RemoveAll(false);
    ReleaseUpdateManager();
    // A new update manager knows nothing: the environment goes to it again.
    m_EnvironmentHash = Hash128();
    // The stored counts belong to the old manager's probe sets and must not be compared with those
    // of the new one.
    for (auto& entry : m_ProbeSets)
        entry.second.lastUpdateCount = 0;
    ++m_RecreationCount;

    // ShouldRecreate compares the current settings with these three values, so they have to be
    // exactly the ones the new manager is built with.
    m_OutputFormatInUse = GetGIOutputFormat();
    m_DirectionalModeInUse = m_Inputs.DirectionalMode();
    m_WorkerCountInUse = GetGIWorkerThreadCount(m_ProcessorCount, m_Inputs.RealtimeGICPUUsage());
    LogStringFormat("Setting up %d worker threads for Enlighten.", m_WorkerCountInUse);

    Enlighten::UpdateManagerProperties properties;
    properties.threadGroup = GIWorkerThreadGroup::Create(m_WorkerCountInUse);
    properties.irradianceFormat = m_OutputFormatInUse == kGIOutputFormatRGB9e5 ? Enlighten::kTextureFormatRGB9E5 : Enlighten::kTextureFormatRGBM;
    properties.directionalOutput = m_DirectionalModeInUse == 1;
    m_UpdateManager = CreateHLRTManager(properties);
    if (m_UpdateManager == nullptr)
    {
        // The kit took no ownership of the group it never received.
        if (properties.threadGroup != nullptr)
            properties.threadGroup->Release();
        ErrorString("Failed to create the realtime GI update manager; realtime GI stays off until the next scene load.");
        return;
    }
    // Forced, because the stored parameters may equal the settings already: they were sent to the
    // old manager, and without the force the new one would not get them.
    UpdateSettings(true);
    // Stands in for the mapping when the scene has none, since the sync takes a reference and not
    // a pointer.
    EnlightenSceneMapping empty;
    const EnlightenSceneMapping* mapping = m_Inputs.SceneMapping();
    SyncRegisteredSystems(m_DataStore.LoadedSystems(), true, mapping != nullptr ? *mapping : empty);
    SyncProbeSetsWithOwner(m_DataStore.LoadedProbeSets(), true);
    // Renderers sample the textures of the systems just registered again.
    if (mapping != nullptr && !mapping->GetSystems().empty())
        RefreshRealtimeTextureTable(*mapping);
}

// Sends the scales and the threshold only when one has changed or the call is forced. Without
// settings each of them is 1. A NaN never equals the stored value, so it would be sent again on
// each call.
void EnlightenRuntimeManager::UpdateSettings(bool force)
{
    if (m_UpdateManager == nullptr)
        return;
    const GISettings* settings = m_Inputs.Settings();
    const float bounce = settings != nullptr ? settings->m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? settings->m_IndirectOutputScale : 1.0f;
    const float threshold = settings != nullptr ? settings->m_TemporalCoherenceThreshold : 1.0f;
    if (!force && m_UpdateParameters.version == 2 && SameFloat(bounce, m_UpdateParameters.bounceScale) &&
        SameFloat(indirect, m_UpdateParameters.indirectOutputScale) && SameFloat(threshold, m_UpdateParameters.temporalCoherenceThreshold))
        return;
    m_UpdateParameters.bounceScale = bounce;
    m_UpdateParameters.indirectOutputScale = indirect;
    m_UpdateParameters.temporalCoherenceThreshold = threshold;
    m_UpdateParameters.sendFactor = 0.2f;
    m_UpdateParameters.version = 2;
    Enlighten::UpdateParameters parameters;
    parameters.bounceScale = bounce;
    parameters.indirectScale = indirect;
    parameters.temporalCoherenceThreshold = threshold;
    m_UpdateManager->SetUpdateParameters(parameters);
    m_UpdateManager->RefreshAllSystems();
}

bool EnlightenRuntimeManager::EnsureEnvironmentBuffer()
{
    // Six faces with four floats of 4 bytes a texel make 96 bytes: a resolution of 16 needs 16 *
    // 16 * 96 = 24576.
    const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
    if (m_EnvironmentBuffer != nullptr && m_EnvironmentBufferSize == size)
        return true;
    // The old buffer is freed before the new one is allocated, so its contents are lost when the
    // size changes and the caller must fill it again.
    if (m_EnvironmentBuffer != nullptr)
        TOVAN_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = static_cast<float*>(TOVAN_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(size), 16));
    m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? size : 0;
    return m_EnvironmentBuffer != nullptr;
}

// Needs an update manager and a filled buffer; neither is checked here.
void EnlightenRuntimeManager::SendEnvironmentBuffer()
{
    float ambient[18];
    ReduceToAmbientCube(m_EnvironmentBuffer, m_EnvironmentResolution, ambient);
    m_UpdateManager->EnqueueSetEnvironment(m_EnvironmentId, ambient);
}

// Compares a hash of the environment with that of the last one sent and does nothing if they
// agree. The zero hash stands for no realtime environment, which clears the environment in the kit
// instead of capturing it.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    if (m_UpdateManager == nullptr)
        return;
    const GISettings* settings = m_Inputs.Settings();
    const bool realtime = settings != nullptr && settings->UsesRealtimeEnvironmentLighting();
    const Hash128 hash = realtime ? ComputeEnvironmentHash() : Hash128();
    if (hash == m_EnvironmentHash)
        return;
    if (hash != Hash128() && EnsureEnvironmentBuffer() && CaptureGIEnvironment(m_EnvironmentResolution, m_EnvironmentBuffer))
        SendEnvironmentBuffer();
    else
        m_UpdateManager->EnqueueClearEnvironment(m_EnvironmentId);
    m_UpdateManager->CommitChanges();
    // Stored even when the capture failed and the environment was cleared, so that a failing
    // capture is not repeated each frame but waits for the next change.
    m_EnvironmentHash = hash;
}

// Replaces the captured sky with the caller's six faces. A count of zero sends nothing and resets
// the hash, so that the next UpdateEnvironment captures the sky again if realtime environment
// lighting is in use.
bool EnlightenRuntimeManager::SetEnvironmentData(const float* values, size_t count)
{
    if (count == 0)
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    const size_t expected = static_cast<size_t>(m_EnvironmentResolution) * m_EnvironmentResolution * 24;
    if (count != expected || values == nullptr)
        return false;
    // With no update manager yet the data would have nowhere to go; the sky is captured when
    // one exists.
    if (GetUpdateManager() == nullptr)
        return false;
    if (!EnsureEnvironmentBuffer())
        return false;
    memcpy(m_EnvironmentBuffer, values, count * sizeof(float));
    SendEnvironmentBuffer();
    m_UpdateManager->CommitChanges();
    const GISettings* settings = m_Inputs.Settings();
    // Recording the hash of the present environment protects the caller's data: UpdateEnvironment
    // sees no difference and leaves it in place until the environment itself changes.
    m_EnvironmentHash = settings != nullptr && settings->UsesRealtimeEnvironmentLighting() ? ComputeEnvironmentHash() : Hash128();
    return true;
}

// All bits set differs from the zero hash and in practice from a computed one, so the next
// UpdateEnvironment acts in either mode, capturing or clearing.
void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash.SetWord64(0, ~0ull);
    m_EnvironmentHash.SetWord64(1, ~0ull);
}

// Converged means that each system has settled in the kit and that its output has also reached the
// textures. With no update manager, or with no systems, the answer is true.
bool EnlightenRuntimeManager::IsConverged() const
{
    if (m_UpdateManager != nullptr)
    {
        for (int32_t i = 0; i < m_UpdateManager->GetSystemCount(); ++i)
        {
            const Enlighten::CpuSystem* system = m_UpdateManager->GetSystem(i);
            if (!system->IsConverged())
                return false;
            // The cast relies on the update manager holding only AtlasedSystem objects.
            const GIAtlasTextureSet* set = static_cast<const AtlasedSystem*>(system)->GetAtlasTextureSet();
            if (set == nullptr)
                continue;
            // The directionality texture is checked only when a directional mode is in use;
            // otherwise irradiance alone decides. The third texture is not looked at.
            const int32_t checked = m_DirectionalModeInUse != 0 ? 2 : 1;
            for (int32_t t = 0; t < checked; ++t)
                if (set->textures[t].uploadPending || !set->textures[t].hasData)
                    return false;
        }
    }
    return true;
}

GIAtlasTextureSet* EnlightenRuntimeManager::FindAtlasTextureSet(const Hash128& atlasHash)
{
    auto found = m_Atlases.find(atlasHash);
    return found != m_Atlases.end() ? found->second : nullptr;
}

bool EnlightenRuntimeManager::ShouldRecreate()
{
    return GetGIWorkerThreadCount(m_ProcessorCount, m_Inputs.RealtimeGICPUUsage()) != m_WorkerCountInUse ||
           GetGIOutputFormat() != m_OutputFormatInUse || m_Inputs.DirectionalMode() != m_DirectionalModeInUse;
}

// Draws queued systems until the list is empty or the frame's budget is spent. The clock is read
// after each system, so at least one is drawn per call however long it takes. False makes Update
// stop before it ticks the kit.
bool EnlightenRuntimeManager::RenderPendingSystems()
{
    const uint64_t start = m_Inputs.NowNanoseconds();
    while (!m_PendingRender.empty())
    {
        const Hash128 system = m_PendingRender.front();
        if (m_Inputs.RenderSystemInputs(*this, system))
            m_PendingApply.InsertUnique(system);
        // Removed whether or not the drawing worked: a system that failed is not tried again until
        // something queues it anew.
        m_PendingRender.PopFront();
        if (m_Inputs.NowNanoseconds() - start > kFrameBudgetNs)
            return false;
    }
    return true;
}

void EnlightenRuntimeManager::IssuePendingAlbedo()
{
    if (m_PendingApply.empty())
        return;
    // Issuing rewrites the buffers a solve reads: in synchronous mode the solve the last tick
    // started may still run, so it is waited for (a solve is a queued kit command).
    if (m_UpdateManager->IsUpdateRunning())
        m_UpdateManager->FlushCommands();
    const uint64_t start = m_Inputs.NowNanoseconds();
    // Each entry is tried once per frame: one that fails stays for the next frame instead of
    // being retried (and logged) again within the same budget.
    size_t cursor = 0;
    while (cursor < m_PendingApply.size())
    {
        // A copy, because removing the entry from the list would leave a reference pointing at
        // something else.
        const Hash128 system = m_PendingApply[cursor];
        if (m_Inputs.IssueAlbedoUpdate(*this, system))
        {
            // Removal moves the next entry into this place, so the cursor stays. With A, B and C
            // queued and B failing, A goes at position 0, B then fails there, and C is issued at
            // position 1.
            m_PendingApply.Remove(system);
            m_IssueFailures.erase(system);
        }
        else
        {
            // Remembers the frame of the first failure and whether it was logged. The error
            // appears once for a run of failures, and a later success erases the record so that a
            // new run counts from its own start.
            auto found = m_IssueFailures.find(system);
            if (found == m_IssueFailures.end())
                found = m_IssueFailures.emplace(system, IssueFailure{m_FrameIndex, false}).first;
            if (!found->second.logged)
            {
                ErrorString("Failed to issue albedo update.");
                found->second.logged = true;
            }
            // A system that has failed for this many frames is dropped, so that one that can never
            // succeed does not stay in the list for good.
            if (m_FrameIndex - found->second.firstFrame >= kMaxIssueRetryFrames)
            {
                m_PendingApply.Remove(system);
                m_IssueFailures.erase(found);
            }
            else
                ++cursor;
        }
        if (m_Inputs.NowNanoseconds() - start > kFrameBudgetNs)
            break;
    }
    m_UpdateManager->CommitChanges();
    ++m_InputGeneration;
}

// Normally one tick is enough and the solve goes on in the background. In synchronous mode each
// system is asked for one update and the calling thread keeps ticking until no system has a
// request left, so the frame takes as long as that does.
void EnlightenRuntimeManager::TickKit()
{
    if (!synchronousMode)
    {
        m_UpdateManager->UpdateTick();
        return;
    }
    for (int32_t i = 0; i < m_UpdateManager->GetSystemCount(); ++i)
        m_UpdateManager->GetSystem(i)->SetUpdateRequestCount(1);
    bool requested = true;
    while (requested)
    {
        m_UpdateManager->UpdateTick();
        requested = false;
        for (int32_t i = 0; i < m_UpdateManager->GetSystemCount() && !requested; ++i)
            requested = m_UpdateManager->GetSystem(i)->GetUpdateRequestCount() > 0;
    }
}

// The steps depend on their order: inputs are drawn before they are issued, and issued before the
// kit is ticked. Textures are uploaded before unused atlases are released.
void EnlightenRuntimeManager::Update()
{
    ++m_FrameIndex;
    if (!RealtimeLightmapsEnabled() || m_UpdateManager == nullptr)
        return;
    if (ShouldRecreate())
        RecreateUpdateManager();
    // Tested a second time because RecreateUpdateManager may have failed and left no manager.
    if (m_UpdateManager == nullptr || IsSuspended())
        return;
    // A running solve reads the buffers that the steps below rewrite. In synchronous mode the
    // frame goes on, and IssuePendingAlbedo does the waiting when it has something to issue.
    if (m_UpdateManager->IsUpdateRunning() && !synchronousMode)
        return;
    if (!RenderPendingSystems())
        return;
    UpdateEnvironment();
    UpdateSettings(false);
    IssuePendingAlbedo();
    TickKit();

    const bool uploaded = UploadOutputTextures();
    // Read before the atlases are released, and kept so that listeners are told only at the end,
    // once the manager's own work for the frame is done.
    const bool probesChanged = ProbeCountersChanged();
    if (uploaded)
        ++m_OutputGeneration;
    ReleaseUnusedAtlases();
    // Every probe-lit user refreshes its probe data.
    if (probesChanged)
        GetGlobalCallbacks().didChangeLightProbes.Invoke();
}

// The data lies in a GI folder beside the scene, under the scene's name without its extension:
// Levels/Town.scene gives Levels/GI/Town.
core::string GetSceneGIFolder(const core::string& scenePath)
{
    return JoinPath(JoinPath(GetParentPath(scenePath), core::string("GI")), RemovePathExtension(GetLastPathComponent(scenePath)));
}

bool EnlightenRuntimeManager::LoadSceneRealtimeGITimeSliced(int32_t budgetMs, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode)
{
    // A failed creation is tried again at each scene load.
    LightmapSettings* settings = lightmapSettings != nullptr && lightmapSettings->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(lightmapSettings) : nullptr;
    // With no lightmap settings or with realtime lightmaps off there is nothing to load, so the
    // load counts as finished at once. Suspension is lifted here, since Update does no work while
    // it lasts.
    if (settings == nullptr || !RealtimeLightmapsEnabled())
    {
        if (RealtimeLightmapsEnabled())
            (void)GetUpdateManager();
        m_Suspended.store(false, std::memory_order_release);
        return true;
    }
    Object* probes = settings->GetLightProbes();
    return LoadSystemsTimeSliced(budgetMs, GetSceneGIFolder(m_Inputs.ScenePath(sceneHandle)), settings->GetEnlightenSceneMapping(), loadMode,
                                 probes != nullptr && probes->Is<LightProbes>() ? static_cast<LightProbes*>(probes) : nullptr);
}

void EnlightenRuntimeManager::Clear()
{
    // The systems go first, and the kit is flushed, so that no set is still written into when
    // the atlases are released.
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
    {
        // The flush completes the queued removals and the tick lets the kit act on them. Sets that
        // still have a use after this are passed over by ReleaseUnusedAtlases below.
        m_UpdateManager->FlushCommands();
        m_UpdateManager->UpdateTick();
    }
    // Pending work and failure records name systems that have just been removed, so they are
    // dropped with them.
    m_PendingRender = GIPendingList();
    m_PendingApply = GIPendingList();
    m_IssueFailures.clear();
    ReleaseUnusedAtlases();
    m_EnvironmentHash = Hash128();
}
