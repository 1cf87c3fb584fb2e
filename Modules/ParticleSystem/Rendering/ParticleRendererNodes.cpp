/*
 * Turns particle renderers into render nodes and later draws those nodes. A fill writes the base
 * data and materials first, then copies the renderer's geometry record into page memory and picks
 * the draw callbacks from render mode and mask interaction. The callbacks work from that copy, not
 * from the renderer: they draw trails first, then particles, joining neighbouring ranges into one
 * dynamic-buffer call where they can. The mask stencil states are a table shared by the whole
 * file, which has to be filled before a masked draw uses it.
 */
#include "Modules/ParticleSystem/Rendering/ParticleRendererNodes.h"
#include "Modules/ParticleSystem/Rendering/ParticleDrawItems.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Rounded up to a multiple of 8: a size of 100 would reserve 104 bytes.
const uint32_t kParticleNodeDataBytes = (sizeof(ParticleNodeData) + 7u) & ~7u;
const uint32_t kParticleNodeFlags = 1u;
// Sub-mesh index 1 stands for the trails; an item with another index draws the particles
// themselves.
const int32_t kTrailSubset = 1;

// Indexed by mask interaction and null until CreateParticleMaskStencilStates runs.
const DeviceStencilState* s_MaskStates[kSpriteMaskInteractionCount] = {};

// A batched call may bring one sub-mesh index per node, in the same order as the node list;
// without that list the nodes share args.subMesh.
int32_t SubsetOf(const RenderNodeDrawArgs& args, uint32_t i)
{
    return args.subMeshes != nullptr ? args.subMeshes[i] : args.subMesh;
}

// The sheet is set even when the custom data comes back null, so callers test the returned pointer
// before using the node.
const ParticleNodeData* NodeData(const RenderNodeQueue& queue, uint32_t nodeIndex, const ShaderPropertySheet*& sheet)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    sheet = node.rendererData.customProperties;
    return static_cast<const ParticleNodeData*>(node.customData);
}

// The kSpriteMaskNone instance makes no stencil call and draws with the state the device already
// has.
template<int kMask>
void BeginDraw(GfxDevice& device)
{
    // The geometry is written in world space.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    if constexpr (kMask != kSpriteMaskNone)
        ApplySpriteMaskStencilState(device, s_MaskStates[kMask]);
}

// Items gathered for one dynamic-buffer call: every item shares the chunk, the stride, the
// declaration and the property sheet, since the call reads all parts with the first part's
// stride and the device keeps only the last sheet handed to it.
class ParticleDrawRun
{
public:
    // Room for two ranges per listed node, so 3 nodes reserve 6, and at least one for an empty
    // list.
    explicit ParticleDrawRun(GfxDevice& device, uint32_t channels, uint32_t listLength) : m_Device(device), m_Channels(channels), m_Items(kMemTempAlloc)
    {
        m_Items.reserve(listLength * 2 > 0 ? listLength * 2 : 1);
    }

    // An empty range is dropped before the match test, so it cannot split a run. The flush has to
    // come before the push, because a run is drawn with a single chunk, declaration and sheet.
    void Add(const DynamicVBOChunk& chunk, void* declaration, const ShaderPropertySheet* sheet, const DynamicVBODrawRange& item)
    {
        if (item.vertexCount == 0)
            return;
        if (!m_Items.empty() && !Matches(chunk, declaration, sheet, item.stride))
            Flush();
        if (m_Items.empty())
            Start(chunk, declaration, sheet);
        m_Items.push_back(item);
    }
    // Lets the caller append several ranges directly to the run. They must use the stride given
    // here, since later matches look at the first range's stride alone. If the caller appends
    // nothing to an empty run, the next call simply starts it again.
    dynamic_array<DynamicVBODrawRange>& Begin(const DynamicVBOChunk& chunk, void* declaration, const ShaderPropertySheet* sheet, uint32_t stride)
    {
        if (!m_Items.empty() && !Matches(chunk, declaration, sheet, stride))
            Flush();
        if (m_Items.empty())
            Start(chunk, declaration, sheet);
        return m_Items;
    }
    // The owner must call this after its last range: there is no flush on destruction, so ranges
    // still gathered then would not be drawn. The sheet is set just before the draw it belongs to,
    // and clearing the list lets the next range start a new run.
    void Flush()
    {
        if (m_Items.empty())
            return;
        if (m_Sheet != nullptr)
            m_Device.SetShaderPropertiesCopied(m_Sheet);
        m_Device.GetDynamicVBO().DrawChunkParts(m_Chunk, m_Channels, m_Declaration, m_Items.data(), uint32_t(m_Items.size()));
        m_Items.clear();
    }

private:
    // Reads m_Items[0], so the run must not be empty; both callers check that first. A chunk
    // counts as the same one only if its id and its frame stamp both agree.
    bool Matches(const DynamicVBOChunk& chunk, void* declaration, const ShaderPropertySheet* sheet, uint32_t stride) const
    {
        return chunk.chunkId == m_Chunk.chunkId && chunk.frameStamp == m_Chunk.frameStamp && declaration == m_Declaration && sheet == m_Sheet &&
               stride == m_Items[0].stride;
    }
    // The sheet is kept as a pointer, so it must stay alive until the run is flushed.
    void Start(const DynamicVBOChunk& chunk, void* declaration, const ShaderPropertySheet* sheet)
    {
        m_Chunk = chunk;
        m_Declaration = declaration;
        m_Sheet = sheet;
    }

