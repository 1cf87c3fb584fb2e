/*
 * Runs one culling pass for a script-driven camera and turns the result into plain arrays plus a
 * handle. Control goes from parameter checks through the ordered culling stages to shared data
 * creation, and only then are lights and probes exported, because the light list is complete only
 * at that point. The cull itself is then registered in a file-wide handle table and appended to an
 * owner list, which later destroys it. Later script queries come back with the handle, are
 * resolved through that same table and touch the cull only when the lookup succeeds.
 */
#include "Runtime/Camera/ScriptCull.h"
#include <algorithm>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

void* FindBoundOcclusionData(int32_t& objectCount)
{
    // Zeroed up front so that the early return below also reports no objects.
    objectCount = 0;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    RendererScene* scene = GetRendererScenePtr();
    if (occlusion == nullptr || scene == nullptr)
        return nullptr;
    // The rebind has to come before the data pointer is read, so that the pointer and its object
    // count describe the data bound afterwards. A locked scene is not rebound; its current data is
    // used as it stands.
    if (scene->NeedsOcclusionRebind() && !scene->IsLocked())
        scene->ApplyPendingChangesAndRebind();
    PVSDatabase* data = scene->GetOcclusionData();
    objectCount = data != nullptr ? occlusion->GetStaticObjectCount(data) : 0;
    return data;
}

void UpdateRendererTransformsForCull()
{
    RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
    RendererScene* scene = GetRendererScenePtr();
    if (updates != nullptr && scene != nullptr)
        updates->UpdateAll(*scene);
}

namespace
{
const MemLabelIdentifier kScriptCullLabel = kMemTempJobAlloc;

// The block is raw aligned memory and no constructor runs on it, so its contents come from the two
// assignments and Fill. The pointer is handed to the cull, which keeps it after this function
// returns.
ShadowCullingInput* BuildShadowCullingInput(const ScriptableCullingParameters& parameters, CullResults& cull)
{
    ShadowCullingInput* input = static_cast<ShadowCullingInput*>(TOVAN_MALLOC_ALIGNED(kScriptCullLabel, sizeof(ShadowCullingInput), 16));
    input->visibleList = nullptr;
    input->visibleListCount = 0;
    ShadowCullingInput::Fill(parameters, nullptr, 0, &cull, 1, false, *input, parameters.shadowDistance);
    return input;
}

// Maps each light to itself: three active lights give 0, 1, 2. The resize leaves the elements
// uninitialized, so the loop must write all of them. The length is fixed by the light count at the
// time of the call.
void SetIdentityLightIndexMap(CullResults& cull)
{
    const size_t count = cull.activeLights.lights.size();
    cull.lightIndexMap.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        cull.lightIndexMap[i] = int32_t(i);
}

// The cull's stages in their fixed order: the renderer and light stages are this library's own,
// the terrain and occlusion stages those of the modules above it.
void RunCullingStages(const ScriptableCullingParameters& parameters, CullResults& cull)
{
    const CoreCameraValues& camera = parameters.cameraProperties.coreCameraValues;
    // A camera that draws only intermediate renderers skips terrain, the occlusion query and
    // culling groups, yet still goes through renderer culling and, if requested, light culling.
    if (camera.intermediateOnly == 0)
    {
        if (parameters.cullingParameters.cullingMask != 0)
            GetTerrainModule().CullTerrains(cull, parameters);
        // The culling groups test their spheres against what the occlusion query saw.
        RunOcclusionQueryForCull(cull);
        ProcessCullingGroupsForCull(cull, camera.instanceID);
    }
    // Pending transforms have to reach the scene before the inputs are gathered, otherwise
    // renderers that moved would be culled at their old bounds.
    UpdateRendererTransformsForCull();
    const CameraCullingKey key = {cull.cullingParameters.cullingMask, camera.instanceID, camera.intermediateOnly != 0};
    GatherSceneCullingInputs(key, cull);
    if (cull.needsLighting)
        cull.shadowCullingInput = BuildShadowCullingInput(parameters, cull);
    CullSceneRenderers(cull);
    if (cull.needsLighting)
        ScheduleLightCulling(cull, parameters);
}

// The squared length of the half-size, which orders boxes as the true length would without a
// square root. Extents (1, 2, 2) give 9 and (3, 0, 0) also gives 9, so those two tie and a stable
// sort leaves them in their incoming order.
float SizeKey(const AABB& bounds)
{
    return Dot(bounds.m_Extent, bounds.m_Extent);
}

// ---- Handles -------------------------------------------------------------------------------------
ScriptHandleTable& Handles()
{
    // Created on first use and shared by registering, releasing and resolving, so a handle issued
    // by one is known to the others.
    static ScriptHandleTable s_Table(kMemRenderer);
    return s_Table;
}

const char* const kInvalidHandleMessage = "The culling results are no longer valid: they are released when the render call that made them ends.";
}

