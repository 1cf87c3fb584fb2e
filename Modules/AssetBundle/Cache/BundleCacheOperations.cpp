// The operations of one bundle cache: its index, its space limit and eviction, the clearing of
// versions, and the "__lock" files of versions in use.
#include <sys/statvfs.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";
// flock's exclusive mode; the file system adds "do not wait".
const int32_t kFileLockExclusive = 2;

// A real directory, not a link to one: caches never walk or delete through links.
bool IsRealDirectory(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return !entry.IsSymbolicLink() && entry.IsExistingDirectory();
}

bool HasInfoFile(const core::string& folder)
{
    FileEntryData info(JoinPath(folder, core::string(kInfoFileName)).c_str());
    return !info.IsSymbolicLink() && info.Exists() && !info.IsDirectory();
}

// Accepts 32 or 40 lower-case hex digits. A single capital makes it an ordinary folder name, which
// DeleteVersionFoldersBelow descends into instead of deleting.
bool IsHashText(const char* name, size_t length)
{
    if (length != 32 && length != 40)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Deletes, below folder, the version folders the cache layout made: folders named by a hash that
// hold an "__info". Bundle folders that this emptied go too; anything else stays. False when a
// deletion failed.
bool DeleteVersionFoldersBelow(const core::string& folder, int depth, bool& deletedAny)
{
    dynamic_array<FileSystemEntry> entries(kMemDynamicArray);
    // Nesting past 64 levels and a folder that cannot be listed count as nothing to delete, not as
    // a failure.
    if (depth > 64 || !GetFileSystem()->Enumerate(folder.c_str(), entries, false, kEnumerateSkipFiles))
        return true;
    bool ok = true;
    for (const FileSystemEntry& entry : entries)
    {
        if (entry.isSymbolicLink || !entry.isDirectory)
            continue;
        core::string path(entry.path);
        const char* name = FindLastPathComponent(entry.path, path.size());
        if (IsHashText(name, strlen(name)) && HasInfoFile(path))
        {
            bool deleted = GetFileSystem()->Delete(entry.path, true);
            deletedAny = deletedAny || deleted;
            ok = deleted && ok;
            continue;
        }
        // The recursive call stands left of && so that it runs even after an earlier failure. For
        // bundle/hash, the inner call deletes hash and sets deletedInside, then bundle is tried;
        // deletedAny is set even if bundle stays.
        bool deletedInside = false;
        ok = DeleteVersionFoldersBelow(path, depth + 1, deletedInside) && ok;
        // Not recursive: a bundle folder that still holds anything stays.
        if (deletedInside)
        {
            GetFileSystem()->Delete(entry.path, false);
            deletedAny = true;
        }
    }
    return ok;
}

// The folder is resolved first, then compared with the home and the cache root both as written and
// resolved, so a link to either is caught. A path realpath cannot resolve is judged by its text.
bool IsProtectedFolder(const core::string& folder)
{
    char resolved[PATH_MAX];
    core::string path = realpath(folder.c_str(), resolved) != nullptr ? core::string(resolved) : folder;
    if (path.empty() || path == "/")
        return true;
    const char* home = getenv("HOME");
    char resolvedHome[PATH_MAX];
    if (home != nullptr && *home != '\0' && (path == home || (realpath(home, resolvedHome) != nullptr && path == resolvedHome)))
        return true;
    core::string root = GetCacheRootPath(core::string(), false);
    char resolvedRoot[PATH_MAX];
    return path == root || (realpath(root.c_str(), resolvedRoot) != nullptr && path == resolvedRoot);
}
} // namespace

void BundleCache::AddIndexEntry(const core::string& folder, int64_t size)
{
    int64_t lastUsedTime = 0;
    ReadVersionInfoFile(folder, &lastUsedTime, nullptr);
    // A last use of 0 never counts as expired here, but sorts ahead of dated versions for
    // eviction. With a delay of 100 at time 1000, a version last used at 899 is deleted and one
    // from 900 is filed.
    if (lastUsedTime > 0 && lastUsedTime < GetCurrentTime() - expirationDelay)
    {
        GetFileSystem()->Delete(folder.c_str(), true);
        return;
    }
    Mutex::AutoLock lock(mutex);
    spaceOccupied += size;
    Entry entry;
    entry.path = folder;
    entry.size = size;
    entry.lastUsed = lastUsedTime;
    entries.insert(entry);
}

void BundleCache::TouchIndexEntry(const core::string& folder, int64_t time)
{
    Mutex::AutoLock lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        if (it->path != folder)
            continue;
        // The set is ordered by lastUsed, so an element cannot be changed in place: it is copied,
        // erased and inserted at its new position. The erase also ends the iterator, hence the
        // return.
        Entry entry = *it;
        entries.erase(it);
        entry.lastUsed = time;
        entries.insert(entry);
        return;
    }
}

void BundleCache::RemoveIndexEntry(const core::string& folder)
{
    Mutex::AutoLock lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        if (it->path != folder)
            continue;
        spaceOccupied -= it->size;
        entries.erase(it);
        return;
    }
}

