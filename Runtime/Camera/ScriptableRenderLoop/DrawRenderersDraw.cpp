// Drawing the prepared records of a DrawRenderers command: one render job per range, each walking
// its records through a batch renderer and setting per-object values only when they change.
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include <cstring>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// The sizes of the device's translation tables the enumerated state values index.
const uint8_t kBlendFactorCount = 11;
const uint8_t kBlendOperationCount = 37;
const uint8_t kCompareFunctionCount = 9;
const uint8_t kStencilOperationCount = 8;
const int32_t kCullModeCount = 3;
const uint32_t kLightmapIndexNone = 0xFFFE;
const uint8_t kProxyVolumeUsage = 2;

// Gives -1 for a name the built-in table does not know. The callers keep the index in a function
// static and test it before writing, because a negative index must not reach the parameter table.
int BuiltinVector(const char* name)
{
    int index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    return FindBuiltinMatrixParam(name, index) ? index : -1;
}

bool IsStencilFaceValid(const GfxStencilFaceDesc& face)
{
    return face.compareFunction < kCompareFunctionCount && face.passOperation < kStencilOperationCount && face.failOperation < kStencilOperationCount
           && face.depthFailOperation < kStencilOperationCount;
}

bool IsBlendValid(const GfxBlendStateDesc& blend)
{
    // One bad target refuses the whole block, because the caller creates a single blend object
    // from all targets together.
    for (const GfxBlendTargetDesc& target : blend.targets)
    {
        if (target.sourceColor >= kBlendFactorCount || target.destinationColor >= kBlendFactorCount || target.sourceAlpha >= kBlendFactorCount
            || target.destinationAlpha >= kBlendFactorCount || target.colorOperation >= kBlendOperationCount || target.alphaOperation >= kBlendOperationCount)
            return false;
    }
    return true;
}

// The device objects of one override entry; an entry with an out-of-range value overrides nothing.
RenderStateOverride CreateDeviceRenderStateBlock(GfxDevice& device, const RenderStateBlock& block)
{
    RenderStateOverride result;
    if (!IsRenderStateBlockValid(block))
        return result;
    if (block.mask & kRenderStateBlend)
        result.blend = device.CreateBlendState(block.blend);
    if (block.mask & kRenderStateDepth)
        result.depth = device.CreateDepthState(block.depth);
    if (block.mask & kRenderStateRaster)
        result.raster = device.CreateRasterState(block.raster);
    if (block.mask & kRenderStateStencil)
    {
        result.stencil = device.CreateStencilState(block.stencil.desc);
        result.stencilRef = block.stencilReference;
    }
    // Only the four kinds handled above stay in the mask, so it names no state for which nothing
    // was created here.
    result.mask = block.mask & (kRenderStateBlend | kRenderStateRaster | kRenderStateDepth | kRenderStateStencil);
    return result;
}

// Maps a shader's render type to device states. Types and overrides are parallel arrays, so entry
// i of one belongs to entry i of the other. The table is built once in the drawer's constructor
// and not changed afterwards, which keeps the pointers handed out by Find and ForShader valid
// while the drawer lives.
struct OverrideTable
{
    // Parentheses, not braces: a brace list would be read as the array's first element.
    dynamic_array<int32_t> types = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<RenderStateOverride> overrides = dynamic_array<RenderStateOverride>(kMemTempJobAlloc);
    RenderStateOverride defaultEntry;
    bool hasDefault = false;

