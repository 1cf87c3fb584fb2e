// The procedural-material generation system: the idle per-frame update against an empty call,
// command round trips between the main thread and the worker against a mutex and condition
// variable queue, the kit's generation speed, and loading procedural materials against plain
// materials with the same properties; one update's delivery of 40 materials' outputs against the
// same uploads made directly on the recording device, and the texture-input conversions against a
// copy of the bytes they write.
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Kit/SubstanceKit.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchInterleavedRepetitions.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr double kIdleUpdateGoalNs = 50.0;
constexpr int kMaterials = 1000;

SubstanceSystem& System()
{
    static bool ready = false;
    if (!ready)
    {
        ready = true;
        SetMainThreadId();
        texturetest::EnsureTextureEnvironment();
        playertests::EnsurePlayerObjectModel();
        if (GetSubstanceSystem() == nullptr)
            CreateSubstanceSystem();
    }
    return *GetSubstanceSystem();
}

__attribute__((noinline)) void EmptyFunction(bool skip) { benchmark::DoNotOptimize(skip); }

void BM_SubstanceUpdateIdle(benchmark::State& state)
{
    SubstanceSystem& system = System();
    for (auto _ : state)
        system.Update(false);
}

void BM_EmptyFunction(benchmark::State& state)
{
    void (*volatile call)(bool) = &EmptyFunction;
    for (auto _ : state)
        call(false);
}

// Spins briefly, then gives the processor away, so that a worker sharing the main thread's
// processor still runs.
void WaitWhileWorkerBusy(const SubstanceSystem& system)
{
    constexpr int kSpins = 256;
    for (int spins = 0; system.workerBusy.load(std::memory_order_acquire) != 0; ++spins)
    {
        if (spins < kSpins)
            __builtin_ia32_pause();
        else
            std::this_thread::yield();
    }
}

// The processor time a thread has used so far, in nanoseconds (0 when it cannot be read).
double ThreadCpuNs(pthread_t thread)
{
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return 0.0;
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// A batch of requests that the worker cancels, each answered on the main queue: a full round
// trip of the system's two queues, the request blocks included. The worker's processor time per
// command is reported beside it: on a loaded machine the wall time mostly says how the threads
// were scheduled, this says what the worker's part of a round trip costs.
void BM_SubstanceRoundTrips(benchmark::State& state)
{
    SubstanceSystem& system = System();
    system.rebuildsEnabled.store(0);
    const int batch = int(state.range(0));
    const pthread_t worker = system.workerThread.GetPlatformThread().GetHandle();
    const double workerStart = ThreadCpuNs(worker);
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
        {
            ProceduralMaterialData* block = TOVAN_NEW_ALIGNED(ProceduralMaterialData, kMemSubstance, 16)();
            system.PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(block))});
        }
        // One update hands the batch over; the next runs the answers once the worker has posted
        // them all. In between the main thread leaves the queues alone, as a frame loop does
        // between its updates and as the reference's main thread does while it waits: updating
        // in a tight loop took the main-queue lock about 13 times a batch while the worker was
        // posting, and sent the worker to sleep on the reply semaphore about twice a batch.
        system.Update(false);
        while (system.pendingCommands.load(std::memory_order_acquire) > 0)
        {
            WaitWhileWorkerBusy(system);
            system.Update(false);
        }
    }
    const double workerNs = ThreadCpuNs(worker) - workerStart;
    system.rebuildsEnabled.store(1);
    state.SetItemsProcessed(state.iterations() * batch);
    if (state.iterations() > 0)
        state.counters["worker_ns/cmd"] = workerNs / double(state.iterations() * batch);
}

