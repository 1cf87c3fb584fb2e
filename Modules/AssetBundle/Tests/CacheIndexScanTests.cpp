/*
 * Runs the index scan over real folders in a child's own cache home and checks what it counts,
 * deletes and leaves alone. OpenCache starts the scan on the record's thread and WaitUntilReady
 * polls the ready flag. Tests then join the thread before they read entries and sizes. Expiry is
 * judged against the fake clock, so the folders' times are given relative to kNow.
 */
#include "Modules/AssetBundle/Cache/CacheIndexScan.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Tests/CacheTestSupport.h"
#include "Modules/AssetBundle/Tests/CacheTestVersions.h"
#include "Runtime/Memory/MemoryMacros.h"

using cachetest::Exists;
using cachetest::kNow;
using cachetest::MakeVersion;

namespace
{

// Polls in steps of a millisecond and gives up after 60000 of them, so a scan that never finishes
// fails the test instead of hanging it.
bool WaitUntilReady(BundleCache& cache)
{
    for (int i = 0; i < 60000 && !cache.ready.load(); ++i)
        usleep(1000);
    return cache.ready.load();
}

// The path and the limit are set before the scan starts, because from then on a second thread
// works with the record. The caller owns the only reference and must release it.
BundleCache* OpenCache(const std::string& folder)
{
    BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
    cache->path = core::string(folder.c_str());
    cache->maximumAvailableDiskSpace = 1 << 30;
    cache->StartIndexScan(true);
    return cache;
}
} // namespace

TEST(CacheIndexScan, VersionFoldersAreIndexedWithTheirSizes)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string folder = home + "/tovan3d/c";
        CACHE_CHECK(MakeVersion(folder + "/b/one", 1000, kNow - 5) && MakeVersion(folder + "/b/two", 2000, kNow - 9));
        // The age of 12960001 is one more than a new record's expirationDelay of 12960000, so this
        // version is just too old and must be deleted.
        CACHE_CHECK(MakeVersion(folder + "/b/stale", 700, kNow - 12960001));
        // Files directly in the cache folder are not counted.
        CACHE_CHECK(WriteCacheInfoFile(core::string(folder.c_str()), kNow + 50, 0));
        // Following the link would add 5000 bytes to the expected 3000, or delete files outside
        // the cache.
        TemporaryFolder outside;
        outside.WriteFile("big/__info", std::string(5000, 'x'));
        CACHE_CHECK(symlink(outside.Path().c_str(), (folder + "/link").c_str()) == 0);
        BundleCache* cache = OpenCache(folder);
        CACHE_CHECK(WaitUntilReady(*cache));
        // The ready flag can be seen while the scan thread is still finishing, so it is joined
        // before its results are read.
        cache->indexThread.WaitForExit(false);
        CACHE_CHECK(cache->entries.size() == 2 && cache->spaceOccupied == 3000);
        CACHE_CHECK(cache->expirationTime == kNow + 50);
        CACHE_CHECK(!Exists(folder + "/b/stale"));
        CACHE_CHECK(Exists(outside.Join("big/__info")));
        // The scan records the oldest time.
        int64_t expiration = 0;
        int64_t oldest = 0;
        // Of the two versions that remain, b/two is the older; the time of the deleted one must
        // not be recorded.
        CACHE_CHECK(ReadCacheInfoFile(cache->path, expiration, oldest) && oldest == kNow - 9);
        cache->Release();
        return ok;
    });
}

TEST(CacheIndexScan, RootScanDeletesExpiredCachesAndSkipsTemp)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string root = home + "/tovan3d";
        CACHE_CHECK(MakeVersion(root + "/expired/b/v", 300, kNow));
        CACHE_CHECK(WriteCacheInfoFile(core::string((root + "/expired").c_str()), kNow - 1, 0));
        CACHE_CHECK(MakeVersion(root + "/live/b/v", 300, kNow));
        // Both spellings made directly: the player's file system corrects the case of a path that
        // is not spelled as on disk.
        CACHE_CHECK(mkdir((root + "/Temp").c_str(), 0755) == 0 && mkdir((root + "/temp").c_str(), 0755) == 0);
        CACHE_CHECK(MakeVersion(root + "/Temp/x", 300, kNow));
        CACHE_CHECK(MakeVersion(root + "/temp/b/v", 300, kNow));
        TemporaryFolder outside;
        // The first line is an expiration time of 1, long past, so a scan that followed the link
        // would take this folder for an expired cache.
        outside.WriteFile("__info", "1\n1\n0\n");
        CACHE_CHECK(symlink(outside.Path().c_str(), (root + "/linked").c_str()) == 0);
        DeleteExpiredCacheFolders();
        CACHE_CHECK(!Exists(root + "/expired"));
        CACHE_CHECK(Exists(root + "/live/b/v") && Exists(root + "/Temp/x") && Exists(root + "/linked"));
        CACHE_CHECK(Exists(outside.Join("__info")));

        const dynamic_array<BundleCache*>& caches = GetCacheFoldersOnDisk();
        // Only the exact spelling "Temp" is skipped, so "temp" counts as a cache, while the link
        // does not.
        CACHE_CHECK(caches.size() == 2 && caches[0]->name == "live" && caches[1]->name == "temp");
        CACHE_CHECK(&GetCacheFoldersOnDisk() == &caches);
        for (BundleCache* cache : caches)
        {
            CACHE_CHECK(WaitUntilReady(*cache));
            cache->indexThread.WaitForExit(false);
            CACHE_CHECK(cache->spaceOccupied == 300);
        }
        // The list holds the references to its records, so the loop above releases none of them
        // itself.
        ReleaseCacheFoldersOnDisk();
        return ok;
    });
}

TEST(CacheIndexScan, TenThousandVersionsEndReady)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string folder = home + "/tovan3d/c";
        // Makes 100 bundle folders of 100 versions, each of 100 bytes, 1000000 in total. The last
        // one made has the oldest time, kNow - 9999, and so must be the first entry.
        for (int i = 0; i < 10000 && ok; ++i)
            ok = MakeVersion(folder + "/b" + std::to_string(i / 100) + "/v" + std::to_string(i), 100, kNow - i);
        BundleCache* cache = OpenCache(folder);
        CACHE_CHECK(WaitUntilReady(*cache));
        cache->indexThread.WaitForExit(false);
        CACHE_CHECK(cache->entries.size() == 10000 && cache->spaceOccupied == 1000000);
        CACHE_CHECK(cache->entries.begin()->lastUsed == kNow - 9999);
        cache->Release();
        return ok;
    });
}