CullResults* CullScriptCamera(const ScriptableCullingParameters& parameters, void* cullCallback, void* cullCallbackData)
{
    const int32_t planeCount = parameters.cullingParameters.cullingPlaneCount;
    // Both checks run before anything is allocated, so a rejected call has nothing to clean up.
    // Past them the function always returns a cull, and the caller takes over destroying it.
    if (planeCount < 1 || planeCount > kMaxCullingPlanes)
    {
        ErrorString("Culling parameters has no valid culling planes");
        return nullptr;
    }
    if (parameters.cameraProperties.coreCameraValues.instanceID == kInstanceIDNone)
    {
        ErrorString("A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade");
        return nullptr;
    }
    CullResults* cull = CreateCullResults();
    void* occlusionData = nullptr;
    int32_t occlusionObjectCount = 0;
    if ((parameters.cullingFlags & kCullFlagOcclusionCull) != 0)
        occlusionData = FindBoundOcclusionData(occlusionObjectCount);
    // Called even when occlusion was not requested or no data was found; the arguments are then
    // null and 0.
    cull->PrepareOcclusion(occlusionData, occlusionObjectCount);
    cull->cullingParameters = parameters.cullingParameters;
    cull->needsLighting = (parameters.cullingFlags & kCullFlagNeedsLighting) != 0;
    cull->cullCallback = cullCallback;
    cull->cullCallbackData = cullCallbackData;
    // Decided by the data actually found, not by the request flag: a cull that asks for occlusion
    // without bound data runs with it off. The scene culling block gets the same value, and both
    // are set before the stages start.
    cull->useOcclusionCulling = occlusionData != nullptr;
    cull->sceneCulling.useOcclusionCulling = cull->useOcclusionCulling;
    RunCullingStages(parameters, *cull);
    cull->isCulled = true;
    cull->GetOrCreateSharedData();
    // The light stage fills the active lights in a job that creating the shared data waits for;
    // sized any earlier, the map would miss the lights that job adds.
    if (cull->needsLighting)
        SetIdentityLightIndexMap(*cull);
    return cull;
}

// Skipped lights leave no gap: list selectors 0, 1, 0 exported for selector 0 give two elements,
// from the first and third light. Entries without light data are dropped as well.
void ExportVisibleLights(const CullResults& cull, uint8_t selector, dynamic_array<VisibleLight>& out)
{
    out.clear();
    for (const ActiveLight& active : cull.activeLights.lights)
    {
        if (active.listSelector != selector || active.light == nullptr)
            continue;
        const SharedLightData& light = *active.light;
        VisibleLight visible;
        visible.lightType = light.m_Type;
        visible.finalColor[0] = light.m_FinalColor.r;
        visible.finalColor[1] = light.m_FinalColor.g;
        visible.finalColor[2] = light.m_FinalColor.b;
        visible.finalColor[3] = light.m_FinalColor.a;
        visible.screenRect = active.screenRect[0];
        visible.localToWorld = light.m_LocalToWorld;
        // Area lights keep their range in a separate field, so the choice depends on the type.
        visible.range = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
        visible.spotAngle = light.m_SpotAngle;
        visible.instanceID = light.m_OwnerInstanceID;
        // The two bits combine, so a light crossing both planes gets 3.
        visible.flags = (active.intersectsNear ? 1 : 0) | (active.intersectsFar ? 2 : 0);
        out.push_back(visible);
    }
}

