/*
 * Checks how a bundle cache files, evicts, locks and clears version folders on disk, and which
 * paths it refuses to touch. Each test runs inside RunWithCacheHome with a home folder of its own;
 * most set the fake clock, build version folders of a given size and last use with MakeVersion,
 * and file them with AddIndexEntry. The index then decides what is evicted and how much space
 * counts as occupied, while the folders left on disk show what was really deleted. Locks come from
 * MarkInUse in this process or from LockHolder in a forked one.
 */
#include "Modules/AssetBundle/BundleCache.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Modules/AssetBundle/Tests/CacheTestSupport.h"
#include "Modules/AssetBundle/Tests/CacheTestVersions.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

using cachetest::Exists;
using cachetest::kNow;
using cachetest::MakeVersion;

namespace
{

// Creates the cache's folder as well, and returns a cache that the tests end with Release.
BundleCache* MakeCache(const std::string& folder, int64_t maximum)
{
    BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
    cache->name = core::string("c");
    cache->path = core::string(folder.c_str());
    cache->maximumAvailableDiskSpace = maximum;
    (void)CreateDirectoryRecursive(cache->path);
    return cache;
}

// A forked process that holds an exclusive flock on a file until Stop.
class LockHolder
{
public:
    // Returns once the child has reported on the ready pipe, so when Held is true the lock is
    // already in place and the test needs no delay.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_Stop) != 0)
            return;
        m_Child = fork();
        if (m_Child == 0)
        {
            // The child reports 'y' or 'n' and then blocks on the stop pipe with the file still
            // open, which is what keeps the lock. The lock goes when the process ends.
            int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            char byte = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
            write(ready[1], &byte, 1);
            read(m_Stop[0], &byte, 1);
            // _exit leaves without running the exit handlers or flushing the stdio buffers copied
            // from the parent, which would otherwise take effect twice.
            _exit(0);
        }
        char byte = 0;
        m_Held = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder()
    {
        // Without a child, because a pipe or the fork failed, there is nobody to wake or wait for.
        if (m_Child <= 0)
            return;
        // One byte ends the child's blocking read. Waiting for its exit guarantees that the lock
        // is gone before the next statement of the test runs.
        write(m_Stop[1], "x", 1);
        waitpid(m_Child, nullptr, 0);
        close(m_Stop[0]);
        close(m_Stop[1]);
    }
    bool Held() const { return m_Held; }

private:
    pid_t m_Child = -1;
    int m_Stop[2] = {-1, -1};
    bool m_Held = false;
};

// Hashes made from different numbers differ in the first byte, which is enough to give each
// version its own folder name.
Hash128 HashOf(uint8_t first)
{
    Hash128 hash;
    hash.bytes[0] = first;
    return hash;
}
} // namespace

TEST(BundleCacheSpace, MakeRoomEvictsTheOldestUnlockedVersionsOnly)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string folder = home + "/tovan3d/c";
        std::string older = folder + "/b/" + std::string(Hash128ToString(HashOf(1)).c_str());
        std::string newer = folder + "/b/" + std::string(Hash128ToString(HashOf(2)).c_str());
        CACHE_CHECK(MakeVersion(older, 1000, kNow - 100) && MakeVersion(newer, 2000, kNow - 10));
        BundleCache* cache = MakeCache(folder, 3000);
        // The newer version is filed first, so evicting the older one shows that the last use
        // decides, not the order of filing.
        cache->AddIndexEntry(core::string(newer.c_str()), 2000);
        cache->AddIndexEntry(core::string(older.c_str()), 1000);
        CACHE_CHECK(cache->spaceOccupied == 3000 && cache->GetSpaceFree() == 0);
        // Nothing is free at this point. Dropping the older version frees 1000, which covers the
        // 800 asked for, so the walk stops and the newer one stays.
        CACHE_CHECK(cache->MakeRoom(800));
        CACHE_CHECK(!Exists(older) && Exists(newer) && cache->spaceOccupied == 2000 && cache->entries.size() == 1);

        // The one left is locked by another process: nothing can go.
        {
            LockHolder holder(newer + "/__lock");
            CACHE_CHECK(holder.Held());
            // 1000 is free and 1500 is wanted, so the last version would have to go, but its lock
            // file is held by the other process. The call fails and the index keeps its 2000.
            CACHE_CHECK(!cache->MakeRoom(1500));
            CACHE_CHECK(Exists(newer) && cache->spaceOccupied == 2000);
        }
        // A version in use here is skipped as well, also by the quota walk.
        cache->MarkInUse(core::string(newer.c_str()));
        CACHE_CHECK(!cache->MakeRoomInQuota(1500) && Exists(newer));
        CACHE_CHECK(cache->ReleaseInUse(core::string(newer.c_str())));
        // With the mark released, the same request succeeds by evicting the last version.
        CACHE_CHECK(cache->MakeRoomInQuota(1500) && !Exists(newer) && cache->spaceOccupied == 0);
        cache->Release();
        return ok;
    });
}

