#include "Modules/AssetBundle/Cache/CacheIndexScan.h"
#include <sys/stat.h>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
dynamic_array<BundleCache*>* s_CacheFoldersOnDisk = nullptr;

const int kMaxScanDepth = 64;

void CollectFolderSizesAt(const core::string& folder, FolderSizeMap& sizes, bool topLevel, int depth)
{
    dynamic_array<FileSystemEntry> listed(kMemDynamicArray);
    uint32_t filter = topLevel ? (kEnumerateSkipHiddenFiles | kEnumerateSkipFiles) : kEnumerateAll;
    if (depth > kMaxScanDepth || !GetFileSystem()->Enumerate(folder.c_str(), listed, false, filter))
        return;
    int64_t total = 0;
    for (const FileSystemEntry& entry : listed)
    {
        // A link is neither walked nor counted: it may lead anywhere.
        if (entry.isSymbolicLink)
            continue;
        if (entry.isDirectory)
        {
            CollectFolderSizesAt(core::string(entry.path), sizes, false, depth + 1);
            continue;
        }
        if (topLevel)
            continue;
        // Cache folders are on the local disk: a plain lstat, not a file entry bound per file.
        struct stat info;
        if (lstat(entry.path, &info) == 0)
            total += static_cast<int64_t>(info.st_size);
    }
    if (total != 0)
        sizes.emplace(folder, total);
}
} // namespace

bool CollectFolderSizes(const core::string& folder, FolderSizeMap& sizes, bool topLevel)
{
    CollectFolderSizesAt(folder, sizes, topLevel, 0);
    return true;
}

void* ReadCacheIndexThread(void* argument)
{
    BundleCache& cache = *static_cast<BundleCache*>(argument);
    FolderSizeMap sizes;
    CollectFolderSizes(cache.path, sizes, true);
    for (const auto& folder : sizes)
    {
        if (cache.ready.load(std::memory_order_acquire))
            break;
        cache.AddIndexEntry(folder.first, folder.second);
        if (cache.indexThread.IsQuitSignaled())
            break;
    }
    Mutex::AutoLock lock(cache.mutex);
    cache.WriteInfoFileIfWritable(false);
    cache.ready.store(true, std::memory_order_release);
    return nullptr;
}

void BundleCache::StartIndexScan(bool scan)
{
    expirationTime = GetCurrentTime() + expirationDelay;
    int64_t leastRecentlyUsed = 0;
    ReadCacheInfoFile(path, expirationTime, leastRecentlyUsed);
    if (!scan)
    {
        ready.store(true, std::memory_order_release);
        return;
    }
    ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(mutex);
        spaceOccupied = 0;
        entries.clear();
    }
    indexThread.SetName("ReadCacheIndex");
    if (!indexThread.Run(&ReadCacheIndexThread, this))
        ready.store(true, std::memory_order_release);
}

void ScanCacheFolders(dynamic_array<BundleCache*>& caches, bool scans)
{
    caches.clear_dealloc();
    core::string root = GetCacheRootPath(core::string(), false);
    FileEntryData rootEntry(root.c_str());
    if (!rootEntry.IsExistingDirectory())
        return;
    dynamic_array<FileSystemEntry> listed(kMemDynamicArray);
    if (!GetFileSystem()->Enumerate(root.c_str(), listed, false, kEnumerateSkipFiles))
        return;
    for (const FileSystemEntry& entry : listed)
    {
        core::string name = GetLastPathComponent(core::string(entry.path));
        if (entry.isSymbolicLink || !entry.isDirectory || name == "Temp")
            continue;
        BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        cache->name = name;
        cache->path = JoinPath(root, name);
        cache->maximumAvailableDiskSpace = 0;
        cache->StartIndexScan(scans);
        if (cache->expirationTime < GetCurrentTime())
        {
            GetFileSystem()->Delete(cache->path.c_str(), true);
            cache->Release();
            continue;
        }
        caches.push_back(cache);
    }
}

void DeleteExpiredCacheFolders()
{
    dynamic_array<BundleCache*> caches(kMemDynamicArray);
    ScanCacheFolders(caches, false);
    for (BundleCache* cache : caches)
        cache->Release();
}

const dynamic_array<BundleCache*>& GetCacheFoldersOnDisk()
{
    if (s_CacheFoldersOnDisk == nullptr)
    {
        s_CacheFoldersOnDisk = TOVAN_NEW(dynamic_array<BundleCache*>, kMemDefault)(kMemDynamicArray);
        ScanCacheFolders(*s_CacheFoldersOnDisk, true);
    }
    return *s_CacheFoldersOnDisk;
}

void ReleaseCacheFoldersOnDisk()
{
    if (s_CacheFoldersOnDisk == nullptr)
        return;
    for (BundleCache* cache : *s_CacheFoldersOnDisk)
        cache->Release();
    TOVAN_DELETE(s_CacheFoldersOnDisk, kMemDefault);
    s_CacheFoldersOnDisk = nullptr;
}
