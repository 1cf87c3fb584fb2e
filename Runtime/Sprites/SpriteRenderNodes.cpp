#include "Runtime/Sprites/SpriteRenderNodes.h"
#include <bit>
#include <cstring>
#include <new>
#include <emmintrin.h>
#include "Runtime/Camera/MeshRendering/TransformVerticesStrided.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace
{
const uint32_t kNodeDataBytes = (sizeof(SpriteRenderNodeData) + 7u) & ~7u;
const uint32_t kTexCoordChannels = 0x78u;

// Vertex-writer flags: bit 0 a missing normal, bit 1 the colour, bit 3 a missing tangent, bit 5
// turns those into (0, 0, -1) and (1, 0, 0, -1), bits 6 and 7 mirror x and y.
const int32_t kWriteNormal = 1 << 0;
const int32_t kWriteColor = 1 << 1;
const int32_t kWriteTangent = 1 << 3;
const int32_t kNegateDefaults = 1 << 5;
const int32_t kMirrorX = 1 << 6;
const int32_t kMirrorY = 1 << 7;

DeviceStencilState* s_MaskStates[kSpriteMaskInteractionCount] = {};

// How one node's vertices are written into a chunk: position, normal when asked for, the node's
// colour, the mesh's texture coordinates as they are stored, tangent when asked for. The mesh's
// own colours are never used: a sprite's vertex colour is its renderer's.
struct SpriteVertexLayout
{
    uint32_t stride;
    uint32_t channels;
    bool normal;
    bool tangent;
    int32_t meshNormalOffset;
    int32_t meshTangentOffset;
    int32_t texCoordOffset;
    int32_t texCoordBytes;
    uint32_t texCoordMask;
    VertexChannelLayout device;
};

// The texture-coordinate channels present in the mesh that lie back to back in the position's
// stream, from the first one on: the bytes the writer can copy in one piece.
void FindTexCoords(const VertexData& data, SpriteVertexLayout& layout)
{
    layout.texCoordOffset = -1;
    layout.texCoordBytes = 0;
    layout.texCoordMask = 0;
    const uint8_t stream = data.GetChannel(kShaderChannelVertex).stream;
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if (!data.HasChannel(channel))
            continue;
        const ChannelInfo& info = data.GetChannel(channel);
        const int32_t bytes = int32_t(GetVertexFormatSize(info.format) * info.dimension);
        if (info.stream != stream || (layout.texCoordOffset >= 0 && int32_t(info.offset) != layout.texCoordOffset + layout.texCoordBytes))
            break;
        if (layout.texCoordOffset < 0)
            layout.texCoordOffset = info.offset;
        layout.texCoordBytes += bytes;
        layout.texCoordMask |= 1u << channel;
    }
}

int32_t OffsetInStream(const VertexData& data, int channel, bool wanted)
{
    if (!wanted || !data.HasChannel(channel) || data.GetChannel(channel).stream != data.GetChannel(kShaderChannelVertex).stream ||
        data.GetChannel(channel).format != kChannelFormatFloat)
        return -1;
    return data.GetChannel(channel).offset;
}

SpriteVertexLayout MakeVertexLayout(const VertexData& data, uint32_t requestedChannels)
{
    SpriteVertexLayout layout = {};
    const uint32_t wanted = requestedChannels & (GetGraphicsCaps().vertexChannelMask | data.GetChannelMask());
    layout.normal = (wanted & kChannelMaskNormal) != 0;
    layout.tangent = (wanted & kChannelMaskTangent) != 0;
    layout.meshNormalOffset = OffsetInStream(data, kShaderChannelNormal, layout.normal);
    layout.meshTangentOffset = OffsetInStream(data, kShaderChannelTangent, layout.tangent);
    FindTexCoords(data, layout);
    uint8_t offset = 0;
    auto add = [&](int channel, uint8_t format, uint8_t dimension, uint32_t bytes) {
        layout.device.channels[channel] = ChannelInfo{0, offset, format, dimension};
        layout.channels |= 1u << channel;
        offset = uint8_t(offset + bytes);
    };
    add(kShaderChannelVertex, kChannelFormatFloat, 3, 12);
    if (layout.normal)
        add(kShaderChannelNormal, kChannelFormatFloat, 3, 12);
    add(kShaderChannelColor, kChannelFormatUNorm8, 4, 4);
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
        if (layout.texCoordMask & (1u << channel))
        {
            const ChannelInfo& info = data.GetChannel(channel);
            add(channel, info.format, info.dimension, GetVertexFormatSize(info.format) * info.dimension);
        }
    if (layout.tangent)
        add(kShaderChannelTangent, kChannelFormatFloat, 4, 16);
    layout.stride = offset;
    return layout;
}

