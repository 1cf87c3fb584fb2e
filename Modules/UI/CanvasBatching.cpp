#include "Modules/UI/CanvasBatching.h"
#include <algorithm>
#include <immintrin.h>
#include <cmath>
#include <limits>
#include <type_traits>
#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace UI
{
namespace
{
const int32_t kTextureDimension2D = 2;
const int32_t kReservedSheetProperties = 6;
// Pieces covering more cells than this are searched and found by a list scan instead.
const int64_t kWideSortPieceCells = 256;

FastPropertyName s_MainTexName, s_MainTexTexelSizeName, s_AlphaTexName, s_TextureSampleAddName, s_UseClipRectName, s_ClipRectName;

// One piece as one of its cells lists it: only the earlier side's rectMinNegMax takes part in
// the overlap test. The depth is relative to the depth offset in force since the grid was last
// emptied.
struct alignas(32) SortGridEntry
{
    Vector4f rectMinNegMax;
    int32_t element;
    int32_t depth;
};
typedef dynamic_array<SortGridEntry, 32> SortGridEntries;

// The depth grid: cells keyed by their coordinates relative to the grid's lowest cell, found by
// open addressing; emptied by a new generation rather than by clearing. Each worker thread keeps
// its grid and key array between builds, so a canvas at steady size allocates nothing.
struct SortScratch
{
    dynamic_array<BatchSortKey> keys = dynamic_array<BatchSortKey>(kMemRenderer);
    dynamic_array<uint32_t> slotCells = dynamic_array<uint32_t>(kMemRenderer);       // packed cell key
    dynamic_array<uint32_t> slotGenerations = dynamic_array<uint32_t>(kMemRenderer);  // the slot is in use in this generation
    dynamic_array<SortGridEntries> slotEntries = dynamic_array<SortGridEntries>(kMemRenderer);  // the cell's pieces, contiguous
    SortGridEntries placed = SortGridEntries(kMemRenderer);  // every grid piece, once
    SortGridEntries wide = SortGridEntries(kMemRenderer);    // pieces kept out of the cells
    uint32_t generation = 0;
    uint32_t usedSlots = 0;
};
thread_local SortScratch t_SortScratch;

uint32_t HashCell(uint32_t cell)
{
    cell ^= cell >> 15;
    cell *= 0x2c1b3c6du;
    cell ^= cell >> 12;
    return cell;
}

void EmptyGrid(SortScratch& scratch)
{
    scratch.placed.clear();
    scratch.wide.clear();
    scratch.usedSlots = 0;
    if (++scratch.generation == 0)
    {
        // Generation stamps wrapped: forget every old stamp once.
        for (uint32_t& g : scratch.slotGenerations)
            g = 0;
        scratch.generation = 1;
    }
}

uint32_t FindOrAddCell(SortScratch& scratch, uint32_t cell);

// Twice the room, the live cells of this generation moved over with their entry arrays.
void GrowGrid(SortScratch& scratch)
{
    dynamic_array<uint32_t> cells(kMemRenderer);
    dynamic_array<SortGridEntries> entries(kMemRenderer);
    for (size_t i = 0; i < scratch.slotCells.size(); ++i)
        if (scratch.slotGenerations[i] == scratch.generation)
        {
            cells.push_back(scratch.slotCells[i]);
            entries.push_back(SortGridEntries(kMemRenderer));
            entries.back().swap(scratch.slotEntries[i]);
        }
    const size_t slotCount = std::max<size_t>(64, scratch.slotCells.size() * 2);
    scratch.slotCells.resize_uninitialized(slotCount);
    scratch.slotGenerations.clear();
    scratch.slotGenerations.resize_initialized(slotCount, 0u);
    scratch.slotEntries.clear();
    scratch.slotEntries.resize_initialized(slotCount, SortGridEntries(kMemRenderer));
    scratch.usedSlots = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        scratch.slotEntries[FindOrAddCell(scratch, cells[i])].swap(entries[i]);
}

uint32_t FindOrAddCell(SortScratch& scratch, uint32_t cell)
{
    if ((scratch.usedSlots + 1) * 2 > scratch.slotCells.size())
        GrowGrid(scratch);
    const uint32_t mask = uint32_t(scratch.slotCells.size() - 1);
    for (uint32_t slot = HashCell(cell) & mask;; slot = (slot + 1) & mask)
    {
        if (scratch.slotGenerations[slot] != scratch.generation)
        {
            // A slot of an older generation keeps its array's memory for this cell.
            scratch.slotGenerations[slot] = scratch.generation;
            scratch.slotCells[slot] = cell;
            scratch.slotEntries[slot].clear();
            ++scratch.usedSlots;
            return slot;
        }
        if (scratch.slotCells[slot] == cell)
            return slot;
    }
}

// An element copied whole as a fixed run of 16-byte moves (the last one overlapping): the string
// copy the compiler picks for this size costs more to start than the copy itself.
void CopyBatchElement(BatchElement& to, const BatchElement& from)
{
    static_assert(std::is_trivially_copyable_v<BatchElement> && sizeof(BatchElement) >= 16, "copied as bytes");
    const char* source = reinterpret_cast<const char*>(&from);
    char* target = reinterpret_cast<char*>(&to);
    constexpr size_t kSize = sizeof(BatchElement);
    for (size_t offset = 0; offset + 16 <= kSize; offset += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + offset), _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offset)));
    if (kSize % 16 != 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + kSize - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + kSize - 16)));
}