    void Build(GfxDevice& device, const dynamic_array<RenderStateMapping>& mappings)
    {
        for (const RenderStateMapping& mapping : mappings)
        {
            // Render type 0 marks the fallback for shaders whose own type has no entry. The first
            // such mapping wins, and hasDefault is set even if its block was refused.
            if (mapping.renderType == 0)
            {
                if (!hasDefault)
                    defaultEntry = CreateDeviceRenderStateBlock(device, mapping.stateBlock);
                hasDefault = true;
                continue;
            }
            // The first mapping of a type wins. Mappings (5, A), (0, B), (5, C) leave the single
            // type 5 with A, and B as the default; C creates no device objects.
            if (Find(mapping.renderType) != nullptr)
                continue;
            types.push_back(mapping.renderType);
            overrides.push_back(CreateDeviceRenderStateBlock(device, mapping.stateBlock));
        }
    }
    const RenderStateOverride* Find(int32_t renderType) const
    {
        for (size_t i = 0; i < types.size(); ++i)
        {
            if (types[i] == renderType)
                return &overrides[i];
        }
        return nullptr;
    }
    const RenderStateOverride* ForShader(const Shader& shader) const
    {
        const ParsedShader* parsed = shader.GetParsedForm();
        // A shader without a parsed form counts as type 0, which skips the lookup and goes
        // straight to the default entry.
        const int32_t renderType = parsed != nullptr ? parsed->GetTag(g_ShaderTagIDs[kShaderTagRenderType], true) : 0;
        const RenderStateOverride* found = renderType != 0 ? Find(renderType) : nullptr;
        // Null, when neither the type nor a default matches, is passed on to ApplyPass as no
        // override.
        return found != nullptr ? found : (hasDefault ? &defaultEntry : nullptr);
    }
};

// Packs the sign of the fade mode into two bits for the state word: 0 for none, 1 for positive, 3
// for negative. The amount is left out, so nodes fading by different amounts in the same direction
// do not break a batch through this word; the amount itself goes through m_LODFade.
uint32_t LODFadeSignCode(float fade)
{
    const int32_t mode = GetLODFadeMode(fade);
    return mode > 0 ? 1u : (mode < 0 ? 3u : 0u);
}

// The inverse of LODFadeSignCode: 3, which is -1 in two bits, gives -1 again. Both must change
// together.
int32_t LODFadeModeFromCode(uint32_t code)
{
    return code == 1 ? 1 : (code == 3 ? -1 : 0);
}

// What decides a batch break between consecutive records.
struct RecordState
{
    // The defaults match no real record: the filter keeps only records with material data, and a
    // real state word is at most 0x3FFFF. A fresh RecordState therefore forces the next record to
    // apply its pass.
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t stateWord = ~0u;
    uint32_t lightmaps = ~0u;
    uint32_t passFlags = ~0u;
    // Compared by address, not by content: two nodes with equal values in separate blocks still
    // count as different.
    const void* customProperties = nullptr;
};

