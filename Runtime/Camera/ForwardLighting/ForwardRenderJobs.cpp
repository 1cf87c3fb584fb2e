/*
 * Draws one prepared forward list, opaque or transparent, as one or more render jobs.
 * DrawForwardList waits for the sort, runs the camera's command buffers before and after, and in
 * between builds a ForwardRenderSetup that the jobs share. RunForwardRenderJobs cuts the sorted
 * records into ranges, finds where each range starts among the projector nodes and hands one
 * context per range to the device, which calls back into RunForwardRenderJob. Separately,
 * ForwardPassApplies decides which shader passes an object gets; it reads file-wide rules, so
 * SetForwardPassRules has to run before it for that object.
 */
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include <algorithm>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderTags.h"


namespace
{
// Queue 2500 itself still belongs to the opaque list. MakeForwardRenderSetup adds 1 because
// endQueue is exclusive, so the two lists meet at 2501 without overlap.
const int32_t kLastOpaqueQueue = 2500;
const int32_t kFirstTransparentQueue = 2501;
const int32_t kEndTransparentQueue = 5000;
const int32_t kCameraEventBeforeForwardOpaque = 10;
const int32_t kCameraEventAfterForwardOpaque = 11;
const int32_t kCameraEventBeforeForwardAlpha = 16;
const int32_t kCameraEventAfterForwardAlpha = 17;

// What the per-object pass filter needs of the list being prepared.
struct PassRules
{
    bool vertexLitPath = false;
    bool additiveAllowed = false;
};
// Written by SetForwardPassRules and read by ForwardPassApplies without a lock, so the caller has
// to keep the two in order.
PassRules s_PassRules;
}

bool TextureBindingOf(Texture* texture, TextureBindingInfo& out)
{
    // For null, `out` stays unwritten, so callers must test the result before they use it.
    if (texture == nullptr)
        return false;
    out.textureId = int32_t(texture->GetTextureID());
    out.dimension = texture->GetDimension();
    out.vrUsage = 0;
    const Vector2f texel = texture->GetTexelSize();
    out.texelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    out.decode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return true;
}

namespace
{
bool MaterialDisablesPassType(const SharedMaterialData* material, int32_t passType)
{
    // The range check has to come before the table lookup. A type outside the table counts as not
    // disabled, and so does a missing material.
    if (material == nullptr || passType < 0 || passType >= kPassTypeCount)
        return false;
    const int32_t tag = g_PassTypeTagIDs[passType];
    for (int32_t disabled : material->m_DisabledPasses)
        if (disabled == tag)
            return true;
    return false;
}

// A forward job's device context: its share of the pass list and its own pass context.
struct ForwardRenderJobContext : GfxDeviceAsyncContext
{
    ForwardRenderJobRange range;
    ShaderPassContext context;
};

void RunForwardRenderJobOnDevice(GfxDeviceAsyncContext& job, void* setup)
{
    // The downcast holds because RunForwardRenderJobs fills the context array with
    // ForwardRenderJobContext objects alone. The setup pointer is the same for each job, hence the
    // cast back to const.
    ForwardRenderJobContext& forward = static_cast<ForwardRenderJobContext&>(job);
    RunForwardRenderJob(*static_cast<const ForwardRenderSetup*>(setup), forward.range, forward.context);
}
}

int32_t ForwardRenderJobCount(const ShaderPassContext& context)
{
    // Without graphics jobs the device runs every job in order: one job does the same work.
    if (!context.graphicsJobs || !JobSystemExists())
        return 1;
    return int32_t(std::max<uint32_t>(GetJobWorkerCount(), 1));
}

bool IsForwardPassUsable(int32_t passType, bool lightmapped, bool rgbmLightmaps, bool vertexLitPath, bool additiveAllowed,
                         const SharedMaterialData* material)
{
    bool usable;
    if (vertexLitPath)
    {
        // The three vertex types exclude each other, so an object matches just one of them:
        // lightmapped with rgbmLightmaps false takes kPassTypeVertexLM, not lightmapped takes
        // kPassTypeVertex.
        switch (passType)
        {
            case kPassTypeAlways:
                usable = true;
                break;
            case kPassTypeVertex:
                usable = !lightmapped;
                break;
            case kPassTypeVertexLM:
                usable = lightmapped && !rgbmLightmaps;
                break;
            case kPassTypeVertexLMRGBM:
                usable = lightmapped && rgbmLightmaps;
                break;
            default:
                usable = false;
                break;
        }
    }
    else
        usable = passType == kPassTypeAlways || passType == kPassTypeForwardBase || (passType == kPassTypeForwardAdd && additiveAllowed);
    // The material can veto a pass that the path allows, but cannot bring back one that the path
    // refuses.
    return usable && !MaterialDisablesPassType(material, passType);
}