bool RectsOverlap(const Vector4f& earlierMinNegMax, const __m128 laterMaxNegMin)
{
    return _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(&earlierMinNegMax.x), laterMaxNegMin)) == 0xF;
}

bool IsFinite(const Vector4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Pieces that take a depth of their own: off the canvas plane, nested-canvas placeholders, and
// rectangles no grid can hold (a NaN or infinite corner).
bool IsIsolated(const BatchElement& e)
{
    return !e.flat || e.nestedCanvas || !IsFinite(e.rectMinNegMax) || !IsFinite(e.rectMaxNegMin);
}

// A piece's cells, half-open, relative to the grid origin and clamped to the grid's extent; the
// clamp keeps the conversion to int defined and the walk bounded, and since it is monotone,
// pieces that share a cell still do.
struct CellRange
{
    int32_t beginX, endX, beginY, endY;
    bool IsEmpty() const { return beginX >= endX || beginY >= endY; }
};

void ClampedCells(double lo, double first, double end, int32_t& outBegin, int32_t& outEnd)
{
    if (!(first < end))
    {
        outBegin = outEnd = 0;
        return;
    }
    const double kMax = double(kMaxSortGridCellsPerAxis);
    const double b = std::clamp(first - lo, 0.0, kMax - 1.0);
    const double e = std::clamp(end - lo, b + 1.0, kMax);
    outBegin = int32_t(b);
    outEnd = int32_t(e);
}

CellRange CellsOf(const BatchElement& e, double size, double loX, double loY)
{
    CellRange r;
    ClampedCells(loX, std::floor(double(e.rectMinNegMax.x) / size), -std::floor(double(e.rectMinNegMax.z) / size), r.beginX, r.endX);
    ClampedCells(loY, std::floor(double(e.rectMinNegMax.y) / size), -std::floor(double(e.rectMinNegMax.w) / size), r.beginY, r.endY);
    return r;
}

// The depth a piece needs: 0 when nothing overlaps it, else the greatest overlapped depth, one
// more when a piece at that depth cannot share its draw call. One search serves all the piece's
// cells: an overlapped piece is found in some cell they share, and which cell does not matter.
struct DepthSearch
{
    const BatchElement* elements;
    const BatchElement& piece;
    int32_t pieceIndex;
    __m128 pieceMaxNegMin;
    int32_t highest = -1;
    bool breaksAtHighest = false;

    void Visit(const SortGridEntry& entry)
    {
        if (entry.depth < highest || !RectsOverlap(entry.rectMinNegMax, pieceMaxNegMin))
            return;
        const bool breaks = entry.element != pieceIndex && GetBatchBreakReason(elements[entry.element], piece) != kBatchCompatible;
        if (entry.depth > highest)
        {
            highest = entry.depth;
            breaksAtHighest = breaks;
        }
        else
            breaksAtHighest = breaksAtHighest || breaks;
    }
    void VisitAll(const SortGridEntries& list)
    {
        for (const SortGridEntry& entry : list)
            Visit(entry);
    }
    int32_t Result() const { return highest < 0 ? 0 : highest + (breaksAtHighest ? 1 : 0); }
};

uint32_t PackCell(int32_t x, int32_t y) { return (uint32_t(x) << 13) | uint32_t(y); }

int64_t CellCount(const CellRange& cells)
{
    return int64_t(cells.endX - cells.beginX) * int64_t(cells.endY - cells.beginY);
}

int32_t PlaceInGrid(SortScratch& scratch, const BatchElement* elements, int32_t pieceIndex, const CellRange& cells)
{
    const BatchElement& piece = elements[pieceIndex];
    DepthSearch search{elements, piece, pieceIndex, _mm_loadu_ps(&piece.rectMaxNegMin.x)};
    SortGridEntry placed{piece.rectMinNegMax, pieceIndex, 0};
    if (CellCount(cells) > kWideSortPieceCells)
    {
        // A piece over many cells compares with every piece placed so far instead of walking its
        // cells, and every later piece compares with it.
        search.VisitAll(scratch.placed);
        placed.depth = search.Result();
        scratch.placed.push_back(placed);
        scratch.wide.push_back(placed);
        return placed.depth;
    }
    search.VisitAll(scratch.wide);
    for (int32_t x = cells.beginX; x < cells.endX; ++x)
        for (int32_t y = cells.beginY; y < cells.endY; ++y)
            search.VisitAll(scratch.slotEntries[FindOrAddCell(scratch, PackCell(x, y))]);
    placed.depth = search.Result();
    // Only now is the piece listed, so it never meets itself in a later cell of its own range.
    for (int32_t x = cells.beginX; x < cells.endX; ++x)
        for (int32_t y = cells.beginY; y < cells.endY; ++y)
            scratch.slotEntries[FindOrAddCell(scratch, PackCell(x, y))].push_back(placed);
    scratch.placed.push_back(placed);
    return placed.depth;
}

// Where the grid lies: its origin cell and its cell size. A cell only narrows the search for
// overlapping pieces, so wider cells give the same depths; the cells widen until the grid pieces'
// bounds span at most kMaxSortGridCellsPerAxis of them, which bounds the walk of a huge piece.
struct SortGridLayout
{
    double size;
    double loX, loY;
};

SortGridLayout LayoutGrid(const BatchElement* elements, int32_t count, double size)
{
    const double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (int32_t i = 0; i < count; ++i)
        if (!IsIsolated(elements[i]))
        {
            minX = std::min(minX, double(elements[i].rectMinNegMax.x));
            minY = std::min(minY, double(elements[i].rectMinNegMax.y));
            maxX = std::max(maxX, double(-elements[i].rectMinNegMax.z));
            maxY = std::max(maxY, double(-elements[i].rectMinNegMax.w));
        }
    SortGridLayout layout{size, 0.0, 0.0};
    if (!(minX <= maxX) || !(minY <= maxY))
        return layout;
    const double widest = std::max(maxX - minX, maxY - minY);
    // One cell of slack on either side of the span: the origin rounds down, the end rounds up.
    const double cellsWanted = double(kMaxSortGridCellsPerAxis - 2);
    if (widest / size > cellsWanted)
        layout.size = widest / cellsWanted;
    layout.loX = std::floor(minX / layout.size);
    layout.loY = std::floor(minY / layout.size);
    return layout;
}

void AssignDepths(const BatchElement* elements, int32_t count, double size, SortScratch& scratch)
{
    const SortGridLayout grid = LayoutGrid(elements, count, size);
    EmptyGrid(scratch);
    int32_t offset = 0;
    int32_t highest = 0;
    bool inIsolatedRun = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const BatchElement& e = elements[i];
        if (IsIsolated(e))
        {
            scratch.keys[size_t(i)] = BatchSortKey::Make(i, ++highest, e.material, e.texture);
            inIsolatedRun = true;
            continue;
        }
        if (inIsolatedRun)
        {
            // Pieces before the run never affect pieces after it.
            offset = highest = highest + 1;
            EmptyGrid(scratch);
            inIsolatedRun = false;
        }
        const CellRange cells = CellsOf(e, grid.size, grid.loX, grid.loY);
        const int32_t relative = cells.IsEmpty() ? 0 : PlaceInGrid(scratch, elements, i, cells);
        scratch.keys[size_t(i)] = BatchSortKey::Make(i, relative + offset, e.material, e.texture);
        highest = std::max(highest, relative + offset);
    }
}

