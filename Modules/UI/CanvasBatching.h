#pragma once
// The canvas batcher: turns a canvas's drawable pieces into as few draw calls as possible without
// changing what the viewer sees. SortBatchElements gives each piece a depth with a spatial grid
// (a piece goes higher only when it overlaps an earlier piece it cannot share a draw call with)
// and writes the pieces in draw order; BuildCanvasBatches cuts the sorted pieces into batches (runs
// of one material) and sub-batches (draw calls whose vertices fit 16-bit indices), fills one
// property sheet per sub-batch and one draw record per piece.
//
// Threads: both steps run on job workers and touch only the arrays handed to them and one canvas's
// batch data; each worker keeps its own scratch. Sheets are reference counted atomically, since
// render commands may still hold a sub-batch's previous sheet: a shared sheet is replaced, never
// written. ReleaseCanvasBatchData runs on the main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"

class ShaderPropertySheet;
struct SharedGfxBuffer;
struct VertexDeclaration;
struct CanvasGeometryJobRecord;

// The batcher's records live in the module's namespace: the camera's batch renderer has its own
// sub-batch record of the same name.
namespace UI
{
// The first reason, in this order, why a later piece cannot share a draw call with an earlier one.
enum BatchBreakReason : uint32_t
{
    kBatchCompatible = 0,
    kBatchBreakOffPlane = 1,
    kBatchBreakNestedCanvas = 2,
    kBatchBreakMaterial = 4,
    kBatchBreakClipEnable = 8,
    kBatchBreakTexture = 16,
    kBatchBreakAlphaOnlyTexture = 32,
    kBatchBreakClipRect = 64,
};

// A sub-batch's vertices must stay reachable by 16-bit indices relative to its first vertex.
const uint32_t kMaxSubBatchVertices = 65535;
// Clip rects closer than this in every component share a draw call.
const float kClipRectTolerance = 1e-6f;
// The depth grid never spans more cells than this per axis: its cells widen instead.
const int32_t kMaxSortGridCellsPerAxis = 4096;

// One drawable piece: one sub-mesh of one renderer, or a placeholder where a nested canvas draws.
struct BatchElement
{
    int32_t material = 0;        // instance id; 0 for a nested-canvas placeholder
    uint32_t texture = 0;        // device id bound as "_MainTex"
    uint32_t alphaTexture = 0;   // device id bound as "_AlphaTex"
    Vector4f texelSize;          // 1/width, 1/height, width, height of the main texture
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    uint32_t vertexCount = 0;
    int32_t index = 0;           // position in the canvas's element array
    Matrix4x4f matrix;           // renderer space to canvas space
    // One rectangle in two forms, so that one four-lane "less than" tests overlap: A (earlier) and
    // B overlap exactly when every lane of A's rectMinNegMax is below the same lane of B's
    // rectMaxNegMin. Rectangles that only touch do not overlap.
    Vector4f rectMinNegMax;      // minX, minY, -maxX, -maxY
    Vector4f rectMaxNegMin;      // maxX, maxY, -minX, -minY
    MinMaxAABB bounds;           // canvas space
    ColorRGBAf color;            // gamma space
    float alphaMultiplier = 1.0f;  // canvas groups between the renderer and its canvas
    Rectf clipRect;              // canvas space
    bool alphaOnlyTexture = false;
    bool rectClipping = false;
    bool nestedCanvas = false;
    bool flat = true;            // both z bounds within 0.001 of the canvas plane
    bool drawable = false;
};

// The sort record of one piece: ascending depth, material (signed), texture (unsigned), index.
// The four fields are packed into two words, biased so that comparing the words as unsigned
// numbers, high word first, gives that order.
struct BatchSortKey
{
    uint64_t high;  // depth, material
    uint64_t low;   // texture, index

    static BatchSortKey Make(int32_t index, int32_t depth, int32_t material, uint32_t texture)
    {
        return {(uint64_t(uint32_t(depth) ^ 0x80000000u) << 32) | uint64_t(uint32_t(material) ^ 0x80000000u),
                (uint64_t(texture) << 32) | uint64_t(uint32_t(index))};
    }
    int32_t Index() const { return int32_t(uint32_t(low)); }
    int32_t Depth() const { return int32_t(uint32_t(high >> 32) ^ 0x80000000u); }
    bool operator<(const BatchSortKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};
static_assert(sizeof(BatchSortKey) == 16, "only small keys move in the sort");

struct CanvasBatch
{
    bool nestedCanvas = false;   // one nested-canvas placeholder
    int32_t material = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

// One draw call.
struct CanvasSubBatch
{
    ShaderPropertySheet* sheet = nullptr;  // one counted reference, or none
    uint32_t firstIndexByte = 0;           // byte offset into a 16-bit index buffer
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// What the vertex writer needs of one sorted piece.
struct ElementDrawRecord
{
    SharedMeshData* meshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix;
    ColorRGBAf color;            // final vertex tint
    uint32_t subBatchFirstVertex = 0;
    bool drawn = false;
};

// A canvas's batching result, kept from one rebuild to the next. Sub-batch entries are never
// removed by a build: each keeps its sheet for reuse, and usedSubBatchCount says how many belong
// to the current result.
struct CanvasBatchData
{
    CanvasBatchData();
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasSubBatch> subBatches;
    int32_t usedSubBatchCount = 0;
    MinMaxAABB bounds;           // of every drawn piece; the invalid box when nothing is drawn
    SharedGfxBuffer* vertexBuffer = nullptr;
    SharedGfxBuffer* indexBuffer = nullptr;
    uint32_t vertexStride = 0;       // of the layout the canvas's extra channels select
    uint32_t vertexChannelMask = 0;
    VertexDeclaration* vertexDeclaration = nullptr;  // the device's, for the layout
    int32_t geometryJobHandle = 0;  // the device's geometry job that fills both buffers; 0 for none
    CanvasGeometryJobRecord* geometryJobRecord = nullptr;
};

// The box with minimum +infinity and maximum -infinity, which every Encapsulate replaces.
MinMaxAABB InvalidMinMaxAABB();

// Registers the six sheet property names; called once at start-up, before the first build.
void InitializeCanvasBatchPropertyNames();

BatchBreakReason GetBatchBreakReason(const BatchElement& earlier, const BatchElement& later);

// elements: `count` pieces in hierarchy order; sortedOut: room for `count` pieces, written in draw
// order; cellSize: the grid cell size in canvas units, at least 1. Count 0 writes nothing.
void SortBatchElements(const BatchElement* elements, int32_t count, BatchElement* sortedOut, int32_t cellSize);

// The depth step of SortBatchElements alone: each piece's depth, in input order.
void ComputeBatchElementDepths(const BatchElement* elements, int32_t count, int32_t cellSize, int32_t* depthsOut);

// Appends to batchData.batches, fills batchData.subBatches from usedSubBatchCount on, writes
// `count` draw records and batchData.bounds. tint: white with the canvas's alpha, as r, g, b, a.
void BuildCanvasBatches(CanvasBatchData& batchData, const BatchElement* sorted, ElementDrawRecord* drawRecords, int32_t count, const ColorRGBAf& tint);

// Drops the slot's sheet reference (the last one destroys the sheet) and clears the slot.
void ReleaseSheetReference(ShaderPropertySheet*& slot);

// Releases every sheet (used or not), both buffers and the job handle, and frees both arrays.
void ReleaseCanvasBatchData(CanvasBatchData& batchData);
} // namespace UI