// The same round trips through two queues guarded by a std::mutex with std::condition_variable,
// with the worker's processor time per command reported in the same way.
class MutexQueuePair
{
public:
    MutexQueuePair() : m_Worker([this] { Run(); }) {}
    ~MutexQueuePair()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_ToWorker.notify_one();
        m_Worker.join();
    }
    void Post(ProceduralMaterialData* block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(block);
    }
    void Flush() { m_ToWorker.notify_one(); }
    pthread_t WorkerHandle() { return m_Worker.native_handle(); }
    // Waits for every answer, then runs them as the main thread would.
    void Drain(int count)
    {
        std::vector<ProceduralMaterialData*> answers;
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_ToMain.wait(lock, [&] { return int(m_Answers.size()) >= count; });
        answers.assign(m_Answers.begin(), m_Answers.end());
        m_Answers.clear();
        lock.unlock();
        for (ProceduralMaterialData* block : answers)
            ProceduralMaterialData::DestroyRequestBlock(block);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_ToWorker.wait(lock, [&] { return m_Quit || !m_Requests.empty(); });
            if (m_Quit)
                return;
            while (!m_Requests.empty())
            {
                m_Answers.push_back(m_Requests.front());
                m_Requests.pop_front();
            }
            m_ToMain.notify_one();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_ToWorker, m_ToMain;
    std::deque<ProceduralMaterialData*> m_Requests, m_Answers;
    bool m_Quit = false;
    std::thread m_Worker;
};

void BM_MutexQueueRoundTrips(benchmark::State& state)
{
    System();
    MutexQueuePair queues;
    const int batch = int(state.range(0));
    const double workerStart = ThreadCpuNs(queues.WorkerHandle());
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            queues.Post(TOVAN_NEW_ALIGNED(ProceduralMaterialData, kMemSubstance, 16)());
        queues.Flush();
        queues.Drain(batch);
    }
    const double workerNs = ThreadCpuNs(queues.WorkerHandle()) - workerStart;
    state.SetItemsProcessed(state.iterations() * batch);
    if (state.iterations() > 0)
        state.counters["worker_ns/cmd"] = workerNs / double(state.iterations() * batch);
}

// ---- The kit's generation speed ----
void* BenchMalloc(size_t bytes, size_t alignment) { return AllocateMemory(bytes, alignment < 16 ? 16 : alignment, kMemSubstance, kAllocateOptionNone, __FILE__, __LINE__); }
void BenchFree(void* block) { TOVAN_FREE(kMemSubstance, block); }
void BenchOutputCompleted(SubstanceKitHandle* handle, uint32_t index, void*)
{
    SubstanceKitOutputDesc description{};
    SubstanceKitImage image{};
    if (substanceKitHandleGetOutputDesc(handle, index, &description) == kSubstanceKitOk
        && substanceKitHandleGetOutputs(handle, kSubstanceKitGetOutputByUid, description.uid, 1, &image) == kSubstanceKitOk)
        BenchFree(image.buffer);
}

std::vector<uint8_t> ReadPackage(const char* name)
{
    std::string path = SUBSTANCE_TEST_PACKAGES;
    path += '/';
    path += name;
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(file);
    }
    return bytes;
}

void BM_KitGenerateChecker(benchmark::State& state)
{
    SubstanceKitContext* context = nullptr;
    SubstanceKitLinkerContext* linkerContext = nullptr;
    SubstanceKitLinkerHandle* linker = nullptr;
    SubstanceKitHandle* handle = nullptr;
    const std::vector<uint8_t> package = ReadPackage("Checker.tsbp");
    const void* blob = nullptr;
    size_t size = 0;
    substanceKitContextInit(&context, nullptr, 0x10005, 0);
    substanceKitContextSetCallback(context, kSubstanceKitCallbackMalloc, reinterpret_cast<void*>(&BenchMalloc));
    substanceKitContextSetCallback(context, kSubstanceKitCallbackFree, reinterpret_cast<void*>(&BenchFree));
    substanceKitContextSetCallback(context, kSubstanceKitCallbackOutputCompleted, reinterpret_cast<void*>(&BenchOutputCompleted));
    substanceKitLinkerContextInit(&linkerContext, 0x10001, 19);
    substanceKitLinkerHandleInit(&linker, linkerContext);
    const bool ready = !package.empty() && substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == kSubstanceKitOk
                       && substanceLinkerHandleSelectOutputs(linker, kSubstanceKitSelectOutput, 100) == kSubstanceKitOk
                       && substanceLinkerHandleSelectOutputs(linker, kSubstanceKitSelectOutput, 101) == kSubstanceKitOk
                       && substanceLinkerHandleLink(linker, &blob, &size) == kSubstanceKitOk
                       && substanceHandleInit(&handle, context, blob, size, nullptr) == kSubstanceKitOk;
    if (!ready)
        state.SkipWithError("the Checker package did not link");
    const uint32_t outputs[] = {100, 101};
    for (auto _ : state)
    {
        if (!ready)
            break;
        substanceKitHandlePushOutputs(handle, kSubstanceKitOutputsValuePass, outputs, 2, nullptr);
        substanceKitHandleStart(handle, 0);
    }
    // Two 256 x 256 outputs per computation.
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * 2 * 256 * 256 / 1e6, benchmark::Counter::kIsRate);
    if (handle)
        substanceKitHandleRelease(handle);
    substanceKitLinkerHandleRelease(linker);
    substanceKitLinkerContextRelease(linkerContext);
    substanceKitContextRelease(context);
}

