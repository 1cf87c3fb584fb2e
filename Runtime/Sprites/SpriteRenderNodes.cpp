#include "Runtime/Sprites/SpriteRenderNodes.h"
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <immintrin.h>
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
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

// The device colour of the last node colour converted: runs of one tint convert once. Colours are
// compared by their bits: equal bits convert alike, and one 16-byte compare costs less than four
// float compares with their unordered checks.
struct DeviceColorCache
{
    __m128i bits = _mm_set1_epi32(-1);
    uint32_t word = 0;
    bool valid = false;

    uint32_t Get(const ColorRGBAf& c)
    {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c));
        if (!valid || _mm_movemask_epi8(_mm_cmpeq_epi32(next, bits)) != 0xFFFF)
        {
            bits = next;
            valid = true;
            word = ConvertColorToDeviceColor32(c).GetUInt32();
        }
        return word;
    }
};

// Where one geometry's vertices and indices are read from, looked up once for a run of nodes that
// draw it.
struct GeometrySource
{
    // A small plain geometry (a quad, a small tight mesh) is also held ready to transform: each
    // position coordinate in all four lanes, so that a node's vertex is three multiplies with the
    // matrix columns and three adds, and no shuffles; the texture coordinates beside them.
    static const uint32_t kReadyVertices = 8;

    const SharedMeshData* shared = nullptr;
    const uint8_t* positions = nullptr;
    const uint8_t* texCoords = nullptr;
    int32_t stride = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    bool ready = false;
    __m128 coordinates[kReadyVertices][3];
    uint64_t readyTexCoords[kReadyVertices];
    // A ready geometry of 4 vertices and 6 indices: its coordinates also two vertices to a 256-bit
    // register for the wide writer (the even one in the low half), its indices in the low lanes.
    bool quad = false;
    alignas(32) float pairCoordinates[2][3][8];
    __m128i quadIndices;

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
        ready = !layout.normal && !layout.tangent && layout.texCoordBytes == 8 && vertexCount <= kReadyVertices;
        if (ready)
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const float* xyz = reinterpret_cast<const float*>(positions + size_t(v) * uint32_t(stride));
                for (int c = 0; c < 3; ++c)
                {
                    coordinates[v][c] = _mm_set1_ps(xyz[c]);
                    if (vertexCount == 4)
                        for (uint32_t lane = 0; lane < 4; ++lane)
                            pairCoordinates[v / 2][c][(v & 1) * 4 + lane] = xyz[c];
                }
                std::memcpy(&readyTexCoords[v], texCoords + size_t(v) * uint32_t(stride), 8);
            }
        quad = ready && vertexCount == 4 && indexCount == 6;
        if (indexCount == 6)
        {
            uint16_t six[8] = {};
            std::memcpy(six, indices, 12);
            quadIndices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(six));
        }
    }
};

// Columns of the node's matrix with the flips applied. Mirroring x negates the matrix's first
// column, y its second: the same products as mirroring the position first.
alignas(16) const float kSigns[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f, -1.0f}};

struct FlippedColumns
{
    __m128 c0, c1, c2, c3;

    FlippedColumns(const Matrix4x4f& m, bool flipX, bool flipY)
        : c0(_mm_mul_ps(_mm_loadu_ps(m.m_Data + 0), _mm_load_ps(kSigns[flipX]))), c1(_mm_mul_ps(_mm_loadu_ps(m.m_Data + 4), _mm_load_ps(kSigns[flipY]))),
          c2(_mm_loadu_ps(m.m_Data + 8)), c3(_mm_loadu_ps(m.m_Data + 12))
    {
    }

    // A vertex is the columns scaled by its coordinates and summed in the order the scalar rows
    // add them, so the sums are the same to the bit; the colour word rides in the fourth lane, so
    // that position and colour go out as one 16-byte store.
    __m128 Transform(__m128 x, __m128 y, __m128 z, __m128 colorLane) const
    {
        __m128 sum = _mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(c2, z)), c3);
        // (x, y, z, colour): the sum's fourth lane cleared and the colour's set, by bit operations
        // that any vector unit runs (shuffles queue on fewer of them).
        return _mm_or_ps(_mm_and_ps(sum, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))), colorLane);
    }
};

