#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include <algorithm>
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace
{
// The order's criteria of one object and its node as four words compared one after the other,
// gathered once per object so that a sort's comparisons read nothing else. Statically batched
// objects come first and compare by material, combined mesh and first sub-mesh only; the others by
// coarse distance, lightmaps, material, sub-mesh and batch (descending), then nearest first (a
// NaN distance before every number, as the float key comparison answers) and the larger variant
// word first.
struct PrePassSortEntry
{
    uint64_t words[4];
    uint32_t object;
};

PrePassSortEntry MakeSortEntry(const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject& object, uint32_t index)
{
    const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
    const bool batched = node.rendererData.staticBatchInfo.subMeshCount != 0;
    PrePassSortEntry entry;
    entry.words[0] = (uint64_t(object.sortingKey) << 32) | (uint64_t(uint16_t(object.renderQueue) ^ 0x8000u) << 16) | (batched ? 0u : 1u);
    if (batched)
    {
        entry.words[1] = (uint64_t(object.materialKey) << 32) | (uint32_t(node.meshIndex) ^ 0x80000000u);
        entry.words[2] = node.rendererData.staticBatchInfo.firstSubMesh;
        entry.words[3] = 0;
    }
    else
    {
        const uint32_t bucket = distanceSorting ? uint32_t(object.distanceKey) >> 24 : 0u;
        const uint32_t lightmaps = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
        entry.words[1] = (uint64_t(bucket) << 32) | lightmaps;
        entry.words[2] = (uint64_t(object.materialKey) << 32) | uint32_t(~object.subMeshAndBatch);
        entry.words[3] = (uint64_t(~OrderedFloatBits(object.distanceKey)) << 32) | uint16_t(~uint16_t(node.variantWord));
    }
    entry.object = index;
    return entry;
}

bool SortEntryLess(const PrePassSortEntry& a, const PrePassSortEntry& b)
{
    if (a.words[0] != b.words[0])
        return a.words[0] < b.words[0];
    if (a.words[1] != b.words[1])
        return a.words[1] < b.words[1];
    if (a.words[2] != b.words[2])
        return a.words[2] < b.words[2];
    return a.words[3] < b.words[3];
}
}

bool PrePassUsesDistanceSorting(int32_t opaqueSortMode, bool hiddenSurfaceRemovalInHardware)
{
    if (opaqueSortMode == kOpaqueSortFrontToBack)
        return true;
    return opaqueSortMode == kOpaqueSortDefault && !hiddenSurfaceRemovalInHardware;
}

bool PrePassObjectLess(const PrePassSortInput& input, const ForwardRenderObject& a, const ForwardRenderObject& b)
{
    return SortEntryLess(MakeSortEntry(*input.nodes, input.distanceSorting, a, 0), MakeSortEntry(*input.nodes, input.distanceSorting, b, 1));
}

namespace
{
// The entries' words that are not the same in every entry, as bits, from the bits in which each
// word differs from the first entry's.
uint32_t VaryingWords(const uint64_t (&differences)[4])
{
    uint32_t varying = 0;
    for (int w = 0; w < 4; ++w)
        varying |= differences[w] != 0 ? 1u << w : 0u;
    return varying;
}

// An entry reduced to its (at most two) varying words, the earlier one first.
struct ShortSortEntry
{
    uint64_t first;
    uint64_t second;
    uint32_t object;
};

// An entry reduced to one key made of the varying bits of its (at most two) varying words.
struct KeyedSortEntry
{
    uint64_t key;
    uint32_t object;
};

// The bits of a word from the lowest to the highest in which some entry differs from the first.
// Every entry has the same bits outside them, so comparing these bits alone answers as comparing
// the whole words.
struct VaryingBits
{
    int shift;
    int count;
};

VaryingBits VaryingBitsOf(uint64_t difference)
{
    if (difference == 0)
        return VaryingBits{0, 0};
    const int low = __builtin_ctzll(difference);
    return VaryingBits{low, 64 - __builtin_clzll(difference) - low};
}

uint64_t TakeBits(uint64_t word, VaryingBits bits)
{
    if (bits.count == 0)
        return 0;
    const uint64_t shifted = word >> bits.shift;
    return bits.count == 64 ? shifted : shifted & ((uint64_t(1) << bits.count) - 1);
}

// A word every entry shares decides no comparison: comparing only the varying ones, in their
// order, answers every pair as the whole entries do. std::sort then makes the same moves on the
// shorter entries and leaves the objects, ties included, in the same order.
template <class Entry, class Less>
void PermuteBySortedEntries(dynamic_array<Entry>& entries, Less less, ForwardRenderObject* objects, uint32_t count)
{
    std::sort(entries.begin(), entries.end(), less);
    dynamic_array<ForwardRenderObject> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = objects[entries[i].object];
    std::copy(sorted.begin(), sorted.end(), objects);
}
}

void SortPrePassObjects(const PrePassSortInput& input, ForwardRenderObject* objects, uint32_t count)
{
    if (count < 2)
        return;
    dynamic_array<PrePassSortEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(count);
    uint64_t differences[4] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i] = MakeSortEntry(*input.nodes, input.distanceSorting, objects[i], i);
        for (int w = 0; w < 4; ++w)
            differences[w] |= entries[i].words[w] ^ entries[0].words[w];
    }
    const uint32_t varying = VaryingWords(differences);
    if (__builtin_popcount(varying) > 2)
    {
        PermuteBySortedEntries(entries, [](const PrePassSortEntry& a, const PrePassSortEntry& b) { return SortEntryLess(a, b); }, objects, count);
        return;
    }
    const int firstWord = varying != 0 ? __builtin_ctz(varying) : -1;
    const uint32_t rest = varying != 0 ? varying & (varying - 1) : 0u;
    const int secondWord = rest != 0 ? __builtin_ctz(rest) : -1;
    const VaryingBits firstBits = firstWord >= 0 ? VaryingBitsOf(differences[firstWord]) : VaryingBits{0, 0};
    const VaryingBits secondBits = secondWord >= 0 ? VaryingBitsOf(differences[secondWord]) : VaryingBits{0, 0};
    if (firstBits.count + secondBits.count <= 64)
    {
        // Both words' varying bits fit one key, the earlier word's above the later's: comparing
        // keys answers as comparing the two words one after the other. (With a first word
        // varying, the second has at most 63 bits here.)
        dynamic_array<KeyedSortEntry> keyed(kMemTempAlloc);
        keyed.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const PrePassSortEntry& entry = entries[i];
            const uint64_t high = firstWord >= 0 ? TakeBits(entry.words[firstWord], firstBits) : 0u;
            const uint64_t low = secondWord >= 0 ? TakeBits(entry.words[secondWord], secondBits) : 0u;
            keyed[i] = KeyedSortEntry{secondBits.count > 0 ? (high << secondBits.count) | low : high, entry.object};
        }
        PermuteBySortedEntries(keyed, [](const KeyedSortEntry& a, const KeyedSortEntry& b) { return a.key < b.key; }, objects, count);
        return;
    }
    dynamic_array<ShortSortEntry> shortEntries(kMemTempAlloc);
    shortEntries.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const PrePassSortEntry& entry = entries[i];
        shortEntries[i] = ShortSortEntry{firstWord >= 0 ? entry.words[firstWord] : 0u, secondWord >= 0 ? entry.words[secondWord] : 0u, entry.object};
    }
    PermuteBySortedEntries(
        shortEntries, [](const ShortSortEntry& a, const ShortSortEntry& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; },
        objects, count);
}
