/*
 * Takes CachingManager through its work on real folders: listing, ordering and removing caches,
 * finding and clearing versions, and giving files back when a bundle unloads. Most tests make a
 * local manager, call Initialize, which sets up the default cache, and then add folders and refer
 * to them by handle. The last one uses the process-wide manager instead. Records obtained from the
 * Retain calls or FindCachedVersion carry a reference that the test must release. The order of the
 * list matters, because versions are looked up in it from front to back.
 */
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Tests/CacheTestSupport.h"
#include "Modules/AssetBundle/Tests/CacheTestVersions.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using cachetest::Exists;
using cachetest::kNow;
using cachetest::MakeVersion;

namespace
{
// A bundle's archive with no files: only its cache folder matters here.
class CachedBundleArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "archive:/CAB-cached"; }
    size_t GetFileCount() const override { return 0; }
    FileEntry GetFile(size_t) const override { return {"", 0}; }
    void Unmount() override {}
    // The archive lives on the test's stack, so Release must not delete it.
    void Release() override {}
};
}

namespace
{
// Only the first and last bytes are set. ManagerHash(1) reads "01", 28 zeros and "5a", so hashes
// sort by their argument, and even 0 would not give the zero hash.
Hash128 ManagerHash(uint8_t first)
{
    Hash128 hash;
    hash.bytes[0] = first;
    hash.bytes[15] = 0x5a;
    return hash;
}

std::string HashText(const Hash128& hash)
{
    return std::string(Hash128ToString(hash).c_str());
}

// The count is compared first, so an extra cache fails the check and the loop asks only for
// positions that exist.
bool OrderIs(CachingManager& manager, const std::vector<uint32_t>& handles)
{
    if (manager.GetCacheCount() != static_cast<int32_t>(handles.size()))
        return false;
    for (size_t i = 0; i < handles.size(); ++i)
        if (manager.GetCacheHandleAt(static_cast<int32_t>(i)) != handles[i])
            return false;
    return true;
}
} // namespace

TEST(CachingManager, ListOrderRemovalAndTheCurrentCache)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        CachingManager manager;
        manager.Initialize();
        uint32_t defaultCache = manager.GetDefaultCacheHandle();
        CACHE_CHECK(manager.GetCacheCount() == 1 && manager.GetCurrentCacheHandle() == defaultCache);
        BundleCache* made = manager.RetainDefaultCache();
        // The 9 is the length of "/tovan3d/"; only this prefix is compared, leaving the name of
        // the default folder open.
        CACHE_CHECK(std::string(made->path.c_str()).compare(0, home.size() + 9, home + "/tovan3d/") == 0);
        made->Release();

        uint32_t a = manager.AddCache(core::string((home + "/A").c_str()), false);
        uint32_t b = manager.AddCache(core::string((home + "\\B").c_str()), false);
        // Passing true makes this cache read-only, which is why it is later refused as the cache
        // for writing.
        uint32_t c = manager.AddCache(core::string((home + "/C").c_str()), true);
        CACHE_CHECK(a != b && b != c);
        // RemoveCache takes a position in the list, not a handle. Position 0 still holds the
        // default cache, which can't be removed.
        CACHE_CHECK(manager.RemoveCache(0) == false);
        // Added caches go to the end, so the list starts as default, a, b, c. This move gives a,
        // b, c, default; the next puts a behind c, and the third puts c in front of b.
        manager.MoveCacheAfter(defaultCache, c);
        CACHE_CHECK(OrderIs(manager, {a, b, c, defaultCache}));
        manager.MoveCacheAfter(a, c);
        CACHE_CHECK(OrderIs(manager, {b, c, a, defaultCache}));
        manager.MoveCacheBefore(c, b);
        CACHE_CHECK(OrderIs(manager, {c, b, a, defaultCache}));
        // Moving a cache before itself must change nothing; taking it out first would lose the
        // position to insert at.
        manager.MoveCacheBefore(c, c);
        CACHE_CHECK(OrderIs(manager, {c, b, a, defaultCache}));

        LogCapture log;
        CACHE_CHECK(!manager.RemoveCache(manager.GetCacheIndex(defaultCache)) && log.Contains("Cannot remove the default cache."));
        CACHE_CHECK(!manager.SetCurrentCacheForWriting(c) && manager.GetCurrentCacheHandle() == defaultCache);
        CACHE_CHECK(manager.SetCurrentCacheForWriting(b));
        // A loader's reference keeps a removed cache alive.
        BundleCache* loading = manager.RetainCurrentCacheForWriting();
        // Removing the current cache makes the default one current again. The manager drops its
        // own reference, so the count of 1 checked next is the loader's alone.
        CACHE_CHECK(manager.RemoveCache(manager.GetCacheIndex(b)) && manager.GetCurrentCacheHandle() == defaultCache);
        CACHE_CHECK(loading != nullptr && static_cast<uint32_t>(loading->handle) == b && loading->refCount.load() == 1);
        loading->Release();
        CACHE_CHECK(manager.GetCacheByPath(core::string((home + "/A").c_str())) == a);
        // A "." part is dropped before paths are compared, but case counts, so "/a" doesn't find
        // "/A".
        CACHE_CHECK(manager.GetCacheByPath(core::string((home + "/./A").c_str())) == a);
        CACHE_CHECK(manager.GetCacheByPath(core::string((home + "/a").c_str())) == CachingManager::kInvalidHandle);
        // The caches are indexed on their own threads, so the manager gets ready some time after
        // the calls return; the wait ends after 5000 steps of a millisecond.
        for (int i = 0; i < 5000 && !manager.IsReady(); ++i)
            usleep(1000);
        CACHE_CHECK(manager.IsReady());
        return ok;
    });
}

