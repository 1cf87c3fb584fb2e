// The bundle cache's index read of 10,000 version folders against an nftw walk of the same tree
// that reads the same "__info" files, in the same run; and, for information, one eviction walk
// over 10,000 index entries and the lock probe made per version.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A steady clock never jumps when the system time is set, so the differences taken below cannot
// turn negative.
typedef std::chrono::steady_clock Clock;
const int kVersions = 10000;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A cache folder of kVersions version folders (100 bundles of 100 versions), each with its
// "__info" and a small "__data".
struct CacheTree
{
    CacheTree()
    {
        char pattern[] = "/tmp/tovan-bench-cache-XXXXXX";
        root = mkdtemp(pattern);
        // The variable is set before the file system is created, so code that reads it from then
        // on gets the temporary root and not the user's own cache folder.
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        folder = root + "/tovan3d/c";
        dynamic_array<core::string> names(kMemDynamicArray);
        names.push_back(core::string("__data"));
        int64_t now = GetCurrentTime();
        for (int i = 0; i < kVersions; ++i)
        {
            // Version numbers run on across the bundles instead of restarting: i = 1234 gives
            // "/b12/v1234".
            std::string version = folder + "/b" + std::to_string(i / 100) + "/v" + std::to_string(i);
            std::filesystem::create_directories(version);
            // Each version is stamped one unit older than the one before, so no two share a time.
            WriteVersionInfoFile(core::string(version.c_str()), names, now - i);
            FILE* data = fopen((version + "/__data").c_str(), "wb");
            fwrite("0123456789", 1, 10, data);
            fclose(data);
        }
    }
    // The tree is a function's static object, so this runs at program exit. The overload with an
    // error code keeps remove_all from reporting failure by an exception, which would end the
    // program in a destructor.
    ~CacheTree()
    {
        DestroyFileSystem();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    // Hands out a fresh cache with an empty index, which the caller gives back with Release. The
    // huge limit keeps disk space from playing a part unless a benchmark lowers it.
    BundleCache* NewCache() const
    {
        BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        cache->path = core::string(folder.c_str());
        cache->maximumAvailableDiskSpace = INT64_MAX;
        return cache;
    }
    std::string root;
    std::string folder;
};

// Built at the first call and then shared. The benchmarks call it ahead of their loops, so
// creating 10,000 folders is never timed.
CacheTree& Tree()
{
    static CacheTree tree;
    return tree;
}

// Globals because nftw passes no user pointer to its callback. BM_IndexScanVersions resets both
// before each walk.
int64_t s_WalkedBytes = 0;
int64_t s_InfoFiles = 0;

// Returning 0 keeps nftw going; any other value would stop the walk early.
int VisitForReference(const char* path, const struct stat* info, int type, struct FTW* walk)
{
    if (type != FTW_F)
        return 0;
    s_WalkedBytes += info->st_size;
    // The base is the offset of the last path component: 9 for "/c/b0/v0/__info", which leaves
    // "__info".
    const char* name = path + walk->base;
    if (strcmp(name, "__info") == 0)
    {
        char text[256];
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, text, sizeof(text)));
        close(fd);
        ++s_InfoFiles;
    }
    return 0;
}

void BM_IndexScanVersions(benchmark::State& state)
{
    CacheTree& tree = Tree();
    double ours = 0;
    double reference = 0;
    size_t indexed = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        BundleCache* cache = tree.NewCache();
        cache->StartIndexScan(true);
        // Waiting for the thread to end completes the measured work, and it also makes it possible
        // to read the entries afterwards without a race.
        cache->indexThread.WaitForExit(false);
        ours += Seconds(start);
        indexed = cache->entries.size();
        // Comes after the clock was read, so tearing down the index is not counted as scan time.
        cache->Release();
        start = Clock::now();
        s_WalkedBytes = 0;
        s_InfoFiles = 0;
        // Up to 64 folders are held open at once, and symbolic links are reported rather than
        // followed.
        nftw(tree.folder.c_str(), &VisitForReference, 64, FTW_PHYS);
        reference += Seconds(start);
        benchmark::DoNotOptimize(s_WalkedBytes);
    }
    // The walk also reads the cache's own "__info", which the scan writes.
    if (indexed != size_t(kVersions) || s_InfoFiles != kVersions + 1)
        state.SkipWithError(("the scan or the walk missed versions: " + std::to_string(indexed) + " " + std::to_string(s_InfoFiles)).c_str());
    // Both sums cover all iterations, so this is a ratio of totals, and below 1 the scan is faster
    // than the walk.
    state.counters["ratio"] = ours / reference;
    state.counters["versions_per_second"] = double(kVersions) * double(state.iterations()) / ours;
}
BENCHMARK(BM_IndexScanVersions)->Unit(benchmark::kMillisecond);

// Every entry stays (its folder is gone), so the walk visits all 10,000.
void BM_MakeRoomOverEntries(benchmark::State& state)
{
    CacheTree& tree = Tree();
    BundleCache* cache = tree.NewCache();
    // With a limit of zero not even the one byte asked for below fits. The entries lie under
    // "gone", a folder the tree never creates.
    cache->maximumAvailableDiskSpace = 0;
    for (int i = 0; i < kVersions; ++i)
    {
        BundleCache::Entry entry;
        entry.path = core::string((tree.folder + "/gone/v" + std::to_string(i)).c_str());
        entry.size = 10;
        entry.lastUsed = i;
        cache->entries.insert(entry);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->MakeRoom(1));
    // The library divides a rate counter by the elapsed time, so the total number of visited
    // entries is passed in.
    state.counters["entries_per_second"] = benchmark::Counter(double(kVersions) * double(state.iterations()), benchmark::Counter::kIsRate);
    cache->Release();
}
BENCHMARK(BM_MakeRoomOverEntries)->Unit(benchmark::kMillisecond);

void BM_LockProbePerVersion(benchmark::State& state)
{
    CacheTree& tree = Tree();
    // The same existing version folder is probed each time, so the result is the cost of one probe
    // on a path that has been used before.
    core::string version((tree.folder + "/b0/v0").c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(IsFileLocked(version));
}
BENCHMARK(BM_LockProbePerVersion)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the "ratio" counter set in BM_IndexScanVersions, since both sides are timed inside
    // that one benchmark. The name has to match.
    reporter.CounterTimeRatio("BM_IndexScanVersions", "ratio", "an nftw walk reading the same info files", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
