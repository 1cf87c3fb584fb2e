// The base and final passes of the light pre-pass path: the sorted objects drawn through their
// "PREPASSBASE" and "PREPASSFINAL" passes by one batch renderer each.
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/Deferred/ObjectPassDrawer.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
using namespace prepass;

// Tested as a mask against a node's transformType, so other bits of the type may be set alongside
// it.
const uint32_t kOddNegativeScaleTransform = 4;
const int32_t kPointFilter = 0;
// Lightmap indices from this value up mean that the node has no static lightmap; 0xFFFD is the
// last index that counts as one.
const uint16_t kFirstNoLightmapIndex = 0xFFFE;
// Only fits a bind that is followed at once by a clear of colour, depth and stencil, since the old
// contents of the surfaces may be lost.
const uint32_t kRTBindColorAndDepthDontCare = kRTBindColorDontCare | kRTBindDepthDontCare;

bool IsStaticallyLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < kFirstNoLightmapIndex;
}

bool IsProbeLit(const RenderNode& node, const LightProbeContext& probes)
{
    return RenderNodeUsesProbeLighting(node, (probes.flags & kLightProbeContextHasTetrahedra) != 0, (probes.flags & kLightProbeContextHasProbes) != 0);
}

// Disabled passes are stored as shader tag ids, so the pass type is first translated through the
// tag table. The type indexes that table unchecked and must be a valid pass-type number.
bool DisablesPassType(const SharedMaterialData& material, int32_t passType)
{
    const int32_t tag = g_PassTypeTagIDs[passType];
    for (int32_t disabled : material.m_DisabledPasses)
        if (disabled == tag)
            return true;
    return false;
}


// An object within the shadow distance by its view depth, or by the nearest point of its bounds
// along the view direction.
bool InShadowDistance(const PrePassContext& context, const RenderNode& node)
{
    const Matrix4x4f& view = context.viewMatrix;
    const Vector3f& c = node.rendererData.worldBounds.m_Center;
    const Vector3f& e = node.rendererData.worldBounds.m_Extent;
    // The third row of the view matrix gives the view-space z of the bounds' centre. The camera
    // looks along negative z, so the sign is flipped: a centre at view z -30 has depth 30.
    const float depth = -(view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3));
    // The centre alone settles most of the cheap cases. A centre behind the camera has a negative
    // depth and so passes for a shadow distance of zero or more.
    if (depth <= context.shadowDistance)
        return true;
    // Projects the box's half size onto the view axis; the absolute values make the sum the
    // largest reach of any corner. With depth 52, a projected extent of 5 and a shadow distance of
    // 50, the centre fails but the nearest point, at 47, is within.
    const float extent = std::fabs(view.Get(2, 0)) * e.x + std::fabs(view.Get(2, 1)) * e.y + std::fabs(view.Get(2, 2)) * e.z;
    return depth - extent <= context.shadowDistance;
}

// Stencil test always passes and replaces every bit but the light-volume bit.
const DeviceStencilState* CreateBasePassStencilState(GfxDevice& device)
{
    GfxStencilStateDesc desc;
    // Zeroes the whole description first, so a field not assigned below has a defined value when
    // the device reads it.
    std::memset(&desc, 0, sizeof(desc));
    desc.enabled = 1;
    desc.readMask = 0xFF;
    desc.writeMask = kBasePassStencilWriteMask;
    desc.front = {kCompareAlways, kStencilReplace, kStencilKeep, kStencilKeep};
    // Both faces get the same operations, so the reference is written whichever way a triangle
    // winds, including for mirrored transforms.
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

}

bool ObjectPassKey::operator==(const ObjectPassKey& other) const
{
    // Materials and passes compare by address: two materials with equal contents still split a
    // batch. Any new state that is set only when a batch starts must also be added here, or later
    // draws would go out with the state of the first.
    return material == other.material && pass == other.pass && subShader == other.subShader && oddNegativeScale == other.oddNegativeScale &&
           lodFadeMode == other.lodFadeMode && lightmaps == other.lightmaps && stencilReference == other.stencilReference &&
           customProperties == other.customProperties && instancing == other.instancing;
}

