/*
 * Gives each cache record its handle and governs how it ends: the last Release destroys it, and
 * the destructor stops the index thread before it unlocks the folders still in use.
 */
#include "Modules/AssetBundle/BundleCache.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Handles run 0, 1, 2, ... in the order of construction and are never given twice.
int32_t s_NextHandle = 0;

int32_t TakeHandle()
{
    int32_t handle = s_NextHandle;
    s_NextHandle = handle + 1;
    return handle;
}
} // namespace

BundleCache::BundleCache() : BundleCache(kMemDefault)
{
}

BundleCache::BundleCache(MemLabelIdentifier label) : memoryLabel(label), handle(TakeHandle()), name(kMemString), path(kMemString)
{
}

BundleCache::~BundleCache()
{
    // The wait comes before the mutex is taken, because the index thread needs that mutex to file
    // entries and could otherwise never finish.
    ready.store(true, std::memory_order_release);
    indexThread.WaitForExit(true);
    Mutex::AutoLock lock(mutex);
    for (auto& folder : lockedFolders)
        ReleaseLockFile(folder.second);
    lockedFolders.clear();
}

void BundleCache::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    MemLabelIdentifier label = memoryLabel;
    BundleCache* self = this;
    TOVAN_DELETE(self, label);
}

core::string BundleCache::GetUserCacheFolder()
{
    return GetUserCachePath();
}
