/*
 * Fronts the generator's cache with flush, ageing and a flush counter, and keeps a small fixed
 * table of functions that rebuild text after the cache is emptied.
 */
#include "Modules/TextRendering/TextMeshCache.h"

#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
uint32_t s_FlushCount = 0;
const int kMaxRefreshFunctions = 8;
TextMeshRefreshFunction s_Refreshes[kMaxRefreshFunctions] = {};
} // namespace

void RegisterTextMeshRefresh(TextMeshRefreshFunction refresh)
{
    // The whole table is searched before a slot is taken, because unregistering leaves gaps and a
    // duplicate may sit behind one.
    for (TextMeshRefreshFunction& slot : s_Refreshes)
        if (slot == refresh)
            return;
    for (TextMeshRefreshFunction& slot : s_Refreshes)
    {
        if (slot == nullptr)
        {
            slot = refresh;
            return;
        }
    }
    ErrorString("Text mesh refresh registration failed: every slot is taken.");
}

void UnregisterTextMeshRefresh(TextMeshRefreshFunction refresh)
{
    for (TextMeshRefreshFunction& slot : s_Refreshes)
        if (slot == refresh)
            slot = nullptr;
}

void FlushTextMeshCache()
{
    ++s_FlushCount;
    TextMeshGenerator::Flush();
}

void AgeTextMeshCache()
{
    TextMeshGenerator::GarbageCollect();
}

uint32_t GetTextMeshCacheFlushCount()
{
    return s_FlushCount;
}

void RefreshAllTextMeshes()
{
    // Flushing must come first, or the refresh functions could be given cached meshes from before
    // the flush.
    FlushTextMeshCache();
    for (TextMeshRefreshFunction refresh : s_Refreshes)
        if (refresh != nullptr)
            refresh();
}
