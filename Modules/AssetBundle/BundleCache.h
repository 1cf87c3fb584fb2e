#pragma once
// The in-memory record of one folder of the asset-bundle download cache: its name and folder, the
// handle by which it is found, whether it may be written, its expiration and disk-space figures,
// the index of the bundle folders it holds, the lock files of the folders in use, and the thread
// that reads the index. The bundle cache creates, fills and uses records; this is the record.
//
// Concurrency: records are constructed by one thread at a time (the handle counter is a plain
// integer; the caching manager creates its records under its own mutex, which keeps that rule). refCount changes only atomically, so references may be taken and dropped anywhere.
// entries, lockedFolders and changes of spaceOccupied belong to mutex: the index thread fills them
// while other threads use the cache. ready is set by the index thread when its read ends and by
// the destructor to stop it.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/STLAllocator.h"

class FileEntryData;

class BundleCache
{
public:
    // One indexed bundle folder.
    struct Entry
    {
        core::string path;
        int64_t size = 0;
        // The number written after the last '@' of the folder's name; 0 when there is none.
        uint32_t nameNumber = 0;
        // Seconds since the epoch.
        int64_t lastUsed = 0;
    };
    // Oldest first; an entry with an equal time goes after those already there.
    struct OlderFirst
    {
        bool operator()(const Entry& a, const Entry& b) const { return a.lastUsed < b.lastUsed; }
    };

    static const int64_t kDefaultExpirationTime = 2147483647;
    // 150 days; a delay is never longer.
    static const int32_t kMaxExpirationDelay = 12960000;

    // In memory the creator allocated with TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16).
    BundleCache();
    // The same, for a record allocated under `label`; the last release frees it under that label.
    explicit BundleCache(MemLabelIdentifier label);
    // Stops the index read and releases the locked folders' entries.
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the record and frees it under memoryLabel.
    void Release();

    // The per-user cache folder, as the platform names it.
    static core::string GetUserCacheFolder();

    // Index upkeep. AddIndexEntry deletes, instead of filing, a version unused for longer than the
    // expiration delay.
    void AddIndexEntry(const core::string& folder, int64_t size);
    void TouchIndexEntry(const core::string& folder, int64_t time);
    void RemoveIndexEntry(const core::string& folder);

    // Bytes that may still be written: the quota left, bounded by the disk space of the root.
    uint64_t GetSpaceFree();
    // Evict least recently used versions until the free space (or the quota) reaches size.
    bool MakeRoom(uint64_t size);
    bool MakeRoomInQuota(int64_t size);
    // Evicts versions not used for the last `seconds`; always true.
    bool ClearExpired(int64_t seconds);
    // Deletes the versions and the cache's own "__info", nothing else of the folder.
    bool Clear();
    bool ClearCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepThisHash);
    bool ClearCachedVersion(const core::string& bundleName, const Hash128& hash);
    // Marks a version folder as in use and holds its "__lock" locked.
    void MarkInUse(const core::string& folder);
    bool ReleaseInUse(const core::string& folder);
    void SetExpirationDelay(int32_t seconds);
    void SetMaximumAvailableDiskSpace(int64_t bytes);

    // The folder joined with a relative path; empty when the path would leave the folder.
    core::string GetPathInCache(const core::string& relativePath, bool create);
    void WriteInfoFile(bool renew);
    void WriteInfoFileIfWritable(bool renew);

    // Refreshes the expiration time from "__info", then reads the index on indexThread, or with
    // scan clear marks the record ready at once.
    void StartIndexScan(bool scan);

private:
    // Unlocks and deletes an in-use "__lock" file and frees its entry.
    void ReleaseLockFile(FileEntryData* lockFile);

public:

    MemLabelIdentifier memoryLabel;
    std::atomic<int32_t> refCount{1};
    int32_t handle;
    bool readOnly = false;
    core::string name;
    core::string path;
    int64_t expirationTime = kDefaultExpirationTime;
    int64_t spaceOccupied = 0;
    // Set by every creator that keeps the record, before use.
    int64_t maximumAvailableDiskSpace;
    int32_t expirationDelay = kMaxExpirationDelay;
    Thread indexThread;
    Mutex mutex;
    std::atomic<bool> ready{false};
    std::multiset<Entry, OlderFirst, stl_allocator<Entry, kMemDefault>> entries;
    // Folder path -> the locked entry of its "__lock" file, owned by the record.
    std::map<core::string, FileEntryData*, std::less<core::string>, stl_allocator<std::pair<const core::string, FileEntryData*>, kMemDefault>> lockedFolders;
};
