// Realtime GI: the kit's solve over many systems on worker threads against the same solve on one
// thread; the EnlightenWorker rendezvous against a std::barrier pool doing the same phases; the
// image filters against memcpy of the same bytes; the GI file stream's small reads against fread;
// loading systems through the data store against pread of the same files.
#include <fcntl.h>
#include <unistd.h>
#include <barrier>
#include <chrono>
#include "External/GIKit/EnlightenPrecompute.h"
#include "External/GIKit/EnlightenUpdateManager.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIDataWriter.h"
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIImageFilters.h"
#include "Runtime/GI/Enlighten/GIWorkerThreadGroup.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Sets pieces of the realtime GI runtime against plain equivalents and prints how their times
// compare. Each benchmark is registered beside its definition, and main runs them all and then
// pairs results by name. The solve benchmarks share the systems that Systems builds on first use;
// the loading benchmarks write those same systems into a temporary folder before their clocks
// start. FileBench sets up the engine's file system for the length of one benchmark function and
// takes it down again.
const uint32_t kSystems = 200;
const uint32_t kClusters = 1000;
const int32_t kOutputSize = 32;

// One system of kClusters clusters over a 32 x 32 output: each texel gathers two clusters, each
// cluster takes bounce light from its neighbour.
struct BenchSystem
{
    Enlighten::PrecomputedSystem data;
    // The emissive buffer is created inside this block, so the block is what gets freed and
    // emissive must not be used after that.
    void* emissiveBlock = nullptr;
    Enlighten::EmissiveBuffer* emissive = nullptr;

    explicit BenchSystem(uint64_t id)
    {
        std::vector<Enlighten::ClusterRecord> clusters(kClusters);
        // Lays the clusters out in rows of 40 on a flat plane: cluster 85 is placed at (5, 0, 2).
        for (uint32_t c = 0; c < kClusters; ++c)
            clusters[c] = {{static_cast<float>(c % 40), 0.0f, static_cast<float>(c / 40)}, {0, 1, 0}};
        std::vector<Enlighten::TexelFactor> factors;
        for (uint32_t t = 0; t < kOutputSize * kOutputSize; ++t)
        {
            // There are 1024 texels for 1000 clusters, so the indices wrap: texel 1001 takes
            // cluster 1 at weight 0.5 and, as 7007 % 1000 is 7, cluster 7 at 0.25.
            factors.push_back({t, t % kClusters, 0.5f});
            factors.push_back({t, (t * 7) % kClusters, 0.25f});
        }
        std::vector<Enlighten::BounceFactor> bounce;
        // Stops one short because the last cluster has no neighbour after it, which gives 999
        // factors.
        for (uint32_t c = 0; c + 1 < kClusters; ++c)
            bounce.push_back({c, c + 1, 0.1f});
        Enlighten::SystemDescription description;
        description.guid = {id, id};
        description.outputWidth = kOutputSize;
        description.outputHeight = kOutputSize;
        // The description only points at these local vectors, so they must stay alive and
        // unresized until BuildPrecomputedSystem returns.
        description.clusters = clusters.data();
        description.clusterCount = kClusters;
        description.texelFactors = factors.data();
        description.texelFactorCount = static_cast<uint32_t>(factors.size());
        description.bounceFactors = bounce.data();
        description.bounceFactorCount = static_cast<uint32_t>(bounce.size());
        Enlighten::BuildPrecomputedSystem(description, data);
        // The size is computed from the input workspace, so this has to follow
        // BuildPrecomputedSystem, which fills data.
        emissiveBlock = GEO_ALLOC(Enlighten::CalcEmissiveBufferSize(data.inputWorkspace), 16);
        emissive = Enlighten::CreateEmissiveBuffer(data.inputWorkspace, emissiveBlock);
        // Three floats per cluster, climbing from 0 to 1 in steps of 0.1 and starting over every
        // 11 values.
        float* values = Enlighten::ColourValues(emissive);
        for (uint32_t i = 0; i < kClusters * 3; ++i)
            values[i] = (i % 11) * 0.1f;
    }
    ~BenchSystem()
    {
        GEO_FREE(emissiveBlock);
        Enlighten::FreePrecomputedSystem(data);
    }
};

