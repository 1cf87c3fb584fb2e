// The body of one forward render job.
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowReceivers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"


namespace
{
// Occlusion and fade values closer than this count as equal, so that tiny differences between
// separately built blocks do not break a batch.
const float kBlockTolerance = 1e-6f;
const int32_t kShadowKeywords[] = {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft,
                                   kKeywordShadowsSplitSpheres, kKeywordShadowsSingleCascade};

// Why a batch is flushed (labels only).
enum ForwardBatchBreak : int32_t
{
    kBreakState = 1,
    kBreakAdditive = 2,
    kBreakMaterial = 3,
    kBreakPass = 4,
    kBreakOddNegativeScale = 5,
    kBreakShadowReceiving = 6,
    kBreakLights = 7,
    kBreakLightmap = 15,
};

// Pass word bits besides the sub-shader index.
const uint32_t kPassWordOddNegativeScale = 1u << 15;
// The fade takes bits 16 and 17, between the odd-scale bit and the shadow bit; a wider code would
// run into the latter.
const uint32_t kPassWordLODFadeShift = 16;
const uint32_t kPassWordReceivesShadows = 1u << 18;
const uint32_t kTransformOddNegativeScale = 4;
// The light-probe usage of nodes lit from a proxy volume.
const uint8_t kLightProbeUsageUseProxyVolume = 2;


void DisableShadowKeywords(ShaderPassContext& context)
{
    for (int32_t keyword : kShadowKeywords)
        context.keywords.Disable(keyword);
}

// Each pass starts without shadows or a shadow mask; a receiver then sets its light's shadows.
void DisableShadowAndMaskKeywords(ShaderPassContext& context)
{
    DisableShadowKeywords(context);
    context.keywords.Disable(kKeywordShadowsShadowmask);
    context.keywords.Disable(kKeywordLightmapShadowMixing);
}

// Packs what must match between batched draws into one word, so one comparison covers it.
// Sub-shader 2 with an odd negative scale, a negative LOD fade and shadows gives 0x2 + 0x8000 +
// 0x30000 + 0x40000 = 0x78002.
uint32_t PassWordOf(const ForwardRenderObject& object, const RenderNode& node, bool receivesShadows)
{
    // The mask keeps the index out of bit 15, which belongs to the negative scale.
    uint32_t word = uint32_t(object.subShaderIndex) & 0x7FFFu;
    if (node.rendererData.transformType & kTransformOddNegativeScale)
        word |= kPassWordOddNegativeScale;
    // Only the sign of the fade is packed; its amount may differ within a batch and is set for
    // each node in DrawEntry.
    const uint32_t fade = node.lodFade > 0.0f ? 1u : (node.lodFade < 0.0f ? 3u : 0u);
    word |= receivesShadows ? kPassWordReceivesShadows : 0u;
    return word | (fade << kPassWordLODFadeShift);
}

// Tells whether two objects can share one light setup. The SH are left out on purpose: SetObjectSH
// handles them for each object, so they need not match. Lights are compared by address, which
// works because the blocks refer to the same light records.
bool SameLightBlock(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (a->mainLight != b->mainLight || std::fabs(a->mainLightOcclusion - b->mainLightOcclusion) > kBlockTolerance ||
        a->pixelLightCount != b->pixelLightCount || a->vertexLightCount != b->vertexLightCount ||
        std::fabs(a->lastPixelLightFade - b->lastPixelLightFade) > kBlockTolerance ||
        std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) > kBlockTolerance)
        return false;
    // The counts are equal by now, so one index is valid in both blocks and means the same kind of
    // light in each.
    for (int32_t i = 0; i < a->GetLightCount(); ++i)
        if (a->GetLights()[i] != b->GetLights()[i] || std::fabs(a->GetOcclusion()[i] - b->GetOcclusion()[i]) > kBlockTolerance)
            return false;
    return true;
}

// What the last batched draw was set up with; invalid after a flush that forgets it.
struct BatchKey
{
    bool valid = false;
    bool additive = false;
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t passWord = 0;
    uint32_t lightmaps = 0;
    // Points into the block buffer, so no block may be appended while the list is being drawn.
    const ForwardLightsBlock* block = nullptr;
    uint32_t instancing = 0;
};

