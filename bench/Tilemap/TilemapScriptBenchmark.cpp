// GetTileData over the scripting runtime for 100,000 cells during one SetTileAssetsBlock, against
// the bridge calling an empty static C# method with the same arguments as many times; the
// GetTileData call alone against the same reference; and the native argument preparation and
// result conversion of one call alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Modules/Tilemap/Scripting/TileScriptHostMono.h"
#include "Modules/Tilemap/Scripting/TilemapScriptingClasses.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Laid out as 1000 columns by kCells / 1000 = 100 rows, so it has to stay a multiple of 1000 for
// the block and the id list to have the same size.
const int kCells = 100000;
// These three are set by Start and read by the benchmarks, which run only if it succeeded.
ScriptingClassPtr s_Calls = nullptr;
InstanceID s_Tile = 0;
Tilemap* s_Map = nullptr;

// Brings up the runtime and the engine's type system, then loads the assemblies and makes one tile
// and one map. The types and message callbacks are set up before the assemblies are reloaded, and
// the class lookup has to come after the reload, since it searches the loaded images. False means
// that a step failed and no benchmark may run.
bool Start()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    const char* const userAssemblies[] = {"TilemapBenchTiles.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    manager->ReloadAssembly();
    // The images are indexed with kFirstUserAssemblyIndex below, so a list that ends before it
    // means the bench assembly was not loaded.
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_Calls = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "TilemapBench", "Calls");
    if (s_Calls == nullptr)
        return false;
    SetTileScriptHost(&GetMonoTileScriptHost());
    // The managed side creates the tile; only its instance id is kept, and an id of 0 counts as
    // failure at the end.
    s_Tile = GetInstanceIDFromScriptingObject(InvokeStaticMethod(s_Calls, "MakeTile", nullptr));
    s_Map = CreateGameObject("Map", "Transform", "Tilemap", nullptr)->QueryComponent<Tilemap>();
    return s_Tile != 0;
}

