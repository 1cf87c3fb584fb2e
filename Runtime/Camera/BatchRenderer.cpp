/*
 * Gathers the entries of a drawing loop into runs and draws them through the nodes' callbacks.
 * Applying a pass fixes the result, the restriction and the instancing layout that Add relies on;
 * Add then draws an entry alone or appends it to the pending arrays, flushing first a run it
 * cannot join. Applying a pass does not draw what is pending, so a run must be flushed before the
 * pass changes. Per-draw values collect in a sheet that the next Add hands to the device, so they
 * are recorded after flushing earlier draws and before adding the entry they belong to.
 */
#include "Runtime/Camera/BatchRenderer.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const uint32_t kDeviceInstancingFeature = 0x800;
const uint32_t kPendingReserve = 128;
// Longer runs than this grow as they go: the reserve is for what most loops reach.
const uint32_t kPendingReserveLimit = 4096;
// A lit draw records about two dozen per-draw values (eight reflection probe vectors and their two
// cubemaps, seven light probe vectors, lightmap scales, probe occlusion, LOD fade, a probe volume):
// room for them up front, since the sheet's value buffer otherwise grows by one value at a time,
// and a loop's first draw would pay a reallocation for each. Taken at the first value, so that
// batches that record none (a skybox, most shadow casters) allocate nothing for it.
const size_t kPerDrawPropertyReserve = 32;
const size_t kPerDrawValueBytesReserve = 1024;
// A node's draw flags bit that lets it join a run.
const uint32_t kNodeMayJoinRuns = 1;
}