TEST(CachingManager, InitializeDeletesExpiredCachesAndAbandonedDownloads)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string root = home + "/tovan3d";
        CACHE_CHECK(MakeVersion(root + "/old/b/v", 300, kNow));
        // The version inside was used just now, yet the cache goes, because the expiration in its
        // own "__info" has passed.
        CACHE_CHECK(WriteCacheInfoFile(core::string((root + "/old").c_str()), kNow - 10, 0));
        CACHE_CHECK(MakeVersion(root + "/Temp/abandoned", 300, kNow));
        // Here "__lock" is a folder with files in it, so it can't pass for a held lock, and the
        // removal has to descend into it.
        CACHE_CHECK(MakeVersion(root + "/Temp/abandoned/__lock", 300, kNow));
        CachingManager manager;
        manager.Initialize();
        CACHE_CHECK(!Exists(root + "/old") && !Exists(root + "/Temp/abandoned") && manager.IsCompressionEnabled());
        return ok;
    });
}

TEST(CachingManager, ClearingAnAddedFolderLeavesForeignFiles)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        TemporaryFolder added;
        added.WriteFile("report.txt", "mine");
        // This folder stands beside "b" just as a bundle folder would, but it holds no version, so
        // clearing must pass it by.
        added.WriteFile("photos/one.png", "mine");
        std::string version = added.Path() + "/b/" + HashText(ManagerHash(1));
        CACHE_CHECK(MakeVersion(version, 300, kNow));
        CachingManager manager;
        manager.Initialize();
        manager.AddCache(core::string(added.Path().c_str()), false);
        // Foreign files left in place don't count as a failure, so the answer is still true.
        CACHE_CHECK(manager.ClearCache());
        CACHE_CHECK(!Exists(version) && Exists(added.Join("report.txt")) && Exists(added.Join("photos/one.png")));
        return ok;
    });
}