    GfxDevice& m_Device;
    uint32_t m_Channels;
    dynamic_array<DynamicVBODrawRange> m_Items;
    DynamicVBOChunk m_Chunk;
    void* m_Declaration = nullptr;
    const ShaderPropertySheet* m_Sheet = nullptr;
};

void* TrailDeclaration(bool lit, uint32_t channels)
{
    const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(lit ? kLitTrailChannels : kUnlitTrailChannels);
    return const_cast<VertexFormat*>(format)->GetVertexDeclaration(channels, nullptr, 0);
}

// Both draw loops skip nodes without a format before they ask for a declaration, so the null
// result is a guard for other callers.
void* ParticleDeclaration(const ParticleRenderData& data, uint32_t channels)
{
    if (data.vertexFormat == nullptr)
        return nullptr;
    return const_cast<VertexFormat*>(data.vertexFormat)->GetVertexDeclaration(channels, nullptr, 0);
}

void DrawTrails(GfxDevice& device, const RenderNodeQueue& queue, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs& args)
{
    ParticleDrawRun run(device, args.channels, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (SubsetOf(args, i) != kTrailSubset)
            continue;
        const ShaderPropertySheet* sheet = nullptr;
        const ParticleNodeData* node = NodeData(queue, nodes[i], sheet);
        // The particle count matters here too: a system with no particles draws no trails, even if
        // it has trail vertices.
        if (node == nullptr || node->renderData.particleCount == 0 || node->renderData.trailVertexCount <= 0)
            continue;
        const ParticleRenderData& data = node->renderData;
        const bool lit = data.trailHasLightingData;
        // The stride must agree with the format the declaration is built from. A lit node (52
        // bytes) next to an unlit one (24 bytes) therefore ends the run and gives two draws.
        const uint32_t stride = lit ? kLitTrailVertexStride : kUnlitTrailVertexStride;
        run.Add(data.trailChunk, TrailDeclaration(lit, args.channels), sheet,
                DynamicVBODrawRange{stride, uint32_t(data.trailFirstVertexByte), uint32_t(data.trailVertexCount), 0, 0});
    }
    run.Flush();
}

// Also serves nodes whose render mode is none: they are skipped here, while DrawTrails has already
// drawn their trails.
void DrawBillboardParticles(GfxDevice& device, const RenderNodeQueue& queue, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs& args)
{
    ParticleDrawRun run(device, args.channels, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (SubsetOf(args, i) == kTrailSubset)
            continue;
        const ShaderPropertySheet* sheet = nullptr;
        const ParticleNodeData* node = NodeData(queue, nodes[i], sheet);
        // Without a layout nothing can have written the particles' vertices.
        if (node == nullptr || node->renderMode == kParticleRenderModeNone || node->renderData.particleCount == 0 || node->renderData.vertexFormat == nullptr)
            continue;
        const ParticleRenderData& data = node->renderData;
        const uint32_t stride = uint32_t(data.vertexStride);
        // Begin first sends off the pending run if this node cannot join it, then the node's
        // ranges go straight into the run's list. Both calls get the same stride, as Begin
        // requires.
        AppendBillboardDrawItems(run.Begin(data.particleChunk, ParticleDeclaration(data, args.channels), sheet, stride), stride,
                                 uint32_t(data.firstVertexByte), uint32_t(data.firstIndexByte), data.particleCount);
    }
    run.Flush();
}