// ---- Loading ----
SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t uid)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.group = "Base";
    input.internalType = internalType;
    input.internalIdentifier = uid;
    input.alteredTexturesUID.insert(uid * 7);
    return input;
}

template<class T> dynamic_array<uint8_t> StoredMaterial(int inputCount)
{
    T* material = NewObject<T>();
    material->SetName("Bricks");
    if constexpr (std::is_same_v<T, ProceduralMaterial>)
    {
        ProceduralMaterialData& data = material->GetDataForWriting();
        data.m_LoadingBehavior = kLoadingBaked;
        data.m_PrototypeName = "Bricks";
        const char* names[] = {"$outputsize", "$randomseed", "tiles", "colorA", "colorB", "mortar"};
        for (int i = 0; i < inputCount && i < 6; ++i)
            data.m_Inputs.push_back(MakeInput(names[i], 3, uint32_t(i + 1)));
    }
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*material);
    DestroySingleObject(material);
    return bytes;
}

template<class T> void LoadMaterials(benchmark::State& state)
{
    System();
    const dynamic_array<uint8_t> bytes = StoredMaterial<T>(int(state.range(0)));
    std::vector<T*> materials(kMaterials);
    for (auto _ : state)
    {
        for (T*& material : materials)
        {
            material = NewObject<T>();
            if (!playertests::ReadStreamed(*material, bytes))
                state.SkipWithError("the stored material did not read");
            material->AwakeFromLoad(kDidLoadFromDisk);
        }
        state.PauseTiming();
        for (T* material : materials)
            DestroySingleObject(material);
        state.ResumeTiming();
    }
}

void BM_LoadProceduralMaterials(benchmark::State& state) { LoadMaterials<ProceduralMaterial>(state); }
void BM_LoadPlainMaterials(benchmark::State& state) { LoadMaterials<Material>(state); }

// What one procedural material holds beyond a plain material: its data block with the inputs,
// and a request snapshot of it.
void ReportPerMaterialMemory()
{
    System();
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    (void)playertests::ReadStreamed(*material, StoredMaterial<ProceduralMaterial>(6));
    const ProceduralMaterialData& data = material->GetData();
    size_t inputs = data.m_Inputs.capacity() * sizeof(SubstanceInput);
    for (const SubstanceInput& input : data.m_Inputs)
        inputs += input.name.capacity() + input.label.capacity() + input.group.capacity() + input.alteredTexturesUID.size() * 40;
    const size_t block = sizeof(ProceduralMaterialData) + inputs + data.m_PrototypeName.capacity();
    BenchRatioReporter::PrintAmountLine("ProceduralMaterial", double(sizeof(ProceduralMaterial)),
                                        "bytes against Material's " + std::to_string(sizeof(Material)), AmountGoal::None("for information"));
    BenchRatioReporter::PrintAmountLine("ProceduralMaterialData, 6 inputs", double(block),
                                        "bytes (record " + std::to_string(sizeof(ProceduralMaterialData)) + ", inputs " + std::to_string(inputs) +
                                            "), as much again for each request snapshot",
                                        AmountGoal::None("for information"));
    DestroySingleObject(material);
}
} // namespace

