#include "Modules/TextRendering/TextMeshCache.h"

#include "Modules/TextRendering/Fonts/FontImpl.h"

namespace
{
uint32_t s_FlushCount = 0;
} // namespace

void FlushTextMeshCache()
{
    ++s_FlushCount;
}

void AgeTextMeshCache()
{
}

uint32_t GetTextMeshCacheFlushCount()
{
    return s_FlushCount;
}

void RefreshAllTextMeshes()
{
    // Every TextMesh regenerates here once text meshes exist; the cache goes first.
    FlushTextMeshCache();
}
