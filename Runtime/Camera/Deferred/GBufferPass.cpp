// The geometry phase of deferred shading: which objects it draws, the G-buffer it draws them
// into, and the render jobs that draw them through their "DEFERRED" passes.
#include "Runtime/Camera/Deferred/DeferredShadingContext.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Deferred/ObjectPassDrawer.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/Deferred/RecordJobSplit.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Camera/Deferred/JobPassContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
using namespace prepass;

// A node whose lightmapIndex holds this value has no baked lightmap, so shadow-mask mode 2 does
// not send it to the forward loop.
const uint16_t kNoBakedLightmap = 0xFFFF;
const int32_t kRTFormatARGB2101010 = 8;
const int32_t kReadWriteDefault = 0;
const int32_t kReadWriteLinear = 1;
const int32_t kMaxRenderJobs = 16;
const char* const kGBufferName = "Deferred GBuffer";

// An index already stored on the object wins; otherwise the parsed shader is asked for its
// deferred sub-shader. The result is -1 when the shader, its parsed form or such a sub-shader is
// absent, and callers take any negative value as "cannot be drawn here".
int32_t DeferredSubShaderOf(const ForwardRenderObject& object)
{
    if (object.subShaderIndex >= 0)
        return object.subShaderIndex;
    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->GetPathSubShaderIndex(kRenderPathDeferred) : -1;
}

// Test always, replace every bit but the light-volume bit.
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    GfxStencilStateDesc desc;
    // Zeroing the whole description gives every field not set below a defined value.
    std::memset(&desc, 0, sizeof(desc));
    desc.enabled = 1;
    desc.readMask = 0xFF;
    // The mask keeps object draws from touching the bit that light volumes mark later, so that bit
    // keeps its cleared value until the lighting phase.
    desc.writeMask = kBasePassStencilWriteMask;
    desc.front = {kCompareAlways, kStencilReplace, kStencilKeep, kStencilKeep};
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

// Binds the first `count` textures together with the camera's depth. A null entry stands for the
// camera's own colour surface, which is how an HDR camera without a target texture gets its light
// slot bound.
void BindTargets(const DeferredShadingContext& context, RenderTexture* const* textures, int32_t count, uint32_t flags)
{
    RenderSurfaceHandle colors[kGBufferCount];
    RenderTexture* owners[kGBufferCount];
    for (int32_t i = 0; i < count; ++i)
    {
        owners[i] = textures[i];
        colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : context.pass.targetColor;
    }
    RenderTexture::SetActiveSurfaces(count, colors, context.pass.targetDepth, owners, 0, -1, 0, flags);
}

// Fills the G-buffer slots from the pool. Success needs every slot this render uses; on failure
// all five slots become null, so that later phases cannot pick up a partial set.
bool CreateGBuffer(DeferredShadingContext& context)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Normals and light prefer ten bits per colour channel and fall back to eight where the device
    // lacks that format.
    const int32_t wideFormat = caps.renderTextureFormatSupport[kRTFormatARGB2101010] ? kRTFormatARGB2101010 : kRTFormatARGB32;
    RenderTexture** g = context.gbuffer;
    g[kGBufferAlbedo] = TakeBuiltinTemporary(kBuiltinRTGBuffer0, -1, -1, 0, kRTFormatARGB32, 0, kGBufferName, kReadWriteDefault);
    g[kGBufferSpecular] = TakeBuiltinTemporary(kBuiltinRTGBuffer0 + 1, -1, -1, 0, kRTFormatARGB32, 0, kGBufferName, kReadWriteDefault);
    g[kGBufferNormals] = TakeBuiltinTemporary(kBuiltinRTGBuffer0 + 2, -1, -1, 0, wideFormat, 0, kGBufferName, kReadWriteLinear);
    // An HDR camera accumulates its light straight into its own target.
    g[kGBufferLight] = context.pass.hdr ? context.pass.target
                                        : TakeBuiltinTemporary(kBuiltinRTGBuffer0 + 3, -1, -1, 0, wideFormat, 0, kGBufferName, kReadWriteLinear);
    g[kGBufferShadowMask] = context.shadowMaskMode == kDeferredShadowMaskGBuffer
                                ? TakeBuiltinTemporary(kBuiltinRTGBuffer4, -1, -1, 0, kRTFormatARGB32, 0, kGBufferName, kReadWriteLinear)
                                : nullptr;
    // A null light slot counts as a failure only without HDR, since an HDR camera may well have no
    // target texture. The shadow mask counts only in the mode that writes it.
    const bool complete = g[kGBufferAlbedo] != nullptr && g[kGBufferSpecular] != nullptr && g[kGBufferNormals] != nullptr &&
                          (context.pass.hdr || g[kGBufferLight] != nullptr) &&
                          (context.shadowMaskMode != kDeferredShadowMaskGBuffer || g[kGBufferShadowMask] != nullptr);
    if (!complete)
    {
        WarningStringObject("Deferred shading has no G-buffer this frame; its objects are drawn forward.",
                            context.pass.camera != nullptr ? context.pass.camera->GetInstanceID() : 0);
        for (RenderTexture*& texture : context.gbuffer)
            texture = nullptr;
    }
    return complete;
}