namespace
{

// Everything that Draw sets once per batch must be reflected in this key. It dereferences the node
// and material, so it is only called after ShapeOfRun has found a material and sub-shader.
ObjectPassKey MakePassKey(const SharedMaterialData& material, const ShaderPass* pass, int32_t subShader, const RenderNode& node, uint32_t stencilReference,
                          uint32_t instancingWord)
{
    ObjectPassKey key;
    key.material = &material;
    key.pass = pass;
    key.subShader = subShader;
    key.oddNegativeScale = (node.rendererData.transformType & kOddNegativeScaleTransform) != 0;
    key.lodFadeMode = GetLODFadeMode(node.lodFade);
    // Packs both 16-bit indices into one word, static in the low half and realtime in the high
    // half: indices 2 and 1 give 0x00010002. A change of either one changes the key.
    key.lightmaps = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
    key.stencilReference = stencilReference;
    // Custom properties are compared by this hash word, not by their contents.
    key.customProperties = node.customPropertiesHash[0];
    // The drawer's batch renderer allows instancing: the bits matter where material and pass can.
    const bool instanceable = material.HasFlag(kMaterialDataInstancing) && pass != nullptr && pass->m_HasInstancingVariant;
    // Where material or pass cannot be instanced the bits become 0, so nodes that differ only in
    // their instancing bits can still share a batch.
    key.instancing = instanceable ? instancingWord : 0u;
    return key;
}
}