uint64_t BundleCache::GetSpaceFree()
{
    // A cache over its limit has 0 left, where an unsigned difference would wrap to a huge number.
    // With a limit of 1000, 700 occupied and 200 free on the disk, the answer is 200, not 300.
    uint64_t quota = maximumAvailableDiskSpace > spaceOccupied ? static_cast<uint64_t>(maximumAvailableDiskSpace - spaceOccupied) : 0;
    core::string root = GetCacheRootPath(core::string(), true);
    struct statvfs info;
    if (root.empty() || statvfs(root.c_str(), &info) != 0)
        return quota;
    uint64_t available = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return available < quota ? available : quota;
}

// One eviction step on the entry at it: the size freed, or -1 when the entry had to stay.
// Advances it past the entry either way. The caller holds the mutex.
static int64_t EvictEntry(BundleCache& cache, decltype(cache.entries)::iterator& it)
{
    const BundleCache::Entry& entry = *it;
    // The deletion comes last, so it is tried only on a real directory that neither lockedFolders
    // nor IsFileLocked reports as in use.
    bool skip = !IsRealDirectory(entry.path) || cache.lockedFolders.count(entry.path) != 0 || IsFileLocked(entry.path) ||
                !GetFileSystem()->Delete(entry.path.c_str(), true);
    if (skip)
    {
        ++it;
        return -1;
    }
    int64_t size = entry.size;
    cache.spaceOccupied -= size;
    it = cache.entries.erase(it);
    return size;
}

bool BundleCache::MakeRoom(uint64_t size)
{
    Mutex::AutoLock lock(mutex);
    // Free space is read once, then grown by what each eviction frees; the -1 of a kept entry adds
    // nothing. Asked for 250 with 100 free, entries of 80, 50 (locked) and 90 give 180, 180 and
    // 270, which ends the walk.
    uint64_t free = GetSpaceFree();
    for (auto it = entries.begin(); free < size && it != entries.end();)
    {
        int64_t evicted = EvictEntry(*this, it);
        if (evicted > 0)
            free += static_cast<uint64_t>(evicted);
    }
    return free >= size;
}

bool BundleCache::MakeRoomInQuota(int64_t size)
{
    Mutex::AutoLock lock(mutex);
    // Only the quota counts here, not the disk. EvictEntry lowers spaceOccupied itself, so its
    // result can be ignored: with a limit of 1000, 900 occupied and size 300, evicting 150 and
    // then 100 leaves 350 and stops.
    for (auto it = entries.begin(); size > maximumAvailableDiskSpace - spaceOccupied && it != entries.end();)
        EvictEntry(*this, it);
    return size <= maximumAvailableDiskSpace - spaceOccupied;
}

bool BundleCache::ClearExpired(int64_t seconds)
{
    Mutex::AutoLock lock(mutex);
    int64_t limit = GetCurrentTime() - seconds;
    // The oldest come first, so the first entry at or past the limit ends the walk. Entries with
    // time 0 go as well, unlike in AddIndexEntry.
    for (auto it = entries.begin(); it != entries.end() && it->lastUsed < limit;)
        EvictEntry(*this, it);
    return true;
}

bool BundleCache::Clear()
{
    if (readOnly)
        return true;
    // The wait precedes the mutex, which the index thread needs to file entries. Without it, that
    // thread could add entries after the index was emptied.
    if (!ready.load(std::memory_order_acquire))
        indexThread.WaitForExit(true);
    Mutex::AutoLock lock(mutex);
    if (!lockedFolders.empty())
        return false;
    // Clearing walks and deletes: never at the top of a disk, a home or all caches at once.
    if (IsProtectedFolder(path))
    {
        ErrorStringFormat("Refusing to clear the cache folder '%s'", path.c_str());
        return false;
    }
    if (IsRealDirectory(path))
    {
        bool deletedAny = false;
        if (IsFileLocked(path) || !DeleteVersionFoldersBelow(path, 0, deletedAny))
            return false;
        core::string info = JoinPath(path, core::string(kInfoFileName));
        FileEntryData infoFile(info.c_str());
        if ((infoFile.Exists() || infoFile.IsSymbolicLink()) && !GetFileSystem()->Delete(info.c_str(), false))
            return false;
    }
    entries.clear();
    spaceOccupied = 0;
    EnsureDirectoryExists(path);
    return true;
}