// The node's instancing word, less "may be instanced" for a lightmapped pass entry.
uint32_t InstancingWordOf(const ForwardDrawRecord& record, const RenderNode& node)
{
    // A lightmapped entry loses the "may be instanced" bit, so it neither matches an instanced
    // draw's word nor asks ApplyPass for instancing.
    uint32_t word = node.drawFlags & kBatchPassInstancingBits;
    if ((record.flags & kForwardLightmapped) != 0)
        word &= ~uint32_t(kBatchPassInstanced);
    return word;
}

// The first failing test's flush cause, or 0 when the draw joins the batch.
int32_t BatchBreakCause(const BatchKey& last, const BatchKey& next)
{
    // A missing last draw forces a full setup. Additive draws never share a batch, and the draw
    // after one must set its state again because the add pass replaced the lights and keywords.
    if (!last.valid || last.additive || next.additive)
        return kBreakAdditive;
    if (last.material != next.material)
        return kBreakMaterial;
    if (last.pass != next.pass)
        return kBreakPass;
    if (last.passWord != next.passWord)
    {
        // Several bits may differ at once; the negative scale is reported first, then shadows, and
        // a changed sub-shader or LOD fade sign falls under the general cause.
        const uint32_t changed = last.passWord ^ next.passWord;
        if ((changed & kPassWordOddNegativeScale) != 0)
            return kBreakOddNegativeScale;
        return (changed & kPassWordReceivesShadows) != 0 ? kBreakShadowReceiving : kBreakState;
    }
    if (last.lightmaps != next.lightmaps)
        return kBreakLightmap;
    if (!SameLightBlock(last.block, next.block))
        return kBreakLights;
    // Only a pass with an instancing variant draws differently by the word.
    if (last.instancing != next.instancing && next.pass != nullptr && next.pass->m_HasInstancingVariant)
        return kBreakState;
    return 0;
}

bool IsZeroSH(const SphericalHarmonicsL2& sh)
{
    for (float v : sh.sh)
        if (v != 0.0f)
            return false;
    return true;
}

