#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include <algorithm>
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/Prefetch.h"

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

// The words of an object that is not statically batched, with its node's parts (the lightmaps
// in the low half of word 1, the variant word in the low 16 bits of word 3) left zero.
__attribute__((always_inline)) inline void MakeUnbatchedObjectWords(bool distanceSorting, const ForwardRenderObject& object, uint64_t (&words)[4])
{
    const uint32_t bucket = distanceSorting ? uint32_t(object.distanceKey) >> 24 : 0u;
    words[0] = (uint64_t(object.sortingKey) << 32) | (uint64_t(uint16_t(object.renderQueue) ^ 0x8000u) << 16) | 1u;
    words[1] = uint64_t(bucket) << 32;
    words[2] = (uint64_t(object.materialKey) << 32) | uint32_t(~object.subMeshAndBatch);
    words[3] = uint64_t(~OrderedFloatBits(object.distanceKey)) << 32;
}

// Inlined into the gathering loops, which keep the words in registers: an entry built in memory
// and copied would be read back in wide loads straight after its narrow stores, which stall.
__attribute__((always_inline)) inline void MakeSortWords(const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject& object,
                                                         uint64_t (&words)[4])
{
    const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
    if (node.rendererData.staticBatchInfo.subMeshCount == 0)
    {
        MakeUnbatchedObjectWords(distanceSorting, object, words);
        words[1] |= uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
        words[3] |= uint16_t(~uint16_t(node.variantWord));
        return;
    }
    words[0] = (uint64_t(object.sortingKey) << 32) | (uint64_t(uint16_t(object.renderQueue) ^ 0x8000u) << 16);
    words[1] = (uint64_t(object.materialKey) << 32) | (uint32_t(node.meshIndex) ^ 0x80000000u);
    words[2] = node.rendererData.staticBatchInfo.firstSubMesh;
    words[3] = 0;
}

PrePassSortEntry MakeSortEntry(const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject& object, uint32_t index)
{
    PrePassSortEntry entry;
    MakeSortWords(nodes, distanceSorting, object, entry.words);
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

// A key with the object's index in the bits below it, when both fit one word: half the size of a
// keyed entry to move. Comparisons look at the key bits only, so ties answer as for keyed entries.
struct PackedKeyLess
{
    int indexBits;
    bool operator()(uint64_t a, uint64_t b) const { return (a >> indexBits) < (b >> indexBits); }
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

// Puts each object where the sorted entries say, following each cycle of the permutation with
// one record held aside: no second list to fill and copy back. A placed position's source becomes
// its own index.
void PermuteInPlace(ForwardRenderObject* objects, uint32_t* source, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (source[i] == i)
            continue;
        const ForwardRenderObject held = objects[i];
        uint32_t j = i;
        while (source[j] != i)
        {
            const uint32_t from = source[j];
            objects[j] = objects[from];
            source[j] = j;
            j = from;
        }
        objects[j] = held;
        source[j] = j;
    }
}

// A word every entry shares decides no comparison: comparing only the varying ones, in their
// order, answers every pair as the whole entries do. std::sort then makes the same moves on the
// shorter entries and leaves the objects, ties included, in the same order.
template <class Entry, class Less, class ObjectOf>
void PermuteBySortedEntries(dynamic_array<Entry>& entries, Less less, ObjectOf objectOf, ForwardRenderObject* objects, uint32_t count)
{
    std::sort(entries.begin(), entries.end(), less);
    dynamic_array<uint32_t> source(kMemTempAlloc);
    source.resize_uninitialized(count);
    if (source.size() != count)
        return;
    for (uint32_t i = 0; i < count; ++i)
        source[i] = objectOf(entries[i]);
    PermuteInPlace(objects, source.data(), count);
}

uint32_t ObjectOfEntry(const PrePassSortEntry& entry) { return entry.object; }
uint32_t ObjectOfShortEntry(const ShortSortEntry& entry) { return entry.object; }
uint32_t ObjectOfKeyedEntry(const KeyedSortEntry& entry) { return entry.object; }

// The sort reads a few words of each object's node, in the list's order, which is the nodes'
// order unless something reordered it: the lines are fetched some objects ahead, in both passes
// (the thread may have moved to another core's cache in between).
const uint32_t kPrefetchSortNodesAhead = 8;

void PrefetchSortNode(const RenderNodeQueue& nodes, const ForwardRenderObject* objects, uint32_t i, uint32_t count)
{
    if (i >= count)
        return;
    const RenderNode& node = nodes.GetNode(uint32_t(objects[i].nodeIndex));
    const char* first = reinterpret_cast<const char*>(&node.rendererData.staticBatchInfo);
    const char* end = reinterpret_cast<const char*>(&node.variantWord) + sizeof(node.variantWord);
    PrefetchBytes(first, size_t(end - first));
}

// Fills a list of `count` entries, one per object from its words; false (the allocator has
// reported it) when the list could not be had. Without `readNodes` every object is unbatched and
// the bits its node gives do not vary, so the words are made from the objects alone.
template <bool readNodes, class Entry, class MakeEntry>
bool FillEntriesFrom(dynamic_array<Entry>& entries, const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject* objects,
                     uint32_t count, MakeEntry makeEntry)
{
    entries.resize_uninitialized(count);
    if (entries.size() != count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t words[4];
        if (readNodes)
        {
            PrefetchSortNode(nodes, objects, i + kPrefetchSortNodesAhead, count);
            MakeSortWords(nodes, distanceSorting, objects[i], words);
        }
        else
            MakeUnbatchedObjectWords(distanceSorting, objects[i], words);
        entries[i] = makeEntry(words, i);
    }
    return true;
}

template <class Entry, class MakeEntry>
bool FillEntries(dynamic_array<Entry>& entries, bool readNodes, const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject* objects,
                 uint32_t count, MakeEntry makeEntry)
{
    return readNodes ? FillEntriesFrom<true>(entries, nodes, distanceSorting, objects, count, makeEntry)
                     : FillEntriesFrom<false>(entries, nodes, distanceSorting, objects, count, makeEntry);
}

// The node's parts of the words: the batched bit of word 0, the lightmaps in word 1 and the
// variant word in word 3 (a batched object's words all come from its node).
const uint64_t kNodeBitsOfWord0 = 1u;
const uint64_t kNodeBitsOfWord1 = 0xFFFFFFFFu;
const uint64_t kNodeBitsOfWord3 = 0xFFFFu;
}

