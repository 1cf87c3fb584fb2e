/*
 * Builds, for each shadowed light, the lists of scene nodes that may cast into its shadow, using
 * parallel jobs. Caster entries are reserved and created first; ScheduleEntries then gives each
 * entry fresh output lists, fills a culling context from the cull and the light, and hands both to
 * ScheduleLightCasterCulling. That splits each usable node list into ranges whose jobs write
 * survivors into separate slices of one output array, and a combine job packs the slices, sets the
 * list's size and merges the bounds. Jobs keep pointers into the caster entries, so the entry
 * array must not be reallocated until their fences have completed.
 */
#include "Runtime/Camera/LightCasterCulling.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/ShadowCullPlanes.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Jobs/JobFenceList.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// One slice of a node list. The scheduler fills in first and count and seeds the bounds; the range
// job writes kept and the bounds, which the combine job reads once the ranges are done.
struct CasterRange
{
    int32_t first;
    int32_t count;
    int32_t kept;
    Vector3f minimum;
    Vector3f maximum;
};

// Shared by the range jobs and the combine job of one node kind. Each range job writes only its
// own element of ranges and its own slice of the output, so they need no lock among themselves.
struct CasterRangeJobData
{
    LightCasterCullingContext context;
    // Not owned: points into the cull's caster entries and has to stay valid until the combine job
    // has run.
    LightShadowCasters* record;
    int32_t kind;
    CasterRange ranges[kMaxJobRanges];
    int32_t rangeCount;
};

void CullCasterRangeJob(void* userData, uint32_t rangeIndex)
{
    CasterRangeJobData& data = *static_cast<CasterRangeJobData*>(userData);
    const LightCasterCullingContext& context = data.context;
    const SceneCullingList& list = context.lists[data.kind];
    CasterRange& range = data.ranges[rangeIndex];
    int32_t* output = data.record->casters.visible[data.kind].indices;
    // Survivors go to the output from the range's own start. A range keeps no more entries than it
    // has nodes, so with room for the whole list two ranges never write the same slot.
    CullingIndexList kept = {output + range.first, 0};
    if (context.occlusionState != nullptr)
    {
        const OcclusionShadowCasterJobData job = {&context.occlusionParameters, context.occlusionState, data.kind, output};
        OcclusionJobRange nodes;
        nodes.start = range.first;
        nodes.count = range.count;
        // The back end gets the whole output array and the range to test, and its survivors are
        // read from output + range.first. The clamp keeps a returned count outside 0 to
        // range.count from reaching into a neighbouring slice.
        kept.count = std::clamp(context.occlusion->CullShadowCasters(job, nodes, 0), 0, range.count);
        // Still inside the light's caster planes: a shadow beyond the shadow distance is not drawn.
        CullIndicesByPlanes(context.parameters, list.bounds, kept);
    }
    else
    {
        CullRangeByPlanes(context.parameters, list.bounds, range.first, range.first + range.count, kept);
    }
    // From here on each test shrinks kept in place, so the node and shape tests look only at what
    // the planes or the occlusion test left.
    CullIndicesForShadows(context.parameters, list.nodes, list.bounds, kept);
    switch (context.shape)
    {
        case kLightCasterShapeSphere:
            CullPointShadowCasters(kept, list.nodes, list.bounds, context.casters);
            break;
        case kLightCasterShapeCone:
            CullSpotShadowCasters(kept, list.nodes, list.bounds, context.casters);
            break;
        default:
            CullDirectionalShadowCasters(kept, list.nodes, list.bounds, context.casters);
            break;
    }
    range.kept = kept.count;
    // Computed after the last test, so that rejected nodes don't widen the light's bounds.
    if (context.wantBounds)
        ComputeBoundsOfIndices(list.bounds, kept, range.minimum, range.maximum);
}

// The combine steps of a light's node kinds may run at once, and each grows the light's bounds.
Mutex s_CasterBoundsMutex;