bool ClipRectsClose(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipRectTolerance && std::fabs(a.y - b.y) <= kClipRectTolerance &&
           std::fabs(a.width - b.width) <= kClipRectTolerance && std::fabs(a.height - b.height) <= kClipRectTolerance;
}

// The conditions under which the next sorted piece joins the sub-batch of `first`: those of
// GetBatchBreakReason but flatness, since pieces off the plane are placed by depth alone. The
// sub-batch binds its first piece's alpha texture, so a piece with another one cannot join it.
bool JoinsSubBatch(const BatchElement& first, const BatchElement& next)
{
    return !next.nestedCanvas && next.material == first.material && next.rectClipping == first.rectClipping &&
           next.texture == first.texture && next.alphaTexture == first.alphaTexture && next.alphaOnlyTexture == first.alphaOnlyTexture &&
           (!first.rectClipping || ClipRectsClose(first.clipRect, next.clipRect));
}

ShaderPropertySheet* NewSheet()
{
    return TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

void FillSheet(ShaderPropertySheet*& slot, const BatchElement& first)
{
    if (slot != nullptr && slot->GetRefCount() > 1)
        ReleaseSheetReference(slot);  // a render command still reads it: leave it as it is
    if (slot == nullptr)
        slot = NewSheet();
    ShaderPropertySheet& sheet = *slot;
    sheet.Clear(true);
    sheet.Reserve(kReservedSheetProperties);
    sheet.SetTextureId(s_MainTexName, int32_t(first.texture), kTextureDimension2D, 0);
    sheet.SetVector(s_MainTexTexelSizeName, &first.texelSize, kShaderPropFlagNone);
    sheet.SetTextureId(s_AlphaTexName, int32_t(first.alphaTexture), kTextureDimension2D, 0);
    const Vector4f sampleAdd = first.alphaOnlyTexture ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    sheet.SetVector(s_TextureSampleAddName, &sampleAdd, kShaderPropFlagNone);
    sheet.SetFloat(s_UseClipRectName, first.rectClipping ? 1.0f : 0.0f, kShaderPropFlagNone);
    const float inf = std::numeric_limits<float>::infinity();
    const Rectf& c = first.clipRect;
    const Vector4f clip = first.rectClipping ? Vector4f(c.x, c.y, c.x + c.width, c.y + c.height) : Vector4f(-inf, -inf, inf, inf);
    sheet.SetVector(s_ClipRectName, &clip, kShaderPropFlagNone);
}

float QuantizeToByte(float v)
{
    const float clamped = std::clamp(v, 0.0f, 1.0f);  // NaN compares false and stays; caught below
    const float scaled = clamped * 255.0f + 0.5f;
    return scaled >= 0.0f ? float(int32_t(scaled)) / 255.0f : 0.0f;
}

// The tint as the vertex colours multiply it: 8-bit steps, and linear when the project is.
struct BuildTint
{
    ColorRGBAf color;
    bool linear;
};

BuildTint MakeBuildTint(const ColorRGBAf& tint)
{
    BuildTint t;
    t.linear = GetActiveColorSpace() == kLinearColorSpace;
    for (int i = 0; i < 4; ++i)
        t.color[i] = QuantizeToByte(tint[i]);
    if (t.linear)
        for (int i = 0; i < 3; ++i)
            t.color[i] = SheetGammaToLinear(t.color[i]);
    return t;
}

void WriteDrawRecord(ElementDrawRecord& record, const BatchElement& piece, const BuildTint& tint, uint32_t subBatchFirstVertex)
{
    record.meshData = piece.meshData;
    record.firstVertex = piece.subMesh.firstVertex;
    record.vertexCount = piece.vertexCount;
    record.firstIndexByte = piece.subMesh.firstByte;
    record.indexCount = piece.subMesh.indexCount;
    record.matrix = piece.matrix;
    record.subBatchFirstVertex = subBatchFirstVertex;
    record.drawn = true;
    ColorRGBAf c = piece.color;
    if (tint.linear)
        for (int i = 0; i < 3; ++i)
            c[i] = SheetGammaToLinear(c[i]);
    record.color = ColorRGBAf(tint.color.r * c.r, tint.color.g * c.g, tint.color.b * c.b, tint.color.a * c.a * piece.alphaMultiplier);
}

void MarkNotDrawn(ElementDrawRecord& record)
{
    record = ElementDrawRecord();
}

struct BuildTotals
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
    MinMaxAABB bounds = InvalidMinMaxAABB();
};

