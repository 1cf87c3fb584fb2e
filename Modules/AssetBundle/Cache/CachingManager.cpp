/*
 * Keeps the ordered list of bundle caches and answers lookups, clearing and version queries across
 * it. The list owns one reference per record, while the default and current pointers merely point
 * into the list; m_Mutex guards all three. Methods ending in Locked expect the mutex to be held
 * already, and the Retain methods and FindCachedVersion hand out a reference that the caller must
 * release. Searches run in list order and the first match wins, so moving a cache changes which
 * one answers. GetCachingManager creates and initialises the single shared instance on first use.
 */
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include <climits>
#include <cstdlib>
#include <set>
#include "Modules/AssetBundle/Cache/CacheIndexScan.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Platform/Linux/ApplicationFolderNames.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The place a path names: resolved through links when it exists, else as written with
// backslashes turned into '/' and "." and ".." folded.
core::string CanonicalCachePath(const core::string& path)
{
    core::string text(path);
    NormalizeSlashes(text);
    char resolved[PATH_MAX];
    // realpath fails for a folder not made yet; then "/c/./a/../b" is folded by text alone to
    // "/c/b".
    if (realpath(text.c_str(), resolved) != nullptr)
        return core::string(resolved);
    return NormalizePath(text, false);
}

const int64_t kUnlimitedSpace = INT64_MAX;
} // namespace

CachingManager::CachingManager() : m_Caches(kMemDynamicArray)
{
}

CachingManager::~CachingManager()
{
    Clear();
}

void CachingManager::Initialize()
{
    // A repeated call starts from an empty list, so no second default cache piles up behind the
    // first.
    Clear();
    CreateDefaultCache(GetCompanyProductCacheName());
    DeleteExpiredCacheFolders();
    CleanCacheTempFolder();
    SetCompressionEnabled(true);
}

void CachingManager::Clear()
{
    // Done before locking: that list belongs to the main thread and is not covered by m_Mutex.
    ReleaseCacheFoldersOnDisk();
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        cache->Release();
    m_Caches.clear_dealloc();
    // These pointers hold no reference of their own and would dangle once the list has let go. The
    // getters then answer kInvalidHandle or null.
    m_CurrentCache = nullptr;
    m_DefaultCache = nullptr;
}

BundleCache* CachingManager::NewCacheLocked(const core::string& name, const core::string& folder, bool readOnly)
{
    // Records take their handles from a plain counter: made here, under the mutex, one at a time.
    BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
    // The fields must be set before StartIndexScan, which reads "__info" from path and may start a
    // thread that uses the record.
    cache->name = name;
    cache->path = folder;
    cache->readOnly = readOnly;
    cache->maximumAvailableDiskSpace = kUnlimitedSpace;
    // The list takes over the record's first reference, so the returned pointer is borrowed and
    // good only while the mutex is held or the cache stays listed.
    m_Caches.push_back(cache);
    cache->StartIndexScan(true);
    return cache;
}

void CachingManager::CreateDefaultCache(const core::string& folderName)
{
    Mutex::AutoLock lock(m_Mutex);
    // The folder is not created here; only its path is worked out.
    m_DefaultCache = NewCacheLocked(folderName, GetCacheRootPath(folderName, false), false);
    m_CurrentCache = m_DefaultCache;
}

uint32_t CachingManager::AddCache(const core::string& path, bool readOnly)
{
    core::string folder(path);
    NormalizeSlashes(folder);
    Mutex::AutoLock lock(m_Mutex);
    // There is no check for duplicates: adding one path twice gives two records with two handles,
    // and GetCacheByPath finds the one earlier in the list.
    return static_cast<uint32_t>(NewCacheLocked(GetLastPathComponent(path), folder, readOnly)->handle);
}

bool CachingManager::RemoveCache(int32_t index)
{
    BundleCache* removed = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (index < 0 || static_cast<size_t>(index) >= m_Caches.size())
            return false;
        BundleCache* cache = m_Caches[index];
        if (cache == m_DefaultCache)
        {
            WarningString("Cannot remove the default cache.");
            return false;
        }
        // The current cache must stay in the list, so writing falls back to the default, which
        // can't be removed this way.
        if (cache == m_CurrentCache)
            m_CurrentCache = m_DefaultCache;
        m_Caches.erase(m_Caches.begin() + index);
        // Unlinked under the mutex but released after it, so other callers don't wait while a last
        // reference goes.
        removed = cache;
    }
    // Loaders that still read it hold their own reference.
    removed->Release();
    return true;
}

BundleCache* CachingManager::FindLocked(uint32_t handle)
{
    // The pointer is borrowed: use it under the same lock, or retain it before unlocking.
    int32_t index = IndexOfLocked(handle);
    return index < 0 ? nullptr : m_Caches[index];
}