// Draws each batch with its own call instead of gathering a run, so nothing is left to flush at
// the end.
void DrawMeshParticles(GfxDevice& device, const RenderNodeQueue& queue, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs& args)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (SubsetOf(args, i) == kTrailSubset)
            continue;
        const ShaderPropertySheet* sheet = nullptr;
        const ParticleNodeData* node = NodeData(queue, nodes[i], sheet);
        if (node == nullptr || node->renderData.particleCount == 0 || node->renderData.vertexFormat == nullptr)
            continue;
        const ParticleRenderData& data = node->renderData;
        void* declaration = ParticleDeclaration(data, args.channels);
        // Set once per node, ahead of the loop, because all of the node's batches draw with the
        // same sheet.
        if (sheet != nullptr)
            device.SetShaderPropertiesCopied(sheet);
        const MeshParticleBatches& batches = data.meshBatches;
        // Clamped so that a count above the limit cannot make the loop index past
        // kMaxMeshParticleBatches.
        const uint32_t batchCount = batches.batchCount < kMaxMeshParticleBatches ? batches.batchCount : kMaxMeshParticleBatches;
        for (uint32_t b = 0; b < batchCount; ++b)
        {
            const DynamicVBODrawRange item = MeshBatchDrawItem(batches, b, uint32_t(data.vertexStride), uint32_t(data.firstVertexByte), uint32_t(data.firstIndexByte));
            if (item.vertexCount != 0 && item.indexCount != 0)
                device.GetDynamicVBO().DrawChunkParts(data.particleChunk, args.channels, declaration, &item, 1);
        }
    }
}

// An empty list returns before the device is touched. The world matrix and mask state are set once
// and then serve both the trails and the particles.
template<bool kMesh, int kMask>
void DrawParticlesBatched(const RenderNodeQueue& queue, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs& args)
{
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    BeginDraw<kMask>(device);
    DrawTrails(device, queue, nodes, count, args);
    if constexpr (kMesh)
        DrawMeshParticles(device, queue, nodes, count, args);
    else
        DrawBillboardParticles(device, queue, nodes, count, args);
}

template<bool kMesh, int kMask>
void DrawParticlesSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    RenderNodeDrawArgs one = args;
    // With the list cleared, SubsetOf falls back to args.subMesh; otherwise it would read entry 0
    // of a list that need not belong to this node.
    one.subMeshes = nullptr;
    DrawParticlesBatched<kMesh, kMask>(queue, &nodeIndex, 1, one);
}

// The row is 1 for mesh mode and 0 for the rest; the column is the mask interaction. The columns
// are written out by hand, so raising kSpriteMaskInteractionCount without adding entries would
// leave null callbacks at the end of each row.
const RenderNodeBatchedDrawCallback kBatched[2][kSpriteMaskInteractionCount] = {
    {&DrawParticlesBatched<false, 0>, &DrawParticlesBatched<false, 1>, &DrawParticlesBatched<false, 2>},
    {&DrawParticlesBatched<true, 0>, &DrawParticlesBatched<true, 1>, &DrawParticlesBatched<true, 2>},
};
const RenderNodeDrawCallback kSingle[2][kSpriteMaskInteractionCount] = {
    {&DrawParticlesSingle<false, 0>, &DrawParticlesSingle<false, 1>, &DrawParticlesSingle<false, 2>},
    {&DrawParticlesSingle<true, 0>, &DrawParticlesSingle<true, 1>, &DrawParticlesSingle<true, 2>},
};

// Handles a stretch of consecutive particle renderers and stops at endIndex or at the first scene
// node of another kind, leaving currentIndex on it. The body runs before the range is tested, so
// currentIndex must be below endIndex on entry.
template<bool kJob>
void PrepareParticleRendererNodes(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererParticleSystem)
            break;
        ParticleSystemRenderer* particles = ParticleSystemRenderer::FromBase(base);
        // A node pending removal gets no render node, but the index still moves past it.
        if (particles != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit))
        {
            ParticleSystemRenderer& renderer = *particles;
            RenderNode& node = context.nodes[context.outputNodeIndex];
            CopyRendererData(renderer, node, context.GetLODFade(sceneNode));
            if (context.GetFlags() & kRenderNodePrepareLighting)
                FillNodeLightingThreaded(renderer, context.GetLightProbeContext(), node);
            else
                node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
            // Cleared before the steps that can fail, so a node given up midway holds no pointer
            // from an earlier use of its slot.
            node.customData = nullptr;
            node.cleanupCallback = nullptr;
            const bool materials = kJob ? TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node) : FillNodeMaterials(renderer, context.pageBlock, node);
            // Page memory is taken only once the materials are in place. The output index moves on
            // success alone, so the next renderer reuses a failed slot: if the second of three
            // fails, the other two end up side by side.
            if (materials && FinishParticleRendererNode(node, renderer, context.pageBlock))
                ++context.outputNodeIndex;
            else
            {
                // The slot may be overwritten next, so what the node holds is released first. A
                // full page block ends up here as well as missing materials, and in the job form
                // both are deferred, before currentIndex moves off this renderer.
                ReleaseRenderNodeReferences(node);
                // A material not loaded yet is the main thread's to load.
                if (kJob)
                    context.DeferToMainThread();
            }
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}
} // namespace