// The common sprite vertex (no normal or tangent asked for): position through the matrix after the
// flips, the colour word, the texture coordinates copied. The same values the general writer gives.
// Inlined into the batch loop: as a call, its arguments and the column set-up cost about a sixth
// of a 10,000-sprite draw.
inline __attribute__((always_inline)) void WritePlainVertices(uint8_t* out, uint32_t stride, const FlippedColumns& columns, const GeometrySource& geometry,
                                                              uint32_t texCoordBytes, uint32_t color)
{
    // The colour word in the fourth lane only.
    const __m128 colorLane = _mm_castsi128_ps(_mm_set_epi32(int32_t(color), 0, 0, 0));
    if (geometry.ready)
    {
        for (uint32_t v = 0; v < geometry.vertexCount; ++v, out += stride)
        {
            const __m128* xyz = geometry.coordinates[v];
            _mm_storeu_ps(reinterpret_cast<float*>(out), columns.Transform(xyz[0], xyz[1], xyz[2], colorLane));
            std::memcpy(out + 16, &geometry.readyTexCoords[v], 8);
        }
        return;
    }
    const uint8_t* source = geometry.positions;
    const uint32_t sourceStride = uint32_t(geometry.stride);
    for (uint32_t v = 0; v < geometry.vertexCount; ++v, out += stride, source += sourceStride)
    {
        const float* xyz = reinterpret_cast<const float*>(source);
        _mm_storeu_ps(reinterpret_cast<float*>(out),
                      columns.Transform(_mm_load1_ps(xyz), _mm_load1_ps(xyz + 1), _mm_load1_ps(xyz + 2), colorLane));
        if (geometry.texCoords != nullptr)
            std::memcpy(out + 16, geometry.texCoords + size_t(v) * sourceStride, texCoordBytes);
    }
}

// Stores the six indices in the low lanes of `six`, and nothing after them.
inline __attribute__((always_inline)) void StoreSixIndices(uint16_t* indices, __m128i six)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(indices), six);
    const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(six, 8)));
    std::memcpy(indices + 4, &last, 4);
}

// Writes the geometry's indices offset by baseVertex.
inline __attribute__((always_inline)) void WriteIndices(uint16_t* indices, uint32_t baseVertex, const GeometrySource& geometry)
{
    if (geometry.indexCount == 6)
    {
        // A quad's six indices moved by one 16-bit add (the same wrap as the scalar sum's cut).
        StoreSixIndices(indices, _mm_add_epi16(geometry.quadIndices, _mm_set1_epi16(int16_t(baseVertex))));
    }
    else if (baseVertex == 0)
        std::memcpy(indices, geometry.indices, size_t(geometry.indexCount) * 2);
    else
        for (uint32_t i = 0; i < geometry.indexCount; ++i)
            indices[i] = uint16_t(geometry.indices[i] + baseVertex);
}

// Writes the node's vertices through `matrix` with the general writer (normals or tangents asked
// for).
inline __attribute__((always_inline)) void WriteGeneralVertices(uint8_t* vertices, const SpriteVertexLayout& layout, const SpriteRenderNodeData& data,
                                                                const Matrix4x4f& matrix, uint32_t color, const GeometrySource& geometry)
{
    TransformVerticesStrided(reinterpret_cast<float*>(vertices), matrix, int32_t(geometry.vertexCount), geometry.positions, layout.meshNormalOffset,
                             layout.meshTangentOffset, geometry.stride, geometry.texCoords, geometry.stride, layout.texCoordBytes, WriterFlags(layout, data),
                             color);
}

