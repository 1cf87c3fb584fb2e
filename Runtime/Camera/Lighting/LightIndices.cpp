/*
 * Reads and rewrites the light lists that a cull keeps for its objects, stored back to back in one
 * entry array and delimited by an array of offsets. Counting, uploading and renaming first get the
 * shared data through CompletedSharedData, so a running job is finished before the entries are
 * touched. Renaming can remove entries, so it compacts the array and then moves the offsets to
 * match.
 */
#include "Runtime/Camera/Lighting/LightIndices.h"
#include <algorithm>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Uploads up to this many bytes go through the stack.
const size_t kStackScratchBytes = 1996;
// Strips the top bit of a stored offset and leaves the position in the entry array: 0x80000005
// reads as 5.
const uint32_t kOffsetMask = 0x7FFFFFFFu;

// The shared per-cull data with its per-object lists complete, or null when the cull has none.
CullResultsSharedData* CompletedSharedData(CullResults& cull)
{
    CullResultsSharedData* shared = cull.GetSharedData();
    if (shared != nullptr && !shared->perObjectLightFence.IsEmpty())
        SyncJobFence(shared->perObjectLightFence);
    return shared;
}
}

int32_t GetLightIndicesCount(CullResults& cull)
{
    CullResultsSharedData* shared = CompletedSharedData(cull);
    return shared != nullptr ? int32_t(shared->perObjectLightEntries.size()) : 0;
}

void FillLightIndices(CullResults& cull, LightIndexBuffer* buffer)
{
    CullResultsSharedData* shared = CompletedSharedData(cull);
    const size_t count = shared != nullptr ? shared->perObjectLightEntries.size() : 0;
    // The size check comes before the test for an empty list, so a null buffer logs the error even
    // when there is nothing to upload.
    const uint64_t needed = uint64_t(count) * sizeof(int32_t);
    // 64-bit: a large count times a large stride must not wrap into a small size.
    if (buffer == nullptr || buffer->GetCount() < 0 || buffer->GetStride() < 0 ||
        uint64_t(buffer->GetCount()) * uint64_t(buffer->GetStride()) < needed)
    {
        ErrorString("FillLightIndices Compute buffer size must be big enough to hold the full light index count.");
        return;
    }
    if (count == 0)
        return;
    int32_t stackScratch[kStackScratchBytes / sizeof(int32_t)];
    // The stack array holds 499 indices (1996 / 4); 500 indices need 2000 bytes and go to the
    // temporary heap.
    int32_t* indices = needed <= kStackScratchBytes ? stackScratch : static_cast<int32_t*>(TOVAN_MALLOC(kMemTempAlloc, size_t(needed)));
    for (size_t i = 0; i < count; ++i)
        indices[i] = shared->perObjectLightEntries[i].lightIndex;
    buffer->SetData(indices, size_t(needed), 0);
    if (indices != stackScratch)
        TOVAN_FREE(kMemTempAlloc, indices);
}

dynamic_array<int32_t> GetLightIndexMap(const CullResults& cull)
{
    return cull.lightIndexMap;
}

void SetLightIndexMap(CullResults& cull, const int32_t* map, size_t count)
{
    // The map is stored even when the cull has no lists to rewrite.
    cull.lightIndexMap.resize_uninitialized(count);
    std::copy(map, map + count, cull.lightIndexMap.begin());
    CullResultsSharedData* shared = CompletedSharedData(cull);
    if (shared == nullptr || shared->perObjectLightEntries.empty())
        return;

    dynamic_array<PerObjectLightEntry>& entries = shared->perObjectLightEntries;
    // One element more than there are entries, because a range may end at entryCount. With lights
    // 0, 1, 2, 1 and the map {2, -1, 0}, the entries become 2, 0 and keptBefore is 0, 1, 1, 2, 2.
    const size_t entryCount = entries.size();
    // keptBefore[j]: how many of the first j entries survive.
    dynamic_array<uint32_t> keptBefore(entryCount + 1, kMemTempAlloc);
    dynamic_array<PerObjectLightEntry> rewritten(shared->perObjectLightEntries.get_memory_label());
    rewritten.reserve(entryCount);
    bool uncovered = false;
    for (size_t j = 0; j < entryCount; ++j)
    {
        keptBefore[j] = uint32_t(rewritten.size());
        const int32_t light = entries[j].lightIndex;
        // A negative index in an entry counts as uncovered too, and must be caught before it
        // indexes the map.
        if (light < 0 || size_t(light) >= count)
        {
            uncovered = true;
            continue;
        }
        const int32_t renamed = map[light];
        if (renamed >= 0)
            rewritten.push_back(PerObjectLightEntry{renamed, entries[j].importance});
    }
    keptBefore[entryCount] = uint32_t(rewritten.size());
    if (uncovered)
        WarningString("SetLightIndexMap: the map does not cover every visible light; lights without an entry are removed from the per-object light lists.");
    entries.swap(rewritten);

    dynamic_array<uint32_t>& offsets = shared->perObjectLightOffsets;
    const size_t offsetCount = offsets.size();
    if (offsetCount == 0)
        return;
    uint32_t running = 0;
    // Clamping to entryCount keeps every lookup in keptBefore within its bounds.
    uint32_t low = std::min<uint32_t>(offsets[0] & kOffsetMask, uint32_t(entryCount));
    offsets[0] = 0;
    for (size_t k = 1; k < offsetCount; ++k)
    {
        // The old offset is read before line k is overwritten, and low carries it to the next
        // round. In the example above, offsets 0, 2, 4 become 0, 1, 2. A range that runs backwards
        // counts as empty.
        const uint32_t high = std::min<uint32_t>(offsets[k] & kOffsetMask, uint32_t(entryCount));
        const uint32_t kept = high > low ? keptBefore[high] - keptBefore[low] : 0;
        running += kept;
        offsets[k] = running;
        low = high;
    }
}