// Every cell of the block uses the same tile asset, so the time is that of 100,000 cells going
// through the same managed methods.
void BM_GetTileDataOverMono(benchmark::State& state)
{
    std::vector<InstanceID> ids(kCells, s_Tile);
    for (auto _ : state)
    {
        s_Map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(1000, kCells / 1000, 1), ids.data(), ids.size());
        state.PauseTiming();
        // Clearing is not timed, but it is needed: each round then places its tiles into an empty
        // map instead of over the same tiles.
        s_Map->ClearAllTiles();
        state.ResumeTiming();
    }
    // A rate divides the value by the elapsed time and kInvert turns it over, which gives
    // microseconds a cell. If one round takes 50 ms, 0.1 million cells / 0.05 s is 2, and its
    // inverse is 0.5 us.
    state.counters["us/cell"] = benchmark::Counter(double(kCells) * state.iterations() / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: the cost of crossing into managed code with a struct, an object and a second
// struct as arguments. The method is looked up once outside the loop, while the invocation and its
// arguments are built anew for each call and so belong to the measured cost.
void BM_EmptyStaticInvoke(benchmark::State& state)
{
    ScriptingMethodPtr empty = FindScriptingMethodByName(s_Calls, "Empty", 3);
    TilemapScriptingClasses& classes = GetTilemapScriptingClasses();
    ScriptingObjectPtr iTilemap = static_cast<ScriptingObjectPtr>(classes.iTilemapHandle.GetTarget());
    // Zeroed memory in place of a tile data record, aligned and sized as in BM_TileDataConversion.
    alignas(16) uint8_t record[256] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kCells; ++i)
        {
            ScriptingInvocation invocation(empty);
            // Walks the same cells as the block: i = 2345 gives column 345 and row 2.
            Vector3Int cell(i % 1000, i / 1000, 0);
            invocation.Arguments().AddStruct(&cell);
            invocation.Arguments().AddObject(iTilemap);
            invocation.Arguments().AddStruct(record);
            ScriptingExceptionPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.Invoke(&exception));
        }
    }
    state.counters["us/call"] = benchmark::Counter(double(kCells) * state.iterations() / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One cell's GetTileData call alone, through the tile host as a refresh makes it (the asset's
// method found, the record prepared, invoked and read back), without the RefreshTile call, the
// internal call back and the store work a cell of the block also costs.
void BM_GetTileDataCallAlone(benchmark::State& state)
{
    ITileScriptHost& host = GetMonoTileScriptHost();
    for (auto _ : state)
    {
        for (int i = 0; i < kCells; ++i)
        {
            // A fresh record for each call, so no result carries over into the next one.
            TileAssetData out;
            benchmark::DoNotOptimize(host.GetTileData(Vector3Int(i % 1000, i / 1000, 0), s_Tile, *s_Map, out));
        }
    }
    state.counters["us/call"] = benchmark::Counter(double(kCells) * state.iterations() / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What one GetTileData call converts natively: the record's defaults in, the references and
// values out.
void BM_TileDataConversion(benchmark::State& state)
{
    // The field offsets of the managed record, through which native code writes and reads it as
    // raw bytes.
    const ScriptTileDataLayout& layout = GetTilemapScriptingClasses().tileDataLayout;
    // The tile's own wrapper is used as the sprite reference: the conversion only turns a
    // reference into an instance id, so the kind of object does not matter here.
    ScriptingObjectPtr sprite = GetScriptingWrapper(DereferenceInstanceID(s_Tile));
    for (auto _ : state)
    {
        for (int i = 0; i < kCells; ++i)
        {
            // Zeroing leaves the game object reference null and the flags 0; neither is set below,
            // so the read back covers one set and one null reference.
            alignas(16) uint8_t record[256] = {};
            *reinterpret_cast<ColorRGBAf*>(record + layout.color) = ColorRGBAf(1, 1, 1, 1);
            reinterpret_cast<Matrix4x4f*>(record + layout.transform)->SetIdentity();
            *reinterpret_cast<ScriptingObjectPtr*>(record + layout.sprite) = sprite;
            benchmark::ClobberMemory();
            TileAssetData out;
            out.sprite = GetInstanceIDFromScriptingObject(*reinterpret_cast<ScriptingObjectPtr*>(record + layout.sprite));
            out.color = *reinterpret_cast<ColorRGBAf*>(record + layout.color);
            out.transform = *reinterpret_cast<Matrix4x4f*>(record + layout.transform);
            out.gameObject = GetInstanceIDFromScriptingObject(*reinterpret_cast<ScriptingObjectPtr*>(record + layout.gameObject));
            out.flags = *reinterpret_cast<uint32_t*>(record + layout.flags);
            benchmark::DoNotOptimize(out);
        }
    }
}
} // namespace

BENCHMARK(BM_GetTileDataOverMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyStaticInvoke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTileDataCallAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileDataConversion)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before Start, which brings up the runtime from this data; the last argument 1 replaces a
    // value already in the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    benchmark::Initialize(&argc, argv);
    if (!Start())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both sides make 100,000 calls a round, so the ratio of their times is also the ratio per
    // cell: 60 ms against 40 ms would be 1.5, just within the goal.
    reporter.TimeRatio("BM_GetTileDataOverMono", "BM_EmptyStaticInvoke", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_GetTileDataCallAlone", "BM_EmptyStaticInvoke",
                       TimeGoal::None("one cell's GetTileData call alone; a cell of the block also makes the RefreshTile call"));
    // The conversion is measured apart and divided by the whole, so the result reads as a
    // fraction: 0.1 would mean a tenth of a cell's time.
    reporter.TimeRatio("BM_TileDataConversion", "BM_GetTileDataOverMono", TimeGoal::None("the share of a cell's time spent converting arguments and results"));
    benchmark::Shutdown();
    return 0;
}
