// Loading assets out of a bundle against the persistent manager loading the same objects from
// the same serialized file outside a bundle, in one run:
//   - LoadAsset of 1,000 small assets, one call each, from a stored (in-place) bundle;
//   - the same 1,000 objects read one by one from the plain file;
//   - asynchronous requests for every asset: how many complete per frame of the preload
//     manager's default budget (reported).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleLoadAssetOperation.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/AssetTypeFilter.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Asset i has the name AssetName(i) and the local id i + 2, so the ids run from 2 to 1001. The
// writer, the lookups by name and the reads by id all depend on this numbering and have to change
// together.
const int kAssets = 1000;
// Each timed pass reads objects for the first time: a copy of the files per pass, so that no pass
// meets objects an earlier one loaded and destroyed.
const int kPasses = 10;
// Extra copies for the asynchronous benchmark alone. They follow the first ten as copies 10 to 12
// and have no plain twin.
const int kRequestPasses = 3;
// WriteFixtures fills these three lists, the benchmarks cycle through them by index modulo size,
// and main deletes the files they name. None may be empty when its benchmark runs, as the modulo
// would divide by zero.
std::vector<std::string> s_BundlePaths;
std::vector<std::string> s_PlainPaths;
std::vector<std::string> s_RequestBundlePaths;

// Reads through the engine's File rather than stdio, so that it can reach the "mem:" path. A file
// that cannot be opened gives an empty string, which WriteFixtures takes as failure.
std::string ReadFile(const char* path)
{
    File file;
    std::string bytes;
    if (!file.Open(path, kFileOpenRead))
        return bytes;
    bytes.resize(file.GetSize());
    uint64_t read = 0;
    (void)file.Read(bytes.size(), bytes.data(), &read);
    (void)file.Close();
    return bytes;
}

// The number is padded to four digits: 7 gives "assets/a0007". The same function names the
// container entries and the lookups, so a change of format stays consistent between them.
std::string AssetName(int i) { return FormatString("assets/a%04d", i).c_str(); }

// One serialized file: the bundle object at 1 and the assets at 2 ..; written into a stored
// bundle and, the same bytes, as a plain file.
bool WriteFixtures(const std::string& folder)
{
    {
        // The fixture file lives only in this block, and its bytes are read back after the block
        // has ended and the object is gone. Keep the read outside.
        persistenttests::FixtureFile file("mem:/fixture/CAB-assets");
        AssetBundle* bundle = file.Add<AssetBundle>(1);
        bundle->SetAssetBundleName("assets");
        for (int i = 0; i < kAssets; ++i)
        {
            Object* asset = file.Add<persistenttests::LinkedAsset>(i + 2);
            AssetInfo info;
            // Each pass of the loop adds one preload entry, so entry i is asset i itself and a
            // range of one is enough. Asset 3, for example, has index 3, size 1 and local id 5.
            info.preloadIndex = i;
            info.preloadSize = 1;
            info.asset = PPtr<Object>(asset);
            bundle->GetPreloadTable().push_back(PPtr<Object>(asset));
            bundle->GetContainer().insert(AssetBundle::Entry(core::string(AssetName(i).c_str()), info));
        }
    }
    const std::string bytes = ReadFile("mem:/fixture/CAB-assets");
    if (bytes.empty())
        return false;
    // Thirteen copies of the same bytes: 0 to 9 go to the synchronous comparison as a bundle and a
    // plain file each, 10 to 12 to the asynchronous requests as bundles only.
    for (int pass = 0; pass < kPasses + kRequestPasses; ++pass)
    {
        const std::string bundlePath = FormatString("%s/assets%d.bundle", folder.c_str(), pass).c_str();
        // The inner file is named after the pass too, so no two bundles of the run carry a node of
        // the same name.
        const std::string node = FormatString("CAB-assets%d", pass).c_str();
        ArchiveStorageWriter writer;
        uint32_t crc = 0;
        // The order of the chain matters: open, begin the block, add the node, finish. The first
        // step that fails skips the rest and ends the whole setup. The checksum is a required
        // output that nothing here uses.
        if (!writer.Open(core::string(bundlePath.c_str()), true) || !writer.BeginBlock(0, 1, 1u << 20) ||
            !writer.AddNodeWithData(core::string(node.c_str()), 4, bytes.data(), bytes.size()) || !writer.Finish(&crc))
            return false;
        (pass < kPasses ? s_BundlePaths : s_RequestBundlePaths).push_back(bundlePath);
        if (pass >= kPasses)
            continue;
        const std::string plainPath = FormatString("%s/assets%d.plain", folder.c_str(), pass).c_str();
        FILE* plain = fopen(plainPath.c_str(), "wb");
        if (plain == nullptr || fwrite(bytes.data(), 1, bytes.size(), plain) != bytes.size())
            return false;
        // Closing flushes what stdio still buffers, so the file is complete before its path is
        // listed for the benchmark.
        fclose(plain);
        s_PlainPaths.push_back(plainPath);
    }
    return true;
}