// Draws one job's range of entries in order, merging neighbours into batches and slipping
// projectors in by render queue. It remembers the last draw's key and the last per-object values,
// so state is set again only where it changes. Made for a single Run.
class ForwardJobRunner
{
public:
    ForwardJobRunner(const ForwardRenderSetup& setup, const ForwardRenderJobRange& range, ShaderPassContext& context)
        : m_Setup(setup), m_Range(range), m_Context(context), m_Device(GetGfxDevice()), m_Queue(*setup.queue),
          m_Batch(m_Device, m_Queue, setup.dynamicBatching, true, false), m_Shadows(MakeShadowReceiverSettings(*setup.job))
    {
        // Kept so that the device's scissor can be put back after each local light and at the end
        // of the job.
        m_ScissorWasOn = m_Device.IsScissorEnabled();
        m_SavedScissor = m_Device.GetScissorRect();
        // The per-object setters are tied to this job's batch before the first entry is drawn, as
        // DrawEntry writes through them.
        m_Lightmaps.Init(m_Batch, nullptr);
        m_SH.Init(m_Batch, nullptr);
        m_LODFade.Init(m_Batch);
        m_ProbeOcclusion.Init(m_Batch);
        m_ReflectionProbes.Init(m_Batch, nullptr);
        m_ProbeVolume.Init(m_Batch, nullptr, uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
        m_ProjectorNode = range.firstProjectorNode;
        m_LastQueue = range.startQueue;
    }

    void Run()
    {
        // Projectors of lower queues belong to an earlier list or job.
        while (m_ProjectorNode < ProjectorEnd() && ProjectorQueue(m_ProjectorNode) < m_Range.startQueue)
            ++m_ProjectorNode;
        for (uint32_t e = m_Range.firstEntry; e < m_Range.endEntry; ++e)
            DrawEntry(m_Setup.job->GetDrawRecords()[e]);
        // The last batch is still pending and needs the present keywords, so it is drawn before
        // they are cleared.
        m_Batch.Flush(kBreakState);
        m_Context.keywords.Disable(kKeywordInstancingOn);
        DisableShadowKeywords(m_Context);
        SetScissorEnabled(m_ScissorWasOn, m_SavedScissor, m_Device);
        // Only the last job draws the projectors left over after the final object. An earlier job
        // doing so would draw them ahead of objects that later jobs still have to draw.
        if (m_Range.lastJob)
            DrawProjectorsBelow(m_Setup.endQueue);
    }

private:
    // Projector nodes fill the queue from the range's first projector node to its end, so the node
    // count is their limit.
    uint32_t ProjectorEnd() const { return m_Queue.GetNodeCount(); }
    // For a projector node the layer field is read as its render queue.
    int32_t ProjectorQueue(uint32_t node) const { return m_Queue.GetNode(node).layer; }

    void DrawProjector(uint32_t node)
    {
        m_Context.keywords.Disable(kKeywordInstancingOn);
        // A projector sets its own pass and state, so the key is forgotten and the next object
        // sets up everything again. Callers flush the batch first; otherwise pending objects would
        // be drawn after the projector.
        m_Last = BatchKey();
        Projector::RenderNodeDraw(m_Queue, node, m_Context);
    }

    // Includes the given queue, so its projectors come before the first object that raised the
    // queue to it.
    void DrawProjectorsUpTo(int32_t queue)
    {
        for (; m_ProjectorNode < ProjectorEnd() && ProjectorQueue(m_ProjectorNode) <= queue; ++m_ProjectorNode)
            DrawProjector(m_ProjectorNode);
    }

    // Leaves out the given queue: projectors at the list's end queue are not this list's to draw.
    void DrawProjectorsBelow(int32_t queue)
    {
        for (; m_ProjectorNode < ProjectorEnd() && ProjectorQueue(m_ProjectorNode) < queue; ++m_ProjectorNode)
            DrawProjector(m_ProjectorNode);
    }

    // Draws one object with one pass. Values that may vary within a batch are recorded for each
    // node; lights, lightmaps and the pass are set only when the key breaks the batch. Additive
    // passes leave early and draw once for each light.
    void DrawEntry(const ForwardDrawRecord& record)
    {
        const ForwardRenderObject& object = m_Setup.job->GetObjects()[size_t(record.objectIndex)];
        const uint32_t nodeIndex = uint32_t(object.nodeIndex);
        const RenderNode& node = m_Queue.GetNode(nodeIndex);
        // If the queue rises from 2000 to 2450, pending objects are flushed, then projectors up to
        // and including 2450 are drawn, then this object. This happens even if the entry itself is
        // skipped below.
        if (object.renderQueue > m_LastQueue)
        {
            m_Batch.Flush(kBreakState);
            m_LastQueue = object.renderQueue;
            DrawProjectorsUpTo(m_LastQueue);
        }
        // A slot outside the node's materials gives null, and the entry is skipped without
        // touching the last key, so its neighbours can still batch.
        SharedMaterialData* material = object.materialSlot >= 0 && object.materialSlot < node.materialCount ? node.materials[object.materialSlot].sharedMaterialData : nullptr;
        if (material == nullptr || record.pass == nullptr)
            return;
        const int32_t passType = int32_t((record.flags & kForwardLightModeMask) >> kForwardLightModeShift);
        const int32_t passIndex = int32_t(record.flags & kForwardPassIndexMask);
        const ForwardLightsBlock* block = m_Setup.blocks != nullptr ? m_Setup.blocks->Find(*m_Setup.job, uint32_t(record.objectIndex)) : nullptr;
        const bool receives = m_Setup.job->GetObjectLights()[size_t(record.objectIndex)].receivesShadows;

        BatchKey key;
        key.valid = true;
        key.additive = passType == kPassTypeForwardAdd;
        key.material = material;
        key.pass = record.pass;
        key.passWord = PassWordOf(object, node, receives);
        // Both indices share one word: lightmap 3 with realtime lightmap 1 gives 0x00010003.
        key.lightmaps = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
        key.block = block;
        key.instancing = InstancingWordOf(record, node);
        const int32_t cause = BatchBreakCause(m_Last, key);
        // Stored for additive draws too; that is how the next ordinary draw learns that the state
        // was replaced.
        m_Last = key;

        if (key.additive)
        {
            m_Batch.Flush(kBreakAdditive);
            DrawAdditiveLights(object, record, *material, block, passIndex, receives, node);
            return;
        }
        // From here to the flush, values are recorded through the batch for every node, even one
        // that joins a running batch. SH, probe occlusion and reflection probes are therefore not
        // among the tests in BatchBreakCause.
        m_Lightmaps.Set(node);
        if (passType == kPassTypeVertexLM || passType == kPassTypeVertexLMRGBM)
            SetLightmapMatrix(node, m_Device.GetBuiltinParamValues());
        m_LODFade.Set(node.lodFade);
        SetObjectSH(passType, block);
        const LightProbeContext& probes = m_Setup.job->GetLightProbeContext();
        const bool probeLit = RenderNodeUsesProbeLighting(node, (probes.flags & kLightProbeContextHasTetrahedra) != 0, (probes.flags & kLightProbeContextHasProbes) != 0);
        SetProbeOcclusionForNode(m_ProbeOcclusion, probes, node, probeLit);
        SetReflectionProbesForNode(node);
        SetProbeVolumeForNode(m_ProbeVolume, m_Setup.job->GetLoop().GetSharedData().proxyVolumeRenderData, node);
        if (cause != 0)
        {
            // The pending draws belong to the old lights and pass, so they must go before either
            // is replaced.
            m_Batch.Flush(cause);
            SetupPassLights(passType, block, receives, node);
            // The draws of a batch share their lightmaps: a change of either index breaks it.
            if (m_Setup.lightmaps != nullptr)
                BindLightmaps(m_Device, *m_Setup.lightmaps, node.rendererData.lightmapIndex, node.rendererData.realtimeLightmapIndex, m_Context);
            // Comes after the lights and lightmaps, because those steps set keywords in the same
            // context that the pass is applied with.
            m_Batch.ApplyPass(m_Context, *material, object.shader, record.pass, passIndex, key.instancing, (record.flags & kForwardSeveralPasses) != 0,
                              nullptr, nullptr);
        }
        m_Batch.Add(BatchEntry{nodeIndex, object.subMesh});
    }

    // The node's two reflection probes, recorded only when the pair differs from the last one.
    void SetReflectionProbesForNode(const RenderNode& node)
    {
        const ReflectionProbesContext& probes = m_Setup.job->GetLoop().GetSharedData().reflectionProbes;
        ReflectionProbeBlend blend;
        GetRenderNodeReflectionProbes(probes, node, probes.defaultBlend, blend);
        if (blend == m_ReflectionProbes.current)
            return;
        m_ReflectionProbes.current = blend;
        SetReflectionProbesBatched(m_Batch, blend);
    }

    void SetObjectSH(int32_t passType, const ForwardLightsBlock* block)
    {
        if (passType == kPassTypeForwardBase && block != nullptr)
        {
            // Neighbours often have the same SH, such as the plain ambient probe; comparing the
            // bytes avoids recording them again.
            if (std::memcmp(block->sh.sh, m_SH.current[0].sh, sizeof(block->sh.sh)) != 0)
            {
                m_SH.current[0] = block->sh;
                SetSHConstantsBatched(m_Batch, block->sh);
            }
            return;
        }
        // Other passes must not inherit the SH of an earlier base pass. They are cleared once, and
        // later draws find zeros and record nothing.
        if (!IsZeroSH(m_SH.current[0]))
        {
            m_SH.current[0].Clear();
            SetSHConstantsBatched(m_Batch, m_SH.current[0]);
        }
    }

    // The visible light's index, for the shadow step's entries; -1 for a light of no list.
    int32_t LightIndexOf(const ActiveLight* light) const
    {
        const dynamic_array<ActiveLight>& lights = m_Setup.job->GetLoop().GetSharedData().lights.lights;
        // Tests that the pointer lies inside the array before subtracting, since the difference
        // means nothing otherwise. The fourth light gives 3.
        if (light == nullptr || lights.empty() || light < lights.data() || light >= lights.data() + lights.size())
            return -1;
        return int32_t(light - lights.data());
    }

    void SetupReceivedShadows(const ActiveLight* light, bool receives, BuiltinShaderParamValues& builtins)
    {
        // If any condition fails, the shadow keywords stay off, as callers clear them just before.
        if (receives && light != nullptr && light->castsShadows)
            SetupShadowReceiver(*m_Setup.job, LightIndexOf(light), m_Shadows, builtins, m_Context);
    }

    // The light's shadow-mask keywords and occlusion-mask selector, and the object's shadow mask
    // for a light mixed in shadowmask mode.
    void SetupLightShadowMaskFor(const ActiveLight& light, const RenderNode& node)
    {
        if (m_Setup.lightmaps != nullptr && light.light != nullptr)
            SetupLightShadowMaskAndTexture(m_Device, m_Setup.noShadowmask, *light.light, *m_Setup.lightmaps, node.rendererData.lightmapIndex, m_Context);
    }

    // Sets the lights a whole batch shares, by pass type: none for an always-drawn pass or a
    // missing block, the main and vertex lights for the base pass, and the vertex-lit set for the
    // rest. Additive passes never get here.
    void SetupPassLights(int32_t passType, const ForwardLightsBlock* block, bool receives, const RenderNode& node)
    {
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        if (passType == kPassTypeAlways || block == nullptr)
        {
            SetupVertexLitLights(0, nullptr, builtins, m_Context);
            return;
        }
        if (passType == kPassTypeForwardBase)
        {
            SetupForwardBaseLights(*block, builtins, m_Context, m_Setup.spotCookie, m_Setup.attenuation);
            // Must come between the light setup and the receiver: the keywords of the previous
            // batch go first, then this main light turns on what it needs. Without a main light
            // they stay off.
            DisableShadowAndMaskKeywords(m_Context);
            SetupReceivedShadows(block->mainLight, receives, builtins);
            if (block->mainLight != nullptr)
                SetupLightShadowMaskFor(*block->mainLight, node);
            return;
        }
        // Replaces the world matrix left by an earlier draw before the vertex lights are set up.
        Matrix4x4f identity;
        identity.SetIdentity();
        SetDeviceWorldMatrixAndType(identity, 0);
        SetupVertexLitLightsFromBlock(*block, builtins, m_Context);
    }

    // Draws the object once for each pixel light, so three pixel lights mean three draws. The
    // caller has flushed the batch, as the lights and keywords change with every turn of the loop.
    void DrawAdditiveLights(const ForwardRenderObject& object, const ForwardDrawRecord& record, SharedMaterialData& material, const ForwardLightsBlock* block,
                            int32_t passIndex, bool receives, const RenderNode& node)
    {
        if (block == nullptr)
            return;
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        RectInt viewport = m_Device.GetViewport();
        for (int32_t i = 0; i < block->pixelLightCount; ++i)
        {
            const ActiveLight& light = *block->GetPixelLights()[i];
            // Only the last pixel light carries the block's fade. It is multiplied into the
            // occlusion, so a fade of 0.5 and an occlusion of 0.8 light the object at 0.4.
            const float fade = i == block->pixelLightCount - 1 ? block->lastPixelLightFade : 1.0f;
            TextureBindingInfo cookie;
            const bool hasCookie = GetActiveLightCookie(light, cookie);
            SetupForwardAddLight(*light.light, builtins, m_Context, hasCookie ? &cookie : nullptr, m_Setup.spotCookie, m_Setup.attenuation,
                                 block->GetOcclusion()[i] * fade);
            // Cleared for each light, or a light without shadows would be drawn with the keywords
            // of the one before.
            DisableShadowAndMaskKeywords(m_Context);
            SetupReceivedShadows(&light, receives, builtins);
            SetupLightShadowMaskFor(light, node);
            const bool local = light.lightType != kLightDirectional;
            // A local light touches only its screen rectangle, so the rest is cut away; a
            // directional light has no such bound.
            if (local)
                SetLightScissorRect(light.screenRect, light.isStereo, 0, viewport, true, m_Device);
            m_Batch.RenderSingle(m_Context, material, object.shader, record.pass, passIndex, false, uint32_t(object.nodeIndex), object.subMesh, true);
            // Put back at once, so that a directional light next in the list is not cut to this
            // light's rectangle.
            if (local)
                SetScissorEnabled(m_ScissorWasOn, m_SavedScissor, m_Device);
        }
    }

    // The setup, range and context are held by reference and must outlive the runner.
    const ForwardRenderSetup& m_Setup;
    const ForwardRenderJobRange& m_Range;
    ShaderPassContext& m_Context;
    // The device and the queue must stay declared before the batch, which is built from them:
    // members are initialised in declaration order.
    GfxDevice& m_Device;
    RenderNodeQueue& m_Queue;
    BatchRenderer m_Batch;
    ShadowReceiverSettings m_Shadows;
    LightmapSTState m_Lightmaps;
    SHState m_SH;
    LODFadeState m_LODFade;
    ProbeOcclusionSetter m_ProbeOcclusion;
    ReflectionProbeState m_ReflectionProbes;
    ProbeVolumeState m_ProbeVolume;
    BatchKey m_Last;
    bool m_ScissorWasOn = false;
    RectInt m_SavedScissor;
    // Only ever moves forward, so a job draws each projector at most once.
    uint32_t m_ProjectorNode = 0;
    int32_t m_LastQueue = 0;
};
}

// The runner lives for this call only, so batching never carries over from one job to the next and
// each job sets up its first draw in full.
void RunForwardRenderJob(const ForwardRenderSetup& setup, const ForwardRenderJobRange& range, ShaderPassContext& context)
{
    ForwardJobRunner runner(setup, range, context);
    runner.Run();
}