// Built at the first call and kept until the program exits, so managers and StoreBench can point
// into the data freely. The systems sit behind unique_ptr because BenchSystem frees raw memory in
// its destructor: a copy would free it twice.
std::vector<std::unique_ptr<BenchSystem>>& Systems()
{
    static std::vector<std::unique_ptr<BenchSystem>> systems = [] {
        std::vector<std::unique_ptr<BenchSystem>> made;
        // Ids start at 1, which gives each system its own guid and none of them zero.
        for (uint32_t i = 0; i < kSystems; ++i)
            made.push_back(std::make_unique<BenchSystem>(i + 1));
        return made;
    }();
    return systems;
}

// Makes a manager holding all the systems, with a worker group of the given size, or with none
// when threads is 0. The caller must Release it.
Enlighten::MultithreadCpuUpdateManager* MakeManager(int threads)
{
    Enlighten::UpdateManagerProperties properties;
    properties.useWorkerThread = threads > 0;
    properties.threadGroup = threads > 0 ? GIWorkerThreadGroup::Create(threads) : nullptr;
    Enlighten::MultithreadCpuUpdateManager* manager = Enlighten::CreateMultithreadCpuUpdateManager(properties);
    for (const auto& system : Systems())
    {
        Enlighten::CpuSystem* cpu = manager->AllocateSystem({system->data.inputWorkspace, system->data.systemCore, system->data.visibilityData});
        cpu->SetAlbedoEmissive(nullptr, system->emissive, nullptr, nullptr, nullptr);
        manager->EnqueueAddSystem(cpu);
    }
    // The adds were only queued; flushing here keeps them out of the first timed tick.
    manager->FlushCommands();
    return manager;
}

// A tick that solves: one UpdateTick, then waiting for the solve (threads 0: on this thread).
void BM_SolveTick(benchmark::State& state)
{
    Enlighten::MultithreadCpuUpdateManager* manager = MakeManager(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        manager->UpdateTick();
        manager->FlushCommands();
    }
    manager->Release();
}
// Argument 0 is the baseline main divides the others by. Real time is needed because the solve
// runs on other threads, which the calling thread's CPU time would leave out.
BENCHMARK(BM_SolveTick)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Empty phases: the pure cost of waking every worker and waiting for each.
const int kPhases = 1000;

void BM_RendezvousEnlightenWorkers(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(threads);
    group->StartThreads();
    // One entry per worker, holding nothing but the worker's index.
    std::vector<Enlighten::ThreadGroupTask> tasks(threads);
    for (int i = 0; i < threads; ++i)
        tasks[i] = {nullptr, nullptr, i};
    // An iteration is 1000 phases, so a printed millisecond reads as a microsecond per phase.
    for (auto _ : state)
        for (int phase = 0; phase < kPhases; ++phase)
            group->RunTaskOnAllThreads(tasks.data(), "bench");
    group->Release();
}

// The same phases on a pool of std::threads meeting at a std::barrier twice a phase (start and
// end), the dispatcher taking part as the barrier's extra member.
void BM_RendezvousBarrierPool(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    // The barrier opens on threads + 1 arrivals: with 2 workers, the third is the dispatcher's.
    std::barrier<> barrier(threads + 1);
    std::atomic<bool> quit{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            for (;;)
            {
                barrier.arrive_and_wait();
                // Read only after the first meeting of a phase. The barrier already orders the
                // dispatcher's store before this load, so a relaxed read is enough.
                if (quit.load(std::memory_order_relaxed))
                    return;
                benchmark::DoNotOptimize(Enlighten::RunNextWorkItem(nullptr, 0));
                barrier.arrive_and_wait();
            }
        });
    for (auto _ : state)
        for (int phase = 0; phase < kPhases; ++phase)
        {
            // The first arrival lets the workers go; the second returns once each of them has
            // finished the phase.
            barrier.arrive_and_wait();
            barrier.arrive_and_wait();
        }
    quit.store(true);
    // Only one meeting here: the workers wake, see quit and return, so a second arrival would wait
    // forever.
    barrier.arrive_and_wait();
    // The threads hold barrier and quit by reference, so they must end before those locals are
    // destroyed.
    for (std::thread& t : pool)
        t.join();
}
BENCHMARK(BM_RendezvousEnlightenWorkers)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendezvousBarrierPool)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 512 x 512 albedo image with every other 8 x 8 block empty.
const int32_t kImage = 512;
// Blocks alternate like a chessboard: texel (8, 0) is in an empty block since 1 + 0 is odd, while
// (8, 8) is in a filled one. The image takes 512 * 512 * 4 bytes, 1 MiB.
std::vector<uint8_t> MakeImage()
{
    std::vector<uint8_t> image(kImage * kImage * 4, 0);
    for (int32_t y = 0; y < kImage; ++y)
        for (int32_t x = 0; x < kImage; ++x)
            if (((x / 8) + (y / 8)) % 2 == 0)
            {
                uint8_t* t = &image[(y * kImage + x) * 4];
                // The coordinates wrap at 256, so x = 300 stores 44.
                t[0] = static_cast<uint8_t>(x);
                t[1] = static_cast<uint8_t>(y);
                t[2] = 77;
                t[3] = 255;
            }
    return image;
}