TEST(BundleCacheSpace, TimesPast2038KeepTheirOrder)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        // 2^31 is 2147483648, one more than a signed 32-bit number can hold. base - 5 still fits
        // and base + 5 does not, so times cut to 32 bits would turn the later one negative and
        // sort it first.
        const int64_t base = int64_t(1) << 31;
        cachetest::FakeNow() = base + 100;
        std::string folder = home + "/tovan3d/c";
        std::string late = folder + "/b/late";
        std::string early = folder + "/b/early";
        CACHE_CHECK(MakeVersion(late, 500, base + 5) && MakeVersion(early, 500, base - 5));
        BundleCache* cache = MakeCache(folder, 1000);
        cache->AddIndexEntry(core::string(late.c_str()), 500);
        cache->AddIndexEntry(core::string(early.c_str()), 500);
        // The entries are ordered by last use with the oldest in front, which is where eviction
        // starts, although the late one was filed first.
        CACHE_CHECK(cache->entries.size() == 2 && cache->entries.begin()->lastUsed == base - 5 &&
                    cache->entries.rbegin()->lastUsed == base + 5);
        // The two versions fill the cache of 1000, so making room for 500 costs exactly one of
        // them.
        CACHE_CHECK(cache->MakeRoomInQuota(500) && !Exists(early) && Exists(late));
        cache->Release();
        return ok;
    });
}

TEST(BundleCacheSpace, ExpiredVersionsAreDeletedInsteadOfFiled)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string folder = home + "/tovan3d/c";
        std::string stale = folder + "/b/stale";
        std::string current = folder + "/b/current";
        // The stale version lies one second beyond 12960000, the largest delay that the settings
        // test accepts.
        CACHE_CHECK(MakeVersion(stale, 500, kNow - 12960001) && MakeVersion(current, 500, kNow));
        BundleCache* cache = MakeCache(folder, 1000);
        cache->AddIndexEntry(core::string(stale.c_str()), 500);
        cache->AddIndexEntry(core::string(current.c_str()), 500);
        // Filing the stale version deleted its folder and added no entry, so only the current
        // one's 500 counts.
        CACHE_CHECK(!Exists(stale) && cache->entries.size() == 1 && cache->spaceOccupied == 500);
        // Entries of the current second stay.
        CACHE_CHECK(cache->ClearExpired(0) && Exists(current));
        // One second later the entry's age is 1, which exceeds the delay of 0. At age 0 it was
        // kept, so an entry expires only when it is older than the delay.
        cachetest::FakeNow() = kNow + 1;
        CACHE_CHECK(cache->ClearExpired(0) && !Exists(current) && cache->entries.empty());
        cache->Release();
        return ok;
    });
}