// Draws one range. Each render job builds its own drawer, so the batch, the per-object trackers
// and the last record's state belong to that job alone, while the prepared job and the cull's
// shared data are only read. DrawOne updates per-object values first, then breaks the batch if the
// state differs, then adds the record.
class RecordRangeDrawer
{
public:
    RecordRangeDrawer(GfxDevice& device, ShaderPassContext& context, const DrawRenderersJob& job)
        : m_Device(device), m_Context(context), m_Job(job), m_Shared(*job.sharedData), m_Nodes(m_Shared.nodeQueue),
          m_Batch(device, m_Nodes, (job.settings.drawFlags & kDrawEnableDynamicBatching) != 0, (job.settings.drawFlags & kDrawEnableInstancing) != 0, false),
          m_Configuration(job.settings.rendererConfiguration),
          m_LightmapData((job.settings.rendererConfiguration & kPerObjectLightmaps) != 0 ? job.lightmaps : nullptr)
    {
        m_LODFade.Init(m_Batch);
        // Only the trackers that the configuration asks for are initialised. DrawOne tests the
        // same bits before using each one, so a new per-object value needs its test in both
        // places.
        if (m_Configuration & kPerObjectLightmaps)
            m_Lightmaps.Init(m_Batch, nullptr);
        if (m_Configuration & kPerObjectLightProbe)
            m_SH.Init(m_Batch, nullptr);
        if (m_Configuration & kPerObjectReflectionProbes)
            m_ReflectionProbes.Init(m_Batch, nullptr);
        if (m_Configuration & kPerObjectLightProbeProxyVolume)
            m_ProbeVolume.Init(m_Batch, nullptr, uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
        m_Overrides.Build(device, job.stateOverrides);
    }

    // The last range also runs the callback nodes left in the command's queue range.
    void Draw(const DrawRenderersRange& range, bool lastRange)
    {
        // SetLightIndices reads the light offsets and entries, so the work behind this fence must
        // have finished before the first record.
        if (m_Configuration & kProvideLightIndices)
            WaitForJobFence(m_Shared.perObjectLightFence);
        // Continues the callback walk where the preceding ranges would have left it, as worked out
        // by AssignCallbackNodeStarts. Starting from zero instead would run callbacks again in
        // later ranges.
        m_CallbackNode = range.firstCallbackNode;
        m_HighestQueue = range.startQueue;
        const DrawRecord* records = m_Job.records.data() + range.start;
        for (int32_t i = 0; i < range.count; ++i)
            DrawOne(records[i]);
        // The last batch is still pending here. It has to be drawn before the remaining callbacks,
        // which belong after all records.
        m_Batch.Flush(kBatchFlushStateChange);
        // Runs the callbacks above the last record's queue. With records ending at queue 2450, a
        // callback at 3000 and a maximum of 5000, no record reaches 3000 and the callback runs
        // here.
        if (lastRange)
            InvokeCallbackNodesUpTo(m_Job.settings.renderQueueMax);
        // Leaves the pass context without the instancing keyword, which the passes of this range
        // may have turned on.
        m_Context.keywords.Disable(kKeywordInstancingOn);
    }

private:
    // For callback nodes the layer field is compared with a render queue, while FilterDrawRecords
    // reads it as a layer number from 0 to 31. The walk stops at the first node above the queue,
    // so it relies on callback nodes being stored in ascending queue order.
    bool HasCallbackNodeUpTo(int32_t queue) const
    {
        return m_CallbackNode < m_Nodes.GetNodeCount() && m_Nodes.GetNode(m_CallbackNode).layer <= queue;
    }

    // Each callback draws with its own passes: the next record applies its pass again.
    void InvokeCallbackNodesUpTo(int32_t queue)
    {
        // The cursor only moves forward, so a node runs at most once per range. Nodes without a
        // callback are stepped over and still advance it.
        for (; HasCallbackNodeUpTo(queue); ++m_CallbackNode)
        {
            const RenderNode& node = m_Nodes.GetNode(m_CallbackNode);
            if (node.nodeKind != kRenderNodeKindDrawCallback || node.drawCallback == nullptr)
                continue;
            m_Context.keywords.Disable(kKeywordInstancingOn);
            m_Last = RecordState();
            RenderNodeDrawArgs args;
            args.passContext = &m_Context;
            node.drawCallback(m_Nodes, m_CallbackNode, args);
        }
    }

    void DrawOne(const DrawRecord& record)
    {
        // Only a rise of the queue can release callbacks. The highest queue is kept rather than
        // the current one because sorting need not put the queue first: with queues 2000, 3000,
        // 2000 and a callback at 2500, the callback runs before the second record and not again.
        if (record.renderQueue > m_HighestQueue)
        {
            m_HighestQueue = record.renderQueue;
            if (HasCallbackNodeUpTo(m_HighestQueue))
            {
                // Records gathered so far come before the callback in draw order, so they must be
                // drawn first. Testing for a callback beforehand avoids breaking the batch at
                // every new queue.
                m_Batch.Flush(kBatchFlushStateChange);
                InvokeCallbackNodesUpTo(m_HighestQueue);
            }
        }
        const RenderNode& node = m_Nodes.GetNode(uint32_t(record.nodeIndex));
        // This bit of the transform type marks a node whose scale mirrors it; the value goes to
        // SetOddNegativeScale below and so has to be part of the state word.
        const bool odd = (node.rendererData.transformType & 4u) != 0;
        const uint32_t fadeCode = LODFadeSignCode(node.lodFade);
        // Bits 0-14 hold the state group, bit 15 the mirrored scale and bits 16-17 the fade code.
        // The filter's state group of -1 gives 0x7FFF; with a mirrored scale and fade code 3 the
        // word is 0x3FFFF.
        const uint32_t stateWord = (uint32_t(uint16_t(record.stateGroup)) & 0x7FFFu) | (odd ? 0x8000u : 0u) | (fadeCode << 16);
        if (m_Configuration & kProvideLightIndices)
            SetLightIndices(uint32_t(record.nodeIndex));
        // Lightmapped and probe-lit nodes carry per-object values that instancing would not.
        uint32_t passFlags = (m_Job.settings.drawFlags & kDrawEnableInstancing) != 0 ? uint32_t(kBatchPassInstanced) : 0u;
        if (m_Configuration & kPerObjectLightmaps)
        {
            m_Lightmaps.Set(node);
            if (lightmapbinding::HasLightmap(node.rendererData.lightmapIndex))
                passFlags &= ~uint32_t(kBatchPassInstanced);
        }
        if (m_Configuration & kPerObjectLightProbe)
        {
            const LightProbeContext& probes = m_Shared.lightProbeContext;
            const bool probeLit = RenderNodeUsesProbeLighting(node, (probes.flags & kLightProbeContextHasTetrahedra) != 0, (probes.flags & kLightProbeContextHasProbes) != 0);
            SetSHStateForNode(m_SH, probes, node, probeLit);
            if (probeLit)
                passFlags &= ~uint32_t(kBatchPassInstanced);
        }
        if (m_Configuration & kPerObjectLightProbeProxyVolume)
            SetProbeVolume(node);
        if (m_Configuration & kPerObjectReflectionProbes)
            SetReflectionProbes(node);
        m_LODFade.Set(node.lodFade);
        if (m_Configuration & kPerObjectMotionVectors)
            SetMotionVectors(node);

        // The two indices share one word, so 3 and 1 give 0x00010003. It is compared whether or
        // not the command asks for lightmaps, so nodes with different indices do not share a
        // batch.
        const uint32_t lightmaps = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
        const void* custom = node.rendererData.customProperties;
        const bool stateChanged = record.materialData != m_Last.material || record.pass != m_Last.pass || stateWord != m_Last.stateWord
                                  || lightmaps != m_Last.lightmaps || passFlags != m_Last.passFlags;
        // A change of custom properties alone also applies the pass again, but with the flush kind
        // for custom data instead of a full state change.
        const bool customChanged = custom != m_Last.customProperties;
        m_Last = RecordState{record.materialData, record.pass, stateWord, lightmaps, passFlags, custom};
        if (stateChanged || customChanged)
        {
            // Must come before the keywords, scale sign, lightmaps and pass below: the pending
            // entries belong to the previous state and would otherwise be drawn with the new one.
            m_Batch.Flush(stateChanged ? kBatchFlushStateChange : kBatchFlushCustomDataChange);
            SetLODFadeKeywords(m_Context, LODFadeModeFromCode(fadeCode));
            m_Device.SetOddNegativeScale(odd);
            if (m_LightmapData != nullptr)
                BindLightmaps(m_Device, *m_LightmapData, node.rendererData.lightmapIndex, node.rendererData.realtimeLightmapIndex, m_Context);
            (void)m_Batch.ApplyPass(m_Context, *record.materialData, record.shader, record.pass, record.passIndex, passFlags, false,
                                    m_Overrides.ForShader(*record.shader), nullptr);
        }
        // Adding only queues the entry. It is drawn by a later flush, at the latest the one at the
        // end of Draw.
        m_Batch.Add(BatchEntry{uint32_t(record.nodeIndex), record.subMesh});
    }

    // Publishes where the node's light list starts and how long it is. The list of node n spans
    // offsets[n] up to offsets[n + 1], with the top bit of each offset masked off.
    void SetLightIndices(uint32_t nodeIndex)
    {
        const dynamic_array<uint32_t>& offsets = m_Shared.perObjectLightOffsets;
        // The pair needs one offset beyond the node's own: five offsets serve nodes 0 to 3.
        if (nodeIndex + 1 >= offsets.size())
            return;
        // Offsets 0x80000004 and 7 give start 4 and count 3; without the mask the start would lie
        // far outside the entries.
        const uint32_t start = offsets[nodeIndex] & 0x7FFFFFFFu;
        const uint32_t end = offsets[nodeIndex + 1] & 0x7FFFFFFFu;
        // A descending pair gives an empty list, where the unsigned subtraction would wrap to a
        // huge count.
        const uint32_t count = end >= start ? end - start : 0;
        // Lists are compared by content, so a batch can go on across nodes with the same lights.
        // If one node has lights 2 and 5 at start 4 and the next has the same at start 9, the
        // second draws with start 4. The flag tells an empty list already set from nothing set
        // yet.
        if (m_HasLightRange && count == m_LightCount && ListsEqual(start, m_LightStart, count))
            return;
        m_HasLightRange = true;
        m_LightStart = start;
        m_LightCount = count;
        static const int s_Index = BuiltinVector("tovan_LightIndicesOffsetAndCount");
        if (s_Index < 0)
            return;
        // The entries pending so far were added under the old light range, so they are drawn
        // before it is overwritten.
        m_Batch.Flush(kBatchFlushStateChange);
        const Vector4f value(float(start), float(count), 0.0f, 0.0f);
        SetBuiltinVector(m_Device.GetBuiltinParamValues(), s_Index, value);
        m_Batch.RecordVector(BuiltinVectorPropertyID(s_Index), value);
    }

    // Compares light indices position by position, so the same lights in another order differ. A
    // list reaching past the entries also counts as different, which keeps the loop inside the
    // array.
    bool ListsEqual(uint32_t a, uint32_t b, uint32_t count) const
    {
        const dynamic_array<PerObjectLightEntry>& entries = m_Shared.perObjectLightEntries;
        if (size_t(a) + count > entries.size() || size_t(b) + count > entries.size())
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (entries[a + i].lightIndex != entries[b + i].lightIndex)
                return false;
        }
        return true;
    }

