// Loading a builder-written scene of 10,000 game objects with three components each through the
// preload thread, against reading the same files' bytes raw; and how far the per-frame steps of
// an asynchronous load overrun their budget.
#include <algorithm>
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

// A component with no data of its own, so that the scene's objects are what the loader handles.
class SceneBenchComponent : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(SceneBenchComponent, Component)
public:
    using Super::Super;
};
// SetUpOnce names this class by string in the scene description, so the two spellings must stay
// the same.
IMPLEMENT_OBJECT_CLASS(SceneBenchComponent, {.persistentTypeID = 32700})

namespace
{
// Each root is stored as a GameObject, a Transform and two bench components, so one load handles
// 40,000 objects, the figure both rate counters use.
const int kGameObjects = 10000;
// The data folder, written once into the temporary folder and removed at exit.
std::string s_Folder;
// Kept apart from s_FolderWritten so that a failed set-up is remembered: later benchmarks skip at
// once instead of trying again.
bool s_SetUpTried = false;
bool s_FolderWritten = false;

// The name is empty when no folder was made, for example when a filter left out every benchmark,
// and then there is nothing to remove. The error_code overload reports a failure without throwing,
// and clearing the name makes a second call do nothing.
void RemoveFolder()
{
    if (s_Folder.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(s_Folder, error);
    if (error)
        fprintf(stderr, "the data folder %s could not be removed: %s\n", s_Folder.c_str(), error.message().c_str());
    s_Folder.clear();
}

// False when the data folder could not be written; every benchmark then skips.
bool SetUpOnce()
{
    if (s_SetUpTried)
        return s_FolderWritten;
    // Set before the work starts, so that each early return below leaves the result at false for
    // later callers.
    s_SetUpTried = true;
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    // Classes are registered first, then given their runtime indices, then initialized; the scene
    // writer and the loader both come after this.
    TypeManager::Get()->RegisterAllLinkedClasses();
    (void)TypeManager::Get()->AssignRuntimeTypeIndices();
    TypeManager::Get()->InitializeAllClasses();
    InitializeManagerContextTypes();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tovan-scene-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    s_Folder = pattern;
    databuilder::DataFolderDescription description;
    databuilder::SceneDescription scene;
    scene.path = "Assets/Big.scene";
    scene.rootCount = kGameObjects;
    scene.extraComponents = {"SceneBenchComponent", "SceneBenchComponent"};
    description.scenes = {scene};
    s_FolderWritten = databuilder::WriteDataFolder(s_Folder, description);
    // StartEngine opens the global manager files by bare name, which works only with the data
    // folder as the current directory.
    if (s_FolderWritten)
        SetCurrentDirectory(s_Folder.c_str());
    return s_FolderWritten;
}

// Builds the engine state that one load needs. It runs before each timed load, with SetUpOnce
// already done, and must be paired with StopEngine so that the next iteration starts from nothing.
void StartEngine()
{
    CreateAsyncReadManager();
    CreatePersistentManager();
    (void)LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets", 1u << kBuildSettingsSlot);
    CreateSceneManager();
    GetSceneManager().CreateSceneAndActivate();
}

// Undoes StartEngine roughly in reverse: the preload manager goes first, then the scenes' objects
// while the scene manager still exists, then the managers in the context, and last the persistent
// and async read managers.
void StopEngine()
{
    DestroyPreloadManager();
    SceneManager& manager = GetSceneManager();
    for (size_t i = 0; i < manager.GetSceneCount(); ++i)
    {
        manager.GetSceneAt(i)->DestroyRootGameObjects();
        manager.GetSceneAt(i)->DestroySettingsObjects();
    }
    DestroySceneManager();
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        if (Object* object = GetManagerFromContext(slot))
        {
            // The slot is emptied before its object is destroyed, so the context never holds a
            // pointer to a destroyed manager.
            SetManagerInContext(slot, nullptr);
            DestroyObjectChecked(object, false);
        }
    DestroyPersistentManager();
    DestroyAsyncReadManager();
}

void BM_LoadBuiltScene(benchmark::State& state)
{
    if (!SetUpOnce())
        return state.SkipWithError("the scene's data folder could not be written");
    for (auto _ : state)
    {
        state.PauseTiming();
        StartEngine();
        state.ResumeTiming();
        // Only this call is timed. With false the load is over when it returns, whereas
        // BM_AsyncLoadFrameOverrun passes true and steps the load itself.
        LoadFirstScene(false);
        state.PauseTiming();
        StopEngine();
        state.ResumeTiming();
    }
    // GameObject, Transform and two components per game object.
    state.counters["objects_per_second"] = benchmark::Counter(double(state.iterations()) * kGameObjects * 4, benchmark::Counter::kIsRate);
}

void BM_ReadSceneFilesRaw(benchmark::State& state)
{
    if (!SetUpOnce())
        return state.SkipWithError("the scene's data folder could not be written");
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        for (const char* name : {"level0", "sharedassets0.assets"})
        {
            File file;
            if (!file.Open((s_Folder + "/" + name).c_str(), kFileOpenRead))
                return state.SkipWithError("a scene file could not be opened");
            // The buffer outlives the loop, so only the first resize allocates.
            buffer.resize(1 << 20);
            uint64_t read = 0;
            // A read shorter than the buffer marks the end of the file. A file of 2.5 MiB takes
            // reads of 1, 1 and 0.5 MiB; one of exactly 2 MiB needs a third read that finds
            // nothing.
            do
            {
                if (!file.Read(buffer.size(), buffer.data(), &read))
                    break;
                benchmark::DoNotOptimize(buffer.data());
            } while (read == buffer.size());
            file.Close();
        }
    }
    // No objects are decoded here; the same 40,000 per iteration are counted so that this rate can
    // be set directly beside that of BM_LoadBuiltScene.
    state.counters["objects_per_second"] = benchmark::Counter(double(state.iterations()) * kGameObjects * 4, benchmark::Counter::kIsRate);
}

// Each frame's step of an asynchronous load, against the budget of priority 1 (4 ms).
void BM_AsyncLoadFrameOverrun(benchmark::State& state)
{
    if (!SetUpOnce())
        return state.SkipWithError("the scene's data folder could not be written");
    // Collected over all iterations, so the percentile covers the frames of every load together.
    std::vector<double> overruns;
    for (auto _ : state)
    {
        state.PauseTiming();
        StartEngine();
        state.ResumeTiming();
        auto* operation = static_cast<PreloadManagerOperation*>(LoadFirstScene(true));
        // Each pass stands for one frame of a player. The passes follow each other without a wait,
        // so the number of frames depends on how fast the load itself goes.
        while (!operation->IsDone())
        {
            auto start = std::chrono::steady_clock::now();
            GetPreloadManager().UpdatePreloading();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // A step within its budget counts as 0 and not as a negative value: with a budget of 4
            // ms, a step of 5.5 ms adds 1.5 and one of 3 ms adds 0.
            overruns.push_back(std::max(0.0, ms - PreloadManager::BudgetForPriority(GetPreloadManager().GetThreadPriority())));
        }
        // Released only after the loop, because IsDone is asked through this pointer.
        operation->Release();
        state.PauseTiming();
        StopEngine();
        state.ResumeTiming();
    }
    std::sort(overruns.begin(), overruns.end());
    state.counters["frames"] = double(overruns.size());
    // The index is rounded down: 250 sorted frames give 250 * 99 / 100 = 247, the third largest.
    // The empty case is handled first because size() - 1 would wrap around.
    state.counters["p99_overrun_ms"] = overruns.empty() ? 0.0 : overruns[std::min(overruns.size() - 1, overruns.size() * 99 / 100)];
}
}

// The preload thread does part of the work, which the main thread's CPU time would miss, so wall
// time is used; main needs the "/real_time" ending this gives the names.
BENCHMARK(BM_LoadBuiltScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSceneFilesRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncLoadFrameOverrun)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_LoadBuiltScene/real_time", "BM_ReadSceneFilesRaw/real_time", TimeGoal::None("the load against the raw bytes, for scale"));
    benchmark::Shutdown();
    // All three benchmarks share the one folder, so it can go only after the last of them has run.
    RemoveFolder();
    return 0;
}