constexpr int kDeliveredMaterials = 40;
constexpr int kOutputsPerMaterial = 4;
constexpr int kOutputSide = 512;
constexpr size_t kOutputBytes = size_t(kOutputSide) * kOutputSide * 4;

// The recording device is current while a delivery benchmark runs; the previous one comes back.
class RecordingDeviceScope
{
public:
    RecordingDeviceScope() : m_Previous(GetGfxDeviceRaw())
    {
        m_Device.ClearCalls();
        SetGfxDevice(&m_Device);
        SetThreadGfxDevice(&m_Device);
    }
    ~RecordingDeviceScope()
    {
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(m_Previous);
    }
    RecordingGfxDevice& Device() { return m_Device; }

private:
    GfxDevice* m_Previous;
    RecordingGfxDevice m_Device;
};

// One output as the kit leaves it: freshly written by the generation, in a buffer of the system's.
// Every delivery benchmark writes its images this way just before the timed part, so each meets
// the caches in the state a generation leaves them in.
void* GeneratedImage(int content)
{
    void* pixels = TOVAN_MALLOC(kMemSubstance, kOutputBytes);
    memset(pixels, content, kOutputBytes);
    return pixels;
}

TextureUploadDesc UploadOf(const void* pixels)
{
    TextureUploadDesc desc{};
    desc.dimension = 2;
    desc.data = pixels;
    desc.dataSize = kOutputBytes;
    desc.width = kOutputSide;
    desc.height = kOutputSide;
    desc.graphicsFormat = GetGraphicsFormatForTexture(TextureFormat::RGBA32, 0);
    desc.mipCount = 1;
    desc.depth = 1;
    desc.imageSize = kOutputBytes;
    return desc;
}

// Forty materials with four textures each, whose generated images wait for one update.
struct DeliveryScene
{
    DeliveryScene()
    {
        for (int m = 0; m < kDeliveredMaterials; ++m)
        {
            ProceduralMaterial* material = NewObject<ProceduralMaterial>();
            materials.push_back(material);
            for (int t = 0; t < kOutputsPerMaterial; ++t)
            {
                ProceduralTexture* texture = NewObject<ProceduralTexture>();
                texture->GetDescriptionForWriting().Format = 1;
                texture->AwakeFromLoad(kDefaultAwakeFromLoad);
                material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
                textures.push_back(texture);
            }
        }
    }
    ~DeliveryScene()
    {
        for (ProceduralMaterial* material : materials)
            DestroySingleObject(material);
        for (ProceduralTexture* texture : textures)
            DestroySingleObject(texture);
    }
    // What the worker's copy-back leaves: one generation of every texture, buffers of the system's.
    void File(SubstanceSystem& system) const
    {
        for (size_t m = 0; m < materials.size(); ++m)
        {
            SubstanceDeliveryEntry& entry = system.pendingDeliveries[materials[m]->GetInstanceID()];
            entry.generations = 1;
            materials[m]->SetPendingRebuildCount(1);
            for (int t = 0; t < kOutputsPerMaterial; ++t)
            {
                entry.outputs.push_back(SubstanceDelivery{textures[m * kOutputsPerMaterial + size_t(t)]->GetInstanceID(),
                                                          SubstanceKitImage{GeneratedImage(int(t * 40 + m)), kOutputSide, kOutputSide, 0, 0, 1}});
                system.pendingOutputs.fetch_add(1);
            }
        }
    }
    std::vector<ProceduralMaterial*> materials;
    std::vector<ProceduralTexture*> textures;
};