// Every branch writes both keywords, since the context may still hold those of an earlier pass.
// Flags of 6 give the instanced keyword when `instanced` is true and the procedural one when it is
// false.
void SetInstancingKeywords(ShaderPassContext& context, bool instanced, uint32_t passFlags)
{
    if (instanced && (passFlags & kBatchPassInstanced) != 0)
    {
        context.keywords.Enable(kKeywordInstancingOn);
        context.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else if ((passFlags & kBatchPassProceduralInstancing) != 0)
    {
        context.keywords.Enable(kKeywordProceduralInstancingOn);
        context.keywords.Disable(kKeywordInstancingOn);
    }
    else
    {
        context.keywords.Disable(kKeywordInstancingOn);
        context.keywords.Disable(kKeywordProceduralInstancingOn);
    }
}

BatchRenderer::BatchRenderer(GfxDevice& device, const RenderNodeQueue& nodes, bool dynamicBatching, bool instancingWanted, bool noBatchingContext)
    : BatchStateRecorder(device.GetBuiltinParamValues())
    , m_Device(device)
    , m_Nodes(nodes)
    , m_PerDrawSheet(kMemRenderer)
    , m_PendingNodes(kMemRenderer)
    , m_PendingSubMeshes(kMemRenderer)
    , m_DynamicBatching(dynamicBatching)
    , m_InstancingAllowed(instancingWanted && (GetGraphicsCaps().shaderCaps & kDeviceInstancingFeature) != 0)
    , m_NoBatchingContext(noBatchingContext)
{
    m_PendingNodes.reserve(kPendingReserve);
    m_PendingSubMeshes.reserve(kPendingReserve);
}

BatchRenderer::~BatchRenderer()
{
    ResetInstancingLayout(m_Instancing);
}

int32_t BatchRenderer::ApplyPass(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                                 uint32_t passFlags, bool extraFlag, const RenderStateOverride* stateOverride, ShaderSubProgram** programsOut)
{
    // The null test comes before the member is read, so a missing pass simply counts as not
    // instanced.
    const bool instanced = m_InstancingAllowed && material.HasFlag(kMaterialDataInstancing) && pass != nullptr && pass->m_HasInstancingVariant;
    SetInstancingKeywords(context, instanced, passFlags);

    ShaderSubProgram* programs[kInstancingStageCount] = {};
    // The keywords have to be set before this call, because the pass is applied with those in the
    // context.
    const int32_t result = material.ApplyPassWithKeywords(context, shader, pass, passIndex, true, nullptr, programs, stateOverride);
    if (programsOut != nullptr)
        std::memcpy(programsOut, programs, sizeof(programs));

    const GpuProgramParameters* layouts[kInstancingStageCount] = {};
    for (int stage = 0; stage < kInstancingStageCount; ++stage)
        layouts[stage] = programs[stage] != nullptr ? programs[stage]->GetParameters() : nullptr;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const int32_t restriction = parsed != nullptr ? parsed->GetDisableBatching() : kBatchingAllowed;
    // `instanced` can be true while the keyword is off, namely when the pass flags lack
    // kBatchPassInstanced, so both are handed on.
    UseAppliedPass(result, instanced, passFlags, extraFlag, restriction, context.keywords.IsEnabled(kKeywordInstancingOn), layouts);
    return result;
}

void BatchRenderer::UseAppliedPass(int32_t result, bool instanced, uint32_t passFlags, bool extraFlag, int32_t restriction, bool instancingKeywordOn,
                                   const GpuProgramParameters* const stagePrograms[kInstancingStageCount])
{
    // Bits 1 and 2 of the pass flags move to bits 2 and 3: flags of 6 give 3, shifted to 12, and
    // 13 with the instanced bit. The assignment also clears kFlagCompatibleSheet, which Add
    // decides anew when an instanced run starts.
    m_Flags = uint8_t((instanced ? kFlagInstanced : 0) | (((passFlags >> 1) & 3) << kFlagInstancingBitsShift));
    m_CurrentPass = result;
    m_StateBits = uint8_t((extraFlag ? kStateExtraFlag : 0) | ((restriction & 3) << kStateRestrictionShift));
    const bool valid = result >= 0;
    // An odd result lets entries join runs. Validity is tested as well because -1 has its lowest
    // bit set too.
    if (valid && (result & 1) != 0)
        m_StateBits |= kStateJoinable;

    if (valid && instancingKeywordOn)
    {
        // The layout is kept when the stages use the same parameter tables, compared by address.
        // The count test keeps an empty layout from passing as a match, for instance when a
        // cleared cache meets stages that are all null.
        if (std::memcmp(m_LayoutCache, stagePrograms, sizeof(m_LayoutCache)) == 0 && m_Instancing.maxInstanceCount != 0)
            return;
        BuildInstancingLayout(m_Instancing, stagePrograms);
        std::memcpy(m_LayoutCache, stagePrograms, sizeof(m_LayoutCache));
        return;
    }
    ForgetInstancing();
}

// Layout and cache are dropped together, so that the cached addresses do not outlive the layout
// built from them.
void BatchRenderer::ForgetInstancing()
{
    ResetInstancingLayout(m_Instancing);
    std::memset(m_LayoutCache, 0, sizeof(m_LayoutCache));
}

void BatchRenderer::Add(BatchEntry entry)
{
    if (m_CurrentPass < 0)
    {
        // The values belong to the entry being dropped; left in the sheet, they would reach the
        // next entry drawn under a valid pass.
        if (m_PerDrawHasValues)
        {
            m_PerDrawSheet.Clear(true);
            m_PerDrawHasValues = false;
        }
        return;
    }
    // This comes before the flushes below, so a run still pending here would be drawn with the new
    // values. That is why a recorder flushes first, as ProbeOcclusionSetter::Set does.
    if (m_PerDrawHasValues)
        ApplyPerDrawSheet();

    const RenderNode& node = m_Nodes.GetNode(entry.nodeIndex);
    const void* drawCallback = reinterpret_cast<const void*>(node.drawCallback);
    const void* batchedCallback = reinterpret_cast<const void*>(node.batchedDrawCallback);
    // DrawRun calls the first node's callback for the whole run, so a change of callbacks, draw
    // flags or reserved2 ends it. The separate flag covers the first entry, whose null callbacks
    // and zero flags could otherwise equal the initial cache.
    if (!m_HasCachedCallbacks || drawCallback != m_CachedDrawCallback || batchedCallback != m_CachedBatchedDrawCallback ||
        node.drawFlags != m_CachedDrawFlags || node.reserved2 != m_CachedReserved)
    {
        Flush(kBatchFlushStateChange);
        m_CachedDrawCallback = drawCallback;
        m_CachedBatchedDrawCallback = batchedCallback;
        m_CachedDrawFlags = node.drawFlags;
        m_CachedReserved = node.reserved2;
        m_HasCachedCallbacks = true;
    }

    // Instanced passes skip this test; JoinsInstancedRun splits their runs. Under
    // kBatchingNotWhileLODFading a node with a fade of 0 may still join, while one with 0.5 is
    // drawn alone.
    if (!IsInstanced())
    {
        const int32_t restriction = Restriction();
        const bool alone = (m_StateBits & kStateJoinable) == 0 || (node.drawFlags & kNodeMayJoinRuns) == 0 || restriction == kBatchingNever ||
                           (restriction == kBatchingNotWhileLODFading && node.lodFade != 0.0f);
        if (alone)
        {
            // The pending run goes out first, which keeps the draws in the order they were added.
            Flush(kBatchFlushStateChange);
            m_RunCustomDataIdentity = node.customPropertiesHash[0];
            DrawAlone(entry.nodeIndex, entry.subMesh);
            return;
        }
    }

    // The flush leaves the arrays empty, so this entry starts a new run just below.
    if (!m_PendingNodes.empty() && IsInstanced() && !JoinsInstancedRun(node))
        Flush(kBatchFlushIncompatibleCustomSheet);
    if (m_PendingNodes.empty())
    {
        m_RunCustomDataIdentity = node.customPropertiesHash[0];
        if (IsInstanced())
        {
            m_RunCustomSheetIdentity = node.customPropertiesHash[1];
            const ShaderPropertySheet* custom = node.rendererData.customProperties;
            // The first entry's sheet decides for the run. One that does not fit the layout is set
            // on the device for the whole run, and the cleared flag then keeps DrawRun from
            // offering the layout and JoinsInstancedRun from admitting nodes with other custom
            // data.
            const bool compatible = IsInstanceableSheet(custom);
            m_Flags = uint8_t(compatible ? (m_Flags | kFlagCompatibleSheet) : (m_Flags & ~kFlagCompatibleSheet));
            if (!compatible)
                m_Device.SetShaderPropertiesCopied(custom);
        }
    }
    m_PendingNodes.push_back(entry.nodeIndex);
    m_PendingSubMeshes.push_back(int32_t(entry.subMesh));
}

bool BatchRenderer::IsInstanceableSheet(const ShaderPropertySheet* custom) const
{
    return custom == nullptr || CanInstanceSheet(m_Instancing, *custom);
}

// Nodes with other custom values join an instanced run as instances only while every sheet of the
// run fits the instancing layout; the layout is asked once per distinct sheet layout.
bool BatchRenderer::JoinsInstancedRun(const RenderNode& node)
{
    // Equal custom data joins even if the sheet does not fit the layout, because the sheet set for
    // the first entry holds for this node too.
    if (node.customPropertiesHash[0] == m_RunCustomDataIdentity)
        return true;
    const bool runCompatible = (m_Flags & kFlagCompatibleSheet) != 0;
    // Other values in the same sheet layout: the run's flag already holds the answer.
    if (node.customPropertiesHash[1] == m_RunCustomSheetIdentity)
        return runCompatible;
    if (!runCompatible || !IsInstanceableSheet(node.rendererData.customProperties))
        return false;
    // Remembers the accepted layout, so that a following node with the same one is admitted
    // without asking again.
    m_RunCustomSheetIdentity = node.customPropertiesHash[1];
    return true;
}

void BatchRenderer::ReservePending(uint32_t count)
{
    const uint32_t entries = std::min(count, kPendingReserveLimit);
    m_PendingNodes.reserve(entries);
    m_PendingSubMeshes.reserve(entries);
}

void BatchRenderer::Flush(int32_t)
{
    if (m_PendingNodes.empty())
        return;
    // DrawRun hands out pointers into both arrays, so they are cleared only after it returns.
    DrawRun();
    m_PendingNodes.clear();
    m_PendingSubMeshes.clear();
}

void BatchRenderer::DrawAlone(uint32_t nodeIndex, uint32_t subMesh)
{
    const RenderNode& node = m_Nodes.GetNode(nodeIndex);
    // Single-draw callbacks draw at the device's world matrix and winding, so both must be this
    // node's (a mirrored node turns the winding round); the batched callbacks set them per node
    // themselves, and callbacks of world-space geometry set their own.
    m_Device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    RenderNodeDrawArgs args;
    args.channels = uint32_t(m_CurrentPass);
    args.subMesh = int32_t(subMesh);
    if (node.drawCallback != nullptr)
        node.drawCallback(m_Nodes, nodeIndex, args);
}

void BatchRenderer::DrawRun()
{
    const uint32_t count = uint32_t(m_PendingNodes.size());
    const RenderNode& first = m_Nodes.GetNode(m_PendingNodes[0]);
    // Under an instanced pass even a single entry goes on to the batched callback, where it can be
    // given the layout.
    if (count == 1 && !IsInstanced())
    {
        DrawAlone(m_PendingNodes[0], uint32_t(m_PendingSubMeshes[0]));
        return;
    }
    const bool extra = (m_StateBits & kStateExtraFlag) != 0;
    // The extra flag rules out instancing as well as dynamic batching for the run.
    const bool mayInstance = !m_NoBatchingContext && !extra;
    RenderNodeDrawArgs args;
    args.channels = uint32_t(m_CurrentPass);
    args.subMesh = m_PendingSubMeshes[0];
    args.subMeshes = m_PendingSubMeshes.data();
    args.allowDynamicBatching = m_DynamicBatching && !extra;
    // The callback gets the layout only if the pass, the context, the run's sheets and a nonzero
    // instance count all permit it; otherwise the pointer is null.
    const bool instancedRun = IsInstanced() && mayInstance && (m_Flags & kFlagCompatibleSheet) != 0 && m_Instancing.maxInstanceCount != 0;
    args.instancing = instancedRun ? &m_Instancing : nullptr;
    if (first.batchedDrawCallback != nullptr)
        first.batchedDrawCallback(m_Nodes, m_PendingNodes.data(), count, args);
}

void BatchRenderer::RenderSingle(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                                 bool extraFlag, uint32_t nodeIndex, uint32_t subMesh, bool direct)
{
    context.keywords.Disable(kKeywordInstancingOn);
    // With the flags zeroed as well, DrawRun takes the path without instancing. The state bits set
    // below lack kStateJoinable, so entries added later under this pass are drawn alone.
    ForgetInstancing();
    m_Flags = 0;
    m_CurrentPass = material.ApplyPassWithKeywords(context, shader, pass, passIndex, true, nullptr, nullptr, nullptr);
    m_StateBits = uint8_t(extraFlag ? kStateExtraFlag : 0);
    // Done before the result is checked, so that a failed pass also empties the sheet and leaves
    // no values for a later draw.
    if (m_PerDrawHasValues)
        ApplyPerDrawSheet();
    if (m_CurrentPass < 0)
        return;
    if (direct)
    {
        DrawAlone(nodeIndex, subMesh);
        return;
    }
    // The first flush empties the arrays so that the entry forms a run of one, which DrawRun
    // passes to DrawAlone because the instanced flag is clear.
    Flush(kBatchFlushStateChange);
    m_PendingNodes.push_back(nodeIndex);
    m_PendingSubMeshes.push_back(int32_t(subMesh));
    Flush(kBatchFlushStateChange);
}

void BatchRenderer::ApplyPerDrawSheet()
{
    // The hash is computed once the values are complete and before the device gets the sheet.
    // Clearing afterwards keeps them from being applied again at the next entry.
    m_PerDrawSheet.ComputeHash();
    m_Device.SetShaderPropertiesCopied(&m_PerDrawSheet);
    m_PerDrawSheet.Clear(true);
    m_PerDrawHasValues = false;
}

void BatchRenderer::ReservePerDrawSheet()
{
    // Reserves once in the renderer's lifetime, however many values and draws follow.
    if (m_PerDrawSheetReserved)
        return;
    m_PerDrawSheetReserved = true;
    m_PerDrawSheet.Reserve(kPerDrawPropertyReserve);
    m_PerDrawSheet.ReserveValueBytes(kPerDrawValueBytesReserve);
}

// The value waits in the sheet until the next Add or RenderSingle; the flag set at the end is what
// makes them apply it.
void BatchRenderer::RecordVector(int32_t propertyID, const Vector4f& value)
{
    ReservePerDrawSheet();
    m_PerDrawSheet.SetVector(FastPropertyName(propertyID), &value, 0);
    m_PerDrawHasValues = true;
}

void BatchRenderer::RecordMatrix(int32_t propertyID, const Matrix4x4f& value)
{
    ReservePerDrawSheet();
    m_PerDrawSheet.SetMatrix(FastPropertyName(propertyID), &value, 0);
    m_PerDrawHasValues = true;
}

void BatchRenderer::RecordTexture(int32_t propertyID, uint32_t textureID, int32_t dimension)
{
    ReservePerDrawSheet();
    m_PerDrawSheet.SetTextureId(FastPropertyName(propertyID), int32_t(textureID), dimension, 0);
    m_PerDrawHasValues = true;
}

void ProbeOcclusionSetter::Init(BatchStateRecorder& state)
{
    batch = &state;
    cached = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // The builtin is written along with the cache so that both start equal. Otherwise a first Set
    // of zero would be skipped as unchanged while an older value stood in the builtin.
    SetBuiltinVector(state.GetBuiltins(), kBuiltinVecProbesOcclusion, cached);
}

void ProbeOcclusionSetter::Set(const Vector4f& value)
{
    float distance = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float d = value[i] - cached[i];
        distance += d * d;
    }
    // Compares the squared distance: a step of 0.000005 in one lane gives 2.5e-11 and is ignored,
    // one of 0.001 gives 1e-6 and is written. The cache keeps the last written value when a step
    // is ignored, so small steps in one direction add up until they pass the limit.
    if (distance <= 1e-10f)
        return;
    cached = value;
    // Draws already pending belong to the old value and must go out before the builtin changes.
    batch->FlushPendingDraws(kBatchBreakPerObjectState);
    SetBuiltinVector(batch->GetBuiltins(), kBuiltinVecProbesOcclusion, value);
    // Without direct routing the value is also recorded in the batch, after the flush above, so
    // that it applies to the entries that follow.
    if (!batch->RoutesStateDirectly())
        batch->RecordVector(BuiltinVectorPropertyID(kBuiltinVecProbesOcclusion), value);
}