// Clears in up to three steps because the targets start from different values: the HDR light slot
// from the camera's own clear, the shadow mask from one, the remaining slots from zero. Leaves all
// targets of the pass bound and their number in targetCount.
void ClearGBuffer(DeferredShadingContext& context)
{
    GfxDevice& device = *context.pass.device;
    RenderTexture** g = context.gbuffer;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (context.pass.hdr)
    {
        BindCameraTarget(context.pass);
        ClearCamera(*context.pass.camera, false);
    }
    context.targetCount = kGBufferCount;
    if (g[kGBufferShadowMask] != nullptr)
    {
        // Bound alone, because one clear call gives a single colour to whatever is bound and the
        // mask must start at 1 while the other slots start at 0.
        BindColorWithDepth(g[kGBufferShadowMask], context.pass.targetDepth, 0);
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth | kClearStencil, one, 1.0f, 0);
    }
    else
        context.targetCount = kGBufferCount - 1;

    const bool keepDepth = context.pass.camera->GetClearFlags() == kCameraClearNothing;
    const uint32_t bindFlags = keepDepth ? kRTBindKeepViewport | kRTBindColorDontCare : kRTBindKeepViewport | kRTBindColorDontCare | kRTBindDepthDontCare;
    // In HDR the first 3 slots are cleared, as slot 3 already holds the camera's clear and zero
    // would wipe it. Otherwise the first 4 are.
    const int32_t cleared = context.pass.hdr ? kGBufferLight : kGBufferLight + 1;
    BindTargets(context, g, cleared, bindFlags);
    device.Clear(keepDepth ? kClearColor : kClearColor | kClearDepth | kClearStencil, zero, 1.0f, 0);
    // The clear may have covered fewer targets than the objects write. HDR without a mask clears 3
    // and draws into 4, so it binds again; non-HDR without a mask clears 4 and draws into 4, so
    // the binding stands. The don't-care flags are dropped here, or the values just cleared could
    // be lost.
    if (context.targetCount > cleared)
        BindTargets(context, g, context.targetCount, kRTBindKeepViewport);
}

// The classification reads each node's bounds, flags, lightmap index and layer, its first touch
// of nodes that worker threads filled: the lines from the bounds to the layer are fetched some
// objects ahead.
void PrefetchClassifiedNode(const DeferredShadingContext& context, uint32_t i)
{
    // Near the end of the list there is no object that far ahead, and reading one would run past
    // the array.
    if (i + kPrefetchNodeAhead >= context.count)
        return;
    const RenderNode& node = context.pass.nodes->GetNode(uint32_t(context.objects[i + kPrefetchNodeAhead].nodeIndex));
    // The span works only while worldBounds lies before layer in RenderNode; with the fields
    // reordered the subtraction below would no longer give a valid size.
    const char* first = reinterpret_cast<const char*>(&node.rendererData.worldBounds);
    const char* end = reinterpret_cast<const char*>(&node.layer) + sizeof(node.layer);
    PrefetchBytes(first, size_t(end - first));
}