TEST(CachingManager, VersionsAreFoundInListOrderAndLegacyOnesMoveIn)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        CachingManager manager;
        manager.Initialize();
        BundleCache* defaultCache = manager.RetainDefaultCache();
        // The path is copied out first, because the record must not be used once the reference is
        // given back.
        std::string defaultFolder(defaultCache->path.c_str());
        defaultCache->Release();
        std::string other = home + "/other";
        Hash128 hash = ManagerHash(3);
        CACHE_CHECK(MakeVersion(defaultFolder + "/b/" + HashText(hash), 300, kNow - 50));
        CACHE_CHECK(MakeVersion(other + "/b/" + HashText(hash), 300, kNow - 50));
        CACHE_CHECK(MakeVersion(other + "/b/" + HashText(ManagerHash(1)), 300, kNow - 50));
        uint32_t otherHandle = manager.AddCache(core::string(other.c_str()), false);
        // Both caches hold the version of hash 3. With the other cache moved to the front, its
        // copy must be the one found.
        manager.MoveCacheBefore(otherHandle, manager.GetDefaultCacheHandle());

        BundleCache* found = nullptr;
        core::string folder;
        dynamic_array<core::string> names(kMemDynamicArray);
        CACHE_CHECK(manager.FindCachedVersion(core::string(), core::string("b.bundle"), hash, found, folder, names));
        CACHE_CHECK(found != nullptr && static_cast<uint32_t>(found->handle) == otherHandle && names.size() == 1);
        // CACHE_CHECK notes a failure and carries on, so the pointer can still be null here.
        if (found)
            found->Release();

        dynamic_array<Hash128> versions(kMemDynamicArray);
        manager.GetCachedVersions(core::string("b"), versions);
        // The version held by both caches is listed once, and the result is sorted by hash, not by
        // the order of the caches.
        CACHE_CHECK(versions.size() == 2 && versions[0] == ManagerHash(1) && versions[1] == hash);

        // Only in the old layout of the default cache: found, then moved into the new one.
        Hash128 legacyHash = ManagerHash(7);
        std::string url = "http://host/files/level.data?v=2";
        // A legacy folder lies directly in the cache folder, with no bundle folder above it.
        std::string legacy = defaultFolder + "/" + std::string(GetLegacyVersionFolderName(core::string(url.c_str()), legacyHash).c_str());
        CACHE_CHECK(MakeVersion(legacy, 300, kNow - 50));
        // The query changes the disk: a version found under its legacy name is moved to "level/"
        // and its hash text, "level" being "level.data?v=2" without query and extension.
        CACHE_CHECK(manager.IsVersionCached(core::string(url.c_str()), core::string(), legacyHash));
        CACHE_CHECK(!Exists(legacy) && Exists(defaultFolder + "/level/" + HashText(legacyHash) + "/__info"));
        // The clock moves on so that the time written by MarkAsUsed differs from the kNow - 50
        // already in the file.
        cachetest::FakeNow() = kNow + 7;
        CACHE_CHECK(manager.MarkAsUsed(core::string(url.c_str()), core::string(), legacyHash));
        int64_t lastUsed = 0;
        CACHE_CHECK(ReadVersionInfoFile(core::string((defaultFolder + "/level/" + HashText(legacyHash)).c_str()), &lastUsed, nullptr) &&
                    lastUsed == kNow + 7);
        CACHE_CHECK(!manager.IsVersionCached(core::string(url.c_str()), core::string(), ManagerHash(8)));
        // A name that leads out of the cache gives no folder name, so the version counts as not
        // cached.
        CACHE_CHECK(!manager.IsVersionCached(core::string(), core::string("../../etc"), hash));
        return ok;
    });
}

TEST(CachingManager, UnloadingHandsCacheFilesBack)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        testclasses::EnsureObjectModel();
        BundleCache* cache = GetCachingManager().RetainCurrentCacheForWriting();
        std::string version = std::string(cache->path.c_str()) + "/b/v";
        CACHE_CHECK(MakeVersion(version, 300, kNow));
        // Marks the folder as in use, the state that unloading has to undo; the checks below look
        // for what remains of it in lockedFolders and on disk.
        cache->MarkInUse(core::string(version.c_str()));
        CachedBundleArchive archive;
        AssetBundle* bundle = NewObject<AssetBundle>();
        bundle->SetArchive(&archive);
        // The data path ties the bundle to its version folder, which is how unloading can tell
        // what to hand back.
        bundle->SetDataPath(core::string(version.c_str()), true);
        UnloadAssetBundle(*bundle, false);
        // Unloading leaves the bundle object itself alive. It is destroyed here, while the archive
        // on the stack that it points to still exists.
        DestroySingleObject(bundle);
        CACHE_CHECK(cache->lockedFolders.empty() && !Exists(version + "/__lock"));
        cache->Release();
        // The process-wide manager lives on; its caches' index threads are joined here.
        GetCachingManager().Clear();
        return ok;
    });
}