// The trackers hand their per-object values to this drawer's own batch renderer, so each is tied
// to it here, before the first Draw.
ObjectPassDrawer::ObjectPassDrawer(const PrePassContext& context, int32_t passType)
    : m_Context(context), m_PassType(passType), m_Batch(*context.device, *context.nodes, false, true, false)
{
    m_LODFade.Init(m_Batch);
    m_Lightmaps.Init(m_Batch, nullptr);
    m_SH.Init(m_Batch, nullptr);
    m_ReflectionProbes.Init(m_Batch, nullptr);
    m_ProbeVolume.Init(m_Batch, nullptr, uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
    m_ProbeOcclusion.Init(m_Batch);
}

// Call it before the object loop. A drawer on which it is never called leaves the reflection
// probes alone, because m_ProbesPerNode starts as false.
void ObjectPassDrawer::UseReflectionProbes(bool blackCube)
{
    m_ProbesPerNode = !blackCube;
    // Nothing is handed over yet in the per-node case: m_DefaultReflectionProbesSet is still
    // false, so the first Draw looks up its node's probes even if they are the defaults.
    if (!blackCube)
        return;
    ReflectionProbeBlend blend;
    ReflectionProbeBlend::Clear(blend);
    Vector4f decode;
    GetTextureHDRDecodeValues(decode, 0, GetActiveColorSpace() == kLinearColorSpace);
    for (ReflectionProbeSample& probe : blend.probes)
    {
        probe.textureID = GetBuiltinBlackCubeTextureID();
        probe.hdr = decode;
    }
    // The tracker's current blend has to match what the batch was last given, since Draw compares
    // against it to decide whether to hand over a new one.
    m_ReflectionProbes.current = blend;
    SetReflectionProbesBatched(m_Batch, blend);
}

// Per-object values go to the trackers first, then each pass of the drawer's type is queued with
// the object. Device and pass state is only touched when the key differs from the last one. Queued
// draws reach the device at a later flush, so the loop must end with Finish.
void ObjectPassDrawer::Draw(const ForwardRenderObject& object, int32_t subShaderIndex, uint32_t stencilReference, const DeviceStencilState* stencil)
{
    const uint32_t nodeIndex = uint32_t(object.nodeIndex);
    const RenderNode& node = m_Context.nodes->GetNode(nodeIndex);
    SharedMaterialData* material = MaterialOfObject(object, node);
    // A null material also yields a null sub-shader, so the return below covers it and the
    // material can be dereferenced from there on. The reference points into the drawer and changes
    // with the next call of ShapeOfRun.
    const RunShape& run = ShapeOfRun(material, object.shader, subShaderIndex);
    if (run.subShader == nullptr)
        return;
    m_LODFade.Set(node.lodFade);
    // A node that takes the default reflection probes, the ambient probe or no probe occlusion after
    // one that did finds the value already set: the look-up and compare of each are skipped then.
    if (m_ProbesPerNode)
    {
        const bool defaultProbes = RenderNodeTakesDefaultReflectionProbes(node);
        // For nodes taking default, default, own, default probes, the look-up runs for the first,
        // third and fourth; the second is skipped because the tracker already holds the defaults.
        if (!defaultProbes || !m_DefaultReflectionProbesSet)
        {
            const ReflectionProbesContext& probes = m_Context.shared->reflectionProbes;
            ReflectionProbeBlend blend;
            GetRenderNodeReflectionProbes(probes, node, probes.defaultBlend, blend);
            if (!(blend == m_ReflectionProbes.current))
            {
                m_ReflectionProbes.current = blend;
                SetReflectionProbesBatched(m_Batch, blend);
            }
            // Must follow every look-up: a node with its own probes clears the flag, which makes
            // the next default node restore the default blend.
            m_DefaultReflectionProbesSet = defaultProbes;
        }
    }
    // Passes that shade the surface take its lightmap and its probe lighting.
    if (m_PassType == kPassTypePrepassFinal || m_PassType == kPassTypeDeferred)
    {
        const LightProbeContext& probes = m_Context.shared->lightProbeContext;
        m_Lightmaps.Set(node);
        const bool probeLit = IsProbeLit(node, probes);
        // A probe-lit node is evaluated every time, as its lighting depends on the node. Only a
        // repeat of the ambient probe is skipped.
        if (probeLit || !m_AmbientSHSet)
        {
            SetSHStateForNode(m_SH, probes, node, probeLit);
            m_AmbientSHSet = !probeLit;
        }
        if (m_PassType == kPassTypeDeferred)
        {
            // Probe occlusion needs all three: a G-buffer that stores the mask, no baked lightmap
            // on the node and probe lighting. Otherwise the tracker is set to no occlusion, once
            // per run of such nodes.
            const bool occlusionFromProbes = m_ShadowMaskBuffer && node.rendererData.lightmapIndex == kNoLightmap && probeLit;
            if (occlusionFromProbes || !m_NoProbeOcclusionSet)
            {
                SetProbeOcclusionForNode(m_ProbeOcclusion, probes, node, occlusionFromProbes);
                m_NoProbeOcclusionSet = !occlusionFromProbes;
            }
            SetProbeVolumeForNode(m_ProbeVolume, m_Context.shared->proxyVolumeRenderData, node);
        }
    }
    if (run.passTypeDisabled)
        return;
    // The node's instancing word, less "may be instanced" for objects whose lighting is per object:
    // lightmapped or probe-lit ones in the passes that write the surface, probe-lit ones in the
    // final pass.
    uint32_t instancingWord = node.drawFlags & kBatchPassInstancingBits;
    if ((instancingWord & kBatchPassInstanced) != 0)
    {
        const LightProbeContext& probes = m_Context.shared->lightProbeContext;
        // Clearing only the "may be instanced" bit leaves the other instancing bits in the word,
        // and they still take part in the key.
        const bool perObject = m_PassType == kPassTypePrepassFinal ? IsProbeLit(node, probes) : IsStaticallyLightmapped(node) || IsProbeLit(node, probes);
        if (perObject)
            instancingWord &= ~uint32_t(kBatchPassInstanced);
    }
    const SubShader& subShader = *run.subShader;
    const uint64_t typed = run.passesOfType;
    const int32_t passCount = run.passCount;
    // The search may return a value above the pass count (64 for a sub-shader with three passes),
    // so the loop must test with less-than and not for equality.
    for (int32_t p = NextPassOfType(subShader, typed, 0); p < passCount; p = NextPassOfType(subShader, typed, p + 1))
    {
        ShaderPass* pass = subShader.GetPass(p);
        const ObjectPassKey key = MakePassKey(*material, pass, subShaderIndex, node, stencilReference, instancingWord);
        // An object with two passes of the type switches key on each of them, so a run of such
        // objects starts a new batch at every draw; batches grow only where one pass of the type
        // is drawn per object.
        if (!m_HasKey || !(key == m_Last))
        {
            // The pending draws belong to the old state and must go out before any of the state
            // below changes.
            m_Batch.Flush(kBatchFlushStateChange);
            SetLODFadeKeywords(*m_Context.passContext, key.lodFadeMode);
            m_Context.device->SetOddNegativeScale(key.oddNegativeScale);
            // The draws of a batch share their lightmaps: a change of either index breaks it.
            if (m_LightmapData != nullptr)
            {
                BindLightmaps(*m_Context.device, *m_LightmapData, node.rendererData.lightmapIndex, node.rendererData.realtimeLightmapIndex,
                              *m_Context.passContext);
                if (m_ShadowMaskBuffer)
                    BindShadowMask(*m_Context.device, true, *m_LightmapData, node.rendererData.lightmapIndex, *m_Context.passContext);
            }
            // The LOD fade keywords and lightmaps above go through the same pass context that is
            // handed over here, so they have to be set before the pass is applied.
            m_Batch.ApplyPass(*m_Context.passContext, *material, object.shader, pass, p, instancingWord, false, nullptr, nullptr);
            // Set after the pass is applied, so that this state and reference are the last ones
            // set before the batch's draws. With a null state the stencil is left to the pass.
            if (stencil != nullptr)
                m_Context.device->SetStencilState(stencil, int(stencilReference));
            m_Last = key;
            m_HasKey = true;
        }
        m_Batch.Add(BatchEntry{nodeIndex, object.subMesh});
    }
}

// Remembers the answer for one combination of material, shader and sub-shader index. The index is
// only checked against the upper bound, so callers must filter out negative ones first, as both
// passes below do.
const ObjectPassDrawer::RunShape& ObjectPassDrawer::ShapeOfRun(const SharedMaterialData* material, const Shader* shader, int32_t subShaderIndex)
{
    if (m_HasRun && material == m_Run.material && shader == m_Run.shader && subShaderIndex == m_Run.subShaderIndex)
        return m_Run;
    m_HasRun = true;
    // Starts from an empty shape and stores the inputs before the checks, so a failed look-up is
    // remembered too: the early return leaves a null sub-shader, and the following objects of the
    // run skip the work.
    m_Run = RunShape();
    m_Run.material = material;
    m_Run.shader = shader;
    m_Run.subShaderIndex = subShaderIndex;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (material == nullptr || parsed == nullptr || subShaderIndex >= parsed->GetSubShaderCount())
        return m_Run;
    const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    m_Run.subShader = &subShader;
    m_Run.passesOfType = MaskOfPassesOfType(subShader);
    m_Run.passCount = subShader.GetPassCount();
    m_Run.passTypeDisabled = DisablesPassType(*material, m_PassType);
    return m_Run;
}

bool ObjectPassDrawer::IsPassOfType(const ShaderPass* pass) const
{
    return pass != nullptr && pass->GetLightMode() == m_PassType;
}

// Cached separately from the run, by the sub-shader's address, so a change of material that keeps
// the sub-shader does not scan its passes again. If passes 0 and 2 are of the type, the mask is
// binary 101, that is 5.
uint64_t ObjectPassDrawer::MaskOfPassesOfType(const SubShader& subShader)
{
    if (m_MaskedSubShader == &subShader)
        return m_PassesOfType;
    m_MaskedSubShader = &subShader;
    m_PassesOfType = 0;
    // Stops at 64 passes because a 64-bit mask has no bit for more, and shifting by 64 or more is
    // undefined.
    for (int32_t p = 0; p < subShader.GetPassCount() && p < kMaskedPasses; ++p)
        if (IsPassOfType(subShader.GetPass(p)))
            m_PassesOfType |= uint64_t(1) << p;
    return m_PassesOfType;
}

// Precondition: `typed` is the mask of this same sub-shader and `from` is not negative.
int32_t ObjectPassDrawer::NextPassOfType(const SubShader& subShader, uint64_t typed, int32_t from) const
{
    if (from < kMaskedPasses)
    {
        // Drops the bits below `from`. With mask 5 and `from` 1, what remains is 4, whose lowest
        // set bit gives pass 2; with `from` 3 nothing remains.
        const uint64_t ahead = typed & (~uint64_t(0) << from);
        // The zero check is needed because counting the trailing zeros of 0 is undefined.
        if (ahead != 0)
            return __builtin_ctzll(ahead);
        // The mask has answered for all the passes it covers, so the search goes on with the first
        // one past it.
        from = kMaskedPasses;
    }
    while (from < subShader.GetPassCount() && !IsPassOfType(subShader.GetPass(from)))
        ++from;
    return from;
}

// Needed after the last Draw, or the final batch is never flushed. The flush comes first because
// the instancing keyword and the transform sign still belong to it. The last key is kept, so a
// drawer serves one loop: a later Draw with an equal key would not set the state up again.
void ObjectPassDrawer::Finish()
{
    m_Batch.Flush(kBatchFlushStateChange);
    m_Context.passContext->keywords.Disable(kKeywordInstancingOn);
    m_Context.device->SetOddNegativeScale(false);
}

void PrefetchObjectNode(const PrePassContext& context, const ForwardRenderObject& object)
{
    // Only the node's address is formed here; its contents are not read, so the call does not wait
    // for the memory it asks for.
    PrefetchBytes(&context.nodes->GetNode(uint32_t(object.nodeIndex)), sizeof(RenderNode));
}

void PrefetchObjectNodeData(const PrePassContext& context, const ForwardRenderObject& object)
{
    // This does read the node, to find the material and mesh pointers, which is why it runs for a
    // nearer object than PrefetchObjectNode does.
    const RenderNode& node = context.nodes->GetNode(uint32_t(object.nodeIndex));
    if (object.materialSlot >= 0 && object.materialSlot < node.materialCount)
        PrefetchLine(node.materials + object.materialSlot);
    if (node.customData != nullptr)
        PrefetchBytes(node.customData, sizeof(MeshRenderingData));
}

// At object 10 it fetches node 18 and the data of node 14, whose own fetch was started at object
// 6. The first eight nodes get no early fetch, and near the end the bounds checks drop the steps
// past the last object.
void PrefetchAheadOfObject(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t i, uint32_t count)
{
    if (i + kPrefetchNodeAhead < count)
        PrefetchObjectNode(context, objects[i + kPrefetchNodeAhead]);
    if (i + kPrefetchNodeDataAhead < count)
        PrefetchObjectNodeData(context, objects[i + kPrefetchNodeDataAhead]);
}

SharedMaterialData* MaterialOfObject(const ForwardRenderObject& object, const RenderNode& node)
{
    if (object.materialSlot < 0 || object.materialSlot >= node.materialCount)
        return nullptr;
    return node.materials[object.materialSlot].sharedMaterialData;
}

bool IsLightmappedOrProbeLit(const PrePassContext& context, const ForwardRenderObject& object)
{
    const RenderNode& node = context.nodes->GetNode(uint32_t(object.nodeIndex));
    return IsStaticallyLightmapped(node) || IsProbeLit(node, context.shared->lightProbeContext);
}

bool IsNodeInShadowDistance(const PrePassContext& context, uint32_t nodeIndex)
{
    return InShadowDistance(context, context.nodes->GetNode(nodeIndex));
}

// An index set on the object is returned unchecked; ShapeOfRun later rejects one beyond the
// shader's sub-shaders. Both passes must use this same choice, so that an object handed to the
// forward loop by the base pass is also skipped by the final one.
int32_t GetPrePassSubShaderIndex(const ForwardRenderObject& object)
{
    if (object.subShaderIndex >= 0)
        return object.subShaderIndex;
    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->GetPathSubShaderIndex(kRenderPathLegacyDeferred) : -1;
}

RenderTexture* TakeBuiltinTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t creationFlags,
                                    const char* name, int32_t readWrite)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    RenderTexture* texture = stack != nullptr ? stack->GetTemporaryBuiltinRT(type, width, height, depthFormat, colorFormat, creationFlags, readWrite, 0, 1) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kPointFilter);
    // A pooled texture may already exist on the device; it is created only when it does not, and a
    // failure is reported to the caller as null.
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    return texture;
}

