/*
 * Holds the state of one cull and turns it into the data that rendering shares. PrepareOcclusion
 * comes first, because AllocateVisibleLists looks at the occlusion data it stored to decide who
 * sizes the static list. After culling, GetOrCreateSharedData builds a reference-counted snapshot
 * of nodes, lights, probes and lightmaps on its first call and returns the same one afterwards.
 * Work on this state runs behind fences, so they are waited for before results are copied or
 * memory is freed.
 */
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"

namespace
{
CullResultsHooks s_CullResultsHooks;
const HookSlotName kCullResultsHooksSlots[] = {
    HOOK_SLOT(CullResultsHooks, copySortingGroups),
};
// Makes the table known by name along with its slot names. A slot may stay empty, so users test it
// before calling.
RegisterHookTable s_CullResultsHooksRegistration("CullResultsHooks", s_CullResultsHooks, kCullResultsHooksSlots);

// The proxy volume manager's render data, as bytes laid out by that manager.
void CopyProxyVolumeRenderData(CullResultsSharedData& shared)
{
    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    if (manager == nullptr)
        return;
    const dynamic_array<ProbeVolumeData>& records = manager->GetRenderDataArray();
    // The bytes need no clearing because the copy below overwrites them all. Without records the
    // size is 0 and the copy is skipped.
    shared.proxyVolumeRenderData.resize_uninitialized(records.size() * sizeof(ProbeVolumeData));
    if (!records.empty())
        std::memcpy(shared.proxyVolumeRenderData.data(), records.data(), records.size() * sizeof(ProbeVolumeData));
}
}

CullResultsHooks& GetCullResultsHooks() { return s_CullResultsHooks; }

namespace
{
const MemLabelIdentifier kCullLabel = kMemTempJobAlloc;
const int32_t kPlanesToTransform = kMaxCullingPlanes;

void SyncIfSet(JobFence& fence)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
}

// Takes the handle by reference and nulls it, so a second call on the same handle does nothing.
void ReleaseOcclusionHandle(void*& handle)
{
    if (handle != nullptr)
        GetOcclusionCulling().ReleaseQuery(handle);
    handle = nullptr;
}

// The culling planes carried into the probe's space, normalised there.
void TransformPlanesToProbeSpace(const Plane* planes, int32_t count, const Matrix4x4f& localToWorld, Plane* out)
{
    const Vector3f c0(localToWorld.Get(0, 0), localToWorld.Get(1, 0), localToWorld.Get(2, 0));
    const Vector3f c1(localToWorld.Get(0, 1), localToWorld.Get(1, 1), localToWorld.Get(2, 1));
    const Vector3f c2(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2));
    const Vector3f t(localToWorld.Get(0, 3), localToWorld.Get(1, 3), localToWorld.Get(2, 3));
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const Vector3f local(Dot(c0, n), Dot(c1, n), Dot(c2, n));
        // Together with the turned normal this describes the mapping p = M(q - t) + t, with M the
        // three axes and t the probe's position: the axes act around that position, which itself
        // stays put. For a probe that is only moved, local equals n, the two dot products cancel
        // and the plane keeps its distance.
        const float d = Dot(n, t) + planes[i].distance - Dot(t, local);
        const float length = std::sqrt(Dot(local, local));
        // A normal that collapses to zero length gives an all-zero plane instead of a division by
        // zero. Such a plane rejects nothing, as 0 is not below 0.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        out[i] = Plane(local * inverse, d * inverse);
    }
}

bool IsBoxOutsideAnyPlane(const AABB& box, const Plane* planes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        // The radius is how far the box reaches along the normal, so the sum is the signed
        // distance of its farthest corner. With normal (1, 0, 0), distance 0 and extent 2, a
        // centre at x = -3 gives -1 and is outside, while -2 gives 0 and is kept. A box beyond a
        // corner of the volume but behind no single plane is also kept.
        const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (radius + Dot(n, box.m_Center) + planes[i].distance < 0.0f)
            return true;
    }
    return false;
}

// Each probe's valid flag becomes its visibility in this cull.
void CullReflectionProbes(const CullingParameters& parameters, ReflectionProbesContext& probes)
{
    Plane transformed[kPlanesToTransform];
    int32_t planeCount = parameters.cullingPlaneCount;
    // The transformed planes go into a fixed array on the stack, so the count is held between 0
    // and its size.
    planeCount = planeCount < 0 ? 0 : (planeCount > kPlanesToTransform ? kPlanesToTransform : planeCount);
    // Data and bounds belong together by index; the loop ends with the shorter array.
    for (size_t i = 0; i < probes.data.size() && i < probes.bounds.size(); ++i)
    {
        ReflectionProbeData& probe = probes.data[i];
        // Each probe has its own matrix, so the planes are transformed anew from the originals
        // every time.
        TransformPlanesToProbeSpace(parameters.cullingPlanes, planeCount, probe.localToWorld, transformed);
        const bool sceneVisible = (parameters.sceneMask & probe.sceneCullingMask) != 0;
        probe.valid = sceneVisible && !IsBoxOutsideAnyPlane(probes.bounds[i], transformed, planeCount) ? 1 : 0;
    }
}
}

