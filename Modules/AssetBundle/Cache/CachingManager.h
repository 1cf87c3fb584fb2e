#pragma once
// The process-wide owner of the bundle caches: an ordered list searched front to back for cached
// versions, the default cache under the per-user cache folder, the cache new downloads go into,
// and whether downloads are recompressed before they are cached.
//
// Concurrency: one mutex guards the list and the current and default caches. Scripts change them
// on the main thread while loading threads read them; a loader keeps a cache it works on by a
// reference (the Retain* calls and FindCachedVersion hand one out, the caller releases it), so a
// cache removed meanwhile stays alive until the loader is done.
#include <atomic>
#include <cstdint>
#include "Modules/AssetBundle/BundleCache.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Threads/Mutex.h"

// The compression setting a new caching manager starts with.
const bool kCachingCompressionByDefault = true;

class CachingManager
{
public:
    static const uint32_t kInvalidHandle = 4294967295u;

    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Clears, makes the default cache, deletes expired cache folders and abandoned downloads.
    void Initialize();
    void Clear();
    void CreateDefaultCache(const core::string& folderName);

    uint32_t AddCache(const core::string& path, bool readOnly);
    // False (with a warning) for the default cache or an index out of range.
    bool RemoveCache(int32_t index);
    void MoveCacheAfter(uint32_t cache, uint32_t reference);
    void MoveCacheBefore(uint32_t cache, uint32_t reference);

    int32_t GetCacheCount();
    uint32_t GetCacheHandleAt(int32_t index);
    int32_t GetCacheIndex(uint32_t handle);
    uint32_t GetDefaultCacheHandle();
    uint32_t GetCurrentCacheHandle();
    // False, changing nothing, for a read-only or unknown cache.
    bool SetCurrentCacheForWriting(uint32_t handle);
    // The first cache whose folder is the same place as path; kInvalidHandle when none.
    uint32_t GetCacheByPath(const core::string& path);
    bool IsReady();

    // A reference the caller releases; null when there is none.
    BundleCache* RetainCacheByHandle(uint32_t handle);
    BundleCache* RetainCurrentCacheForWriting();
    BundleCache* RetainDefaultCache();

    bool ClearCache();
    bool ClearExpired(int64_t seconds);
    bool ClearCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepThisHash);
    bool ClearCachedVersion(const core::string& bundleName, const Hash128& hash);

    // On success cache holds a reference the caller releases. A version only in the old layout
    // of the default cache is moved into the current cache first.
    bool FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash, BundleCache*& cache,
                           core::string& versionFolder, dynamic_array<core::string>& fileNames);
    bool IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash);
    bool MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash);
    // Appends every hash any cache holds for the bundle, once each, in ascending order.
    void GetCachedVersions(const core::string& bundleName, dynamic_array<Hash128>& out);
    void ReleaseInUse(const core::string& versionFolder);

    bool IsCompressionEnabled() const { return m_CompressionEnabled.load(std::memory_order_relaxed); }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled.store(enabled, std::memory_order_relaxed); }

private:
    BundleCache* FindLocked(uint32_t handle);
    int32_t IndexOfLocked(uint32_t handle);
    void MoveCacheNextTo(uint32_t cache, uint32_t reference, bool after);
    BundleCache* NewCacheLocked(const core::string& name, const core::string& folder, bool readOnly);

    Mutex m_Mutex;
    dynamic_array<BundleCache*> m_Caches;
    BundleCache* m_CurrentCache = nullptr;
    BundleCache* m_DefaultCache = nullptr;
    std::atomic<bool> m_CompressionEnabled{kCachingCompressionByDefault};
};

// Created and initialised on first use; lives until the process ends.
CachingManager& GetCachingManager();
// Null until the first GetCachingManager: a load that caches nothing reads the settings without
// making the caches.
CachingManager* GetCachingManagerIfCreated();
