/*
 * Maintains the short per-scene lists of index ranges, searched linearly by scene handle.
 */
#include "Runtime/Scene/Lightmaps/SceneIndexRange.h"

int32_t FindRange(const SceneIndexRangeList& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    return -1;
}

void ResetRangeList(int32_t sceneHandle, int32_t count, SceneIndexRangeList& ranges)
{
    if (count == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneIndexRange{sceneHandle, 0, count});
}

// The caller passes the array's size from before its own append as first. Capacity grows 1, 2, 4,
// 8, so repeated appends seldom reallocate.
void AppendRange(int32_t sceneHandle, int32_t first, int32_t count, SceneIndexRangeList& ranges)
{
    if (ranges.size() == ranges.capacity())
        ranges.reserve(ranges.capacity() == 0 ? 1 : 2 * ranges.capacity());
    ranges.push_back(SceneIndexRange{sceneHandle, first, count});
}
