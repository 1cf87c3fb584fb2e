#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Everything both orders compare of a record, gathered from its object and node.
struct ForwardSortItem
{
    uint32_t sortingKey;
    int32_t renderQueue;
    uint32_t materialKey;
    int32_t distanceKey;
    uint32_t subMeshAndBatch;
    uint32_t sortingGroup;
    uint32_t lightmapIndices;
    int32_t shaderID;
    int32_t nodeIndex;
    int32_t objectIndex;
    uint32_t passIndex;
    int16_t variantWord;
    int16_t materialSlot;
    uint16_t firstSubMesh;
    bool firstPass;
    bool staticallyBatched;
};

float FloatFromBits(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

template<class T>
int CompareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}

uint32_t OrderedFloatBits(int32_t bits)
{
    const float value = FloatFromBits(bits);
    if (std::isnan(value))
        return 0xFFFFFFFFu;
    if (value == 0.0f)
        return 0x80000000u;
    const uint32_t u = uint32_t(bits);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

namespace
{
ForwardSortItem MakeItem(const ForwardSortInput& input, const ForwardDrawRecord& record)
{
    const ForwardRenderObject& object = input.objects[record.objectIndex];
    const RenderNode& node = input.nodes->GetNode(uint32_t(object.nodeIndex));
    ForwardSortItem item;
    item.sortingKey = object.sortingKey;
    item.renderQueue = object.renderQueue;
    item.materialKey = object.materialKey;
    item.distanceKey = object.distanceKey;
    item.subMeshAndBatch = object.subMeshAndBatch;
    item.sortingGroup = object.sortingGroup;
    item.lightmapIndices = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
    item.shaderID = object.shader != nullptr ? int32_t(object.shader->GetInstanceID()) : 0;
    item.nodeIndex = object.nodeIndex;
    item.objectIndex = record.objectIndex;
    item.passIndex = record.flags & kForwardPassIndexMask;
    item.variantWord = node.variantWord;
    item.materialSlot = object.materialSlot;
    item.firstSubMesh = node.rendererData.staticBatchInfo.firstSubMesh;
    item.firstPass = (record.flags & kForwardFirstPass) != 0;
    item.staticallyBatched = node.rendererData.staticBatchInfo.subMeshCount != 0;
    return item;
}

// Statically batched nodes first, grouped by material, batch and first sub-mesh; 0 when neither
// is statically batched.
int CompareStaticBatching(const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (a.staticallyBatched != b.staticallyBatched)
        return a.staticallyBatched ? -1 : 1;
    if (!a.staticallyBatched)
        return 0;
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    if (int c = CompareValues(int16_t(a.subMeshAndBatch >> 16), int16_t(b.subMeshAndBatch >> 16)))
        return c;
    return CompareValues(a.firstSubMesh, b.firstSubMesh);
}

// The state criteria up to the pass index, for two nodes neither statically batched.
int CompareDrawState(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (depthFirst)
    {
        if (int c = CompareValues(uint32_t(a.distanceKey) >> 24, uint32_t(b.distanceKey) >> 24))
            return c;
    }
    if (int c = CompareValues(a.lightmapIndices, b.lightmapIndices))
        return c;
    if (int c = CompareValues(a.shaderID, b.shaderID))
        return c;
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    return CompareValues(a.passIndex, b.passIndex);
}

bool OpaqueItemLess(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (int c = CompareValues(a.sortingKey, b.sortingKey))
        return c < 0;
    if (int c = CompareValues(a.renderQueue, b.renderQueue))
        return c < 0;
    if (a.firstPass != b.firstPass)
        return a.firstPass;
    if (int c = CompareStaticBatching(a, b))
        return c < 0;
    if (!a.staticallyBatched)
    {
        if (int c = CompareDrawState(depthFirst, a, b))
            return c < 0;
        if (int c = CompareValues(a.subMeshAndBatch, b.subMeshAndBatch))
            return c > 0;
        if (int c = CompareFloatKeys(a.distanceKey, b.distanceKey))
            return c > 0;
        if (int c = CompareValues(a.variantWord, b.variantWord))
            return c > 0;
    }
    return a.objectIndex < b.objectIndex;
}

// The pairwise rule; the sort compares the material slots of all records wherever it applies (see
// FillTransparentColumns).
bool TransparentItemLess(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (int c = CompareValues(a.sortingKey, b.sortingKey))
        return c < 0;
    if (int c = CompareValues(a.renderQueue, b.renderQueue))
        return c < 0;
    if (int c = CompareFloatKeys(a.distanceKey, b.distanceKey))
        return c < 0;
    if (a.sortingGroup < kNoSortingGroupWord || b.sortingGroup < kNoSortingGroupWord)
    {
        if (int c = CompareValues(a.sortingGroup, b.sortingGroup))
            return c < 0;
    }
    if (int c = CompareValues(a.variantWord, b.variantWord))
        return c < 0;
    if (a.nodeIndex == b.nodeIndex && a.materialKey != b.materialKey)
    {
        if (int c = CompareValues(a.materialSlot, b.materialSlot))
            return c < 0;
    }
    if (a.firstPass != b.firstPass)
        return a.firstPass;
    if (int c = CompareStaticBatching(a, b))
        return c < 0;
    if (!a.staticallyBatched)
    {
        if (int c = CompareDrawState(depthFirst, a, b))
            return c < 0;
    }
    return a.objectIndex < b.objectIndex;
}

// ---- Packed keys ---------------------------------------------------------------------------------
// Each criterion of an order becomes a column of unsigned values that order as the criterion
// does. A sort narrows every column to the bits its values actually use (constant columns vanish),
// packs the columns, first criterion most significant, into one key per record that ends with the
// record's index, radix-sorts the keys and permutes the records by the indices. Static batches
// and the others compare different criteria after the batching bit: each class packs its own
// columns into one shared region, since the bit before it already separates them.

enum ColumnClass : uint8_t
{
    kColumnShared = 0,
    kColumnBatched = 1,
    kColumnUnbatched = 2,
};

const int32_t kMaxSortColumns = 17;
const int32_t kMaxSortKeyWords = 6;
const int32_t kRadixDigitBits = 11;
const uint32_t kRadixBuckets = 1u << kRadixDigitBits;
// How far ahead of the record being read its node is fetched.
const uint32_t kNodePrefetchDistance = 8;

// The columns of one order, in criterion order: the shared leading columns, then the two classes'
// columns, then the shared trailing ones (the object index last).
struct SortColumns
{
    ColumnClass classes[kMaxSortColumns];
    // The column of the object index.
    int32_t objectColumn;
    // The material slot column (-1 for none), used only when some node has objects of different
    // materials.
    int32_t slotColumn;
};

uint32_t Biased(int32_t value)
{
    return uint32_t(value) ^ 0x80000000u;
}

int32_t BitWidth(uint32_t v)
{
    return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// Per column over the rows of one class: the bits in which some row differs from the first.
// Above the highest of them every row agrees, below the lowest too, so the bits between them alone
// order the column.
struct ColumnStats
{
    uint32_t first[kMaxSortColumns];
    uint32_t differing[kMaxSortColumns];
    bool seen = false;

    template<int32_t C>
    void Add(const uint32_t* row)
    {
        if (!seen)
        {
            seen = true;
            for (int32_t c = 0; c < C; ++c)
            {
                first[c] = row[c];
                differing[c] = 0;
            }
        }
        for (int32_t c = 0; c < C; ++c)
            differing[c] |= row[c] ^ first[c];
    }
};

// A column that takes part in the keys: the bits [shift, shift + width) of its value, at a bit
// offset of the key.
struct PackedColumn
{
    int32_t column;
    uint32_t mask;
    int32_t shift;
    int32_t width;
    int32_t offset;
};

// The column over the given class statistics (both when shared).
PackedColumn NarrowColumn(int32_t column, const ColumnStats* a, const ColumnStats* b)
{
    PackedColumn packed = {column, 0, 0, 0, 0};
    uint32_t differing = 0;
    const ColumnStats* firstSeen = nullptr;
    for (const ColumnStats* stats : {a, b})
    {
        if (stats == nullptr || !stats->seen)
            continue;
        differing |= stats->differing[column];
        if (firstSeen == nullptr)
            firstSeen = stats;
        else
            differing |= stats->first[column] ^ firstSeen->first[column];
    }
    if (differing == 0)
        return packed;
    packed.shift = __builtin_ctz(differing);
    packed.width = BitWidth(differing) - packed.shift;
    packed.mask = packed.width == 32 ? 0xFFFFFFFFu : (1u << packed.width) - 1;
    return packed;
}

template<int32_t W>
struct SortKey
{
    uint64_t words[W];
};

template<int32_t W>
uint32_t DigitOf(const SortKey<W>& key, int32_t bit)
{
    const int32_t word = bit >> 6;
    const int32_t offset = bit & 63;
    uint64_t v = key.words[word] >> offset;
    if (offset + kRadixDigitBits > 64 && word + 1 < W)
        v |= key.words[word + 1] << (64 - offset);
    return uint32_t(v) & (kRadixBuckets - 1);
}

// Least significant digit first; a digit every key shares costs no pass. Answers the array that
// holds the result.
template<int32_t W>
SortKey<W>* RadixSort(SortKey<W>* keys, SortKey<W>* scratch, uint32_t count, int32_t totalBits)
{
    const int32_t digits = (totalBits + kRadixDigitBits - 1) / kRadixDigitBits;
    dynamic_array<uint32_t> histograms(size_t(digits) * kRadixBuckets, 0u, kMemTempJobAlloc);
    for (uint32_t i = 0; i < count; ++i)
        for (int32_t d = 0; d < digits; ++d)
            ++histograms[size_t(d) * kRadixBuckets + DigitOf(keys[i], d * kRadixDigitBits)];
    for (int32_t d = 0; d < digits; ++d)
    {
        uint32_t* counts = &histograms[size_t(d) * kRadixBuckets];
        const int32_t bit = d * kRadixDigitBits;
        if (counts[DigitOf(keys[0], bit)] == count)
            continue;
        uint32_t sum = 0;
        for (uint32_t b = 0; b < kRadixBuckets; ++b)
        {
            const uint32_t n = counts[b];
            counts[b] = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; ++i)
            scratch[counts[DigitOf(keys[i], bit)]++] = keys[i];
        std::swap(keys, scratch);
    }
    return keys;
}

// The packed columns of each record class, in the order they are written.
struct KeyLayout
{
    PackedColumn columns[3][kMaxSortColumns];
    int32_t columnCount[3];
    int32_t indexBits;
    int32_t totalBits;
};

template<int32_t W, int32_t C>
void SortPackedKeys(const uint32_t* rows, const uint8_t* recordClasses, const KeyLayout& layout, ForwardDrawRecord* records, uint32_t count)
{
    dynamic_array<SortKey<W>> keys(kMemTempJobAlloc);
    dynamic_array<SortKey<W>> scratch(kMemTempJobAlloc);
    keys.resize_uninitialized(count);
    scratch.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SortKey<W>& key = keys[i];
        for (uint64_t& word : key.words)
            word = 0;
        key.words[0] = i;
        const uint32_t* row = rows + size_t(i) * C;
        const uint8_t recordClass = recordClasses[i];
        const PackedColumn* columns = layout.columns[recordClass];
        for (int32_t k = 0; k < layout.columnCount[recordClass]; ++k)
        {
            const PackedColumn& column = columns[k];
            const uint64_t v = uint64_t((row[column.column] >> column.shift) & column.mask);
            const int32_t word = column.offset >> 6;
            const int32_t offset = column.offset & 63;
            key.words[word] |= v << offset;
            if (W > 1 && offset + column.width > 64)
                key.words[word + 1] |= v >> (64 - offset);
        }
    }
    const SortKey<W>* sorted = RadixSort(keys.data(), scratch.data(), count, layout.totalBits);
    const uint64_t indexMask = (uint64_t(1) << layout.indexBits) - 1;
    dynamic_array<ForwardDrawRecord> permuted(kMemTempJobAlloc);
    permuted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        permuted[i] = records[sorted[i].words[0] & indexMask];
    std::copy(permuted.begin(), permuted.end(), records);
}

// Whether some node has objects of different materials in the records.
bool AnyNodeWithSeveralMaterials(const ForwardSortInput& input, const ForwardDrawRecord* records, uint32_t count)
{
    dynamic_array<int32_t> firstObject(size_t(input.nodes->GetNodeCount()), -1, kMemTempJobAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ForwardRenderObject& object = input.objects[records[i].objectIndex];
        int32_t& first = firstObject[size_t(object.nodeIndex)];
        if (first < 0)
            first = records[i].objectIndex;
        else if (input.objects[first].materialKey != object.materialKey)
            return true;
    }
    return false;
}

// Offsets from the top of the key down, the two classes' columns sharing one region.
template<int32_t C>
void PlaceColumns(const SortColumns& columns, PackedColumn (&narrowed)[C], uint32_t count, KeyLayout& layout)
{
    int32_t classBits[3] = {0, 0, 0};
    for (int32_t c = 0; c < C; ++c)
        classBits[columns.classes[c]] += narrowed[c].width;
    const int32_t tailBits = std::max(classBits[kColumnBatched], classBits[kColumnUnbatched]);
    layout.indexBits = BitWidth(count - 1);
    layout.totalBits = layout.indexBits + classBits[kColumnShared] + tailBits;
    int32_t cursor = layout.totalBits;
    int32_t classCursor[3] = {0, 0, 0};
    bool inTail = false;
    layout.columnCount[0] = layout.columnCount[1] = layout.columnCount[2] = 0;
    for (int32_t c = 0; c < C; ++c)
    {
        const ColumnClass cls = columns.classes[c];
        if (cls != kColumnShared && !inTail)
        {
            inTail = true;
            classCursor[kColumnBatched] = classCursor[kColumnUnbatched] = cursor;
            cursor -= tailBits;
        }
        if (narrowed[c].width == 0)
            continue;
        int32_t& position = cls == kColumnShared ? cursor : classCursor[cls];
        position -= narrowed[c].width;
        narrowed[c].offset = position;
        for (int32_t recordClass = kColumnBatched; recordClass <= kColumnUnbatched; ++recordClass)
            if (cls == kColumnShared || cls == recordClass)
                layout.columns[recordClass][layout.columnCount[recordClass]++] = narrowed[c];
    }
}

// Fill writes the row of one record and answers its class (kColumnBatched or kColumnUnbatched);
// columns of the other class are left 0.
template<int32_t C, class Fill>
void SortRecords(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count, const SortColumns& columns, Fill fill)
{
    if (count < 2)
        return;
    dynamic_array<uint32_t> rows(kMemTempJobAlloc);
    rows.resize_uninitialized(size_t(count) * C);
    dynamic_array<uint8_t> recordClasses(kMemTempJobAlloc);
    recordClasses.resize_uninitialized(count);
    ColumnStats stats[3];
    bool objectsInOrder = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i + kNodePrefetchDistance < count)
        {
            const ForwardRenderObject& ahead = input.objects[records[i + kNodePrefetchDistance].objectIndex];
            const char* node = reinterpret_cast<const char*>(&input.nodes->GetNode(uint32_t(ahead.nodeIndex)));
            __builtin_prefetch(node + offsetof(RenderNode, rendererData) + offsetof(RendererData, staticBatchInfo));
            __builtin_prefetch(node + offsetof(RenderNode, rendererData) + offsetof(RendererData, lightmapIndex));
            __builtin_prefetch(node + offsetof(RenderNode, variantWord));
        }
        uint32_t* row = &rows[size_t(i) * C];
        const uint8_t recordClass = fill(MakeItem(input, records[i]), input.depthFirst, row);
        recordClasses[i] = recordClass;
        stats[recordClass].template Add<C>(row);
        objectsInOrder = objectsInOrder && (i == 0 || records[i].objectIndex >= records[i - 1].objectIndex);
    }
    PackedColumn narrowed[C];
    for (int32_t c = 0; c < C; ++c)
    {
        const ColumnClass cls = columns.classes[c];
        narrowed[c] = NarrowColumn(c, cls == kColumnUnbatched ? nullptr : &stats[kColumnBatched], cls == kColumnBatched ? nullptr : &stats[kColumnUnbatched]);
    }
    // Records in object order: their own index, the key's last field, orders them the same.
    if (objectsInOrder)
        narrowed[columns.objectColumn].width = 0;
    if (columns.slotColumn >= 0 && narrowed[columns.slotColumn].width != 0 && !AnyNodeWithSeveralMaterials(input, records, count))
        narrowed[columns.slotColumn].width = 0;
    KeyLayout layout;
    PlaceColumns<C>(columns, narrowed, count, layout);
    const uint32_t* data = rows.data();
    const uint8_t* classes = recordClasses.data();
    switch ((layout.totalBits + 63) / 64)
    {
        case 1: SortPackedKeys<1, C>(data, classes, layout, records, count); break;
        case 2: SortPackedKeys<2, C>(data, classes, layout, records, count); break;
        case 3: SortPackedKeys<3, C>(data, classes, layout, records, count); break;
        case 4: SortPackedKeys<4, C>(data, classes, layout, records, count); break;
        case 5: SortPackedKeys<5, C>(data, classes, layout, records, count); break;
        default: SortPackedKeys<kMaxSortKeyWords, C>(data, classes, layout, records, count); break;
    }
}