bool BundleCache::ClearCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepThisHash)
{
    if (readOnly)
        return true;
    core::string bundleFolder = GetBundleFolderName(core::string(), bundleName);
    if (bundleFolder.empty())
        return false;
    Mutex::AutoLock lock(mutex);
    core::string folder = JoinPath(path, bundleFolder);
    // A bundle without a folder here has nothing to clear, which counts as success; a folder
    // outside the cache is left alone with the same answer.
    if (!IsRealDirectory(folder) || !IsPathInsideCacheFolder(path, folder))
        return true;
    dynamic_array<FileSystemEntry> versions(kMemDynamicArray);
    if (!GetFileSystem()->Enumerate(folder.c_str(), versions, false, kEnumerateSkipFiles))
        return true;
    for (const FileSystemEntry& version : versions)
    {
        core::string versionPath(version.path);
        core::string versionName = GetLastPathComponent(versionPath);
        if (keepThisHash && StringToHash128(versionName) == hash)
            continue;
        // The first version in use ends the call: those listed before it have been dealt with,
        // those after it are not looked at.
        if (!version.isSymbolicLink && IsFileLocked(versionPath))
        {
            WarningStringFormat("AssetBundle '%s' with hash '%s' is still in use. ", bundleName.c_str(), versionName.c_str());
            return false;
        }
        // This locks the mutex the method already holds, so the mutex has to let its owner lock it
        // again. ClearCachedVersion relies on the same.
        RemoveIndexEntry(versionPath);
        GetFileSystem()->Delete(version.path, true);
    }
    return true;
}

bool BundleCache::ClearCachedVersion(const core::string& bundleName, const Hash128& hash)
{
    if (readOnly)
        return true;
    core::string relative = GetVersionFolderName(core::string(), bundleName, hash);
    if (relative.empty())
        return false;
    core::string version = JoinPath(path, relative);
    Mutex::AutoLock lock(mutex);
    FileEntryData entry(version.c_str());
    if (!entry.Exists() && !entry.IsSymbolicLink())
        return true;
    if (!IsPathInsideCacheFolder(path, GetParentPath(version)))
        return false;
    if (IsFileLocked(version))
    {
        WarningStringFormat("AssetBundle '%s' with hash '%s' is still in use. ", bundleName.c_str(), Hash128ToString(hash).c_str());
        return false;
    }
    RemoveIndexEntry(version);
    // The answer is whether the version is gone.
    return GetFileSystem()->Delete(version.c_str(), true);
}

void BundleCache::MarkInUse(const core::string& folder)
{
    Mutex::AutoLock lock(mutex);
    // Marks are not counted: after two calls for one folder, a single ReleaseInUse frees it.
    if (lockedFolders.count(folder) != 0)
        return;
    core::string lockPath = JoinPath(folder, core::string(kLockFileName));
    FileEntryData* lockFile = TOVAN_NEW(FileEntryData, memoryLabel)(lockPath.c_str());
    lockedFolders.emplace(folder, lockFile);
    lockFile->CreateAsFile();
    lockFile->Lock(kFileLockExclusive, nullptr);
}

bool BundleCache::ReleaseInUse(const core::string& folder)
{
    FileEntryData* lockFile = nullptr;
    {
        // The entry leaves the map under the mutex, so only one caller gets the pointer; the file
        // work follows with the mutex released.
        Mutex::AutoLock lock(mutex);
        auto found = lockedFolders.find(folder);
        if (found == lockedFolders.end())
            return false;
        lockFile = found->second;
        lockedFolders.erase(found);
    }
    ReleaseLockFile(lockFile);
    return true;
}

void BundleCache::ReleaseLockFile(FileEntryData* lockFile)
{
    // The map is not touched here: ReleaseInUse erases its entry beforehand, the destructor clears
    // the map afterwards. The label must be the one MarkInUse allocated with.
    lockFile->Lock(kFileLockUnlock, nullptr);
    lockFile->Delete(false);
    TOVAN_DELETE(lockFile, memoryLabel);
}

void BundleCache::SetExpirationDelay(int32_t seconds)
{
    expirationDelay = seconds;
    if (seconds > kMaxExpirationDelay)
    {
        ErrorStringFormat("Cache expiration may not be higher then %d", kMaxExpirationDelay);
        expirationDelay = kMaxExpirationDelay;
    }
    // Renewing counts the new delay from now, so in a writable cache expirationTime moves at once.
    WriteInfoFileIfWritable(true);
}

// Nothing is evicted here: with the limit below spaceOccupied, GetSpaceFree answers 0 until enough
// versions are removed.
void BundleCache::SetMaximumAvailableDiskSpace(int64_t bytes)
{
    maximumAvailableDiskSpace = bytes;
}

core::string BundleCache::GetPathInCache(const core::string& relativePath, bool create)
{
    if (!IsSafeCacheRelativeName(relativePath))
        return core::string(kMemString);
    core::string joined = JoinPath(path, relativePath);
    if (!IsPathInsideCacheFolder(path, joined))
        return core::string(kMemString);
    return create ? EnsureDirectoryExists(joined) : joined;
}

void BundleCache::WriteInfoFile(bool renew)
{
    if (renew)
        expirationTime = GetCurrentTime() + expirationDelay;
    Mutex::AutoLock lock(mutex);
    // The first entry is the oldest, so its time goes into the file; an empty index writes 0.
    WriteCacheInfoFile(path, expirationTime, entries.empty() ? 0 : entries.begin()->lastUsed);
}

void BundleCache::WriteInfoFileIfWritable(bool renew)
{
    // When this test fails nothing changes, expirationTime included, because the renewal happens
    // inside WriteInfoFile.
    if (!readOnly && IsRealDirectory(path))
        WriteInfoFile(renew);
}