// Loads synchronously and returns null when no bundle came out of it. The caller unloads the
// bundle; the operation does not outlive this call.
AssetBundle* LoadBundle(const std::string& path)
{
    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetPath(core::string(path.c_str()));
    operation->LoadSync();
    // The id has to be fetched before Release, after which the operation may no longer be touched.
    // The bundle is then found through the id map, where an id of 0 stands for a failed load and
    // skips the lookup.
    const InstanceID id = operation->GetAssetBundleInstanceID();
    operation->Release();
    Object* object = id != 0 ? FindObjectInIdMap(id) : nullptr;
    return object != nullptr ? static_cast<AssetBundle*>(object) : nullptr;
}

void BM_LoadAssetFromBundle(benchmark::State& state)
{
    const EngineTypeFilter filter(persistenttests::LinkedAsset::GetTypeStatic());
    // The names are built once, before the loop, so that formatting and allocating 1,000 strings
    // is not measured as loading.
    std::vector<core::string> names;
    for (int i = 0; i < kAssets; ++i)
        names.push_back(core::string(AssetName(i).c_str()));
    size_t pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Opening the bundle falls outside the timed part, so only the LoadAsset calls count.
        // After the last copy the index wraps round to the first.
        AssetBundle* bundle = LoadBundle(s_BundlePaths[pass++ % s_BundlePaths.size()]);
        state.ResumeTiming();
        int loaded = 0;
        // The && binds tighter than the ?:, so a null bundle adds 0 for each name without being
        // dereferenced, and the check below then reports it as missing.
        for (const core::string& name : names)
            loaded += bundle != nullptr && bundle->LoadAsset(name, filter) != nullptr ? 1 : 0;
        state.PauseTiming();
        // A short count is only printed, and the benchmark goes on, so a time that comes with this
        // message does not stand for 1,000 loads.
        if (loaded != kAssets)
            fprintf(stderr, "error: %d of the bundle's %d assets loaded (bundle %s)\n", loaded, kAssets, bundle != nullptr ? "loaded" : "missing");
        if (bundle != nullptr)
            UnloadAssetBundle(*bundle, true);
        // The timer has to be running again when the body ends, because the library stops it
        // itself after the last iteration.
        state.ResumeTiming();
    }
}

void BM_LoadObjectsFromPlainFile(benchmark::State& state)
{
    size_t pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string& path = s_PlainPaths[pass++ % s_PlainPaths.size()];
        // Keeps the pointers so that counting and destroying the objects can wait until the timer
        // is paused.
        std::vector<Object*> objects;
        state.ResumeTiming();
        PersistentManager& manager = GetPersistentManager();
        // Turning path and local id into an instance id is part of the timed work, as the lookup
        // by name is on the bundle side. Adding 2 skips the bundle object at local id 1.
        for (int i = 0; i < kAssets; ++i)
            objects.push_back(ReadObjectFromPersistentManager(manager.GetInstanceIDFromPathAndLocalID(path.c_str(), i + 2)));
        state.PauseTiming();
        int loaded = 0;
        for (Object* object : objects)
            if (object != nullptr)
            {
                ++loaded;
                DestroySingleObject(object);
            }
        if (loaded != kAssets)
            fprintf(stderr, "error: %d of the file's %d objects loaded\n", loaded, kAssets);
        // As the bundle case unloads its bundle: the file's objects were destroyed, and a file
        // still open keeps them on its removed list, so a later pass over the same copy would
        // load nothing.
        manager.UnloadStream(path.c_str());
        state.ResumeTiming();
    }
}