bool SameLayout(const SpriteVertexLayout& a, const SpriteVertexLayout& b)
{
    return a.stride == b.stride && a.channels == b.channels && std::memcmp(&a.device, &b.device, sizeof(a.device)) == 0;
}

int32_t WriterFlags(const SpriteVertexLayout& layout, const SpriteRenderNodeData& data)
{
    int32_t flags = kWriteColor | kNegateDefaults;
    if (layout.normal && layout.meshNormalOffset < 0)
        flags |= kWriteNormal;
    if (layout.tangent && layout.meshTangentOffset < 0)
        flags |= kWriteTangent;
    if (data.flipX)
        flags |= kMirrorX;
    if (data.flipY)
        flags |= kMirrorY;
    return flags;
}

// The device colour of the last node colour converted: runs of one tint convert once.
struct DeviceColorCache
{
    ColorRGBAf color = ColorRGBAf(-1, -1, -1, -1);
    uint32_t word = 0;

    uint32_t Get(const ColorRGBAf& c)
    {
        if (c.r != color.r || c.g != color.g || c.b != color.b || c.a != color.a)
        {
            color = c;
            word = ConvertColorToDeviceColor32(c).GetUInt32();
        }
        return word;
    }
};

// The common sprite vertex (no normal or tangent asked for): position through the matrix after the
// flips, the colour word, the texture coordinates copied. The same values the general writer gives.
// Inlined into the batch loop: as a call, its eleven arguments and the column set-up cost about a
// sixth of a 10,000-sprite draw.
inline __attribute__((always_inline)) void WritePlainVertices(uint8_t* out, uint32_t stride, const Matrix4x4f& m, const uint8_t* source,
                                                              uint32_t sourceStride, const uint8_t* texCoords, uint32_t texCoordBytes, uint32_t count,
                                                              bool flipX, bool flipY, uint32_t color)
{
    // Mirroring x negates the matrix's first column, y its second: the same products as mirroring
    // the position first. A vertex is the columns scaled by its coordinates and summed in the
    // order the scalar rows would add them, so the sums are the same to the bit; its colour word
    // rides in the fourth lane and the position and colour go out as one 16-byte store.
    const __m128 column0 = _mm_mul_ps(_mm_loadu_ps(m.m_Data + 0), _mm_set1_ps(flipX ? -1.0f : 1.0f));
    const __m128 column1 = _mm_mul_ps(_mm_loadu_ps(m.m_Data + 4), _mm_set1_ps(flipY ? -1.0f : 1.0f));
    const __m128 column2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 column3 = _mm_loadu_ps(m.m_Data + 12);
    const __m128 colorLane = _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)));
    auto position = [&](const uint8_t* p) {
        const float* xyz = reinterpret_cast<const float*>(p);
        __m128 sum = _mm_add_ps(_mm_mul_ps(column0, _mm_load1_ps(xyz)), _mm_mul_ps(column1, _mm_load1_ps(xyz + 1)));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(column2, _mm_load1_ps(xyz + 2))), column3);
        // (x, y, z, colour): z and the colour from the high halves, then both halves joined.
        return _mm_movelh_ps(sum, _mm_unpackhi_ps(sum, colorLane));
    };
    if (texCoordBytes == 8)
    {
        // The sprite vertex: two float texture coordinates after the colour.
        for (uint32_t v = 0; v < count; ++v, out += stride, source += sourceStride, texCoords += sourceStride)
        {
            _mm_storeu_ps(reinterpret_cast<float*>(out), position(source));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texCoords)));
        }
        return;
    }
    for (uint32_t v = 0; v < count; ++v, out += stride, source += sourceStride)
    {
        _mm_storeu_ps(reinterpret_cast<float*>(out), position(source));
        if (texCoords != nullptr)
            std::memcpy(out + 16, texCoords + size_t(v) * sourceStride, texCoordBytes);
    }
}