// Runs once after all range jobs of a node kind. It is the last user of the job data and deletes
// it.
void CombineCasterRangesJob(void* userData)
{
    CasterRangeJobData* data = static_cast<CasterRangeJobData*>(userData);
    VisibleIndexList& output = data->record->casters.visible[data->kind];
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f minimum(infinity, infinity, infinity), maximum(-infinity, -infinity, -infinity);
    int32_t total = 0;
    for (int32_t r = 0; r < data->rangeCount; ++r)
    {
        const CasterRange& range = data->ranges[r];
        // Closes the gaps left by rejected nodes and keeps node order. With ranges starting at 0
        // and 5000 that kept 100 and 50, the second moves from 5000 to 100 and the size becomes
        // 150. Source and destination can overlap when few nodes were rejected, hence memmove. If
        // nothing was rejected so far, the slice is already in place.
        if (total != range.first)
            std::memmove(output.indices + total, output.indices + range.first, size_t(range.kept) * sizeof(int32_t));
        total += range.kept;
        if (data->context.wantBounds)
            MergeMinMaxBounds(&range.minimum, &range.maximum, 1, &minimum, &maximum);
    }
    // The size stays 0 from scheduling until this point, so a reader has to wait for the record's
    // fence before using the list.
    output.size = total;
    if (data->context.wantBounds)
    {
        // The ranges were merged into locals first, so the lock, which is shared by all lights, is
        // held for a single box merge.
        s_CasterBoundsMutex.Lock();
        MergeMinMaxBounds(&minimum, &maximum, 1, &data->record->minBounds, &data->record->maxBounds);
        s_CasterBoundsMutex.Unlock();
    }
    TOVAN_DELETE(data, kMemTempJobAlloc);
}
}

// Starts from a copy of the camera's parameters and then replaces what differs for shadows, so
// anything not set below keeps the camera's value.
void SetupLightShadowCullingParameters(const CullingParameters& camera, const ShadowCullingInput& input, int32_t lightType, const Vector3f& lightVector,
                                       CullingParameters& out)
{
    static const uint8_t kNoPlaneSkipped[kFrustumPlaneCount] = {};
    ShadowCullPlaneSet planes;
    // Fraction of the camera's far distance at which shadows end: a shadow distance of 150 with a
    // far distance of 1000 gives 0.15. A far distance of zero would divide by zero, so the scale
    // falls back to 1.
    const float farScale = input.projectionFar != 0.0f ? input.shadowDistance / input.projectionFar : 1.0f;
    BuildShadowCullPlanes(input.orthographic != 0, input.shadowCullPlanes, input.clipToWorld, input.cameraPosition, lightType, lightVector, 1.0f, farScale,
                          planes, kNoPlaneSkipped);
    out = camera;
    out.cullingMatrix = input.cullingMatrix;
    out.position = input.cameraPosition;
    LodCameraParameters lod = LodCameraParameters();
    lod.orthographic = input.orthographic;
    lod.cameraPosition = input.cameraPosition;
    lod.fieldOfView = input.fieldOfView;
    lod.orthoSize = input.orthoSize;
    lod.cameraPixelHeight = int32_t(input.lodPixelHeight);
    out.Init(lod, input.cullingMask, planes.planes, planes.count);
    // Scene mask and layer culling are set after Init, so these values stand whatever Init stores.
    // Only bit 63 of the scene mask is set.
    out.sceneMask = uint64_t(1) << 63;
    out.layerCull = kLayerCullNone;
}

// Fills in the matrix and planes for the cone test. The matrix includes worldToLocal, so the
// extracted planes can be tested against world-space boxes directly.
void SetupSpotCasterCone(ShadowCasterCullingContext& casters, float cotangentHalfAngle, float range, const Matrix4x4f& worldToLocal)
{
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(cotangentHalfAngle, 0.0001f, range);
    Matrix4x4f flip;
    // The light looks along local +z while the projection looks along -z, so z is negated between
    // the two: a point at local (0, 0, 5) reaches the projection as (0, 0, -5). Without the flip
    // the frustum would lie behind the light.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionFlip;
    MultiplyMatrices4x4(projection, flip, projectionFlip);
    MultiplyMatrices4x4(projectionFlip, worldToLocal, casters.lightProjectionView);
    ExtractProjectionPlanes(casters.lightProjectionView, casters.lightPlanes);
}

// The outputs are also inputs, so the caller must seed them; an inverted infinite box is the
// neutral start, which the first real box replaces. fmin and fmax return the other operand when
// one is NaN, so a NaN corner doesn't spread into the result.
void MergeMinMaxBounds(const Vector3f* minimums, const Vector3f* maximums, int32_t count, Vector3f* minimum, Vector3f* maximum)
{
    if (minimum == nullptr || maximum == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            (*minimum)[axis] = std::fmin((*minimum)[axis], minimums[i][axis]);
            (*maximum)[axis] = std::fmax((*maximum)[axis], maximums[i][axis]);
        }
    }
}