RenderNodeDrawCallback GetParticleDrawCallback(int32_t renderMode, int32_t maskInteraction)
{
    return kSingle[renderMode == kParticleRenderModeMesh ? 1 : 0][SanitizeSpriteMaskInteraction(maskInteraction)];
}

RenderNodeBatchedDrawCallback GetParticleBatchedDrawCallback(int32_t renderMode, int32_t maskInteraction)
{
    return kBatched[renderMode == kParticleRenderModeMesh ? 1 : 0][SanitizeSpriteMaskInteraction(maskInteraction)];
}

// On failure the node is left untouched, and releasing what it already holds is up to the caller.
bool FinishParticleRendererNode(RenderNode& node, const ParticleSystemRenderer& renderer, PageBlock& pageBlock)
{
    void* memory = AllocateFromPageBlock(pageBlock, kParticleNodeDataBytes);
    if (memory == nullptr)
        return false;
    // The cleanup callback is set to null below, so the node does not destroy this copy;
    // ParticleNodeData must therefore not come to own anything that needs a destructor.
    ParticleNodeData* data = new (memory) ParticleNodeData();
    data->renderData = renderer.GetRenderData();
    // The corrected mode is stored and also picks the callbacks, so the draw loops and the node's
    // data agree on it.
    data->renderMode = SanitizeParticleRenderMode(renderer.GetRenderMode());
    const int32_t mask = SanitizeSpriteMaskInteraction(renderer.GetMaskInteraction());
    node.customData = data;
    node.cleanupCallback = nullptr;
    node.drawCallback = GetParticleDrawCallback(data->renderMode, mask);
    node.batchedDrawCallback = GetParticleBatchedDrawCallback(data->renderMode, mask);
    node.drawFlags = kParticleNodeFlags;
    node.sortingFudge = renderer.GetSortingFudge();
    node.reserved2 = renderer.GetVertexStreamsHash();
    return true;
}

// There is no later attempt in this form: a renderer whose materials or page memory fail is
// released and left out of this preparation.
void PrepareParticleRendererNodesMainThread(RenderNodePrepareContext& context)
{
    PrepareParticleRendererNodes<false>(context);
}

void PrepareParticleRendererNodesJob(RenderNodePrepareContext& context)
{
    PrepareParticleRendererNodes<true>(context);
}

int32_t AddParticleRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    const ParticleSystemRenderer* renderer = ParticleSystemRenderer::FromBase(&base);
    // The page block is dereferenced further down, so a request without one is turned away before
    // anything is filled.
    if (renderer == nullptr || request.pageBlock == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
        return -1;
    // The base fill has already succeeded at this point, so its references must be given back
    // before reporting that there is no node.
    if (!FinishParticleRendererNode(nodes[index], *renderer, *request.pageBlock))
    {
        ReleaseRenderNodeReferences(nodes[index]);
        return -1;
    }
    return index;
}

void CreateParticleMaskStencilStates()
{
    for (int32_t i = 0; i < kSpriteMaskInteractionCount; ++i)
        s_MaskStates[i] = CreateSpriteMaskStencilState(i);
}

// Drops the pointers without releasing the states. Masked draws after this would pass null until
// the table is created again.
void ClearParticleMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
}

const DeviceStencilState* GetParticleMaskStencilState(int32_t maskInteraction)
{
    return s_MaskStates[SanitizeSpriteMaskInteraction(maskInteraction)];
}

void RegisterParticleRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererParticleSystem, &PrepareParticleRendererNodesMainThread, &PrepareParticleRendererNodesJob, nullptr, nullptr,
                                &AddParticleRendererAsRenderNode);
}

// Registers null callbacks for the same renderer type, which replaces the ones set above; the last
// parameter is left to its default.
void UnregisterParticleRendererNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererParticleSystem, nullptr, nullptr, nullptr, nullptr);
}