// One job's range through the objects' "DEFERRED" passes, drawn on the pass's device.
void DrawGBufferRange(const PrePassContext& pass, const DeferredShadingContext& context, const SharedLightmapData* lightmaps,
                      const DeviceStencilState* stencil, uint32_t begin, uint32_t end)
{
    // The drawer belongs to this range alone, so batches do not cross from one job into another.
    // Its options have to be set before the first Draw.
    ObjectPassDrawer drawer(pass, kPassTypeDeferred);
    drawer.UseReflectionProbes(context.reflections);
    drawer.UseShadowMaskBuffer(context.shadowMaskMode == kDeferredShadowMaskGBuffer);
    drawer.UseLightmaps(lightmaps);
    drawer.ExpectObjects(end - begin);
    for (uint32_t i = begin; i < end; ++i)
    {
        PrefetchAheadOfObject(pass, context.objects, i, end);
        // Two separate marks are tested because the classification sets the forward flag only for
        // objects that do have a deferred sub-shader; the others are known by their negative
        // index. Both kinds are already in the forward list, so drawing them here would draw them
        // twice.
        if ((context.flags[i] & kDeferredObjectToForward) != 0 || context.subShaders[i] < 0)
            continue;
        drawer.Draw(context.objects[i], context.subShaders[i], GetGBufferStencilReference(context, i), stencil);
    }
    // Ends the range; objects still gathered in the drawer's last batch must not be left behind.
    drawer.Finish();
}

// A range of the G-buffer objects recorded as a device job: on the job's device, with a pass
// context of its own.
struct GBufferRangeJob : GfxDeviceAsyncContext
{
    RecordRange range = {};
    JobPassContext passContext;
};
// Read by all jobs of one G-buffer at once, so nothing in it may change while they record.
struct GBufferJobsData
{
    const DeferredShadingContext* context;
    const SharedLightmapData* lightmaps;
    const DeviceStencilState* stencil;
};

void DrawGBufferRangeJob(GfxDeviceAsyncContext& asyncContext, void* userData)
{
    // The cast holds because DrawGBufferRangesAsJobs passes only GBufferRangeJob entries.
    GBufferRangeJob& job = static_cast<GBufferRangeJob&>(asyncContext);
    const GBufferJobsData& data = *static_cast<const GBufferJobsData*>(userData);
    // A copy, so that pointing it at the job's device and context leaves the shared pass, which
    // other jobs read, untouched.
    PrePassContext pass = data.context->pass;
    pass.device = job.device;
    pass.passContext = &job.passContext.Get();
    DrawGBufferRange(pass, *data.context, data.lightmaps, data.stencil, job.range.begin, job.range.end);
}

// More than one range: the device records them as jobs (in parallel where it records jobs in
// parallel, in order on this thread otherwise); the GPU sees them in order either way.
void DrawGBufferRangesAsJobs(DeferredShadingContext& context, const SharedLightmapData* lightmaps, const DeviceStencilState* stencil,
                             const RecordRange* ranges, uint32_t count)
{
    const ShaderPassContext& shared = *context.pass.passContext;
    // Fixed arrays on this stack frame: `count` may not exceed kMaxRenderJobs, which RenderGBuffer
    // ensures, and the jobs must be finished with them when ExecuteAsync returns.
    GBufferRangeJob jobs[kMaxRenderJobs];
    GfxDeviceAsyncContext* contexts[kMaxRenderJobs];
    for (uint32_t j = 0; j < count; ++j)
    {
        jobs[j].range = ranges[j];
        // Copied here, before a job starts, so that no job reads the caller's context while it is
        // being set up.
        jobs[j].passContext.CopyFrom(shared);
        contexts[j] = &jobs[j];
    }
    GBufferJobsData data = {&context, lightmaps, stencil};
    context.pass.device->ExecuteAsync(int(count), &DrawGBufferRangeJob, contexts, &data, JobFence());
}
}

// A near object that is neither lightmapped nor probe-lit gets 128 + 64 = 192, and the same object
// beyond the shadow distance 192 + 32 = 224, each with its layer's channel bit added. The device's
// own reference bits are merged in last. Needs the flags and channels that ClassifyDeferredObjects
// fills.
uint32_t GetGBufferStencilReference(const DeferredShadingContext& context, uint32_t object)
{
    const ForwardRenderObject& entry = context.objects[object];
    const RenderNode& node = context.pass.nodes->GetNode(uint32_t(entry.nodeIndex));
    const bool near = (context.flags[object] & kDeferredObjectInShadowDistance) != 0;
    return GetBasePassStencilReference(IsLightmappedOrProbeLit(context.pass, entry), near, node.layer, context.channels) |
           uint32_t(context.pass.device->GetStencilRefOrBits());
}