// Resets the record's fence and list sizes, then schedules a set of range jobs with a combine step
// for each list that has nodes and enough room. The record's address is kept by the jobs, so the
// record must not move or be destroyed before its fence completes.
int32_t ScheduleLightCasterCulling(const LightCasterCullingContext& context, LightShadowCasters& record)
{
    // Counts the lists with nodes to size the fence list. Lists skipped below for lack of room
    // simply add no fence.
    int32_t nonEmpty = 0;
    for (const SceneCullingList& list : context.lists)
        nonEmpty += list.count != 0 ? 1 : 0;
    record.fence = JobFence();
    if (nonEmpty == 0)
        return 0;

    JobFenceList fences;
    BeginJobFenceList(fences, nonEmpty);
    int32_t jobs = 0;
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        const SceneCullingList& list = context.lists[kind];
        VisibleIndexList& output = record.casters.visible[kind];
        // Cleared before the skips below, so a list that is empty or has no room reads as empty
        // and not as an earlier result.
        output.size = 0;
        if (list.count == 0)
            continue;
        // The range jobs write at the nodes' own offsets, so the output needs room for the whole
        // list, however few nodes survive.
        if (output.indices == nullptr || uint32_t(output.capacity) < list.count)
        {
            ErrorStringFormat("Shadow caster list %d has room for %d of %u nodes; the list is not culled.", kind, output.capacity, list.count);
            continue;
        }
        CasterRangeJobData* data = TOVAN_NEW(CasterRangeJobData, kMemTempJobAlloc)();
        // Copied so that the caller can refill or delete its context straight after this call. The
        // copy is shallow: the node, bounds and occlusion pointers in it must outlive the jobs.
        data->context = context;
        data->record = &record;
        data->kind = kind;
        JobRange ranges[kMaxJobRanges];
        // Whole ranges of at least the minimum: the remainder is spread over them.
        const int32_t wanted = std::max(1, std::min(int32_t(list.count) / kLightCasterNodesPerJob, CalculateJobCount(int32_t(list.count), kLightCasterNodesPerJob)));
        data->rangeCount = SplitIntoEqualJobRanges(ranges, int32_t(list.count), wanted);
        const float infinity = std::numeric_limits<float>::infinity();
        // The inverted infinite bounds leave a merge unchanged, so a range whose box is never
        // written doesn't affect the light's bounds.
        for (int32_t r = 0; r < data->rangeCount; ++r)
            data->ranges[r] = CasterRange{int32_t(ranges[r].start), int32_t(ranges[r].count), 0, Vector3f(infinity, infinity, infinity),
                                          Vector3f(-infinity, -infinity, -infinity)};
        jobs += data->rangeCount;
        // The range jobs wait for nothing and may start at once, so data has to be complete here.
        // After this call it belongs to the jobs and must not be touched.
        ScheduleJobForEachIntoFenceList(fences, &CullCasterRangeJob, data, uint32_t(data->rangeCount), JobFence(), &CombineCasterRangesJob);
    }
    record.fence = CombineJobFenceList(fences);
    return jobs;
}

// Mixed overrides the other flags: baked alone gives true, baked with mixed gives false, and no
// flags at all give false. For area lights the flags don't matter.
bool ExcludesLightmappedCasters(int32_t lightType, uint32_t bakeFlags)
{
    if (lightType == kLightArea)
        return true;
    return (bakeFlags & kLightmappingMixed) == 0 && (bakeFlags & (kLightmappingBaked | kLightmappingRealtime)) != 0;
}

