/*
 * Turns runs of shadow draw commands for one light into jobs that share their caster work. A job
 * is created with its nodes in preparation and a copy of each command's split; once the nodes are
 * finished, a collection fills the parts, the items and a split mask per part. Drawing a command
 * then filters the parts by its mask bit, sorts the keys and spreads them over device render jobs.
 * The job's fence guards the collected arrays, so their readers wait on it first, and the job is
 * freed when its last reference is dropped.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ShadowDrawGroups.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowCasterDrawing.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowSplitCulling.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const MemLabelIdentifier kShadowDrawLabel = kMemTempJobAlloc;
}

struct ShadowDrawJob
{
    // Starts at 1 for the reference that Submit holds and drops after the replay.
    std::atomic<int32_t> refCount{1};
    // Signals the end of the collection. It stays empty when the collection ran at once, so
    // waiting on it is then harmless.
    JobFence fence;
    // Set only between BeginCasterNodes and FinishShadowCasterNodes; the node queue is not ready
    // to read while it is set.
    RenderNodePrepareData* preparation = nullptr;
    RenderNodeQueue nodeQueue = RenderNodeQueue(kShadowDrawLabel);
    dynamic_array<ShadowCasterPart> casterParts = dynamic_array<ShadowCasterPart>(kShadowDrawLabel);
    dynamic_array<ShadowCasterItem> casterItems = dynamic_array<ShadowCasterItem>(kShadowDrawLabel);
    // Stays zeroed when the cull results carry no shadow culling input.
    Plane cameraShadowCullPlanes[6] = {};
    Matrix4x4f lightMatrix;
    // One entry per command of the group, indexed by the command's position, so entry i matches
    // bit i of a part's split mask.
    dynamic_array<ShadowSplitData> splits = dynamic_array<ShadowSplitData>(kShadowDrawLabel);
    // The tag value a material lists among its disabled passes to cast no shadow.
    int32_t shadowCasterPassName = 0;
};

namespace
{
// Builds one part per node that has at least one usable material and one item per usable material
// slot, then culls the parts against the splits. It needs finished nodes and writes only to the
// job.
void CollectShadowCasterParts(ShadowDrawJob& job)
{
    const uint32_t nodeCount = job.nodeQueue.GetNodeCount();
    job.casterParts.reserve(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = job.nodeQueue.GetNode(n);
        // Items of a node are contiguous, so a part stores them as a half-open range. If 5 items
        // exist and the node adds 2, its part covers 5 up to but not including 7.
        const uint64_t first = job.casterItems.size();
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            // A slot without a material, a shader, an active subshader or a shadow caster pass is
            // skipped, and the node's other slots still cast.
            SharedMaterialData* material = node.materials != nullptr ? node.materials[slot].sharedMaterialData : nullptr;
            Shader* shader = material != nullptr ? material->m_BuiltForShader : nullptr;
            if (shader == nullptr)
                continue;
            const int32_t subShader = shader->GetActiveSubShaderIndex();
            int32_t passIndex = 0;
            if (subShader < 0 || shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
                continue;
            bool disabled = false;
            for (int32_t name : material->m_DisabledPasses)
                disabled = disabled || name == job.shadowCasterPassName;
            if (disabled)
                continue;
            job.casterItems.push_back(ShadowCasterItem{CasterSubMeshIndex(node, slot), subShader, shader, material});
        }
        // The bounds are kept as a pointer into the node queue, so the queue must not change while
        // the parts are in use. The mask of 1 is a placeholder that the split culling overwrites.
        if (job.casterItems.size() != first)
            job.casterParts.push_back(ShadowCasterPart{&node.rendererData.worldBounds, int32_t(n), 1u, first, job.casterItems.size()});
    }
    // Runs once all parts exist, since it writes the split mask of every part in a single call.
    CullShadowCasterSplits(job.casterParts.data(), job.casterParts.size(), job.lightMatrix, job.splits.data(), int32_t(job.splits.size()),
                           job.cameraShadowCullPlanes);
}

void CollectShadowCasterPartsJob(void* userData)
{
    CollectShadowCasterParts(*static_cast<ShadowDrawJob*>(userData));
}

void DestroyShadowDrawJob(ShadowDrawJob* job)
{
    TOVAN_DELETE(job, kShadowDrawLabel);
}

// What the device's render jobs of one split read: the job's arrays and the sorted keys.
struct ShadowSortData
{
    // Borrowed: the sort data never frees the job, which must outlive the render jobs.
    const ShadowDrawJob* job;
    dynamic_array<ShadowCasterKey> keys = dynamic_array<ShadowCasterKey>(kShadowDrawLabel);
    JobRange ranges[kMaxDrawRenderersRanges] = {};
    int32_t jobCount = 0;
};

// Draws one range of the sorted keys. Render jobs share the sort data read-only, and each has its
// own pass context, so keyword changes in one do not reach another.
void DrawShadowCastersRangeJob(GfxDeviceAsyncContext& context, void* userData)
{
    PassRenderJob& renderJob = static_cast<PassRenderJob&>(context);
    const ShadowSortData& sort = *static_cast<const ShadowSortData*>(userData);
    // firstItem holds the job index.
    const int32_t index = int32_t(renderJob.firstItem);
    if (index >= sort.jobCount || context.device == nullptr)
        return;
    const JobRange& range = sort.ranges[index];
    DrawShadowCasterKeys(*context.device, renderJob.passContext, sort.job->nodeQueue, sort.job->casterParts.data(), sort.job->casterItems.data(),
                         sort.keys.data() + range.start, int32_t(range.count), false);
}
}

void FormShadowDrawGroups(const DrawShadowsSettings* records, int32_t count, dynamic_array<ShadowDrawGroup>& out)
{
    out.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        // Compares with the first record of the open group and checks the size cap. With 33
        // records for one light, the first group becomes {0, 32} and the last record starts {32,
        // 1}.
        const bool continues = !out.empty() && records[out.back().first].lightIndex == records[i].lightIndex
                               && out.back().count < kMaxShadowGroupCommands;
        if (continues)
            ++out.back().count;
        else
            out.push_back(ShadowDrawGroup{i, 1});
    }
}

// Expects first to be an element of an array with at least count records from there on, because
// the later ones are reached by indexing from its address. Cull results, light and casters come
// from the first record alone; the others add only their splits.
ShadowDrawJob* PrepareDrawShadowsJob(const DrawShadowsSettings& first, int32_t count, JobBatch& batch)
{
    CullResults* cull = first.cullResults;
    if (cull == nullptr)
    {
        ErrorString("A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    const int32_t lightIndex = first.lightIndex;
    // The tests run from left to right, so the light index is proven in range before it is used,
    // and the caster index is checked at both ends before it indexes shadowCasters below.
    const bool validLight = lightIndex >= 0 && size_t(lightIndex) < cull->activeLights.lights.size()
                            && cull->activeLights.lights[size_t(lightIndex)].shadowCasterIndex >= 0
                            && size_t(cull->activeLights.lights[size_t(lightIndex)].shadowCasterIndex) < cull->shadowCasters.size()
                            && cull->activeLights.lights[size_t(lightIndex)].light != nullptr;
    if (!validLight)
    {
        ErrorString("Light index must be a valid shadow casting light");
        return nullptr;
    }
    const ActiveLight& active = cull->activeLights.lights[size_t(lightIndex)];
    LightShadowCasters& casters = cull->shadowCasters[size_t(active.shadowCasterIndex)];
    // The caster list may still be filled by a culling job, so its fence is synced before the
    // count is read.
    if (!casters.fence.IsEmpty())
        SyncJobFence(casters.fence);
    if (casters.GetCasterCount() == 0)
    {
        ErrorString("No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light");
        return nullptr;
    }

    ShadowDrawJob* job = TOVAN_NEW(ShadowDrawJob, kShadowDrawLabel)();
    job->preparation = BeginCasterNodes(*cull, casters.casters, job->nodeQueue);
    // No preparation means there is nothing to draw, so the new job is freed here and the caller
    // gets null without a further error.
    if (job->preparation == nullptr)
    {
        DestroyShadowDrawJob(job);
        return nullptr;
    }
    (void)batch;
    if (cull->shadowCullingInput != nullptr)
        for (int32_t i = 0; i < 6; ++i)
            job->cameraShadowCullPlanes[i] = cull->shadowCullingInput->shadowCullPlanes[i];
    job->lightMatrix = active.light->m_LocalToWorld;
    job->shadowCasterPassName = ShaderTagNameToID("SHADOWCASTER");
    job->splits.resize_uninitialized(size_t(count));
    for (int32_t k = 0; k < count; ++k)
    {
        const DrawShadowsSettings& settings = (&first)[k];
        // Every split is stored, even one with a bad plane count, to keep positions and mask bits
        // aligned. The error only reports it; CullShadowCasterSplits later clears its bit in each
        // part.
        job->splits[size_t(k)] = settings.splitData;
        // The split holds ten planes: any other count would read past them.
        if (!IsValidShadowSplitPlaneCount(settings.splitData.cullingPlaneCount))
            ErrorStringFormat("DrawShadows: the split's culling plane count %d lies outside 0 to 10; the split draws nothing",
                              settings.splitData.cullingPlaneCount);
    }
    return job;
}

// Can be called repeatedly: the pointer is cleared after the first call, so later calls from
// scheduling or release do nothing.
void FinishShadowCasterNodes(ShadowDrawJob& job)
{
    if (job.preparation != nullptr)
        (void)EndPrepareRenderNodes(job.preparation);
    job.preparation = nullptr;
}

void ScheduleShadowCasterCollection(ShadowDrawJob& job, JobBatch& batch)
{
    // The collection reads the node queue, possibly on a worker thread, so the nodes must be final
    // before it is scheduled.
    FinishShadowCasterNodes(job);
    // Without a job system (tools, tests) the collection runs at once.
    if (JobSystemExists())
        batch.ScheduleJob(job.fence, &CollectShadowCasterPartsJob, &job, JobFence());
    else
        CollectShadowCasterParts(job);
}

// The mask may name several splits; a part is taken when it shares any bit with it, and its items
// are listed once. Parts culled from every split have mask 0 and never match.
void CollectShadowCasterKeysForSplit(ShadowDrawJob& job, uint32_t splitMask, dynamic_array<ShadowCasterKey>& out)
{
    WaitForJobFence(job.fence);
    out.clear();
    out.reserve(job.casterItems.size());
    // Casters are ordered by their world z: the pipeline's own matrices are not known here.
    Matrix4x4f identity;
    // With an identity matrix in place of a view matrix, the depth that goes into the key is taken
    // in world space.
    identity.SetIdentity();
    for (size_t p = 0; p < job.casterParts.size(); ++p)
    {
        const ShadowCasterPart& part = job.casterParts[p];
        if ((part.splitMask & splitMask) == 0)
            continue;
        const RenderNode& node = job.nodeQueue.GetNode(uint32_t(part.nodeIndex));
        for (uint64_t item = part.firstItem; item < part.endItem; ++item)
            out.push_back(ShadowCasterKey{int64_t(MakeShadowCasterKey(node, job.casterItems[item], identity)), int32_t(p), int32_t(item)});
    }
    // Unsigned order: two-sided casters (top bit) after the others.
    std::sort(out.begin(), out.end(), [](const ShadowCasterKey& a, const ShadowCasterKey& b) { return uint64_t(a.key) < uint64_t(b.key); });
}

void RenderShadowCasters(ShadowDrawJob& job, uint32_t splitMask)
{
    // The node queue is checked before the collection fence is waited on, so a job without nodes
    // returns at once.
    if (job.nodeQueue.GetNodeCount() == 0)
        return;
    ShadowSortData sort;
    sort.job = &job;
    CollectShadowCasterKeysForSplit(job, splitMask, sort.keys);
    if (sort.keys.empty())
        return;
    // The node count sets how many jobs are wanted, but the keys are what gets divided. The count
    // returned by the split decides how many contexts are created.
    const int32_t wanted = ComputeDrawRenderersJobCount(int32_t(job.nodeQueue.GetNodeCount()), int32_t(GetJobWorkerCount()));
    sort.jobCount = SplitIntoEqualJobRanges(sort.ranges, int32_t(sort.keys.size()), wanted);
    GfxDeviceAsyncContext* contexts[kMaxDrawRenderersRanges];
    // The loop index is passed as the context's first item, which DrawShadowCastersRangeJob reads
    // back to find its range.
    for (int32_t i = 0; i < sort.jobCount; ++i)
        contexts[i] = TOVAN_NEW(PassRenderJob, kShadowDrawLabel)(kShadowDrawLabel, GetDefaultPassContext(), uint32_t(i), 0u);
    GetGfxDevice().ExecuteAsync(sort.jobCount, &DrawShadowCastersRangeJob, contexts, &sort, JobFence());
    for (int32_t i = 0; i < sort.jobCount; ++i)
        static_cast<PassRenderJob*>(contexts[i])->Release();
}

void ReleaseShadowDrawJob(ShadowDrawJob& job)
{
    // fetch_sub returns the value before the subtraction, so 1 marks the last reference.
    // Acquire-release order makes earlier writes by other holders visible before the job is
    // destroyed.
    if (job.refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The collection job holds a bare pointer to this job and the node preparation fills its
    // queue, so both must end before the memory is freed.
    WaitForJobFence(job.fence);
    FinishShadowCasterNodes(job);
    DestroyShadowDrawJob(&job);
}

int32_t GetShadowDrawJobPartCount(ShadowDrawJob& job)
{
    WaitForJobFence(job.fence);
    return int32_t(job.casterParts.size());
}

const ShadowCasterPart* GetShadowDrawJobParts(ShadowDrawJob& job)
{
    WaitForJobFence(job.fence);
    return job.casterParts.data();
}

const ShadowCasterItem* GetShadowDrawJobItems(ShadowDrawJob& job)
{
    WaitForJobFence(job.fence);
    return job.casterItems.data();
}

// Does not wait on the fence, because the collection only reads the nodes. They are complete once
// FinishShadowCasterNodes has run.
const RenderNodeQueue* GetShadowDrawJobNodes(ShadowDrawJob& job)
{
    return &job.nodeQueue;
}