// Writes the node's vertices through `matrix` and its indices offset by baseVertex.
void WriteNode(uint8_t* vertices, uint16_t* indices, uint32_t baseVertex, const SpriteVertexLayout& layout, const SpriteRenderNodeData& data,
               const Matrix4x4f& matrix, DeviceColorCache& colors, GeometrySource& geometry)
{
    geometry.Update(*data.sharedData, layout);
    const uint32_t color = colors.Get(data.color);
    if (!layout.normal && !layout.tangent)
        WritePlainVertices(vertices, layout.stride, FlippedColumns(matrix, data.flipX != 0, data.flipY != 0), geometry, uint32_t(layout.texCoordBytes),
                           color);
    else
        WriteGeneralVertices(vertices, layout, data, matrix, color, geometry);
    WriteIndices(indices, baseVertex, geometry);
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

// A renderer with surplus materials is asked for at every frame: warned once while it has them.
bool HasOneMaterial(SpriteRenderer& renderer)
{
    if (renderer.GetMaterialCount() <= 1)
    {
        renderer.GetManyMaterialsReport().Clear();
        return true;
    }
    if (renderer.GetManyMaterialsReport().Raise())
    {
        const GameObject* go = renderer.GetGameObjectPtr();
        WarningStringFormat("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.",
                            go != nullptr ? go->GetName() : "");
    }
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
};

const uint32_t kPrefetchDistance = 16;
// The run's gathering does little a node, so its fetches start further ahead.
const uint32_t kRunPrefetchDistance = 64;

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

// The run's totals and where it stopped.
struct RunExtent
{
    uint32_t end;
    uint32_t count;
    uint32_t vertices;
    uint32_t indices;
};

// Gathers the nodes after the run's first one (already in run[0]) while they can join it. Kept out
// of line and to the few values it needs, so that the loop keeps them in registers: a node's
// counts are read again only when its geometry differs from the node before it.
__attribute__((noinline)) RunExtent ExtendRun(const RenderNode* nodes, const uint32_t* nodeIndices, uint32_t next, uint32_t nodeCount, RunNode* run,
                                              const SpriteVertexLayout& layout, uint32_t requestedChannels)
{
    const RenderNode& firstNode = *run[0].node;
    const int32_t mask = run[0].data->maskInteraction;
    const uint32_t hash = firstNode.customPropertiesHash[0];
    const SharedMeshData* lastShared = run[0].data->sharedData;
    uint32_t lastVertices = lastShared->m_VertexData.GetVertexCount(), lastIndices = lastShared->GetIndexCount();
    uint32_t vertices = lastVertices, indices = lastIndices, count = 1;
    for (; next < nodeCount; ++next)
    {
        // Nodes are 408 bytes apart: the fields read here of a node two prefetch distances ahead
        // are fetched, and the custom data of the node one distance ahead (whose pointer arrived
        // by now) while this one is looked at.
        if (next + 2 * kRunPrefetchDistance < nodeCount)
        {
            const RenderNode& ahead = nodes[nodeIndices[next + 2 * kRunPrefetchDistance]];
            __builtin_prefetch(&ahead.customData);
            __builtin_prefetch(&ahead.customPropertiesHash[1]);
        }
        if (next + kRunPrefetchDistance < nodeCount)
        {
            const char* data = static_cast<const char*>(nodes[nodeIndices[next + kRunPrefetchDistance]].customData);
            if (data != nullptr)
            {
                __builtin_prefetch(data);
                __builtin_prefetch(data + sizeof(SpriteRenderNodeData) - 1);
            }
        }
        const RenderNode& node = nodes[nodeIndices[next]];
        const SpriteRenderNodeData* data = DataOf(node);
        // The run is drawn with the first node's properties: a node with other ones (another
        // texture) must not join it. Nodes of one geometry share its layout.
        if (data == nullptr || data->maskInteraction != mask || node.customPropertiesHash[0] != hash)
            break;
        const SharedMeshData* shared = data->sharedData;
        if (shared != lastShared)
        {
            if (!SameLayout(layout, MakeVertexLayout(shared->m_VertexData, requestedChannels)))
                break;
            lastShared = shared;
            lastVertices = shared->m_VertexData.GetVertexCount();
            lastIndices = shared->GetIndexCount();
        }
        if (vertices + lastVertices > kSpriteBatchMaxVertices || indices + lastIndices > kSpriteBatchMaxIndices)
            break;
        vertices += lastVertices;
        indices += lastIndices;
        run[count++] = RunNode{&node, data};
    }
    return RunExtent{next, count, vertices, indices};
}

// Where a run's writer stands in its chunk.
struct RunCursor
{
    uint8_t* vertices;
    uint16_t* indices;
    uint32_t base;
};

// Writes run[i] with the plain layout (its geometry already in `geometry`) and moves the cursor
// past it.
inline __attribute__((always_inline)) void WritePlainNode(RunCursor& cursor, const RunNode* run, uint32_t i, uint32_t count, const GeometrySource& geometry,
                                                          DeviceColorCache& colors, uint32_t stride, uint32_t texCoordBytes)
{
    if (i + kPrefetchDistance < count)
        PrefetchWorldMatrix(*run[i + kPrefetchDistance].node);
    const SpriteRenderNodeData& data = *run[i].data;
    WritePlainVertices(cursor.vertices, stride, FlippedColumns(run[i].node->rendererData.worldMatrix, data.flipX != 0, data.flipY != 0), geometry,
                       texCoordBytes, colors.Get(data.color));
    WriteIndices(cursor.indices, cursor.base, geometry);
    cursor.vertices += size_t(geometry.vertexCount) * stride;
    cursor.base += geometry.vertexCount;
    cursor.indices += geometry.indexCount;
}

// Consecutive quads of one geometry with 128-bit registers, from run[i] on (which draws it): what
// the quad needs is looked up once, and each node's indices are the last node's moved by four.
// Answers where the quads stop.
inline __attribute__((always_inline)) uint32_t WriteQuadsNarrow(RunCursor& cursor, const RunNode* run, uint32_t i, uint32_t count,
                                                                const GeometrySource& geometry, DeviceColorCache& colors, uint32_t stride)
{
    const uint64_t uv[4] = {geometry.readyTexCoords[0], geometry.readyTexCoords[1], geometry.readyTexCoords[2], geometry.readyTexCoords[3]};
    __m128i quad = _mm_add_epi16(geometry.quadIndices, _mm_set1_epi16(int16_t(cursor.base)));
    const __m128i four = _mm_set1_epi16(4);
    uint32_t laneColor = colors.Get(run[i].data->color);
    __m128 colorLane = _mm_castsi128_ps(_mm_set_epi32(int32_t(laneColor), 0, 0, 0));
    uint8_t* out = cursor.vertices;
    uint16_t* indices = cursor.indices;
    const uint32_t first = i;
    for (; i < count && run[i].data->sharedData == geometry.shared; ++i)
    {
        if (i + kPrefetchDistance < count)
            PrefetchWorldMatrix(*run[i + kPrefetchDistance].node);
        const SpriteRenderNodeData& data = *run[i].data;
        const uint32_t color = colors.Get(data.color);
        if (color != laneColor)
        {
            laneColor = color;
            colorLane = _mm_castsi128_ps(_mm_set_epi32(int32_t(color), 0, 0, 0));
        }
        const FlippedColumns columns(run[i].node->rendererData.worldMatrix, data.flipX != 0, data.flipY != 0);
        for (uint32_t v = 0; v < 4; ++v, out += stride)
        {
            const __m128* xyz = geometry.coordinates[v];
            _mm_storeu_ps(reinterpret_cast<float*>(out), columns.Transform(xyz[0], xyz[1], xyz[2], colorLane));
            std::memcpy(out + 16, &uv[v], 8);
        }
        // The six indices, moved by the same 16-bit add as the scalar sum's cut.
        StoreSixIndices(indices, quad);
        indices += 6;
        quad = _mm_add_epi16(quad, four);
    }
    cursor.vertices = out;
    cursor.indices = indices;
    cursor.base += 4 * (i - first);
    return i;
}

std::atomic<bool> s_NarrowWritesForTests{false};

// Processors with AVX2 write the common sprite vertex two at a time.
bool UseWideWrites()
{
    return GetProcessorFeatureFlags().avx2 && !s_NarrowWritesForTests.load(std::memory_order_relaxed);
}

alignas(32) const float kWideSigns[2][8] = {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f}};