// The static batch grouping: material, batch identifier, first sub-mesh.
void FillBatchedColumns(const ForwardSortItem& item, uint32_t* out)
{
    out[0] = item.materialKey;
    out[1] = Biased(int16_t(item.subMeshAndBatch >> 16));
    out[2] = item.firstSubMesh;
}

// The draw state up to the pass index.
void FillDrawStateColumns(const ForwardSortItem& item, bool depthFirst, uint32_t* out)
{
    out[0] = depthFirst ? uint32_t(item.distanceKey) >> 24 : 0u;
    out[1] = item.lightmapIndices;
    out[2] = Biased(item.shaderID);
    out[3] = item.materialKey;
    out[4] = item.passIndex;
}

// The classes' columns from `first` to `end`: the static batch grouping, or the draw state (the
// caller fills what follows it); the other class's columns are 0.
uint8_t FillClassColumns(const ForwardSortItem& item, bool depthFirst, uint32_t* first, uint32_t* end)
{
    if (item.staticallyBatched)
    {
        FillBatchedColumns(item, first);
        std::fill(first + 3, end, 0u);
        return kColumnBatched;
    }
    std::fill(first, first + 3, 0u);
    FillDrawStateColumns(item, depthFirst, first + 3);
    return kColumnUnbatched;
}