void SplitForwardRenderJobs(uint32_t entryCount, int32_t jobCount, dynamic_array<ForwardRenderJobRange>& out)
{
    out.clear();
    // The + 1 makes the share larger than the exact quotient, so there are never more ranges than
    // jobs. 1000 entries for 4 jobs give 251 each: 0-251, 251-502, 502-753, 753-1000. 300 entries
    // for 8 jobs would give 38, which the minimum lifts to 128, so three ranges result.
    const uint32_t perJob = std::max(entryCount / uint32_t(std::max(jobCount, 1)) + 1, kMinForwardEntriesPerJob);
    uint32_t first = 0;
    // The body runs once even for an empty list and pushes the range 0-0, which keeps out.back()
    // below valid.
    do
    {
        const uint32_t end = std::min(first + perJob, entryCount);
        out.push_back(ForwardRenderJobRange{first, end, 0, 0, false});
        first = end;
    } while (first < entryCount);
    out.back().lastJob = true;
}

void AssignProjectorNodeStarts(const ForwardRenderSetup& setup, dynamic_array<ForwardRenderJobRange>& jobs)
{
    const RenderNodeQueue& queue = *setup.queue;
    // Projector nodes follow the renderer nodes in the queue, so the walk starts at the first
    // index after those.
    uint32_t projector = uint32_t(std::max(queue.GetRendererNodeCount(), 0));
    int32_t current = setup.firstQueue;
    size_t job = 0;
    const dynamic_array<ForwardDrawRecord>& records = setup.job->GetDrawRecords();
    for (uint32_t e = 0; e < records.size(); ++e)
    {
        // The start is stored before this entry's own queue moves the walk, so the job itself
        // meets the projectors due between the previous entry and its first one. With projectors
        // at 2000 and 2450 and entries at 2000 and 2450, a job starting at the second entry gets
        // startQueue 2000 and the projector at 2450.
        while (job < jobs.size() && jobs[job].firstEntry == e)
        {
            jobs[job].firstProjectorNode = projector;
            jobs[job].startQueue = current;
            ++job;
        }
        const int32_t objectQueue = setup.job->GetObjects()[size_t(records[e].objectIndex)].renderQueue;
        if (objectQueue > current)
        {
            // The walk stops at the first projector above the object's queue, which relies on
            // projector nodes being in ascending layer order.
            while (projector < queue.GetNodeCount() && queue.GetNode(projector).layer <= objectQueue)
                ++projector;
            current = objectQueue;
        }
    }
    // Ranges whose first entry was never reached, such as the single range of an empty list, take
    // the state at the end of the walk.
    for (; job < jobs.size(); ++job)
    {
        jobs[job].firstProjectorNode = projector;
        jobs[job].startQueue = current;
    }
}

void RunForwardRenderJobs(const ForwardRenderSetup& setup, int32_t jobCount, const ShaderPassContext& context)
{
    dynamic_array<ForwardRenderJobRange> ranges(kMemTempJobAlloc);
    SplitForwardRenderJobs(uint32_t(setup.job->GetDrawRecords().size()), jobCount, ranges);
    AssignProjectorNodeStarts(setup, ranges);
    dynamic_array<ForwardRenderJobContext> jobs(kMemTempJobAlloc);
    // Sized once, before the loop takes the addresses of its elements; growing the array
    // afterwards could leave `contexts` with dangling pointers.
    jobs.resize_initialized(ranges.size(), ForwardRenderJobContext());
    dynamic_array<GfxDeviceAsyncContext*> contexts(kMemTempJobAlloc);
    contexts.resize_uninitialized(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        ForwardRenderJobContext& job = jobs[i];
        job.range = ranges[i];
        // The jobs bind light and shadow textures into the context's sheet: with graphics jobs
        // each gets a copy of its own, as jobs on several threads must not write into one sheet.
        // The flag also keeps the pass caches untouched from the job threads.
        if (context.graphicsJobs && context.properties != nullptr)
            job.context.properties = TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
        job.context.CopyFrom(context);
        // Without graphics jobs the caller's own sheet is put in after the copy, so what the jobs
        // bind lands in that sheet.
        if (!context.graphicsJobs)
            job.context.properties = context.properties;
        contexts[i] = &job;
    }
    // The device runs the jobs in order on this thread, or records them in parallel when it is the
    // threaded device and graphics jobs are on; either way their commands reach the GPU in order.
    GetGfxDevice().ExecuteAsync(int(contexts.size()), &RunForwardRenderJobOnDevice, contexts.data(), const_cast<ForwardRenderSetup*>(&setup), JobFence());
    // The same condition as for the allocation: without graphics jobs the sheet belongs to the
    // caller and must not be deleted here.
    if (context.graphicsJobs)
        for (ForwardRenderJobContext& job : jobs)
            if (job.context.properties != nullptr)
                TOVAN_DELETE(job.context.properties, kMemTempJobAlloc);
}