// The colour word in the fourth lane of both halves.
__attribute__((target("avx2"), always_inline)) inline __m256 WideColorLanes(uint32_t color)
{
    return _mm256_castsi256_ps(_mm256_set_epi32(int32_t(color), 0, 0, 0, int32_t(color), 0, 0, 0));
}

// Consecutive quads of one geometry, from run[i] on (which draws it): the quad's coordinates,
// texture coordinates and indices stay in registers, each node's matrix columns are loaded
// straight into both halves, and its indices are the last node's moved by four. Answers where
// the quads stop.
__attribute__((target("avx2"), always_inline)) inline uint32_t WriteQuadsWide(RunCursor& cursor, const RunNode* run, uint32_t i, uint32_t count,
                                                                               const GeometrySource& geometry, DeviceColorCache& colors, uint32_t stride)
{
    const __m256 x01 = _mm256_load_ps(geometry.pairCoordinates[0][0]), y01 = _mm256_load_ps(geometry.pairCoordinates[0][1]),
                 z01 = _mm256_load_ps(geometry.pairCoordinates[0][2]);
    const __m256 x23 = _mm256_load_ps(geometry.pairCoordinates[1][0]), y23 = _mm256_load_ps(geometry.pairCoordinates[1][1]),
                 z23 = _mm256_load_ps(geometry.pairCoordinates[1][2]);
    const uint64_t uv0 = geometry.readyTexCoords[0], uv1 = geometry.readyTexCoords[1], uv2 = geometry.readyTexCoords[2], uv3 = geometry.readyTexCoords[3];
    const __m256 positionLanes = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
    __m128i quad = _mm_add_epi16(geometry.quadIndices, _mm_set1_epi16(int16_t(cursor.base)));
    const __m128i four = _mm_set1_epi16(4);
    uint32_t laneColor = colors.Get(run[i].data->color);
    __m256 colorLanes = WideColorLanes(laneColor);
    uint8_t* out = cursor.vertices;
    uint16_t* indices = cursor.indices;
    const uint32_t first = i;
    for (; i < count && run[i].data->sharedData == geometry.shared; ++i)
    {
        if (i + kPrefetchDistance < count)
            PrefetchWorldMatrix(*run[i + kPrefetchDistance].node);
        const SpriteRenderNodeData& data = *run[i].data;
        const uint32_t color = colors.Get(data.color);
        if (color != laneColor)
        {
            laneColor = color;
            colorLanes = WideColorLanes(color);
        }
        const float* m = run[i].node->rendererData.worldMatrix.m_Data;
        const __m256 c0 = _mm256_mul_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(m)), _mm256_load_ps(kWideSigns[data.flipX != 0]));
        const __m256 c1 = _mm256_mul_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 4)), _mm256_load_ps(kWideSigns[data.flipY != 0]));
        const __m256 c2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 8));
        const __m256 c3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m + 12));
        __m256 p01 = _mm256_add_ps(_mm256_mul_ps(c0, x01), _mm256_mul_ps(c1, y01));
        __m256 p23 = _mm256_add_ps(_mm256_mul_ps(c0, x23), _mm256_mul_ps(c1, y23));
        p01 = _mm256_add_ps(_mm256_add_ps(p01, _mm256_mul_ps(c2, z01)), c3);
        p23 = _mm256_add_ps(_mm256_add_ps(p23, _mm256_mul_ps(c2, z23)), c3);
        p01 = _mm256_or_ps(_mm256_and_ps(p01, positionLanes), colorLanes);
        p23 = _mm256_or_ps(_mm256_and_ps(p23, positionLanes), colorLanes);
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm256_castps256_ps128(p01));
        std::memcpy(out + 16, &uv0, 8);
        _mm_storeu_ps(reinterpret_cast<float*>(out + stride), _mm256_extractf128_ps(p01, 1));
        std::memcpy(out + stride + 16, &uv1, 8);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 2 * stride), _mm256_castps256_ps128(p23));
        std::memcpy(out + 2 * stride + 16, &uv2, 8);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 3 * stride), _mm256_extractf128_ps(p23, 1));
        std::memcpy(out + 3 * stride + 16, &uv3, 8);
        out += 4 * stride;
        // The six indices, moved by the same 16-bit add as the scalar sum's cut.
        StoreSixIndices(indices, quad);
        indices += 6;
        quad = _mm_add_epi16(quad, four);
    }
    cursor.vertices = out;
    cursor.indices = indices;
    cursor.base += 4 * (i - first);
    return i;
}