void BM_DeliverFortyMaterials(benchmark::State& state)
{
    SubstanceSystem& system = System();
    RecordingDeviceScope scope;
    DeliveryScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.File(system);
        scope.Device().ClearCalls();
        state.ResumeTiming();
        system.Update(false);
        state.PauseTiming();
        system.WaitForAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDeliveredMaterials * kOutputsPerMaterial * int64_t(kOutputBytes));
}

// The same images uploaded one by one straight to the device, as the textures' first uploads do.
void BM_DirectUploads(benchmark::State& state)
{
    System();
    RecordingDeviceScope scope;
    std::vector<void*> images(size_t(kDeliveredMaterials * kOutputsPerMaterial));
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < images.size(); ++i)
            images[i] = GeneratedImage(int(i));
        scope.Device().ClearCalls();
        state.ResumeTiming();
        for (size_t i = 0; i < images.size(); ++i)
            scope.Device().UploadTexture2D(TextureID(1000 + int(i)), UploadOf(images[i]));
        state.PauseTiming();
        for (void* image : images)
            TOVAN_FREE(kMemSubstance, image);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDeliveredMaterials * kOutputsPerMaterial * int64_t(kOutputBytes));
}

// The direct uploads plus what delivering each image takes besides its upload. Argument: a mask of
// those steps: 1 the material and texture looked up in the instance-id map, 2 the texture's
// sampling settings applied to the device, 4 the image's buffer freed (otherwise freed outside the
// timed part). All three (7) are the least a delivery of these images can cost.
enum DeliveryStep
{
    kStepLookUp = 1,
    kStepApplySampling = 2,
    kStepFreeBuffer = 4,
};

void BM_DirectUploadsWithDeliverySteps(benchmark::State& state)
{
    System();
    const int steps = int(state.range(0));
    RecordingDeviceScope scope;
    DeliveryScene scene;
    const GLTextureSettings settings;
    std::vector<void*> images(scene.textures.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < images.size(); ++i)
            images[i] = GeneratedImage(int(i));
        scope.Device().ClearCalls();
        state.ResumeTiming();
        for (size_t m = 0; m < scene.materials.size(); ++m)
        {
            if (steps & kStepLookUp)
                benchmark::DoNotOptimize(FindObjectInIdMap(scene.materials[m]->GetInstanceID()));
            for (size_t t = m * kOutputsPerMaterial; t < (m + 1) * kOutputsPerMaterial; ++t)
            {
                Texture* texture = scene.textures[t];
                if (steps & kStepLookUp)
                    texture = static_cast<Texture*>(FindObjectInIdMap(texture->GetInstanceID()));
                scope.Device().UploadTexture2D(texture->GetTextureID(), UploadOf(images[t]));
                if (steps & kStepApplySampling)
                    ApplyTextureSettingsToCurrentDevice(settings, texture->GetTextureID(), 2, false, 0, 0, false);
                if (steps & kStepFreeBuffer)
                    TOVAN_FREE(kMemSubstance, images[t]);
            }
        }
        if ((steps & kStepFreeBuffer) == 0)
        {
            state.PauseTiming();
            for (void* image : images)
                TOVAN_FREE(kMemSubstance, image);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDeliveredMaterials * kOutputsPerMaterial * int64_t(kOutputBytes));
}