void BindColorWithDepth(RenderTexture* texture, RenderSurfaceHandle depth, uint32_t flags)
{
    // A null texture binds a null colour surface with a null owner, leaving just the depth surface
    // given.
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : nullptr;
    RenderTexture* owners[1] = {texture};
    RenderTexture::SetActiveSurfaces(1, &color, depth, owners, 0, -1, 0, flags);
}

void BindCameraTarget(const PrePassContext& context)
{
    RenderSurfaceHandle color = context.targetColor;
    RenderTexture* owners[1] = {context.target};
    // The last argument, the bind flags, is 0: none of the don't-care flags is set, so what the
    // target already holds is kept.
    RenderTexture::SetActiveSurfaces(1, &color, context.targetDepth, owners, 0, -1, 0, 0);
    // Binding resets the viewport to the whole target; the camera may cover only part of it.
    context.device->SetViewport(context.cameraViewport);
}

void RunPrePassCameraEvent(const PrePassContext& context, int32_t event)
{
    if (context.nodes != nullptr)
        RunCameraEventCommandBuffers(context.camera, event, *context.nodes);
}

// Returns the normals buffer, or null when all objects went to `leftovers` and the rest of the
// path has nothing to work with. Otherwise `leftovers` gains just the objects without a sub-shader
// for this path. `receivers` is added to and not reset, so the caller provides it in its starting
// state.
RenderTexture* RenderPrePassBasePass(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count,
                                     const LayerStencilChannels& channels, dynamic_array<ForwardRenderObject>& leftovers, PrePassReceivers& receivers)
{
    GfxDevice& device = *context.device;
    const DeviceStencilState* stencil = CreateBasePassStencilState(device);
    RenderTexture* normals = TakeBuiltinTemporary(kBuiltinRTPrepassNormalsSpec, -1, -1, 0, kRTFormatARGB32, 0, "Deferred NormalsSpec");
    if (normals == nullptr)
    {
        // Without the normals buffer nothing can be lit here: the forward loop draws everything.
        WarningStringObject("The light pre-pass has no normals buffer this frame; its objects are drawn forward.",
                            context.camera != nullptr ? context.camera->GetInstanceID() : 0);
        for (uint32_t i = 0; i < count; ++i)
            leftovers.push_back(objects[i]);
        return nullptr;
    }
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (context.camera->GetClearFlags() == kCameraClearNothing)
    {
        // The camera keeps what its target's depth and stencil already hold.
        BindColorWithDepth(normals, context.targetDepth, kRTBindColorDontCare);
        device.Clear(kClearColor, clearColor, 1.0f, 0);
    }
    else
    {
        // All of the old contents may be dropped, because the next line clears colour, depth and
        // stencil together.
        BindColorWithDepth(normals, context.targetDepth, kRTBindColorAndDepthDontCare);
        device.Clear(kClearColor | kClearDepth | kClearStencil, clearColor, 1.0f, 0);
    }
    // Set before the camera event, so its command buffers as well as the draws start with the
    // camera's view.
    device.SetViewMatrix(context.viewMatrix);
    RunPrePassCameraEvent(context, kCameraEventBeforeLightPrePassBase);

    const LightProbeContext& probes = context.shared->lightProbeContext;
    ObjectPassDrawer drawer(context, kPassTypePrepassBase);
    // Each base-pass draw gets its node's reflection probes, handed over when they change.
    drawer.UseReflectionProbes(false);
    drawer.ExpectObjects(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PrefetchAheadOfObject(context, objects, i, count);
        const ForwardRenderObject& object = objects[i];
        const RenderNode& node = context.nodes->GetNode(uint32_t(object.nodeIndex));
        const bool inShadowDistance = InShadowDistance(context, node);
        // Comes before the sub-shader check, so objects that end up in the forward loop also widen
        // the receiver bounds.
        if (inShadowDistance && (node.rendererData.flags & kReceiveShadowsBit) != 0)
        {
            const AABB& bounds = node.rendererData.worldBounds;
            receivers.present = true;
            // Turns centre and half size into corners: a centre at 10 with an extent of 2 covers 8
            // to 12 on that axis.
            receivers.bounds.Encapsulate(MinMaxAABB(bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent));
        }
        const int32_t subShader = GetPrePassSubShaderIndex(object);
        if (subShader < 0)
        {
            leftovers.push_back(object);
            continue;
        }
        const bool lit = IsStaticallyLightmapped(node) || IsProbeLit(node, probes);
        // The reference is part of the batch key, so neighbouring objects that differ in lighting,
        // shadow distance or layer may be split into separate batches.
        const uint32_t reference = GetBasePassStencilReference(lit, inShadowDistance, node.layer, channels);
        drawer.Draw(object, subShader, reference, stencil);
    }
    // Has to come before the event, so that the last batch is drawn before the event's command
    // buffers run.
    drawer.Finish();
    RunPrePassCameraEvent(context, kCameraEventAfterLightPrePassBase);
    return normals;
}

