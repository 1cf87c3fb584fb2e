/*
 * Logs why animation data got no memory; callers still have to handle the null result.
 */
#include "Runtime/Animation/BlobTransfer.h"

namespace blob_detail
{
void ReportMissingAllocator()
{
    ErrorString("Animation data was transferred without an allocator; nothing was allocated.");
}

void ReportAllocationFailure(const char* name, uint64_t count, uint64_t elementSize)
{
    // uint64_t may be unsigned long, so the casts match %llu.
    ErrorStringFormat("Could not allocate %llu elements of %llu bytes for '%s' while reading animation data.",
        (unsigned long long)count, (unsigned long long)elementSize, name);
}
}