// Where one geometry's vertices and indices are read from, looked up once for a run of nodes that
// draw it.
struct GeometrySource
{
    const SharedMeshData* shared = nullptr;
    const uint8_t* positions = nullptr;
    const uint8_t* texCoords = nullptr;
    int32_t stride = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;

    void Update(const SharedMeshData& mesh, const SpriteVertexLayout& layout)
    {
        if (shared == &mesh)
            return;
        shared = &mesh;
        const VertexData& data = mesh.m_VertexData;
        positions = data.GetChannelPointer(kShaderChannelVertex);
        stride = int32_t(data.GetChannelStride(kShaderChannelVertex));
        texCoords = layout.texCoordOffset >= 0 ? data.GetData() + data.GetStream(data.GetChannel(kShaderChannelVertex).stream).offset + layout.texCoordOffset
                                               : nullptr;
        vertexCount = data.GetVertexCount();
        indices = mesh.GetIndices();
        indexCount = mesh.GetIndexCount();
    }
};

// Writes the node's vertices through `matrix` and its indices offset by baseVertex. Inlined into
// the batch loop, which calls it once a node.
inline __attribute__((always_inline)) void WriteNode(uint8_t* vertices, uint16_t* indices, uint32_t baseVertex, const SpriteVertexLayout& layout, const SpriteRenderNodeData& data,
               const Matrix4x4f& matrix, DeviceColorCache& colors, GeometrySource& geometry)
{
    geometry.Update(*data.sharedData, layout);
    const uint32_t color = colors.Get(data.color);
    if (!layout.normal && !layout.tangent)
        WritePlainVertices(vertices, layout.stride, matrix, geometry.positions, uint32_t(geometry.stride), geometry.texCoords,
                           uint32_t(layout.texCoordBytes), geometry.vertexCount, data.flipX != 0, data.flipY != 0, color);
    else
        TransformVerticesStrided(reinterpret_cast<float*>(vertices), matrix, int32_t(geometry.vertexCount), geometry.positions, layout.meshNormalOffset,
                                 layout.meshTangentOffset, geometry.stride, geometry.texCoords, geometry.stride, layout.texCoordBytes,
                                 WriterFlags(layout, data), color);
    if (baseVertex == 0)
        std::memcpy(indices, geometry.indices, size_t(geometry.indexCount) * 2);
    else
        for (uint32_t i = 0; i < geometry.indexCount; ++i)
            indices[i] = uint16_t(geometry.indices[i] + baseVertex);
}

const SpriteRenderNodeData* DataOf(const RenderNode& node)
{
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
    return data != nullptr && data->sharedData != nullptr ? data : nullptr;
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
}

// ---- Fills ----------------------------------------------------------------------------------------

bool HasOneMaterial(const SpriteRenderer& renderer)
{
    if (renderer.GetMaterialCount() <= 1)
        return true;
    const GameObject* go = renderer.GetGameObjectPtr();
    WarningStringFormat("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.",
                        go != nullptr ? go->GetName() : "");
    return false;
}
} // namespace

SharedMeshData* AcquireDrawableGeometry(const SpriteRenderData& renderData)
{
    SharedMeshData* shared = renderData.AcquireSharedData();
    if (shared == nullptr)
        return nullptr;
    if (shared->m_SubMeshes.size() != 1 || shared->m_IndexBuffer.size() < 2)
    {
        ReleaseSharedMeshData(shared);
        LogMessage("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.", 0, __FILE__, __LINE__, kLogScriptingWarning);
        return nullptr;
    }
    if (shared->m_VertexData.GetVertexCount() == 0)
    {
        ReleaseSharedMeshData(shared);
        return nullptr;
    }
    return shared;
}