TEST(BundleCacheVersions, ClearingVersionsKeepsTheGivenHashAndStopsAtALockedOne)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        std::string folder = home + "/tovan3d/c";
        std::string versions[3];
        for (int i = 0; i < 3; ++i)
        {
            // The folder is the bundle's name without its extension: the calls below say
            // "Levels/one.bundle" and work on Levels/one, with one subfolder per hash.
            versions[i] = folder + "/Levels/one/" + std::string(Hash128ToString(HashOf(uint8_t(i + 1))).c_str());
            CACHE_CHECK(MakeVersion(versions[i], 300, kNow));
        }
        BundleCache* cache = MakeCache(folder, 10000);
        for (const std::string& version : versions)
            cache->AddIndexEntry(core::string(version.c_str()), 300);
        // The given hash is kept, so of three versions of 300 each, the first and third go and 300
        // stays occupied.
        CACHE_CHECK(cache->ClearCachedVersions(core::string("Levels/one.bundle"), HashOf(2), true));
        CACHE_CHECK(!Exists(versions[0]) && Exists(versions[1]) && !Exists(versions[2]) && cache->spaceOccupied == 300);

        cache->MarkInUse(core::string(versions[1].c_str()));
        LogCapture log;
        std::string text = std::string(Hash128ToString(HashOf(2)).c_str());
        CACHE_CHECK(!cache->ClearCachedVersion(core::string("Levels/one.bundle"), HashOf(2)));
        // Nothing is to be kept this time, yet the version in use stops the call. It logs the same
        // message as the single clear above, hence the count of 2.
        CACHE_CHECK(!cache->ClearCachedVersions(core::string("Levels/one.bundle"), Hash128(), false));
        std::string message = "AssetBundle 'Levels/one.bundle' with hash '" + text + "' is still in use. ";
        CACHE_CHECK(log.Count(message.c_str()) == 2 && Exists(versions[1]));
        CACHE_CHECK(cache->ReleaseInUse(core::string(versions[1].c_str())));
        CACHE_CHECK(cache->ClearCachedVersion(core::string("Levels/one.bundle"), HashOf(2)) && !Exists(versions[1]));
        // Absent versions are cleared already.
        CACHE_CHECK(cache->ClearCachedVersion(core::string("Levels/one.bundle"), HashOf(9)));

        // Names that climb out are refused before anything is listed or deleted.
        std::string sibling = home + "/tovan3d/other/keep";
        // A complete version outside the cache's folder, just where "../other" would lead, so its
        // survival depends on the name being refused.
        CACHE_CHECK(MakeVersion(sibling, 300, kNow));
        CACHE_CHECK(!cache->ClearCachedVersions(core::string("../.."), Hash128(), false));
        CACHE_CHECK(!cache->ClearCachedVersions(core::string("../other"), Hash128(), false));
        CACHE_CHECK(Exists(sibling));
        cache->Release();
        return ok;
    });
}

TEST(BundleCacheVersions, InUseIsCountedOnceAndReleasedOnce)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        std::string version = home + "/tovan3d/c/b/v";
        CACHE_CHECK(MakeVersion(version, 300, kNow));
        BundleCache* cache = MakeCache(home + "/tovan3d/c", 10000);
        core::string path(version.c_str());
        cache->MarkInUse(path);
        cache->MarkInUse(path);
        // Marking twice leaves one record and one lock, so the first release gives the version up
        // completely and the second has nothing to release.
        CACHE_CHECK(cache->lockedFolders.size() == 1 && IsFileLocked(path));
        CACHE_CHECK(cache->ReleaseInUse(path));
        CACHE_CHECK(!cache->ReleaseInUse(path));
        // Releasing also removes the lock file from disk.
        CACHE_CHECK(!Exists(version + "/__lock"));
        // A record released while a version is in use lets its lock go.
        cache->MarkInUse(path);
        cache->Release();
        CACHE_CHECK(!Exists(version + "/__lock"));
        return ok;
    });
}

TEST(BundleCacheSettings, ExpirationDelayIsCappedAndRenewsTheInfoFile)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        BundleCache* cache = MakeCache(home + "/tovan3d/c", 10000);
        LogCapture log;
        // A delay above the cap is not rejected: it is warned about and lowered to 12960000, and
        // the expiry time follows from the lowered value.
        cache->SetExpirationDelay(20000000);
        CACHE_CHECK(log.Contains("Cache expiration may not be higher then 12960000"));
        CACHE_CHECK(cache->expirationDelay == 12960000 && cache->expirationTime == kNow + 12960000);
        int64_t expiration = 0;
        // Starts at -1 so that the 0 expected below must have been read from the info file.
        int64_t leastRecentlyUsed = -1;
        CACHE_CHECK(ReadCacheInfoFile(cache->path, expiration, leastRecentlyUsed) && expiration == kNow + 12960000 && leastRecentlyUsed == 0);
        cache->SetExpirationDelay(60);
        // 60 is within the cap, so the count stays at the one warning from before.
        CACHE_CHECK(cache->expirationDelay == 60 && log.Count("Cache expiration may not") == 1);
        cache->readOnly = true;
        cache->SetExpirationDelay(120);
        // On a read-only cache the new delay of 120 must not move the expiry time, which stays at
        // 60 past the clock.
        CACHE_CHECK(cache->expirationTime == kNow + 60);
        cache->Release();
        return ok;
    });
}