ForwardRenderSetup MakeForwardRenderSetup(ForwardPrepareJob& job, bool opaque, TextureBindingInfo (&bindings)[2])
{
    ForwardRenderSetup setup;
    setup.job = &job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &job.GetLoop().GetSharedData().nodeQueue;
    setup.firstQueue = opaque ? 0 : kFirstTransparentQueue;
    setup.endQueue = opaque ? kLastOpaqueQueue + 1 : kEndTransparentQueue;
    // Shadow-mask mode 0 (or no quality levels): lightmaps carry no realtime shadow mask.
    const QualitySettings* quality = GetQualitySettingsPtr();
    setup.noShadowmask = quality == nullptr || quality->GetLevelCount() == 0 || quality->GetCurrent().shadowmaskMode == 0;
    // Dynamic batching shares one vertex buffer between the draws: not with jobs recording in parallel.
    const BuildSettings* build = GetBuildSettingsPtr();
    const ShaderPassContext* context = GetDefaultPassContextPtr();
    const bool graphicsJobs = context != nullptr && context->graphicsJobs;
    setup.dynamicBatching = build != nullptr && build->enableDynamicBatching && !graphicsJobs;
    const RenderSettings* settings = GetRenderSettingsPtr();
    // The setup keeps pointers into `bindings`, so the caller's array must outlive each use of the
    // returned setup. A missing texture leaves the pointer null.
    setup.spotCookie = TextureBindingOf(settings != nullptr ? settings->GetSpotCookie() : nullptr, bindings[0]) ? &bindings[0] : nullptr;
    setup.attenuation = TextureBindingOf(GetBuiltinAttenuationTexture(), bindings[1]) ? &bindings[1] : nullptr;
    return setup;
}

void DrawForwardList(ForwardPrepareJob& job, const JobFence& sortFence, const ForwardDrawOptions& options)
{
    JobFence fence = sortFence;
    // This comes before the device check, so the sort has finished when the function returns even
    // if nothing is drawn.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    if (!IsGfxDevice())
        return;
    ForwardRenderLoop& loop = job.GetLoop();
    RenderNodeQueue& queue = loop.GetSharedData().nodeQueue;
    Camera* camera = loop.GetCamera();
    const int32_t before = options.opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha;
    RunCameraEventCommandBuffers(camera, before, queue);

    TextureBindingInfo bindings[2];
    ForwardRenderSetup setup = MakeForwardRenderSetup(job, options.opaque, bindings);
    if ((options.drawingFlags & kForwardDrawDeferredLeftovers) != 0)
        setup.dynamicBatching = false;
    // Without a pass context no job runs, yet the command buffers of the closing camera event
    // below still do.
    if (ShaderPassContext* context = GetDefaultPassContextPtr())
    {
        // Held until the jobs are done: they read its texture ids while the main thread waits.
        FrameLightmaps lightmaps(context);
        setup.lightmaps = lightmaps.Get();
        RunForwardRenderJobs(setup, ForwardRenderJobCount(*context), *context);
    }

    const int32_t after = options.opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha;
    RunCameraEventCommandBuffers(camera, after, queue);
}

bool ForwardPassApplies(const ForwardRenderObject& object, uint32_t objectFlags, ShaderPass& pass, int32_t)
{
    const ForwardLightBlocks& blocks = GetForwardLightBlocks();
    const SharedMaterialData* material = nullptr;
    // Without a current job the node cannot be looked up; the material then stays null and only
    // the path rules decide. A material slot outside the node's range has the same effect.
    if (blocks.job != nullptr)
    {
        const RenderNode& node = blocks.job->GetLoop().GetSharedData().nodeQueue.GetNode(uint32_t(object.nodeIndex));
        if (object.materialSlot >= 0 && object.materialSlot < node.materialCount)
            material = node.materials[object.materialSlot].sharedMaterialData;
    }
    return IsForwardPassUsable(pass.GetLightMode(), (objectFlags & kForwardLightmapped) != 0, false, s_PassRules.vertexLitPath, s_PassRules.additiveAllowed,
                               material);
}

void SetForwardPassRules(bool vertexLitPath, bool additiveAllowed)
{
    s_PassRules.vertexLitPath = vertexLitPath;
    s_PassRules.additiveAllowed = additiveAllowed;
}