namespace
{
// The node's record and callbacks after its data and materials; false when the pages are full.
bool FinishNode(RenderNode& node, const SpriteRenderer& renderer, const SpriteRenderData& renderData, SharedMeshData* shared, PageBlock& pageBlock,
                uint32_t flags)
{
    void* memory = AllocateFromPageBlock(pageBlock, kNodeDataBytes);
    if (memory == nullptr)
        return false;
    SpriteRenderNodeData* data = new (memory) SpriteRenderNodeData();
    data->meshBuffers = renderData.AcquireMeshBuffers();
    data->sharedData = shared;
    data->color = renderer.GetColor();
    data->flipX = renderer.GetFlipX() ? 1 : 0;
    data->flipY = renderer.GetFlipY() ? 1 : 0;
    data->maskInteraction = SpriteMaskInteractionForDrawing(renderer.GetMaskInteraction());
    node.meshIndex = uint32_t(renderer.GetCachedSprite()->GetSpriteID());
    node.customData = data;
    node.drawFlags = flags;
    node.drawCallback = &SpriteRenderNodeData::Draw;
    node.batchedDrawCallback = &DrawSpriteRenderNodes;
    node.cleanupCallback = &SpriteRenderNodeData::Release;
    return true;
}

template<bool kJob>
void FillNode(RenderNodePrepareContext& context, SpriteRenderer& renderer, const SceneNode& sceneNode)
{
    if (!HasOneMaterial(renderer) || renderer.GetCachedSprite() == nullptr)
        return;
    if (kJob && !renderer.PrepareRenderData(true))
    {
        context.DeferToMainThread();
        return;
    }
    if (!kJob && !renderer.PrepareRenderData(false))
        return;
    const SpriteRenderData* renderData = renderer.GetRenderData();
    SharedMeshData* shared = renderData != nullptr ? AcquireDrawableGeometry(*renderData) : nullptr;
    if (shared == nullptr)
        return;
    RenderNode& node = context.nodes[context.outputNodeIndex];
    CopyRendererData(renderer, node, context.GetLODFade(sceneNode));
    if (context.GetFlags() & kRenderNodePrepareLighting)
        FillNodeLightingThreaded(renderer, context.GetLightProbeContext(), node);
    else
        node.lightProbeCoordinates = LightProbeCoordinates{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1};
    node.customData = nullptr;
    node.cleanupCallback = nullptr;
    const bool materials = kJob ? TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node) : FillNodeMaterials(renderer, context.pageBlock, node);
    if (materials && FinishNode(node, renderer, *renderData, shared, context.pageBlock, kSpriteNodeBatchFlags))
    {
        ++context.outputNodeIndex;
        return;
    }
    ReleaseRenderNodeReferences(node);
    ReleaseSharedMeshData(shared);
    if (kJob)
        context.DeferToMainThread();
}

template<bool kJob>
void Prepare(RenderNodePrepareContext& context)
{
    do
    {
        const SceneNode& sceneNode = context.GetSceneNode(context.currentIndex);
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            break;
        SpriteRenderer* renderer = SpriteRenderer::FromBase(base);
        if (renderer != nullptr && !sceneNode.GetFlag(kSceneNodePendingRemovalBit))
            FillNode<kJob>(context, *renderer, sceneNode);
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex);
}

// ---- Batches ----------------------------------------------------------------------------------------

struct RunNode
{
    const RenderNode* node;
    const SpriteRenderNodeData* data;
    uint32_t vertices;
    uint32_t indices;
};

RunNode MakeRunNode(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteRenderNodeData* data = DataOf(node);
    if (data == nullptr)
        return RunNode{&node, nullptr, 0, 0};
    return RunNode{&node, data, data->sharedData->m_VertexData.GetVertexCount(), data->sharedData->GetIndexCount()};
}

const uint32_t kPrefetchDistance = 16;

// A node's world matrix spans 64 bytes that rarely start a cache line (nodes are 408 bytes
// apart): both lines it touches are fetched.
void PrefetchWorldMatrix(const RenderNode& node)
{
    const char* matrix = reinterpret_cast<const char*>(&node.rendererData.worldMatrix);
    __builtin_prefetch(matrix);
    __builtin_prefetch(matrix + sizeof(Matrix4x4f) - 1);
}


void SetMaskState(GfxDevice& device, int32_t interaction)
{
    if (const DeviceStencilState* state = GetSpriteMaskStencilState(interaction))
        ApplySpriteMaskStencilState(device, state);
}

