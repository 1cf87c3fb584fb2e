/*
 * Builds the path index of a clip set in a single allocation: the record, then the hash table, the
 * distinct paths and each binding's position among them. PlacePath gives a path its position on
 * first sight and returns the same one for repeats, so paths A, B, A yield positions 0, 1, 0 and a
 * pathCount of 2. Find in the header follows the same probe sequence, so both must use Slot and
 * step alike.
 */
#include "Modules/Animation/Bindings/ClipSetPathIndex.h"
#include <algorithm>
#include <atomic>
#include <new>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Memory/Alignment.h"

namespace
{
// The position of `path`, added when new.
uint32_t PlacePath(ClipSetPathIndex& index, uint32_t path)
{
    uint32_t slot = index.Slot(path);
    for (; index.table[slot] >= 0; slot = (slot + 1) & index.tableMask)
        if (index.paths[index.table[slot]] == path)
            return uint32_t(index.table[slot]);
    index.table[slot] = int32_t(index.pathCount);
    index.paths[index.pathCount] = path;
    return index.pathCount++;
}
}

ClipSetPathIndex* CreateClipSetPathIndex(const AnimatorClipSet& set, AnimationAllocator& allocator)
{
    const size_t transforms = size_t(set.transformBindingCount);
    const size_t floats = size_t(set.floatBindingCount);
    const size_t objectReferences = size_t(set.objectReferenceBindingCount);
    const size_t bindings = transforms + floats + objectReferences;
    // At most half full, so that a probe ends soon.
    size_t tableSize = 8;
    // 5 bindings get 16 slots and 4 get 8. Without a free slot, the probe for an absent path would
    // never end.
    while (tableSize < 2 * bindings)
        tableSize *= 2;

    const size_t tableOffset = AlignUp(sizeof(ClipSetPathIndex), alignof(int32_t));
    // Everything after the table offset is made of 4-byte integers, so no further padding is
    // needed. The paths get room for every binding, as all may differ.
    const size_t pathsOffset = tableOffset + tableSize * sizeof(int32_t);
    const size_t positionsOffset = pathsOffset + bindings * sizeof(uint32_t);
    const size_t size = positionsOffset + bindings * sizeof(uint32_t);
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, alignof(ClipSetPathIndex)));
    if (block == nullptr)
        return nullptr;
    static std::atomic<uint64_t> s_NextSerial{1};
    ClipSetPathIndex* index = new (block) ClipSetPathIndex();
    // Counting starts at 1 because 0 stands for no index. Relaxed order is enough, since only
    // uniqueness matters.
    index->serial = s_NextSerial.fetch_add(1, std::memory_order_relaxed);
    index->tableMask = uint32_t(tableSize - 1);
    index->table = reinterpret_cast<int32_t*>(block + tableOffset);
    // Must come before the first PlacePath: 0 is a valid position, so empty slots need a negative
    // mark.
    std::fill(index->table, index->table + tableSize, -1);
    index->paths = reinterpret_cast<uint32_t*>(block + pathsOffset);
    uint32_t* positions = reinterpret_cast<uint32_t*>(block + positionsOffset);
    index->transformPaths = positions;
    index->floatPaths = positions + transforms;
    index->objectReferencePaths = positions + transforms + floats;
    for (size_t j = 0; j < transforms; ++j)
        index->transformPaths[j] = PlacePath(*index, set.transformBindings[j].path);
    for (size_t i = 0; i < floats; ++i)
        index->floatPaths[i] = PlacePath(*index, set.floatBindings[i].path);
    for (size_t i = 0; i < objectReferences; ++i)
        index->objectReferencePaths[i] = PlacePath(*index, set.objectReferenceBindings[i].path);
    return index;
}

void DestroyClipSetPathIndex(ClipSetPathIndex* index, AnimationAllocator& allocator)
{
    if (index == nullptr)
        return;
    // The arrays lie in the record's own block and go with it.
    index->~ClipSetPathIndex();
    allocator.Deallocate(index);
}