CanvasSubBatch& TakeSubBatch(CanvasBatchData& data)
{
    if (size_t(data.usedSubBatchCount) >= data.subBatches.size())
        data.subBatches.push_back(CanvasSubBatch());
    return data.subBatches[size_t(data.usedSubBatchCount++)];
}

// Cuts one sub-batch from the run starting at `i`; returns the first piece after it.
int32_t BuildSubBatch(CanvasBatchData& data, const BatchElement* sorted, ElementDrawRecord* records, int32_t i, int32_t count, const BuildTint& tint, BuildTotals& totals)
{
    CanvasSubBatch& sub = TakeSubBatch(data);
    const BatchElement& first = sorted[i];
    FillSheet(sub.sheet, first);
    sub.firstIndexByte = 2 * totals.indices;
    sub.firstVertex = totals.vertices;
    uint32_t subVertices = 0;
    for (;;)
    {
        const BatchElement& piece = sorted[i];
        // A piece whose own sub-mesh exceeds 16-bit reach can never be placed; it is not drawn,
        // so that every sub-batch takes at least one piece and the build ends.
        const bool placeable = piece.drawable && piece.vertexCount <= kMaxSubBatchVertices;
        if (placeable && subVertices + piece.vertexCount > kMaxSubBatchVertices)
            break;
        if (placeable)
        {
            WriteDrawRecord(records[i], piece, tint, sub.firstVertex);
            subVertices += piece.vertexCount;
            totals.vertices += piece.vertexCount;
            totals.indices += piece.subMesh.indexCount;
            totals.bounds.Encapsulate(piece.bounds);
        }
        else
            MarkNotDrawn(records[i]);
        if (++i >= count || !JoinsSubBatch(first, sorted[i]))
            break;
    }
    sub.indexCount = totals.indices - sub.firstIndexByte / 2;
    sub.vertexCount = totals.vertices - sub.firstVertex;
    return i;
}
} // namespace