void DrawRun(GfxDevice& device, const RunNode* run, uint32_t count, uint32_t vertexTotal, uint32_t indexTotal, const SpriteVertexLayout& layout,
             uint32_t requestedChannels)
{
    if (vertexTotal == 0 || indexTotal == 0)
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.GetChunk(layout.stride, vertexTotal, indexTotal, kDynamicVBOTriangles, chunk))
        return;
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertices);
    uint16_t* indices = chunk.indices;
    uint32_t base = 0, indexBase = 0;
    DeviceColorCache colors;
    GeometrySource geometry;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i + kPrefetchDistance < count)
        {
            PrefetchWorldMatrix(*run[i + kPrefetchDistance].node);
        }
        // Each node's world matrix moves its copies; the run is drawn with the identity.
        WriteNode(vertices + size_t(base) * layout.stride, indices + indexBase, base, layout, *run[i].data, run[i].node->rendererData.worldMatrix,
                  colors, geometry);
        base += run[i].vertices;
        indexBase += run[i].indices;
    }
    vbo.ReleaseChunk(chunk, vertexTotal, indexTotal);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    vbo.DrawChunk(chunk, requestedChannels, layout.stride, device.GetVertexDeclaration(layout.device));
}

bool CanStartRun(const RunNode& node, const RenderNodeDrawArgs& args, uint32_t channelCount)
{
    return args.allowDynamicBatching && node.indices != 0 && node.vertices <= kSpriteBatchStartMaxVertices &&
           node.vertices * channelCount <= kSpriteBatchStartMaxChannelProducts && node.indices <= kSpriteBatchStartMaxIndices;
}

void DrawAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNode& node, const RenderNodeDrawArgs& args)
{
    GetGfxDevice().SetWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, nodeIndex, args);
}
}

void SpriteRenderNodeData::Draw(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteRenderNodeData* data = DataOf(node);
    if (data == nullptr)
        return;
    const SharedMeshData& shared = *data->sharedData;
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount(), indexCount = shared.GetIndexCount();
    GfxDevice& device = GetGfxDevice();
    const SpriteVertexLayout layout = MakeVertexLayout(shared.m_VertexData, args.channels);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (vertexCount == 0 || indexCount == 0 || !vbo.GetChunk(layout.stride, vertexCount, indexCount, kDynamicVBOTriangles, chunk))
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    DeviceColorCache colors;
    GeometrySource geometry;
    WriteNode(static_cast<uint8_t*>(chunk.vertices), chunk.indices, 0, layout, *data, identity, colors, geometry);
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyNodeProperties(device, node);
    if (data->maskInteraction != kSpriteMaskNone)
        SetMaskState(device, data->maskInteraction);
    device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    vbo.DrawChunk(chunk, args.channels, layout.stride, device.GetVertexDeclaration(layout.device));
}

void SpriteRenderNodeData::Release(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->sharedData != nullptr)
        ReleaseSharedMeshData(data->sharedData);
    if (data->meshBuffers != nullptr)
        ReleaseMeshGpuBuffers(data->meshBuffers);
    data->sharedData = nullptr;
    data->meshBuffers = nullptr;
}

void DrawSpriteRenderNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    if (nodeCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Colour and flips are in the vertices.
    ApplyNodeProperties(device, queue.GetNode(nodeIndices[0]));
    const uint32_t expanded = FillChannelMaskGaps(args.channels);
    const uint32_t channelCount = uint32_t(std::popcount(expanded));
    dynamic_array<RunNode> run(kMemTempAlloc);
    run.reserve(nodeCount);
    bool maskApplied = false;
    uint32_t next = 0;
    while (next < nodeCount)
    {
        const RunNode first = MakeRunNode(queue, nodeIndices[next]);
        if (first.data == nullptr)
        {
            ++next;
            continue;
        }
        if (!CanStartRun(first, args, channelCount))
        {
            DrawAlone(queue, nodeIndices[next], *first.node, args);
            ++next;
            continue;
        }
        const SpriteVertexLayout layout = MakeVertexLayout(first.data->sharedData->m_VertexData, args.channels);
        const int32_t mask = first.data->maskInteraction;
        run.clear();
        run.push_back(first);
        uint32_t vertices = first.vertices, indices = first.indices;
        for (++next; next < nodeCount; ++next)
        {
            // Nodes are 408 bytes apart: the fields read here of a node two prefetch distances
            // ahead are fetched, and the custom data of the node one distance ahead (whose
            // pointer arrived by now) while this one is looked at.
            if (next + 2 * kPrefetchDistance < nodeCount)
            {
                const RenderNode& ahead = queue.GetNode(nodeIndices[next + 2 * kPrefetchDistance]);
                __builtin_prefetch(&ahead.customData);
                __builtin_prefetch(&ahead.customPropertiesHash[1]);
            }
            if (next + kPrefetchDistance < nodeCount)
            {
                const char* data = static_cast<const char*>(queue.GetNode(nodeIndices[next + kPrefetchDistance]).customData);
                if (data != nullptr)
                {
                    __builtin_prefetch(data);
                    __builtin_prefetch(data + sizeof(SpriteRenderNodeData) - 1);
                }
            }
            const RunNode candidate = MakeRunNode(queue, nodeIndices[next]);
            // The run is drawn with the first node's properties: a node with other ones (another
            // texture) must not join it. Nodes of one geometry share its layout.
            if (candidate.data == nullptr || candidate.data->maskInteraction != mask ||
                candidate.node->customPropertiesHash[0] != first.node->customPropertiesHash[0] || vertices + candidate.vertices > kSpriteBatchMaxVertices ||
                indices + candidate.indices > kSpriteBatchMaxIndices ||
                (candidate.data->sharedData != run.back().data->sharedData &&
                 !SameLayout(layout, MakeVertexLayout(candidate.data->sharedData->m_VertexData, args.channels))))
                break;
            run.push_back(candidate);
            vertices += candidate.vertices;
            indices += candidate.indices;
        }
        // A run without a mask after a masked one must not keep the masked stencil state.
        if (mask != kSpriteMaskNone || maskApplied)
        {
            SetMaskState(device, mask);
            maskApplied = mask != kSpriteMaskNone;
        }
        DrawRun(device, run.data(), uint32_t(run.size()), vertices, indices, layout, args.channels);
    }
}

int32_t AddSpriteRendererAsRenderNode(BaseRenderer& base, RenderNode* nodes, const NodeFillRequest& request)
{
    SpriteRenderer* renderer = SpriteRenderer::FromBase(&base);
    if (renderer == nullptr || request.pageBlock == nullptr || !HasOneMaterial(*renderer) || renderer->GetCachedSprite() == nullptr)
        return -1;
    const SpriteRenderData* renderData = renderer->GetRenderData();
    SharedMeshData* shared = renderData != nullptr ? AcquireDrawableGeometry(*renderData) : nullptr;
    if (shared == nullptr)
        return -1;
    const int32_t index = FillRenderNodeForRenderer(nodes, request);
    if (index < 0)
    {
        ReleaseSharedMeshData(shared);
        return -1;
    }
    RenderNode& node = nodes[index];
    // Sprites never use light or reflection probes.
    ClearProbeUsage(node);
    if (!FinishNode(node, *renderer, *renderData, shared, *request.pageBlock, kSpriteNodeSingleFlags))
    {
        ReleaseRenderNodeReferences(node);
        ReleaseSharedMeshData(shared);
        return -1;
    }
    return index;
}

void PrepareSpriteRenderNodesJob(RenderNodePrepareContext& context)
{
    Prepare<true>(context);
}

void PrepareSpriteRenderNodesMainThread(RenderNodePrepareContext& context)
{
    Prepare<false>(context);
}

void RegisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererSprite, &PrepareSpriteRenderNodesMainThread, &PrepareSpriteRenderNodesJob, nullptr, nullptr);
    GetRenderNodePrepareHooks().addAsRenderNode[kRendererSprite] = &AddSpriteRendererAsRenderNode;
}

void UnregisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererSprite, nullptr, nullptr, nullptr, nullptr);
    RenderNodePrepareHooks& hooks = GetRenderNodePrepareHooks();
    if (hooks.addAsRenderNode[kRendererSprite] == &AddSpriteRendererAsRenderNode)
        hooks.addAsRenderNode[kRendererSprite] = nullptr;
}

void CreateSpriteMaskStencilStates()
{
    for (int32_t i = 0; i < kSpriteMaskInteractionCount; ++i)
        s_MaskStates[i] = CreateSpriteMaskStencilState(i);
}

void ClearSpriteMaskStencilStates()
{
    for (DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
}

const DeviceStencilState* GetSpriteMaskStencilState(int32_t interaction)
{
    return interaction >= 0 && interaction < kSpriteMaskInteractionCount ? s_MaskStates[interaction] : nullptr;
}