// Takes a new block without freeing an earlier one, so the list must hold none. The entries are
// left unset: size is 0 and only capacity reflects the count. A count of 0 or less allocates
// nothing.
void VisibleIndexList::Init(int32_t count)
{
    indices = count > 0 ? static_cast<int32_t*>(TOVAN_MALLOC(kCullLabel, size_t(count) * sizeof(int32_t))) : nullptr;
    size = 0;
    capacity = count > 0 ? count : 0;
}

// Resets the pointer and both counts, so freeing twice is harmless and Init may follow.
void VisibleIndexList::Free()
{
    if (indices != nullptr)
        TOVAN_FREE(kCullLabel, indices);
    indices = nullptr;
    size = capacity = 0;
}

uint32_t LightShadowCasters::GetCasterCount() const
{
    uint32_t total = 0;
    for (const VisibleIndexList& list : casters.visible)
        total += uint32_t(list.size);
    return total;
}

void AllocateCullingOutputLists(const RendererCullingSources& sources, CullingOutput& output)
{
    // Each list has room for its whole source range, so even a cull that finds everything visible
    // fits.
    for (int32_t i = 0; i < kCullSourceRangeCount; ++i)
        output.visible[i].Init(int32_t(sources.ranges[i].count));
}

void FreeCullingOutputLists(CullingOutput& output)
{
    for (VisibleIndexList& list : output.visible)
        list.Free();
}

// The count starts at 1 for the creator, a reference that CullResults gives up in its destructor.
CullResultsSharedData::CullResultsSharedData(MemLabelIdentifier label)
    : memLabel(label),
      refCount(1),
      nodeQueue(label),
      secondaryNodeQueue(label),
      lights(label),
      perObjectLightEntries(label),
      perObjectLightOffsets(label),
      perObjectLightExtra(label),
      reflectionProbes(label),
      proxyVolumeRenderData(label),
      sortingGroupRecords(label),
      sharedLightmapData(nullptr)
{
}

CullResultsSharedData::~CullResultsSharedData()
{
    // The per-object light work may still be writing to the arrays freed below, so it has to
    // finish first.
    SyncIfSet(perObjectLightFence);
    if (sharedLightmapData != nullptr)
        sharedLightmapData->Release();
    sharedLightmapData = nullptr;
    sortingGroupRecords.clear_dealloc();
    proxyVolumeRenderData.clear_dealloc();
    reflectionProbes.data.clear_dealloc();
    reflectionProbes.bounds.clear_dealloc();
    perObjectLightEntries.clear_dealloc();
    perObjectLightOffsets.clear_dealloc();
    perObjectLightExtra.clear_dealloc();
    lights.Release();
    // Members go in reverse order: the second queue, then the first.
}

void CullResultsSharedData::Release(CullResultsSharedData*& holder)
{
    CullResultsSharedData* data = holder;
    holder = nullptr;
    // fetch_sub returns the count before the decrement, so 1 marks the last holder: with two
    // holders the first sees 2 and leaves, the second sees 1 and deletes. The acquire-release
    // order lets the last one see the others' writes before it destroys the data.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is stored inside the object, so it is copied out before the delete that still
    // needs it.
    const MemLabelIdentifier label = data->memLabel;
    TOVAN_DELETE(data, label);
}

CullResults::CullResults()
    : sceneCullingScratch(kCullLabel),
      activeLights(kCullLabel),
      lightCullingExtra(kMemDynamicArray),
      shadowCasters(kCullLabel),
      cullingParameters(),
      useOcclusionCulling(false),
      needsLighting(false),
      stageFlags(0),
      occlusionData(nullptr),
      occlusionBuffer(nullptr),
      occlusionGateData(nullptr),
      cullCallback(nullptr),
      cullCallbackData(nullptr),
      lodDataSets(kCullLabel),
      shadowCullingInput(nullptr),
      lightIndexMap(kMemDynamicArray),
      isCulled(false),
      sharedData(nullptr)
{
    // The initialiser list does not give these arrays a label, so they get it here, before
    // anything is added to them.
    for (dynamic_array<int32_t>& list : visibleRenderersByType)
        list.set_memory_label(kCullLabel);
    for (dynamic_array<int32_t>& list : furtherArrays)
        list.set_memory_label(kCullLabel);
}