// Works on indices into the shared probe arrays, so sorting moves small integers and the full
// records are built once, in final order. It does not create the shared data; without it the
// output stays empty.
void ExportVisibleReflectionProbes(const ScriptableCullingParameters& parameters, CullResults& cull, dynamic_array<VisibleReflectionProbe>& out)
{
    out.clear();
    const CullResultsSharedData* shared = cull.GetSharedData();
    if (shared == nullptr)
        return;
    const ReflectionProbesContext& probes = shared->reflectionProbes;
    dynamic_array<int32_t> visible(kMemTempAlloc);
    // Data and bounds are read at the same index, so the loop stops at the shorter of the two
    // arrays.
    for (size_t i = 0; i < probes.data.size() && i < probes.bounds.size(); ++i)
    {
        if (probes.data[i].valid != 0)
            visible.push_back(int32_t(i));
    }
    // Importance sorts ascending and size descending. With importance then size, probes of
    // importance 1, 0, 1 and size keys 4, 1, 9 come out as indices 1, 2, 0: the lowest importance
    // first, then the larger of the equal pair.
    const int32_t mode = parameters.reflectionProbeSortMode;
    auto bySize = [&probes](int32_t a, int32_t b) { return SizeKey(probes.bounds[a]) > SizeKey(probes.bounds[b]); };
    if (mode == kReflectionProbeSortImportance)
        std::stable_sort(visible.begin(), visible.end(), [&probes](int32_t a, int32_t b) { return probes.data[a].importance < probes.data[b].importance; });
    else if (mode == kReflectionProbeSortImportanceThenSize)
        std::stable_sort(visible.begin(), visible.end(), [&probes, &bySize](int32_t a, int32_t b) {
            if (probes.data[a].importance != probes.data[b].importance)
                return probes.data[a].importance < probes.data[b].importance;
            return bySize(a, b);
        });
    else if (mode != kReflectionProbeSortNone)
        std::stable_sort(visible.begin(), visible.end(), bySize);

    for (int32_t index : visible)
    {
        const ReflectionProbeData& data = probes.data[index];
        VisibleReflectionProbe probe;
        probe.bounds = probes.bounds[index];
        probe.localToWorld = data.localToWorld;
        probe.hdr = data.hdrDecodeValues;
        probe.boxOffsetCenter = data.boxOffsetCenter;
        probe.blendDistance = data.blendDistance;
        probe.importance = data.importance;
        probe.boxProjection = data.boxProjection;
        probe.instanceID = data.probeInstanceID;
        probe.textureID = data.textureInstanceID;
        out.push_back(probe);
    }
}

bool GetShadowCasterBounds(CullResults& cull, int32_t lightIndex, AABB& outBounds)
{
    outBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (lightIndex < 0 || size_t(lightIndex) >= cull.activeLights.lights.size())
    {
        ErrorString("Out of range light index");
        return false;
    }
    const int32_t casterIndex = cull.activeLights.lights[size_t(lightIndex)].shadowCasterIndex;
    // A light without a caster entry is an ordinary case, so it answers false without logging,
    // unlike a bad light index.
    if (casterIndex < 0 || size_t(casterIndex) >= cull.shadowCasters.size())
        return false;
    LightShadowCasters& casters = cull.shadowCasters[size_t(casterIndex)];
    // The caster count and bounds may be read only once the work behind this fence has finished,
    // so this call can block.
    if (!casters.fence.IsEmpty())
        SyncJobFence(casters.fence);
    if (casters.GetCasterCount() == 0)
        return false;
    // Turns corners into centre and half-size: a minimum of 2 and a maximum of 6 on one axis give
    // centre 4 and extent 2.
    outBounds = AABB((casters.minBounds + casters.maxBounds) * 0.5f, (casters.maxBounds - casters.minBounds) * 0.5f);
    return true;
}

CullResultsHandle RegisterCullResultsHandle(CullResults* cull)
{
    return Handles().Register(cull);
}