// The plain-layout run of WriteRun with 256-bit registers for its quads: the matrix columns in both
// halves, two vertices' coordinates a register, the same products and sums lane by lane as the
// narrow writer (no fused multiply-adds), so the bytes are the same.
__attribute__((target("avx2"), noinline)) void WritePlainRunWide(uint8_t* vertices, uint16_t* indices, const RunNode* run, uint32_t count,
                                                                  const SpriteVertexLayout& layout)
{
    DeviceColorCache colors;
    GeometrySource geometry;
    const uint32_t stride = layout.stride;
    const uint32_t texCoordBytes = uint32_t(layout.texCoordBytes);
    RunCursor cursor{vertices, indices, 0};
    for (uint32_t i = 0; i < count;)
    {
        const SpriteRenderNodeData& data = *run[i].data;
        geometry.Update(*data.sharedData, layout);
        if (geometry.quad)
        {
            i = WriteQuadsWide(cursor, run, i, count, geometry, colors, stride);
            continue;
        }
        // Other geometries as the narrow writer writes them.
        WritePlainNode(cursor, run, i, count, geometry, colors, stride, texCoordBytes);
        ++i;
    }
}

// Writes the run's nodes into the chunk, each through its world matrix (the run is drawn with the
// identity). Out of line for the same reason as ExtendRun, and one loop for each kind of layout
// so that the common one tests nothing of the layout per node.
__attribute__((noinline)) void WriteRun(uint8_t* vertices, uint16_t* indices, const RunNode* run, uint32_t count, const SpriteVertexLayout& layout)
{
    uint32_t base = 0;
    DeviceColorCache colors;
    GeometrySource geometry;
    const uint32_t stride = layout.stride;
    if (!layout.normal && !layout.tangent)
    {
        if (UseWideWrites())
        {
            WritePlainRunWide(vertices, indices, run, count, layout);
            return;
        }
        RunCursor cursor{vertices, indices, 0};
        for (uint32_t i = 0; i < count;)
        {
            geometry.Update(*run[i].data->sharedData, layout);
            if (geometry.quad)
            {
                i = WriteQuadsNarrow(cursor, run, i, count, geometry, colors, stride);
                continue;
            }
            WritePlainNode(cursor, run, i, count, geometry, colors, stride, uint32_t(layout.texCoordBytes));
            ++i;
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const SpriteRenderNodeData& data = *run[i].data;
        geometry.Update(*data.sharedData, layout);
        WriteGeneralVertices(vertices + size_t(base) * stride, layout, data, run[i].node->rendererData.worldMatrix, colors.Get(data.color), geometry);
        WriteIndices(indices, base, geometry);
        base += geometry.vertexCount;
        indices += geometry.indexCount;
    }
}

void DrawRun(GfxDevice& device, const RunNode* run, const RunExtent& extent, const SpriteVertexLayout& layout, uint32_t requestedChannels)
{
    if (extent.vertices == 0 || extent.indices == 0)
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.GetChunk(layout.stride, extent.vertices, extent.indices, kDynamicVBOTriangles, chunk))
        return;
    WriteRun(static_cast<uint8_t*>(chunk.vertices), chunk.indices, run, extent.count, layout);
    vbo.ReleaseChunk(chunk, extent.vertices, extent.indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    vbo.DrawChunk(chunk, requestedChannels, layout.stride, device.GetVertexDeclaration(layout.device));
}

bool CanStartRun(uint32_t vertices, uint32_t indices, const RenderNodeDrawArgs& args, uint32_t channelCount)
{
    return args.allowDynamicBatching && indices != 0 && vertices <= kSpriteBatchStartMaxVertices && vertices * channelCount <= kSpriteBatchStartMaxChannelProducts &&
           indices <= kSpriteBatchStartMaxIndices;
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
    const RenderNode* nodes = queue.GetNodes();
    dynamic_array<RunNode> run(kMemTempAlloc);
    run.resize_uninitialized(nodeCount);
    bool maskApplied = false;
    uint32_t next = 0;
    while (next < nodeCount)
    {
        const RenderNode& node = nodes[nodeIndices[next]];
        const SpriteRenderNodeData* first = DataOf(node);
        if (first == nullptr)
        {
            ++next;
            continue;
        }
        if (!CanStartRun(first->sharedData->m_VertexData.GetVertexCount(), first->sharedData->GetIndexCount(), args, channelCount))
        {
            DrawAlone(queue, nodeIndices[next], node, args);
            ++next;
            continue;
        }
        const SpriteVertexLayout layout = MakeVertexLayout(first->sharedData->m_VertexData, args.channels);
        const int32_t mask = first->maskInteraction;
        run[0] = RunNode{&node, first};
        const RunExtent extent = ExtendRun(nodes, nodeIndices, next + 1, nodeCount, run.data(), layout, args.channels);
        next = extent.end;
        // A run without a mask after a masked one must not keep the masked stencil state.
        if (mask != kSpriteMaskNone || maskApplied)
        {
            SetMaskState(device, mask);
            maskApplied = mask != kSpriteMaskNone;
        }
        DrawRun(device, run.data(), extent, layout, args.channels);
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
    RegisterRenderNodeCallbacks(kRendererSprite, &PrepareSpriteRenderNodesMainThread, &PrepareSpriteRenderNodesJob, nullptr, nullptr,
                                &AddSpriteRendererAsRenderNode);
}

void UnregisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererSprite, nullptr, nullptr, nullptr, nullptr);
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

void SetSpriteBatchNarrowWritesForTests(bool narrow)
{
    s_NarrowWritesForTests.store(narrow, std::memory_order_relaxed);
}

const DeviceStencilState* GetSpriteMaskStencilState(int32_t interaction)
{
    return interaction >= 0 && interaction < kSpriteMaskInteractionCount ? s_MaskStates[interaction] : nullptr;
}