const int32_t kOpaqueColumnCount = 16;
const SortColumns kOpaqueColumns = {
    {kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnBatched, kColumnBatched, kColumnBatched, kColumnUnbatched, kColumnUnbatched,
     kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnShared},
    15,
    -1,
};

uint8_t FillOpaqueColumns(const ForwardSortItem& item, bool depthFirst, uint32_t* out)
{
    out[0] = item.sortingKey;
    out[1] = Biased(item.renderQueue);
    out[2] = item.firstPass ? 0u : 1u;
    out[3] = item.staticallyBatched ? 0u : 1u;
    out[15] = Biased(item.objectIndex);
    if (FillClassColumns(item, depthFirst, out + 4, out + 15) == kColumnBatched)
        return kColumnBatched;
    // Larger first: sub-mesh and batch, distance (nearer first), variant.
    out[12] = ~item.subMeshAndBatch;
    out[13] = ~OrderedFloatBits(item.distanceKey);
    out[14] = ~Biased(item.variantWord);
    return kColumnUnbatched;
}

const int32_t kTransparentColumnCount = 17;
const SortColumns kTransparentColumns = {
    {kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnShared, kColumnBatched,
     kColumnBatched, kColumnBatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnUnbatched, kColumnShared},
    16,
    5,
};

uint8_t FillTransparentColumns(const ForwardSortItem& item, bool depthFirst, uint32_t* out)
{
    out[0] = item.sortingKey;
    out[1] = Biased(item.renderQueue);
    out[2] = OrderedFloatBits(item.distanceKey);
    // Outside any group all words count as one: only a group decides.
    out[3] = std::min(item.sortingGroup, kNoSortingGroupWord);
    out[4] = Biased(item.variantWord);
    // A renderer's materials draw in slot order. Comparing slots only between two objects of one
    // node is no order over three records (the later criteria can close a cycle), so where some
    // node has several materials the slots of all records are compared.
    out[5] = Biased(item.materialSlot);
    out[6] = item.firstPass ? 0u : 1u;
    out[7] = item.staticallyBatched ? 0u : 1u;
    out[16] = Biased(item.objectIndex);
    return FillClassColumns(item, depthFirst, out + 8, out + 16);
}
}