CullResults::~CullResults()
{
    // Must come first: jobs behind these fences may still use the lists freed below.
    SyncFences();
    // Drops only this object's reference; the data lives on while someone else holds one.
    CullResultsSharedData::Release(sharedData);
    // The query was created over the static visible list, so it goes before that list is freed.
    ReleaseOcclusionHandle(sceneCulling.occlusionVisibility);
    for (LightShadowCasters& entry : shadowCasters)
    {
        FreeCullingOutputLists(entry.casters);
        if (entry.occlusionState != nullptr)
            GetOcclusionCulling().DestroyShadowCullingState(entry.occlusionState);
        entry.occlusionState = nullptr;
    }
    for (VisibleIndexList& list : sceneCulling.visible)
        list.Free();
    if (shadowCullingInput != nullptr)
        TOVAN_FREE(kCullLabel, shadowCullingInput);
    shadowCullingInput = nullptr;

    lightIndexMap.clear_dealloc();
    for (dynamic_array<int32_t>& list : furtherArrays)
        list.clear_dealloc();
    shadowCasters.clear_dealloc();
    lightCullingExtra.clear_dealloc();
    activeLights.Release();
    for (int32_t i = kRendererTypeCount - 1; i >= 0; --i)
        visibleRenderersByType[i].clear_dealloc();
    sceneCullingScratch.clear_dealloc();
}

void CullResults::SyncFences()
{
    SyncIfSet(stageFences[1]);
    SyncIfSet(stageFences[0]);
    SyncIfSet(shadowCullingFence);
    SyncIfSet(stageFences[2]);
    SyncIfSet(stageFences[3]);
    for (LightShadowCasters& entry : shadowCasters)
        SyncIfSet(entry.fence);
}

OcclusionQueryResult* CullResults::GetOcclusionQueryResult() const
{
    // Null until a query has been made, and also when occlusion is off or has no handle, so
    // callers must be ready for it.
    if (!sceneCulling.occlusionQueried || !sceneCulling.useOcclusionCulling || sceneCulling.occlusionVisibility == nullptr)
        return nullptr;
    return GetOcclusionCulling().GetQueryResult(sceneCulling.occlusionVisibility);
}

void CullResults::PrepareOcclusion(void* data, int32_t occlusionObjectCount)
{
    activeLights.numDirLights = activeLights.numSpotLights = activeLights.numPointLights = 0;
    activeLights.numOffScreenSpotLights = activeLights.numOffScreenPointLights = 0;
    occlusionData = data;
    // Cleared for the new cull, so GetOcclusionQueryResult returns nothing until the flag is set
    // again.
    sceneCulling.occlusionQueried = false;
    if (data == nullptr)
    {
        // The static list is not touched on this path; AllocateVisibleLists sizes it from the
        // renderer range.
        sceneCulling.occlusionVisibility = nullptr;
        return;
    }
    VisibleIndexList& list = sceneCulling.visible[kCullSourceStatic];
    // Sized by the occlusion data's object count, and allocated before the next call because the
    // query is handed this list.
    list.Init(occlusionObjectCount);
    sceneCulling.occlusionVisibility = GetOcclusionCulling().CreateCullVisibility(data, list);
}

void CullResults::AllocateVisibleLists(const RendererCullingSources& renderers)
{
    sources = renderers;
    for (int32_t i = kCullSourceStatic; i < kCullSourceRangeCount; ++i)
    {
        // With occlusion data the static list was made to the data's object count.
        if (i == kCullSourceStatic && occlusionData != nullptr)
            continue;
        sceneCulling.visible[i].Init(int32_t(renderers.ranges[i].count));
    }
}

CullResultsSharedData& CullResults::GetOrCreateSharedData()
{
    // Later calls return the first snapshot, so changes made to the cull after that do not show up
    // in it.
    if (sharedData != nullptr)
        return *sharedData;
    const CullResultsHooks& hooks = GetCullResultsHooks();
    sharedData = TOVAN_NEW(CullResultsSharedData, kCullLabel)(kCullLabel);
    CullResultsSharedData& shared = *sharedData;
    (void)PrepareRenderNodes(*this, shared.nodeQueue, kRenderNodePrepareProjectors | kRenderNodePrepareLighting);
    // Stage 2 is waited for before the lights are copied, so the snapshot is not taken while that
    // stage is running.
    SyncIfSet(stageFences[2]);
    shared.lights.CopyFrom(activeLights);
    // Started after the light copy. The work may outlast this function, and the shared data's
    // destructor waits on its fence.
    StartPerObjectLightLists(*this, shared);
    if (const ReflectionProbes* probes = GetReflectionProbesPtr())
        shared.reflectionProbes.CopyFrom(probes->GetContext());
    // Sets the flags on this snapshot's own probes, so the visibility belongs to this cull.
    // Without reflection probes the arrays are empty and nothing happens.
    CullReflectionProbes(cullingParameters, shared.reflectionProbes);
    CopyProxyVolumeRenderData(shared);
    InitLightProbeContext(shared.lightProbeContext);
    // One reference per cull, dropped with the shared data.
    if (LightmapSettings* lightmaps = GetLightmapSettingsIfExists())
        shared.sharedLightmapData = &lightmaps->AcquireRenderData();
    if (hooks.copySortingGroups != nullptr)
        hooks.copySortingGroups(shared);
    return shared;
}

CullResults* CreateCullResults()
{
    return TOVAN_NEW(CullResults, kCullLabel)();
}

void DestroyCullResults(CullResults* results)
{
    // Uses the same label as CreateCullResults, since allocation and release have to match; null
    // is accepted.
    if (results != nullptr)
        TOVAN_DELETE(results, kCullLabel);
}