int32_t CachingManager::IndexOfLocked(uint32_t handle)
{
    // Positions shift with each removal or move, so an index holds only until the mutex is
    // released; handles are what outside callers should keep.
    for (size_t i = 0; i < m_Caches.size(); ++i)
        if (static_cast<uint32_t>(m_Caches[i]->handle) == handle)
            return static_cast<int32_t>(i);
    return -1;
}

void CachingManager::MoveCacheNextTo(uint32_t cache, uint32_t reference, bool after)
{
    Mutex::AutoLock lock(m_Mutex);
    int32_t from = IndexOfLocked(cache);
    int32_t to = IndexOfLocked(reference);
    if (from < 0 || to < 0 || from == to)
        return;
    BundleCache* moved = m_Caches[from];
    m_Caches.erase(m_Caches.begin() + from);
    // The erase may have shifted the reference, so it is looked up again. In A B C, moving A after
    // C leaves B C with C at 1, and inserting at 2 gives B C A; the old index 2 would have pointed
    // past the end.
    to = IndexOfLocked(reference);
    m_Caches.insert(m_Caches.begin() + (after ? to + 1 : to), moved);
}

void CachingManager::MoveCacheAfter(uint32_t cache, uint32_t reference)
{
    MoveCacheNextTo(cache, reference, true);
}

void CachingManager::MoveCacheBefore(uint32_t cache, uint32_t reference)
{
    MoveCacheNextTo(cache, reference, false);
}

int32_t CachingManager::GetCacheCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return static_cast<int32_t>(m_Caches.size());
}

uint32_t CachingManager::GetCacheHandleAt(int32_t index)
{
    Mutex::AutoLock lock(m_Mutex);
    // The index may be out of date by the time it arrives, so a bad one gives an invalid handle
    // rather than an error.
    if (index < 0 || static_cast<size_t>(index) >= m_Caches.size())
        return kInvalidHandle;
    return static_cast<uint32_t>(m_Caches[index]->handle);
}

int32_t CachingManager::GetCacheIndex(uint32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    return IndexOfLocked(handle);
}

uint32_t CachingManager::GetDefaultCacheHandle()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_DefaultCache != nullptr ? static_cast<uint32_t>(m_DefaultCache->handle) : kInvalidHandle;
}

uint32_t CachingManager::GetCurrentCacheHandle()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_CurrentCache != nullptr ? static_cast<uint32_t>(m_CurrentCache->handle) : kInvalidHandle;
}

bool CachingManager::SetCurrentCacheForWriting(uint32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    BundleCache* cache = FindLocked(handle);
    // A refusal leaves the previous current cache in place.
    if (cache == nullptr || cache->readOnly)
        return false;
    m_CurrentCache = cache;
    return true;
}

uint32_t CachingManager::GetCacheByPath(const core::string& path)
{
    // The file system is case-sensitive: two spellings are one cache only when they name one place.
    core::string wanted = CanonicalCachePath(path);
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (CanonicalCachePath(cache->path) == wanted)
            return static_cast<uint32_t>(cache->handle);
    return kInvalidHandle;
}

bool CachingManager::IsReady()
{
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (!cache->ready.load(std::memory_order_acquire))
            return false;
    return true;
}

BundleCache* CachingManager::RetainCacheByHandle(uint32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    BundleCache* cache = FindLocked(handle);
    // Retained under the same lock as the search; otherwise RemoveCache could drop the last
    // reference in between.
    if (cache != nullptr)
        cache->Retain();
    return cache;
}

BundleCache* CachingManager::RetainCurrentCacheForWriting()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_CurrentCache != nullptr)
        m_CurrentCache->Retain();
    return m_CurrentCache;
}

BundleCache* CachingManager::RetainDefaultCache()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_DefaultCache != nullptr)
        m_DefaultCache->Retain();
    return m_DefaultCache;
}

bool CachingManager::ClearCache()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Stops at the first cache that fails: those before it stay cleared, those after it are
        // untouched, and the kept folder list is not dropped. The other clearing methods stop in
        // the same way.
        for (BundleCache* cache : m_Caches)
            if (!cache->Clear())
                return false;
    }
    // The kept list describes folders as they were before clearing; dropping it makes the next
    // request scan the disk afresh.
    ReleaseCacheFoldersOnDisk();
    return true;
}

bool CachingManager::ClearExpired(int64_t seconds)
{
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (!cache->ClearExpired(seconds))
            return false;
    return true;
}

bool CachingManager::ClearCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepThisHash)
{
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (!cache->ClearCachedVersions(bundleName, hash, keepThisHash))
            return false;
    return true;
}