// Fills the planes, lists, caster tests and shape, but leaves the occlusion members alone. A
// caller that reuses one context for several lights has to set those itself.
void SetupLightCasterCullingContext(const CullResults& cull, const ActiveLight& light, bool useShape, LightCasterCullingContext& out)
{
    const ShadowCullingInput& input = *cull.shadowCullingInput;
    const SharedLightData& data = *light.light;
    const Matrix4x4f& toWorld = data.m_LocalToWorld;
    // Column 2 of the matrix is the light's forward axis and column 3 its position; the plane
    // setup takes one or the other depending on the light type.
    const Vector3f lightVector = data.m_Type == kLightDirectional ? Vector3f(toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2))
                                                                  : Vector3f(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
    CullingParameters parameters;
    SetupLightShadowCullingParameters(cull.cullingParameters, input, data.m_Type, lightVector, parameters);
    InitSceneCullingParameters(parameters, out.parameters);
    // Has to follow InitSceneCullingParameters, since it changes the parameters set up there.
    UseCullLODMasks(cull, out.parameters);
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        const CullingSceneView& view = cull.sources.ranges[kind];
        // A view lacking its nodes or its bounds gets a count of 0, so scheduling skips it and the
        // jobs never see the null pointer.
        out.lists[kind] = SceneCullingList{view.nodes, view.bounds, view.nodes != nullptr && view.bounds != nullptr ? view.count : 0u};
    }
    ShadowCasterCullingContext& casters = out.casters;
    // Reset because the context may still hold the sphere or cone of the light handled before.
    casters = ShadowCasterCullingContext();
    std::copy(std::begin(input.layerCullDistances), std::end(input.layerCullDistances), casters.layerShadowCullDistances);
    casters.sphericalShadowCull = input.layerCullSpherical != 0;
    casters.cameraPosition = input.cameraPosition;
    // A box is in range when it lies within the layer's distance in front of the camera.
    casters.viewPlaneOffset = Dot(input.viewDir, input.cameraPosition);
    // With the view direction negated, dot(normal, point) + offset is 0 at the camera and -10 for
    // a point 10 units in front of it.
    casters.viewPlane = Plane(-input.viewDir, casters.viewPlaneOffset);
    casters.skipLightmappedCasters = ExcludesLightmappedCasters(data.m_Type, uint32_t(data.m_BakingOutput.lightmappingMask));
    // A caster's layer has to be in both masks, the light's and the camera's.
    casters.lightCullingMask = data.m_CullingMask & input.cullingMask;
    // Stays in force for directional lights, for other types without a case below, and whenever
    // useShape is false; the casters then get the directional test.
    out.shape = kLightCasterShapeNone;
    if (useShape && data.m_Type == kLightPoint)
    {
        out.shape = kLightCasterShapeSphere;
        casters.lightCenter = Vector3f(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
        casters.lightRadius = light.boundingSphere.w;
    }
    else if (useShape && data.m_Type == kLightSpot)
    {
        out.shape = kLightCasterShapeCone;
        SetupSpotCasterCone(casters, data.m_SpotCotangent, data.m_Range, data.m_WorldToLocal);
    }
    out.wantBounds = true;
}

// The count is the total number of entries, not the number to add. Call it while no caster job is
// running, because reserving more room can move the entries.
void ReserveShadowCasterEntries(CullResults& cull, size_t count)
{
    if (count > cull.shadowCasters.capacity())
        cull.shadowCasters.reserve(count);
}

// The new entries run from the returned index to the array's size. If no light qualifies, the two
// are equal and the range is empty.
int32_t CreateShadowCasterEntries(CullResults& cull, size_t firstLight, size_t endLight)
{
    const int32_t first = int32_t(cull.shadowCasters.size());
    dynamic_array<ActiveLight>& lights = cull.activeLights.lights;
    endLight = std::min(endLight, lights.size());
    const float infinity = std::numeric_limits<float>::infinity();
    for (size_t i = firstLight; i < endLight; ++i)
    {
        ActiveLight& light = lights[i];
        // Skipped lights get no entry and their shadowCasterIndex isn't written here, so entry
        // indices and light indices differ; lightIndex leads back from an entry to its light.
        if (!light.castsShadows || light.light == nullptr || light.light->m_Shadows.m_Type == 0)
            continue;
        if (cull.shadowCasters.size() == cull.shadowCasters.capacity())
        {
            // Growing would move entries that running caster jobs write into.
            ErrorString("No room was reserved for a light's shadow casters; the light is drawn without shadows.");
            // Leaves the loop, as the later lights would find no room either.
            break;
        }
        light.shadowCasterIndex = int32_t(cull.shadowCasters.size());
        LightShadowCasters& entry = cull.shadowCasters.emplace_back();
        entry = LightShadowCasters();
        entry.lightIndex = int32_t(i);
        // An inverted box, so the first merged caster box replaces it. A light without surviving
        // casters ends with its minimum above its maximum.
        entry.minBounds = Vector3f(infinity, infinity, infinity);
        entry.maxBounds = -entry.minBounds;
    }
    return first;
}

namespace
{
// Uses the same conditions as SetupLightCasterCullingContext, so a false result means that no
// light would get a job and the setup can be skipped.
bool AnyCullingNodes(const CullResults& cull)
{
    for (const CullingSceneView& view : cull.sources.ranges)
        if (view.count != 0 && view.nodes != nullptr && view.bounds != nullptr)
            return true;
    return false;
}

// The minimum and maximum corners of every renderer box the camera sees, six floats a box.
void GatherReceiverCorners(const CullResults& cull, dynamic_array<float>& corners)
{
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        const VisibleIndexList& visible = cull.sceneCulling.visible[kind];
        const CullingSceneView& view = cull.sources.ranges[kind];
        if (view.bounds == nullptr || visible.indices == nullptr)
            continue;
        for (int32_t i = 0; i < visible.size; ++i)
        {
            const int32_t node = visible.indices[i];
            // Drops indices outside the view, which would read past its bounds array.
            if (node < 0 || uint32_t(node) >= view.count)
                continue;
            const AABB& box = view.bounds[node];
            const Vector3f low = box.m_Center - box.m_Extent, high = box.m_Center + box.m_Extent;
            for (float value : {low.x, low.y, low.z, high.x, high.y, high.z})
                corners.push_back(value);
        }
    }
}