// Every asset requested at once, then frames of the preload manager until all are done.
void BM_AsyncRequestsPerFrame(benchmark::State& state)
{
    // Overwritten in each iteration, so the counter at the end describes the last one.
    double frames = 0.0;
    size_t pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        AssetBundle* bundle = LoadBundle(s_RequestBundlePaths[pass++ % s_RequestBundlePaths.size()]);
        state.ResumeTiming();
        // Creating the requests is timed along with the frames that complete them. Each request
        // gets a filter object of its own. Without a bundle the list stays empty and the frame
        // loop below ends at once, as 0 < 0 is false.
        std::vector<AssetBundleLoadAssetOperation*> requests;
        for (int i = 0; bundle != nullptr && i < kAssets; ++i)
            requests.push_back(CreateLoadAssetOperation(bundle->GetInstanceID(), bundle->GetAssetBundleNameString(), core::string(AssetName(i).c_str()),
                                                        TOVAN_NEW(EngineTypeFilter, kMemFile)(persistenttests::LinkedAsset::GetTypeStatic()), false));
        int done = 0;
        int frame = 0;
        // The cap keeps a request that never completes from hanging the run. With a sleep of a
        // millisecond per unfinished frame, it is reached after 100 seconds at the earliest.
        while (done < int(requests.size()) && frame < 100000)
        {
            GetPreloadManager().UpdatePreloading();
            ++frame;
            // Counted afresh in each frame, since all requests are polled again, including those
            // already done.
            done = 0;
            for (AssetBundleLoadAssetOperation* request : requests)
                done += request->IsDone() ? 1 : 0;
            // Gives other threads time to work between two updates. The sleep lies within the
            // timed part but is skipped after the frame that completes the last request.
            if (done < int(requests.size()))
                usleep(1000);
        }
        frames = frame;
        state.PauseTiming();
        // The requests are let go before the bundle they were made for is unloaded.
        for (AssetBundleLoadAssetOperation* request : requests)
            request->Release();
        if (bundle != nullptr)
            UnloadAssetBundle(*bundle, true);
        state.ResumeTiming();
    }
    // A run that finished in 50 frames reports 1000 / 50 = 20. Without requests no frame runs, and
    // the test for zero avoids the division.
    state.counters["requests_per_frame"] = frames > 0.0 ? double(kAssets) / frames : 0.0;
}
}

BENCHMARK(BM_LoadAssetFromBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjectsFromPlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsyncRequestsPerFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadId();
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char folder[] = "/tmp/tovan-asset-load-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    testclasses::EnsureObjectModel();
    // CreateFileSystem relies on the factory, so the factory is set first. The memory file system
    // has to be there before WriteFixtures, which builds its source file under "mem:/".
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
    if (!WriteFixtures(folder))
    {
        fprintf(stderr, "the benchmark's files could not be written\n");
        return 1;
    }
    CreatePersistentManager();
    CreateAssetBundleManager();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Compares the two synchronous benchmarks by name, so renaming either function means changing
    // these strings as well.
    reporter.TimeRatio("BM_LoadAssetFromBundle", "BM_LoadObjectsFromPlainFile", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    // Teardown starts with the preload manager, goes on to the bundles, and then takes the
    // managers down in the reverse order of their creation.
    GetPreloadManager().Stop();
    UnloadAllAssetBundles(true);
    DestroyAssetBundleManager();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    // The files go first because rmdir removes only an empty folder.
    for (const std::vector<std::string>* paths : {&s_BundlePaths, &s_PlainPaths, &s_RequestBundlePaths})
        for (const std::string& path : *paths)
            remove(path.c_str());
    rmdir(folder);
    return 0;
}