CanvasBatchData::CanvasBatchData() : batches(kMemRenderer), subBatches(kMemRenderer), bounds(InvalidMinMaxAABB()) {}

MinMaxAABB InvalidMinMaxAABB()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

void InitializeCanvasBatchPropertyNames()
{
    s_MainTexName.Init("_MainTex");
    s_MainTexTexelSizeName.Init("_MainTex_TexelSize");
    s_AlphaTexName.Init("_AlphaTex");
    s_TextureSampleAddName.Init("_TextureSampleAdd");
    s_UseClipRectName.Init("_UseClipRect");
    s_ClipRectName.Init("_ClipRect");
}

BatchBreakReason GetBatchBreakReason(const BatchElement& earlier, const BatchElement& later)
{
    if (&earlier == &later)
        return kBatchCompatible;
    if (!later.flat)
        return kBatchBreakOffPlane;
    if (later.nestedCanvas)
        return kBatchBreakNestedCanvas;
    if (earlier.material != later.material)
        return kBatchBreakMaterial;
    if (earlier.rectClipping != later.rectClipping)
        return kBatchBreakClipEnable;
    // A different alpha texture is a different texture binding.
    if (earlier.texture != later.texture || earlier.alphaTexture != later.alphaTexture)
        return kBatchBreakTexture;
    if (earlier.alphaOnlyTexture != later.alphaOnlyTexture)
        return kBatchBreakAlphaOnlyTexture;
    if (earlier.rectClipping && !ClipRectsClose(earlier.clipRect, later.clipRect))
        return kBatchBreakClipRect;
    return kBatchCompatible;
}