    void SetProbeVolume(const RenderNode& node)
    {
        const dynamic_array<uint8_t>& records = m_Shared.proxyVolumeRenderData;
        const size_t count = records.size() / sizeof(ProbeVolumeData);
        // The index is checked against the number of whole records, because it is used below to
        // compute a byte offset. Nodes that fail a test share the value -1 and so one set of
        // defaults.
        const bool usesVolume = node.GetLightProbeUsage() == kProxyVolumeUsage && node.proxyVolumeIndex >= 0 && size_t(node.proxyVolumeIndex) < count;
        const int16_t volume = usesVolume ? node.proxyVolumeIndex : int16_t(-1);
        if (volume == m_ProbeVolume.currentVolume)
            return;
        m_ProbeVolume.currentVolume = volume;
        ProbeVolumeData data = ProbeVolumeData::MakeDefault(uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
        // The records lie in a plain byte array, so the data is copied out rather than read
        // through a typed pointer.
        if (usesVolume)
            std::memcpy(static_cast<void*>(&data), records.data() + size_t(volume) * sizeof(ProbeVolumeData), sizeof(ProbeVolumeData));
        SetProbeVolumeBatched(m_Batch, data, usesVolume);
    }

    void SetReflectionProbes(const RenderNode& node)
    {
        const ReflectionProbesContext& probes = m_Shared.reflectionProbes;
        ReflectionProbeBlend blend;
        GetRenderNodeReflectionProbes(probes, node, probes.defaultBlend, blend);
        // Compared by value, so neighbouring nodes with the same probes and weights cause no new
        // parameters.
        if (blend == m_ReflectionProbes.current)
            return;
        m_ReflectionProbes.current = blend;
        SetReflectionProbesBatched(m_Batch, blend);
    }

    void SetMotionVectors(const RenderNode& node)
    {
        // The lookups run once and are then shared by all drawers. Initialisation of function
        // statics is thread-safe, which matters when several ranges draw at the same time.
        static const int s_PreviousVP = BuiltinMatrix("tovan_MatrixPreviousVP");
        static const int s_NonJitteredVP = BuiltinMatrix("tovan_MatrixNonJitteredVP");
        static const int s_PreviousM = BuiltinMatrix("tovan_MatrixPreviousM");
        static const int s_Params = BuiltinVector("tovan_MotionVectorsParams");
        // Flushes without comparing, since the previous world matrix belongs to a single object.
        // With motion vectors on, a batch therefore holds at most one record.
        m_Batch.Flush(kBatchFlushStateChange);
        const uint8_t mode = (node.rendererData.flags >> kMotionVectorsShift) & 3;
        // The first component is 1 for a node with its own motion, the second is 0 only for mode
        // 2. A node with its own motion and mode 1 gets (1, 1, -0.001, 0).
        const Vector4f params((node.rendererData.flags & kOwnMotionBit) != 0 ? 1.0f : 0.0f, mode == 2 ? 0.0f : 1.0f, -0.001f, 0.0f);
        RecordMatrix(s_PreviousVP, m_Job.settings.previousViewProjection);
        RecordMatrix(s_NonJitteredVP, m_Job.settings.nonJitteredViewProjection);
        RecordMatrix(s_PreviousM, node.rendererData.previousWorldMatrix);
        if (s_Params >= 0)
        {
            SetBuiltinVector(m_Device.GetBuiltinParamValues(), s_Params, params);
            m_Batch.RecordVector(BuiltinVectorPropertyID(s_Params), params);
        }
    }

    // Writes the matrix to the device's built-in values, marks them changed and records it with
    // the batch. A negative index means the name was not found and nothing is written.
    void RecordMatrix(int index, const Matrix4x4f& value)
    {
        if (index < 0)
            return;
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        builtins.GetMatrix(index) = value;
        builtins.changed = 1;
        m_Batch.RecordMatrix(BuiltinMatrixPropertyID(index), value);
    }

    // Members are initialised in the order of declaration: m_Nodes is bound from m_Shared and
    // m_Batch is built from m_Nodes, so these must stay in this order.
    GfxDevice& m_Device;
    ShaderPassContext& m_Context;
    const DrawRenderersJob& m_Job;
    const CullResultsSharedData& m_Shared;
    const RenderNodeQueue& m_Nodes;
    BatchRenderer m_Batch;
    uint32_t m_Configuration;
    // Null unless the command asks for lightmaps and lightmap settings exist.
    const SharedLightmapData* m_LightmapData;
    LODFadeState m_LODFade;
    LightmapSTState m_Lightmaps;
    SHState m_SH;
    ReflectionProbeState m_ReflectionProbes;
    ProbeVolumeState m_ProbeVolume;
    OverrideTable m_Overrides;
    RecordState m_Last;
    bool m_HasLightRange = false;
    uint32_t m_LightStart = 0;
    uint32_t m_LightCount = 0;
    uint32_t m_CallbackNode = 0;
    int32_t m_HighestQueue = 0;
};

void DrawRenderersRangeJob(GfxDeviceAsyncContext& context, void* userData)
{
    PassRenderJob& job = static_cast<PassRenderJob&>(context);
    const DrawRenderersJob& data = *static_cast<const DrawRenderersJob*>(userData);
    // firstItem holds the range index.
    const int32_t range = int32_t(job.firstItem);
    // Nothing may be drawn for an index beyond the prepared ranges or without a device, since both
    // are used without further tests below.
    if (range >= data.rangeCount || context.device == nullptr)
        return;
    RecordRangeDrawer drawer(*context.device, job.passContext, data);
    drawer.Draw(data.ranges[range], range == data.rangeCount - 1);
}
}