int CompareFloatKeys(int32_t a, int32_t b)
{
    const float fa = FloatFromBits(a);
    const float fb = FloatFromBits(b);
    const bool nanA = std::isnan(fa);
    const bool nanB = std::isnan(fb);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return CompareValues(fa, fb);
}

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    return OpaqueItemLess(input.depthFirst, MakeItem(input, a), MakeItem(input, b));
}

bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    return TransparentItemLess(input.depthFirst, MakeItem(input, a), MakeItem(input, b));
}

namespace
{
// Up to this many records an insertion sort over the gathered items costs less than the packed
// keys' histograms and scratch arrays (a frame of a few objects sorted every frame). Both are
// stable over the same total order, so they give the same result.
const uint32_t kInsertionSortLimit = 16;

void InsertionSortOpaque(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    ForwardSortItem items[kInsertionSortLimit];
    ForwardDrawRecord sorted[kInsertionSortLimit];
    for (uint32_t i = 0; i < count; ++i)
    {
        const ForwardSortItem item = MakeItem(input, records[i]);
        uint32_t j = i;
        for (; j > 0 && OpaqueItemLess(input.depthFirst, item, items[j - 1]); --j)
        {
            items[j] = items[j - 1];
            sorted[j] = sorted[j - 1];
        }
        items[j] = item;
        sorted[j] = records[i];
    }
    std::copy(sorted, sorted + count, records);
}
}

void SortForwardOpaque(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    if (count <= kInsertionSortLimit)
    {
        InsertionSortOpaque(input, records, count);
        return;
    }
    SortRecords<kOpaqueColumnCount>(input, records, count, kOpaqueColumns, FillOpaqueColumns);
}

void SortForwardTransparent(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    SortRecords<kTransparentColumnCount>(input, records, count, kTransparentColumns, FillTransparentColumns);
}