// Argument: the pixel format the kit asks for (28 grey at 16 bits, 16 RGBA at 16 bits).
void BM_TextureInputConversion(benchmark::State& state)
{
    const bool grey = state.range(0) == 28;
    const uint32_t bytesPerPixel = grey ? 2 : 8;
    TextureInputSlot slot;
    slot.GetOrCreateImage().ReformatImage(kOutputSide, kOutputSide, grey ? TextureFormat::RGB24 : TextureFormat::RGBA32);
    memset(slot.image->GetImageData(), 0xC8, size_t(CalculateImageSize(kOutputSide, kOutputSide, slot.image->GetFormat())));
    slot.SetWidenedBuffer(TOVAN_MALLOC(kMemSubstance, size_t(kOutputSide) * kOutputSide * bytesPerPixel));
    for (auto _ : state)
    {
        slot.ConvertImage(grey, true, bytesPerPixel);
        benchmark::DoNotOptimize(slot.widenedBuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputSide * kOutputSide);
}

// Argument: as above; a copy of the bytes the conversion writes.
void BM_TextureInputCopy(benchmark::State& state)
{
    const size_t bytes = size_t(kOutputSide) * kOutputSide * (state.range(0) == 28 ? 2 : 8);
    std::vector<uint8_t> source(bytes, 0xC8), target(bytes);
    for (auto _ : state)
    {
        memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputSide * kOutputSide);
}

BENCHMARK(BM_SubstanceUpdateIdle);
BENCHMARK(BM_EmptyFunction);
BENCHMARK(BM_SubstanceRoundTrips)->Arg(1)->Arg(32)->Repetitions(6);
BENCHMARK(BM_MutexQueueRoundTrips)->Arg(1)->Arg(32)->Repetitions(6);
BENCHMARK(BM_KitGenerateChecker)->Unit(benchmark::kMillisecond);
// Argument: the inputs each procedural material stores (a plain material stores none).
BENCHMARK(BM_LoadProceduralMaterials)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainMaterials)->Arg(0)->Unit(benchmark::kMillisecond);
// Each turn writes 160 MiB of images outside the timed part: a short --benchmark_min_time keeps the run short.
BENCHMARK(BM_DeliverFortyMaterials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectUploads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectUploadsWithDeliverySteps)->Arg(kStepLookUp)->Arg(kStepApplySampling)->Arg(kStepFreeBuffer)->Arg(kStepLookUp | kStepApplySampling | kStepFreeBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureInputConversion)->Arg(28)->Arg(16);
BENCHMARK(BM_TextureInputCopy)->Arg(28)->Arg(16);

int main(int argc, char** argv)
{
    // The round trips and their mutex-queue reference are separate runs: their repetitions (set
    // on them below) are interleaved.
    BenchInterleavedRepetitions arguments(argc, argv, 0);
    benchmark::Initialize(arguments.Count(), arguments.Arguments());
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_SubstanceUpdateIdle", "BM_EmptyFunction", TimeGoal::None("the goal is a time per call, below"));
    if (const double idleNs = reporter.Fastest("BM_SubstanceUpdateIdle"); idleNs > 0.0)
        BenchRatioReporter::PrintAmountLine("BM_SubstanceUpdateIdle", idleNs, "ns per call", AmountGoal::AtMost(kIdleUpdateGoalNs));
    reporter.Bandwidth("BM_SubstanceRoundTrips/1", "BM_MutexQueueRoundTrips/1", FractionGoal::AtLeast(1.0));
    reporter.Bandwidth("BM_SubstanceRoundTrips/32", "BM_MutexQueueRoundTrips/32", FractionGoal::AtLeast(1.0));
    reporter.TimeRatio("BM_LoadProceduralMaterials/0", "BM_LoadPlainMaterials/0", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_LoadProceduralMaterials/6", "BM_LoadPlainMaterials/0",
                       TimeGoal::None("the six stored inputs are data the plain material does not have; for scale"));
    reporter.TimeRatio("BM_DeliverFortyMaterials", "BM_DirectUploads", TimeGoal::AtMost(1.1));
    for (const char* steps : {"1", "2", "4", "7"})
        reporter.TimeRatio(std::string("BM_DirectUploadsWithDeliverySteps/") + steps, "BM_DirectUploads",
                           TimeGoal::None("uploads plus the delivery's own steps (mask) against the uploads alone; for scale"));
    reporter.TimeRatio("BM_DeliverFortyMaterials", "BM_DirectUploadsWithDeliverySteps/7", TimeGoal::None("the delivery against its least cost; for scale"));
    reporter.TimeRatio("BM_TextureInputConversion/28", "BM_TextureInputCopy/28", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_TextureInputConversion/16", "BM_TextureInputCopy/16", TimeGoal::AtMost(2.0));
    ReportPerMaterialMemory();
    benchmark::Shutdown();
    DestroySubstanceSystem();
    return 0;
}