// Expects `objects` sorted and `count` set. Objects are appended to `forward` in sorted order
// without clearing it. The flags, sub-shader indices and channels written here are what the
// G-buffer jobs later only read, so this must be complete before they start.
void ClassifyDeferredObjects(DeferredShadingContext& context, uint32_t layersExcludedByLights, dynamic_array<ForwardRenderObject>& forward)
{
    context.flags.resize_initialized(context.count, 0);
    context.subShaders.resize_initialized(context.count, -1);
    uint32_t layers = 0;
    for (uint32_t i = 0; i < context.count; ++i)
    {
        PrefetchClassifiedNode(context, i);
        const ForwardRenderObject& object = context.objects[i];
        const RenderNode& node = context.pass.nodes->GetNode(uint32_t(object.nodeIndex));
        const int32_t subShader = DeferredSubShaderOf(object);
        context.subShaders[i] = int16_t(subShader);
        const bool near = IsNodeInShadowDistance(context.pass, uint32_t(object.nodeIndex));
        // Only objects that are near and receive shadows widen the bounds, which later limit what
        // a new shadow map has to cover.
        const bool nearReceiver = near && (node.rendererData.flags & kReceiveShadowsBit) != 0;
        if (near)
            context.flags[i] |= kDeferredObjectInShadowDistance;
        if (nearReceiver)
        {
            const AABB& bounds = node.rendererData.worldBounds;
            context.receivers.bounds.Encapsulate(MinMaxAABB(bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent));
        }
        // An object without a deferred sub-shader goes forward without the flag; its index of -1
        // already keeps it out of the G-buffer.
        bool toForward = subShader < 0;
        if (!toForward)
        {
            const bool litByMaps = context.mainLightMixed && IsLightmappedOrProbeLit(context.pass, object);
            const bool shadowMaskForward = context.shadowMaskMode == kDeferredShadowMaskForward && node.rendererData.lightmapIndex != kNoBakedLightmap;
            if (litByMaps || shadowMaskForward)
            {
                context.flags[i] |= kDeferredObjectToForward;
                toForward = true;
            }
        }
        // An object ends up in exactly one place: the forward list, or the G-buffer with its layer
        // counted. Layers outside 0 to 31 have no bit in the mask and are left out, since shifting
        // by them would be undefined.
        if (toForward)
        {
            forward.push_back(object);
            // The forward pass reads the shadow maps again: they must be kept.
            if (nearReceiver)
                context.receivers.present = true;
        }
        else if (node.layer >= 0 && node.layer < 32)
            layers |= 1u << node.layer;
    }
    // Only layers that G-buffer objects use take a channel.
    BuildLayerStencilChannels(layers & layersExcludedByLights, context.channels);
}

// Order matters: the targets exist and are cleared before the before-event runs, so its commands
// draw on a fresh G-buffer, and the after-event waits until every range has been drawn.
bool RenderGBuffer(DeferredShadingContext& context)
{
    if (!CreateGBuffer(context))
        return false;
    GfxDevice& device = *context.pass.device;
    ClearGBuffer(context);
    device.SetViewMatrix(context.pass.viewMatrix);
    RunPrePassCameraEvent(context.pass, kCameraEventBeforeLightPrePassBase);

    const DeviceStencilState* stencil = CreateGBufferStencilState(device);
    RecordRange ranges[kMaxRenderJobs];
    // The cap matches the size of `ranges`: a device that asks for 24 jobs gets 16.
    const int32_t jobs = std::min(device.GetRenderJobCount(int32_t(context.count)), kMaxRenderJobs);
    // `used` can be smaller than `jobs`, as small lists are not worth splitting. With no range at
    // all the loop below simply draws nothing, while the clear and both events still take place.
    const uint32_t used = SplitRecordsIntoJobs(context.count, jobs, device.GetMinRenderJobSize(), ranges);
    // The lightmaps and their decode values, held until the ranges are drawn.
    FrameLightmaps lightmaps(context.pass.passContext);
    // Each job's batches start afresh, as on a device that records the jobs in parallel. A device
    // that answers one job (graphics jobs off) draws the range here.
    if (used > 1)
        DrawGBufferRangesAsJobs(context, lightmaps.Get(), stencil, ranges, used);
    else
        for (uint32_t j = 0; j < used; ++j)
            DrawGBufferRange(context.pass, context, lightmaps.Get(), stencil, ranges[j].begin, ranges[j].end);

    RunPrePassCameraEvent(context.pass, kCameraEventAfterLightPrePassBase);
    return true;
}