bool CachingManager::ClearCachedVersion(const core::string& bundleName, const Hash128& hash)
{
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (!cache->ClearCachedVersion(bundleName, hash))
            return false;
    return true;
}

bool CachingManager::FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash, BundleCache*& cache,
                                       core::string& versionFolder, dynamic_array<core::string>& fileNames)
{
    cache = nullptr;
    // A refused name ends the search before the mutex or the disk is touched.
    core::string relative = GetVersionFolderName(url, bundleName, hash);
    if (relative.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* candidate : m_Caches)
    {
        // A refused "__info" can leave some names behind, which must not mix with those of the
        // next cache.
        fileNames.clear_dealloc();
        versionFolder = candidate->GetPathInCache(relative, false);
        if (!versionFolder.empty() && ReadVersionInfoFile(versionFolder, nullptr, &fileNames))
        {
            candidate->Retain();
            cache = candidate;
            return true;
        }
    }
    // The older layout names its folder by a digest made from the URL, so without a URL there is
    // nothing to look for.
    if (url.empty() || m_DefaultCache == nullptr || m_CurrentCache == nullptr)
        return false;
    core::string legacy = JoinPath(m_DefaultCache->path, GetLegacyVersionFolderName(url, hash));
    fileNames.clear_dealloc();
    if (!ReadVersionInfoFile(legacy, nullptr, &fileNames))
        return false;
    versionFolder = m_CurrentCache->GetPathInCache(relative, false);
    // A version found in the old layout is moved into the current cache. The search above has
    // already tried that cache, so a folder deleted here is one whose "__info" was missing or
    // refused. Holding the mutex keeps two lookups in this manager from moving the same folder at
    // once.
    if (versionFolder.empty() || !ReplaceCacheFolder(legacy, versionFolder))
        return false;
    m_CurrentCache->Retain();
    cache = m_CurrentCache;
    return true;
}

bool CachingManager::IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    BundleCache* cache = nullptr;
    core::string folder;
    dynamic_array<core::string> names(kMemDynamicArray);
    // More than a query: it can move a version out of the old layout, as any successful search
    // may.
    if (!FindCachedVersion(url, bundleName, hash, cache, folder, names))
        return false;
    cache->Release();
    return true;
}

bool CachingManager::MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    BundleCache* cache = nullptr;
    core::string folder;
    dynamic_array<core::string> names(kMemDynamicArray);
    if (!FindCachedVersion(url, bundleName, hash, cache, folder, names))
        return false;
    int64_t now = GetCurrentTime();
    // The same time goes to the file and the index, so both agree on the last use. The write's
    // result is not looked at: true means that the version was found.
    WriteVersionInfoFile(folder, names, now);
    cache->TouchIndexEntry(folder, now);
    cache->Release();
    return true;
}

void CachingManager::GetCachedVersions(const core::string& bundleName, dynamic_array<Hash128>& out)
{
    core::string bundleFolder = GetBundleFolderName(core::string(), bundleName);
    if (bundleFolder.empty())
        return;
    // Hash128's order: the first eight bytes as a little-endian number, then the last eight.
    std::set<Hash128> hashes;
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
    {
        core::string folder = cache->GetPathInCache(bundleFolder, false);
        dynamic_array<FileSystemEntry> versions(kMemDynamicArray);
        if (folder.empty() || !GetFileSystem()->Enumerate(folder.c_str(), versions, false, kEnumerateSkipFiles))
            continue;
        for (const FileSystemEntry& version : versions)
            hashes.insert(StringToHash128(GetLastPathComponent(core::string(version.path))));
    }
    // Appends to out without clearing it, so the caller decides whether earlier content stays.
    for (const Hash128& hash : hashes)
        out.push_back(hash);
}

void CachingManager::ReleaseInUse(const core::string& versionFolder)
{
    Mutex::AutoLock lock(m_Mutex);
    for (BundleCache* cache : m_Caches)
        if (cache->ReleaseInUse(versionFolder))
            return;
}

namespace
{
// Set after Initialize has finished, so code that must not create the manager, such as shutdown,
// sees null or a complete one.
std::atomic<CachingManager*> s_CreatedCachingManager{nullptr};
}

CachingManager& GetCachingManager()
{
    // Made and initialised before anyone sees it; static initialisation keeps a racing first call safe.
    static CachingManager* manager = [] {
        CachingManager* made = TOVAN_NEW(CachingManager, kMemDefault)();
        // Nothing reached from Initialize may call GetCachingManager: entering a static's
        // initialisation again from inside it is undefined behaviour.
        made->Initialize();
        s_CreatedCachingManager.store(made, std::memory_order_release);
        return made;
    }();
    return *manager;
}

CachingManager* GetCachingManagerIfCreated()
{
    return s_CreatedCachingManager.load(std::memory_order_acquire);
}