void ComputeBatchElementDepths(const BatchElement* elements, int32_t count, int32_t cellSize, int32_t* depthsOut)
{
    if (count <= 0)
        return;
    SortScratch& scratch = t_SortScratch;
    scratch.keys.resize_uninitialized(size_t(count));
    AssignDepths(elements, count, double(std::max(cellSize, 1)), scratch);
    for (int32_t i = 0; i < count; ++i)
        depthsOut[i] = scratch.keys[size_t(i)].Depth();
    EmptyGrid(scratch);
}

void SortBatchElements(const BatchElement* elements, int32_t count, BatchElement* sortedOut, int32_t cellSize)
{
    if (count <= 0)
        return;
    SortScratch& scratch = t_SortScratch;
    scratch.keys.resize_uninitialized(size_t(count));
    AssignDepths(elements, count, double(std::max(cellSize, 1)), scratch);
    std::sort(scratch.keys.begin(), scratch.keys.end());
    for (int32_t i = 0; i < count; ++i)
        CopyBatchElement(sortedOut[i], elements[scratch.keys[size_t(i)].Index()]);
    EmptyGrid(scratch);
}

void BuildCanvasBatches(CanvasBatchData& data, const BatchElement* sorted, ElementDrawRecord* records, int32_t count, const ColorRGBAf& tintColor)
{
    const BuildTint tint = MakeBuildTint(tintColor);
    BuildTotals totals;
    int32_t i = 0;
    while (i < count)
    {
        data.batches.push_back(CanvasBatch());
        CanvasBatch& batch = data.batches.back();
        if (sorted[i].nestedCanvas)
        {
            batch.nestedCanvas = true;
            MarkNotDrawn(records[i++]);
            continue;
        }
        batch.material = sorted[i].material;
        batch.firstSubBatch = data.usedSubBatchCount;
        do
        {
            i = BuildSubBatch(data, sorted, records, i, count, tint, totals);
            ++batch.subBatchCount;
        } while (i < count && !sorted[i].nestedCanvas && sorted[i].material == batch.material);
    }
    data.bounds = totals.bounds;
}

void ReleaseSheetReference(ShaderPropertySheet*& slot)
{
    if (slot == nullptr)
        return;
    slot->Release();
    slot = nullptr;
}

void ReleaseCanvasBatchData(CanvasBatchData& data)
{
    for (CanvasSubBatch& sub : data.subBatches)
        ReleaseSheetReference(sub.sheet);
    ReleaseCanvasGeometryJob(data);
    if (data.vertexBuffer != nullptr)
        data.vertexBuffer->Release();
    if (data.indexBuffer != nullptr)
        data.indexBuffer->Release();
    data.vertexBuffer = data.indexBuffer = nullptr;
    data.batches.clear_dealloc();
    data.subBatches.clear_dealloc();
    data.usedSubBatchCount = 0;
    data.bounds = InvalidMinMaxAABB();
}
} // namespace UI