void BM_DilatePass(benchmark::State& state)
{
    std::vector<uint8_t> image = MakeImage(), other(image.size());
    for (auto _ : state)
    {
        // Set again in each iteration, so every pass starts from the same two buffers whatever the
        // call does to its pointers.
        uint8_t* source = image.data();
        uint8_t* destination = other.data();
        DilateRGBA8(source, destination, kImage, kImage, kImage, nullptr);
        benchmark::DoNotOptimize(source);
    }
}
BENCHMARK(BM_DilatePass)->UseRealTime();

void BM_DownsampleStep(benchmark::State& state)
{
    // The step's cost does not depend on the texels, so it runs on its own output again.
    std::vector<uint8_t> work = MakeImage();
    for (auto _ : state)
    {
        DownsampleRGBA8(work.data(), kImage, kImage, kImage);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_DownsampleStep)->UseRealTime();

void BM_MemcpyImage(benchmark::State& state)
{
    const std::vector<uint8_t> image = MakeImage();
    std::vector<uint8_t> copy(image.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyImage)->UseRealTime();

// Files: a 1 MiB file read as 4-byte values.
struct FileBench
{
    TemporaryFolder folder;
    std::string path;
    FileBench()
    {
        // The factory has to be in place before CreateFileSystem runs; the destructor undoes the
        // two steps in reverse.
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        path = folder.Join("values.bin");
        // 1 << 20 bytes make 262,144 reads of four bytes per iteration.
        folder.WriteFile("values.bin", std::string(1 << 20, '\x5a'));
    }
    ~FileBench()
    {
        // A destructor's body runs before its members are destroyed, so the file system is gone
        // before the temporary folder is.
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }
};

void BM_GIFileStreamReads(benchmark::State& state)
{
    FileBench bench;
    for (auto _ : state)
    {
        // Opening and closing are timed here and in the fread version alike, so each iteration
        // begins with a fresh stream.
        File file;
        if (!file.Open(bench.path.c_str(), kFileOpenRead))
            state.SkipWithError("cannot open");
        GIFileStream stream(file);
        // The sum gives the reads a visible result. It overflows, which for unsigned values simply
        // wraps.
        uint32_t value = 0, sum = 0;
        while (stream.Read(&value, 4, 1) == 1)
            sum += value;
        benchmark::DoNotOptimize(sum);
        file.Close();
    }
}
BENCHMARK(BM_GIFileStreamReads)->UseRealTime();

void BM_FreadReads(benchmark::State& state)
{
    FileBench bench;
    for (auto _ : state)
    {
        FILE* file = fopen(bench.path.c_str(), "rb");
        uint32_t value = 0, sum = 0;
        while (fread(&value, 4, 1, file) == 1)
            sum += value;
        benchmark::DoNotOptimize(sum);
        fclose(file);
    }
}
BENCHMARK(BM_FreadReads)->UseRealTime();

// Loading 200 systems' data (four files each) through the store against pread of every file.
struct StoreBench : FileBench
{
    // The same systems named two ways: by hash for the store and the runtime manager, by full path
    // for pread.
    std::vector<Hash128> hashes;
    std::vector<std::string> files;
    StoreBench()
    {
        const core::string gi(folder.Join("GI").c_str());
        for (uint32_t i = 0; i < kSystems; ++i)
        {
            // A reference into the shared systems: the pointers gathered in out are borrowed, so
            // nothing of the system is freed here.
            const BenchSystem& system = *Systems()[i];
            Hash128 hash;
            // The index plus one keeps the hashes distinct and the first one non-zero.
            hash.SetWord64(0, i + 1);
            GISystemFiles out;
            out.inputWorkspace = system.data.inputWorkspace;
            out.visibilityData = system.data.visibilityData;
            out.systemCore = system.data.systemCore;
            out.materialData = system.data.materialData;
            Geo::GeoRGBXTexture texture;
            texture.Resize(kOutputSize, kOutputSize);
            GIChartMap* chart = CreateGIChartMap(kOutputSize / 2, kOutputSize / 2);
            // The map is half the output size each way, 16 x 16, so 256 values are cleared; the
            // bound must follow the size passed to CreateGIChartMap.
            for (int32_t c = 0; c < (kOutputSize / 2) * (kOutputSize / 2); ++c)
                chart->values[c] = 0;
            out.rgbxTexture = &texture;
            out.chartMap = chart;
            WriteGISystemFiles(gi, hash, out);
            // The map is freed only after the files are written, since out points at it until
            // then.
            DestroyGIChartMap(chart);
            hashes.push_back(hash);
            for (const char* extension : {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm"})
                files.push_back(folder.Join("GI/") + GetGIFilePath(hash, core::string(extension)).c_str());
        }
    }
};

void BM_LoadSystemsThroughStore(benchmark::State& state)
{
    // Writes the files before the loop, so that cost is not timed. Having just been written, they
    // usually come from the page cache, here and in the pread version.
    StoreBench bench;
    const core::string gi(bench.folder.Join("GI").c_str());
    for (auto _ : state)
    {
        // A new store each time, so no iteration finds systems loaded by the one before.
        GIDataStore store;
        for (const Hash128& hash : bench.hashes)
            benchmark::DoNotOptimize(store.LoadSystem(gi, hash));
        // Removing the systems falls inside the measured time as well.
        for (const Hash128& hash : bench.hashes)
            store.RemoveSystemData(hash);
    }
}
BENCHMARK(BM_LoadSystemsThroughStore)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PreadSystemFiles(benchmark::State& state)
{
    StoreBench bench;
    // One buffer reused for each file, so no allocation is timed. A single pread returns at most
    // its 1 MiB.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
        for (const std::string& path : bench.files)
        {
            int fd = open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
            close(fd);
        }
}
BENCHMARK(BM_PreadSystemFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

// The scene load's time-sliced loading: the runtime manager loads the same 200 systems in calls
// of an 8 ms budget each until one finishes; the largest time a call took beyond its budget is
// reported.
void BM_LoadSystemsTimeSliced(benchmark::State& state)
{
    StoreBench bench;
    const core::string gi(bench.folder.Join("GI").c_str());
    const int32_t kBudgetMs = 8;
    double largestOverrunMs = 0.0;
    int64_t calls = 0;
    for (auto _ : state)
    {
        // A fresh manager per iteration has to load the systems from the start.
        EnlightenRuntimeManager manager(GetEngineGIRuntimeInputs());
        GISortedVector<Hash128> required{kMemTempAlloc};
        for (const Hash128& hash : bench.hashes)
            required.Append(hash);
        for (;;)
        {
            const auto start = std::chrono::steady_clock::now();
            const int32_t left = manager.LoadRequiredSystemData(gi, required, kBudgetMs);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // A call of 9.5 ms counts as 1.5. One that stays within its budget gives a negative
            // value, which loses to the initial 0, so the counter cannot go below zero.
            largestOverrunMs = std::max(largestOverrunMs, ms - kBudgetMs);
            ++calls;
            if (left >= 1)
                break;
        }
    }
    state.counters["largest_overrun_ms"] = largestOverrunMs;
    // Calls add up over all iterations, so dividing gives the average for one load.
    state.counters["calls_per_load"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadSystemsTimeSliced)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Builds names such as BM_SolveTick/2/real_time: function, argument, and the suffix
    // UseRealTime adds. They must match the registrations exactly, so a changed argument there
    // means a change here.
    for (const char* threads : {"1", "2", "4"})
        reporter.TimeRatio(std::string("BM_SolveTick/") + threads + "/real_time", "BM_SolveTick/0/real_time",
                           TimeGoal::None("the solve's scaling over worker threads, for information"));
    reporter.TimeRatio("BM_RendezvousEnlightenWorkers/2/real_time", "BM_RendezvousBarrierPool/2/real_time", TimeGoal::AtMost(1.5));
    // Both filters work on a 512 x 512 image, the same 1 MiB the memcpy moves, so the ratios
    // compare equal amounts of data.
    reporter.TimeRatio("BM_DilatePass/real_time", "BM_MemcpyImage/real_time", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_DownsampleStep/real_time", "BM_MemcpyImage/real_time", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_GIFileStreamReads/real_time", "BM_FreadReads/real_time", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_LoadSystemsThroughStore/real_time", "BM_PreadSystemFiles/real_time", TimeGoal::None("for information"));
    reporter.Bandwidth("BM_LoadSystemsTimeSliced/real_time", "BM_PreadSystemFiles/real_time", FractionGoal::AtLeast(0.5));
    benchmark::Shutdown();
    return 0;
}
