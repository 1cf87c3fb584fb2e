#pragma once
// Which part of an array one loaded scene contributed: the lightmaps of the lightmap settings and
// the systems of the realtime-GI scene mapping are both kept per scene this way.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct SceneIndexRange
{
    int32_t sceneHandle;
    int32_t first;
    int32_t count;
};

typedef dynamic_array<SceneIndexRange> SceneIndexRangeList;

// Index of the first range of the scene, or -1.
int32_t FindRange(const SceneIndexRangeList& ranges, int32_t sceneHandle);
// Replaces the list by the one range {scene, 0, count}; a count of 0 leaves the list as it was.
void ResetRangeList(int32_t sceneHandle, int32_t count, SceneIndexRangeList& ranges);
// Appends one range, doubling the capacity (starting at 1) when it is short.
void AppendRange(int32_t sceneHandle, int32_t first, int32_t count, SceneIndexRangeList& ranges);

// A remap word: low 32 bits the first index that moves, high 32 bits the (non-positive) shift.
// Indices from the threshold up to kLastShiftableLightmapIndex move; 0xFFFE and 0xFFFF are
// special values that never do.
const uint64_t kNoIndexRemap = 0xFFFFFFFFu;
const uint16_t kLastShiftableLightmapIndex = 0xFFFD;
inline uint64_t MakeIndexRemap(uint32_t threshold, int32_t shift)
{
    return uint64_t(threshold) | (uint64_t(uint32_t(shift)) << 32);
}
inline uint32_t GetRemapThreshold(uint64_t remap) { return uint32_t(remap); }
inline int32_t GetRemapShift(uint64_t remap) { return int32_t(uint32_t(remap >> 32)); }
inline uint16_t ApplyIndexRemap(uint64_t remap, uint16_t index)
{
    if (index < GetRemapThreshold(remap) || index > kLastShiftableLightmapIndex)
        return index;
    return uint16_t(index + GetRemapShift(remap));
}
