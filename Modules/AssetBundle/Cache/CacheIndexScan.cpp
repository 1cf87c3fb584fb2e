/*
 * Totals the file sizes in a cache's folders to rebuild its index on a worker thread, and finds
 * the cache folders under the root. StartIndexScan resets a record and starts
 * ReadCacheIndexThread, which walks the disk, feeds the totals to the record and then publishes
 * ready. ScanCacheFolders makes one such record per folder and deletes the expired ones; start-up
 * runs it without scans, the kept list with them. Each record left in the array carries a
 * reference that the array's holder must release.
 */
#include "Modules/AssetBundle/Cache/CacheIndexScan.h"
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The walk reads the directories itself rather than through the file system's listing: cache
// folders are on the local disk, the entry types come with the listing, and each file is looked
// at once (by its directory, not by its whole path) for its size.
void CollectFolderSizesAt(int parentFd, const char* name, const core::string& folder, FolderSizeMap& sizes, bool topLevel, int depth)
{
    if (depth > kMaxScanDepth)
        return;
    // A link inside the cache is neither walked nor counted: it may lead anywhere. The cache's
    // own folder may be reached through one.
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0));
    if (fd < 0)
        return;
    // On success the stream owns fd and closedir closes it too; only on failure is it still ours
    // to close.
    DIR* directory = fdopendir(fd);
    if (directory == nullptr)
    {
        close(fd);
        return;
    }
    int64_t total = 0;
    while (const dirent* item = readdir(directory))
    {
        const char* entryName = item->d_name;
        if (strcmp(entryName, ".") == 0 || strcmp(entryName, "..") == 0)
            continue;
        // At the top level only sub-folders count, and hidden ones are not the cache's.
        if (topLevel && entryName[0] == '.')
            continue;
        unsigned char type = item->d_type;
        struct stat info;
        // Below the top level a file needs the stat for its size; a directory or link needs it
        // only when the listing gives no type. So info is filled whenever st_size is read further
        // down.
        const bool needsStat = type == DT_UNKNOWN || (!topLevel && type != DT_DIR && type != DT_LNK);
        if (needsStat)
        {
            if (fstatat(fd, entryName, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK)
            continue;
        if (type == DT_DIR)
        {
            // Each level keeps its descriptor open while the deeper ones are walked, so the depth
            // limit also bounds how many are open at once.
            CollectFolderSizesAt(fd, entryName, JoinPath(folder, core::string(entryName)), sizes, false, depth + 1);
            continue;
        }
        if (!topLevel)
            total += static_cast<int64_t>(info.st_size);
    }
    closedir(directory);
    // Files of 10 and 20 bytes in "c/a/h" give "c/a/h" -> 30, while "c/a", holding just that
    // sub-folder, gets no entry.
    if (total != 0)
        sizes.emplace(folder, total);
}
} // namespace

bool CollectFolderSizes(const core::string& folder, FolderSizeMap& sizes, bool topLevel)
{
    CollectFolderSizesAt(AT_FDCWD, folder.c_str(), folder, sizes, topLevel, 0);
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
    // Reached after an early break as well, so ready is set even when the thread was told to quit.
    Mutex::AutoLock lock(cache.mutex);
    cache.WriteInfoFileIfWritable(false);
    cache.ready.store(true, std::memory_order_release);
    return nullptr;
}

void BundleCache::StartIndexScan(bool scan)
{
    expirationTime = GetCurrentTime() + expirationDelay;
    int64_t leastRecentlyUsed = 0;
    // Overwrites the default expiration just set when "__info" has a first line: with time 1000
    // and delay 500 the default is 1500, and a stored 1200 replaces it. Without the file the
    // default stands.
    ReadCacheInfoFile(path, expirationTime, leastRecentlyUsed);
    if (!scan)
    {
        ready.store(true, std::memory_order_release);
        return;
    }
    // Must be false before the thread starts: its loop stops as soon as it sees ready set and
    // would index nothing.
    ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(mutex);
        spaceOccupied = 0;
        entries.clear();
    }
    indexThread.SetName("ReadCacheIndex");
    // Without a thread nobody else would set ready, so the cache counts as ready with an empty
    // index.
    if (!indexThread.Run(&ReadCacheIndexThread, this))
        ready.store(true, std::memory_order_release);
}

void ScanCacheFolders(dynamic_array<BundleCache*>& caches, bool scans)
{
    // Drops the pointers without releasing the records, so the caller must have released earlier
    // ones.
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
        // The expiration is known here even without scans, because StartIndexScan reads "__info"
        // first. A folder expiring at this very second is kept.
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
    // The deleting happens inside the scan; the records that come back are the survivors and are
    // merely released.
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
    // Null makes the next GetCacheFoldersOnDisk scan the disk again; references it returned
    // earlier are dead from here on.
    s_CacheFoldersOnDisk = nullptr;
}