void SortPrePassObjects(const PrePassSortInput& input, ForwardRenderObject* objects, uint32_t count)
{
    if (count < 2)
        return;
    const RenderNodeQueue& nodes = *input.nodes;
    const bool distanceSorting = input.distanceSorting;
    // A first pass finds the bits in which the words vary and stores nothing; a second one, over
    // nodes the first has brought into the cache, builds the entries in the shortest form those
    // bits allow, so that the only list written is the one sorted. Four scalars rather than an
    // array: a loop over the words is turned into wide loads of what was just stored word by word.
    uint64_t head[4];
    MakeSortWords(nodes, distanceSorting, objects[0], head);
    uint64_t difference0 = 0, difference1 = 0, difference2 = 0, difference3 = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        PrefetchSortNode(nodes, objects, i + kPrefetchSortNodesAhead, count);
        uint64_t words[4];
        MakeSortWords(nodes, distanceSorting, objects[i], words);
        difference0 |= words[0] ^ head[0];
        difference1 |= words[1] ^ head[1];
        difference2 |= words[2] ^ head[2];
        difference3 |= words[3] ^ head[3];
    }
    const uint64_t differences[4] = {difference0, difference1, difference2, difference3};
    // The second pass reads the nodes again only when their bits decide something.
    const bool readNodes = (head[0] & kNodeBitsOfWord0) == 0 || (difference0 & kNodeBitsOfWord0) != 0 || (difference1 & kNodeBitsOfWord1) != 0 ||
                           (difference3 & kNodeBitsOfWord3) != 0;
    const uint32_t varying = VaryingWords(differences);
    if (__builtin_popcount(varying) > 2)
    {
        dynamic_array<PrePassSortEntry> entries(kMemTempAlloc);
        const auto whole = [](const uint64_t (&words)[4], uint32_t i) {
            PrePassSortEntry entry;
            for (int w = 0; w < 4; ++w)
                entry.words[w] = words[w];
            entry.object = i;
            return entry;
        };
        if (FillEntries(entries, readNodes, nodes, distanceSorting, objects, count, whole))
            PermuteBySortedEntries(
                entries, [](const PrePassSortEntry& a, const PrePassSortEntry& b) { return SortEntryLess(a, b); }, ObjectOfEntry, objects, count);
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
        const auto keyOf = [&](const uint64_t (&words)[4]) {
            const uint64_t high = firstWord >= 0 ? TakeBits(words[firstWord], firstBits) : 0u;
            const uint64_t low = secondWord >= 0 ? TakeBits(words[secondWord], secondBits) : 0u;
            return secondBits.count > 0 ? (high << secondBits.count) | low : high;
        };
        const int indexBits = 32 - __builtin_clz(count - 1);
        if (firstBits.count + secondBits.count + indexBits <= 64)
        {
            dynamic_array<uint64_t> packed(kMemTempAlloc);
            const auto pack = [&](const uint64_t (&words)[4], uint32_t i) { return (keyOf(words) << indexBits) | i; };
            const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
            if (FillEntries(packed, readNodes, nodes, distanceSorting, objects, count, pack))
                PermuteBySortedEntries(
                    packed, PackedKeyLess{indexBits}, [indexMask](uint64_t entry) { return uint32_t(entry & indexMask); }, objects, count);
            return;
        }
        dynamic_array<KeyedSortEntry> keyed(kMemTempAlloc);
        const auto key = [&](const uint64_t (&words)[4], uint32_t i) { return KeyedSortEntry{keyOf(words), i}; };
        if (FillEntries(keyed, readNodes, nodes, distanceSorting, objects, count, key))
            PermuteBySortedEntries(
                keyed, [](const KeyedSortEntry& a, const KeyedSortEntry& b) { return a.key < b.key; }, ObjectOfKeyedEntry, objects, count);
        return;
    }
    dynamic_array<ShortSortEntry> shortEntries(kMemTempAlloc);
    const auto pair = [&](const uint64_t (&words)[4], uint32_t i) {
        return ShortSortEntry{firstWord >= 0 ? words[firstWord] : 0u, secondWord >= 0 ? words[secondWord] : 0u, i};
    };
    if (FillEntries(shortEntries, readNodes, nodes, distanceSorting, objects, count, pair))
        PermuteBySortedEntries(
            shortEntries, [](const ShortSortEntry& a, const ShortSortEntry& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; },
            ObjectOfShortEntry, objects, count);
}