// The casters' occlusion test of one light: its state, prepared from the receivers.
void PrepareOcclusionForLight(OcclusionQueryResult* result, const dynamic_array<float>& receivers, const ActiveLight& light, LightShadowCasters& entry,
                              LightCasterCullingContext& context)
{
    // The lists in the context must already be set for this light, because their bounds are handed
    // to the occlusion query here.
    OcclusionCullingInterface& occlusion = GetOcclusionCulling();
    context.occlusion = &occlusion;
    context.occlusionParameters = OcclusionQueryParameters();
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
        context.occlusionParameters.listBounds[kind] = context.lists[kind].bounds;
    // Frees the state of an earlier culling of this entry before its pointer is overwritten.
    if (entry.occlusionState != nullptr)
        occlusion.DestroyShadowCullingState(entry.occlusionState);
    entry.occlusionState = occlusion.CreateShadowCullingState();
    // The entry holds the state and the context only borrows it, so the state must live until the
    // entry's range jobs are done.
    context.occlusionState = entry.occlusionState;
    // The direction the light's rays travel: its forward axis.
    const Matrix4x4f& toWorld = light.light->m_LocalToWorld;
    const float direction[3] = {toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2)};
    (void)occlusion.PrepareShadowCullingState(entry.occlusionState, result, context.occlusionParameters, direction, receivers.data(),
                                              int32_t(receivers.size() / 6));
}

// Shared by both public entry points. Each entry's earlier jobs must have finished, because its
// output lists are freed and allocated again here.
void ScheduleEntries(int32_t first, int32_t end, bool useShape, CullResults& cull, OcclusionQueryResult* occlusionResult)
{
    if (first >= end || cull.shadowCullingInput == nullptr || !AnyCullingNodes(cull))
        return;
    // The caller's end may exceed the number of entries, for instance when some lights got none.
    end = std::min(end, int32_t(cull.shadowCasters.size()));
    dynamic_array<float> receivers(kMemTempAlloc);
    // Gathered once, since what the camera sees is the same for each light. This reads the visible
    // lists, so scene culling has to be complete by now.
    if (occlusionResult != nullptr)
        GatherReceiverCorners(cull, receivers);
    // Large (a few kilobytes): one per call, not per light on the stack of a job.
    LightCasterCullingContext* context = TOVAN_NEW(LightCasterCullingContext, kMemTempJobAlloc)();
    for (int32_t e = std::max(first, 0); e < end; ++e)
    {
        LightShadowCasters& entry = cull.shadowCasters[size_t(e)];
        if (entry.lightIndex < 0 || size_t(entry.lightIndex) >= cull.activeLights.lights.size())
            continue;
        const ActiveLight& light = cull.activeLights.lights[size_t(entry.lightIndex)];
        if (light.light == nullptr)
            continue;
        FreeCullingOutputLists(entry.casters);
        // Must come before scheduling, which refuses a list whose output has no room for all its
        // nodes.
        AllocateCullingOutputLists(cull.sources, entry.casters);
        SetupLightCasterCullingContext(cull, light, useShape, *context);
        // Without an occlusion result the context keeps its initial null state, and the range jobs
        // take the plain plane test.
        if (occlusionResult != nullptr)
            PrepareOcclusionForLight(occlusionResult, receivers, light, entry, *context);
        ScheduleLightCasterCulling(*context, entry);
    }
    // Can go while jobs are still running, since each set of jobs has its own copy.
    TOVAN_DELETE(context, kMemTempJobAlloc);
}
}

// A null occlusion result is fine here: the casters are then culled by planes alone.
void ScheduleShadowCasterCulling(int32_t count, bool shadowsEnabled, CullResults& cull)
{
    if (count <= 0 || !shadowsEnabled)
        return;
    ScheduleEntries(0, count, false, cull, cull.GetOcclusionQueryResult());
}

// Uses no occlusion result, so these range jobs test planes first and then the light's sphere or
// cone.
void ScheduleLocalLightShadowCasterCulling(int32_t first, int32_t end, CullResults& cull)
{
    ScheduleEntries(first, end, true, cull, nullptr);
}