TEST(BundleCacheClear, ClearDeletesOnlyWhatTheCacheMade)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        cachetest::FakeNow() = kNow;
        TemporaryFolder outside;
        std::string folder = home + "/added";
        std::string version = folder + "/b/" + std::string(Hash128ToString(HashOf(1)).c_str());
        std::string nested = folder + "/Levels/one/" + std::string(Hash128ToString(HashOf(2)).c_str());
        CACHE_CHECK(MakeVersion(version, 300, kNow) && MakeVersion(nested, 300, kNow));
        outside.WriteFile("precious", "keep");
        // Looks like a cached version, with a hash for a name and an info file inside, so a clear
        // that followed the link made below would take it for its own.
        outside.WriteFile("inner/" + std::string(Hash128ToString(HashOf(3)).c_str()) + "/__info", "-1\n1\n0\n");
        std::string foreignFile = folder + "/notes.txt";
        // Has a hash for a name but no info file, so the name alone must not be enough for
        // deletion.
        std::string foreignFolder = folder + "/mine/" + std::string(Hash128ToString(HashOf(4)).c_str());
        FILE* file = fopen(foreignFile.c_str(), "w");
        if (file)
            fclose(file);
        CACHE_CHECK(CreateDirectoryRecursive(core::string(foreignFolder.c_str())));
        CACHE_CHECK(symlink(outside.Path().c_str(), (folder + "/link").c_str()) == 0);
        BundleCache* cache = MakeCache(folder, 10000);
        cache->WriteInfoFile(true);
        // Only one of the two versions is filed. The clear must find the nested one on disk, not
        // through the index.
        cache->AddIndexEntry(core::string(version.c_str()), 300);
        CACHE_CHECK(cache->Clear());
        // Parent folders that the deletion leaves empty go too, along with the cache's own info
        // file.
        CACHE_CHECK(!Exists(version) && !Exists(nested) && !Exists(folder + "/b") && !Exists(folder + "/Levels") && !Exists(folder + "/__info"));
        // The link itself stays as well, being nothing the cache made.
        CACHE_CHECK(Exists(foreignFile) && Exists(foreignFolder) && Exists(folder + "/link"));
        CACHE_CHECK(Exists(outside.Join("precious")) && Exists(outside.Join("inner")));
        CACHE_CHECK(cache->entries.empty() && cache->spaceOccupied == 0);

        // A version in use stops the clear before anything goes.
        CACHE_CHECK(MakeVersion(version, 300, kNow));
        cache->MarkInUse(core::string(version.c_str()));
        CACHE_CHECK(!cache->Clear() && Exists(version));
        // Ends the mark but leaves the version on disk, where the read-only check at the end needs
        // it.
        cache->Release();

        // The cache root and the home folder are never cleared (nor "/", not tried here).
        setenv("HOME", outside.Path().c_str(), 1);
        // HOME was just pointed at the outside folder, so that is the home folder for this check;
        // the other path is the cache root that holds the folders used in the tests above.
        const std::string refused[] = {home + "/tovan3d", outside.Path()};
        for (const std::string& path : refused)
        {
            // Built by hand because MakeCache would also create the folder and give the cache a
            // name.
            BundleCache* wide = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
            wide->path = core::string(path.c_str());
            wide->maximumAvailableDiskSpace = 0;
            LogCapture log;
            CACHE_CHECK(!wide->Clear() && log.Contains("Refusing to clear"));
            wide->Release();
        }
        // A read-only cache reports success and touches nothing.
        BundleCache* readOnly = MakeCache(folder, 10000);
        readOnly->readOnly = true;
        // The version must still exist although the call returns true, so success here does not
        // mean that the cache is empty.
        CACHE_CHECK(readOnly->Clear() && Exists(version));
        readOnly->Release();
        return ok;
    });
}

TEST(BundleCachePaths, PathsInTheCacheStayInside)
{
    cachetest::RunWithCacheHome([](const std::string& home) {
        bool ok = true;
        BundleCache* cache = MakeCache(home + "/tovan3d/c", 10000);
        std::string made = home + "/tovan3d/c/a/b";
        // Passing true creates the missing folders on the way; the lookup through the link below
        // passes false.
        CACHE_CHECK(std::string(cache->GetPathInCache(core::string("a/b"), true).c_str()) == made && Exists(made));
        CACHE_CHECK(cache->GetPathInCache(core::string("../d"), true).empty());
        // The link sits inside the cache but leads out of it. "out/x" has no climbing part, so it
        // can be refused only by looking at where the link goes.
        CACHE_CHECK(symlink("/tmp", (home + "/tovan3d/c/out").c_str()) == 0);
        CACHE_CHECK(cache->GetPathInCache(core::string("out/x"), false).empty());
        cache->Release();
        return ok;
    });
}