// Draws the objects again into the camera target, now with the light buffer bound. A null light
// buffer is allowed and replaced by a built-in texture.
void RenderPrePassFinalPass(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count, RenderTexture* lightBuffer)
{
    GfxDevice& device = *context.device;
    device.SetInvertCulling(false);
    // The target is bound before the clear, which would otherwise hit whichever surfaces an
    // earlier step left bound.
    BindCameraTarget(context);
    ClearCamera(*context.camera, true);
    if (context.passContext->properties != nullptr)
    {
        // Black in HDR and white otherwise. Setting a fallback also keeps a light buffer from an
        // earlier render from staying in the property.
        const Texture* fallback = context.hdr ? static_cast<const Texture*>(GetBuiltinBlackTexture()) : static_cast<const Texture*>(GetBuiltinWhiteTexture());
        context.passContext->properties->SetTextureByName(FastPropertyName::FromName("_LightBuffer"), lightBuffer != nullptr ? lightBuffer : fallback);
    }
    RunPrePassCameraEvent(context, kCameraEventBeforeFinalPass);
    // This drawer is not told to use reflection probes, so Draw skips them; lightmap and light
    // probe values are still set, because this pass type shades the surface.
    ObjectPassDrawer drawer(context, kPassTypePrepassFinal);
    drawer.ExpectObjects(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PrefetchAheadOfObject(context, objects, i, count);
        const int32_t subShader = GetPrePassSubShaderIndex(objects[i]);
        // Objects without a sub-shader were put into the leftovers by the base pass and are
        // skipped here. The constant reference 0 with a null state keeps the stencil from ever
        // splitting a batch in this pass.
        if (subShader >= 0)
            drawer.Draw(objects[i], subShader, 0, nullptr);
    }
    drawer.Finish();
    RunPrePassCameraEvent(context, kCameraEventAfterFinalPass);
}