bool IsRenderStateBlockValid(const RenderStateBlock& block)
{
    // Every part is tested whatever the mask says: a block that only overrides depth is still
    // refused when its cull mode is 3.
    const bool valid = IsBlendValid(block.blend) && block.raster.cullMode >= 0 && block.raster.cullMode < kCullModeCount
                       && block.depth.compareFunction < kCompareFunctionCount && IsStencilFaceValid(block.stencil.desc.front)
                       && IsStencilFaceValid(block.stencil.desc.back);
    if (!valid)
        ErrorString("DrawRenderers: a render state block holds a value outside its range; the shader's own states are used.");
    return valid;
}

void DrawPreparedRenderers(DrawRenderersJob* job)
{
    if (job == nullptr)
        return;
    // The preparation writes the ranges and their count, so neither may be read before this fence.
    WaitForJobFence(job->fence);
    const int32_t count = job->rangeCount;
    if (count > 0)
    {
        GfxDevice& device = GetGfxDevice();
        GfxDeviceAsyncContext* contexts[kMaxDrawRenderersRanges];
        // One context per range; its first item carries the range index that DrawRenderersRangeJob
        // reads back.
        for (int32_t i = 0; i < count; ++i)
            contexts[i] = TOVAN_NEW(PassRenderJob, kMemTempJobAlloc)(kMemTempJobAlloc, GetDefaultPassContext(), uint32_t(i), 0u);
        device.ExecuteAsync(count, &DrawRenderersRangeJob, contexts, job, JobFence());
        for (int32_t i = 0; i < count; ++i)
            static_cast<PassRenderJob*>(contexts[i])->Release();
    }
    // Reached with an empty result too, so a command that drew nothing still gives up its
    // reference.
    DrawRenderersJob::Release(job);
}