// Ends only the handle; the cull stays alive until its owner destroys it. The table's answer is
// dropped, so callers don't learn whether the handle was still registered.
void ReleaseCullResultsHandle(CullResultsHandle handle)
{
    (void)Handles().Release(handle);
}

CullResults* ResolveCullResultsHandle(CullResultsHandle handle, CullResultsHandleStatus& status)
{
    return static_cast<CullResults*>(Handles().Resolve(handle, status));
}

// Takes ownership of the cull. Capacity goes 1, 2, 4, 8, and the old entries are copied across
// before their block is freed, so pointers into the array don't survive a growing append.
void CullResultsOwnerList::Append(CullResults* cull, CullResultsHandle handle)
{
    if (count == capacity)
    {
        const int32_t grown = capacity > 0 ? capacity * 2 : 1;
        Entry* larger = static_cast<Entry*>(TOVAN_MALLOC(kMemRenderer, size_t(grown) * sizeof(Entry)));
        for (int32_t i = 0; i < count; ++i)
            larger[i] = entries[i];
        if (entries != nullptr)
            TOVAN_FREE(kMemRenderer, entries);
        entries = larger;
        capacity = grown;
    }
    entries[count++] = Entry{cull, handle};
}

void CullResultsOwnerList::DestroyAll()
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The handle goes first, so it can no longer resolve by the time the cull's memory is
        // released.
        ReleaseCullResultsHandle(entries[i].handle);
        DestroyCullResults(entries[i].cull);
    }
    count = 0;
    if (entries != nullptr)
        TOVAN_FREE(kMemRenderer, entries);
    // Resetting the fields makes a second call, such as the one from the destructor, do nothing,
    // and lets the list be appended to again.
    entries = nullptr;
    capacity = 0;
}

void ScriptCull(const ScriptableCullingParameters& parameters, CullResultsOwnerList& owner, void* cullCallback, void* cullCallbackData, ScriptCullResults& out)
{
    // Cleared before culling so that a failed cull leaves no results from an earlier call in a
    // reused output.
    out.visibleLights.clear();
    out.visibleOffscreenVertexLights.clear();
    out.visibleReflectionProbes.clear();
    out.handle = kNullCullResultsHandle;
    CullResults* cull = CullScriptCamera(parameters, cullCallback, cullCallbackData);
    if (cull == nullptr)
        return;
    ExportVisibleLights(*cull, kActiveLightVisible, out.visibleLights);
    ExportVisibleLights(*cull, kActiveLightNearMiss, out.visibleOffscreenVertexLights);
    ExportVisibleReflectionProbes(parameters, *cull, out.visibleReflectionProbes);
    out.handle = RegisterCullResultsHandle(cull);
    // From here the owner list is responsible for the cull; the output holds only the handle,
    // which stops resolving once the owner destroys its entries.
    owner.Append(cull, out.handle);
}

namespace
{
// Only an invalid handle is logged here; a null one passes through silently for the caller to
// report by its status.
CullResults* ResolveForScript(CullResultsHandle handle, CullResultsHandleStatus& status)
{
    CullResults* cull = ResolveCullResultsHandle(handle, status);
    if (status == kCullResultsHandleInvalid)
        LogMessageOnce(kInvalidHandleMessage, kLogError, 0);
    return cull;
}
}

// The status speaks only of the handle: a valid one can still come with a false result, for
// example for a light that has no casters. The outputs are set first so that a refused handle
// leaves zero bounds and false.
CullResultsHandleStatus ScriptGetShadowCasterBounds(CullResultsHandle handle, int32_t lightIndex, AABB& outBounds, bool& result)
{
    outBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    result = false;
    CullResultsHandleStatus status;
    if (CullResults* cull = ResolveForScript(handle, status))
        result = GetShadowCasterBounds(*cull, lightIndex, outBounds);
    return status;
}

CullResultsHandleStatus ScriptGetLightIndexMap(CullResultsHandle handle, dynamic_array<int32_t>& out)
{
    out.clear();
    CullResultsHandleStatus status;
    if (CullResults* cull = ResolveForScript(handle, status))
        out.assign(cull->lightIndexMap.begin(), cull->lightIndexMap.end());
    return status;
}
