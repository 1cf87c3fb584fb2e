// Tile edits against the floor of an ordered map: a million SetTileAsset calls over a 1000 x 1000
// area through a script host that answers data, and 100,000 SetTileColor calls with 10 and with
// 100,000 distinct colours, each against a std::map<Vector3Int, Tile> insert of as many cells in
// the same run. Beside them the shared colour array's acquire and release, through the hash index
// and through the linear walk it replaced, for the same sequence.
#include <map>
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Also turns a running number into a cell as (i % kSide, i / kSide), so the 100,000 colour cells
// fill 100 rows of 1,000.
const int kSide = 1000;
const int kColorCells = 100000;

// A tile that refreshes its own cell and gives every cell one sprite.
class BenchTileHost final : public ITileScriptHost
{
public:
    InstanceID sprite = 0;
    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        // Calls back into the tilemap for this one cell and no neighbours, so each edit refreshes
        // a single tile.
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID, Tilemap&, TileAssetData& out) override
    {
        out.sprite = sprite;
        return true;
    }
    // Answering false here and for the animation means the tile supplies neither, leaving only its
    // sprite.
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }
};

// Registered by address in Prepare, so it needs static storage to outlive every tilemap call.
BenchTileHost s_Host;
InstanceID s_Asset = 0;

void Prepare()
{
    // The object model has to exist before the first NewObject. The two test textures serve only
    // for their instance IDs, one as the tile asset and one as its sprite.
    testclasses::EnsureObjectModel();
    s_Asset = NewObject<testclasses::TestTexture2D>()->GetInstanceID();
    s_Host.sprite = NewObject<testclasses::TestTexture2D>()->GetInstanceID();
    SetTileScriptHost(&s_Host);
}

// Owns a game object with a Tilemap for one scope. go is declared before map because map is
// queried from it, and map is only borrowed: destroying go ends it too.
struct MapOnGameObject
{
    MapOnGameObject() : go(CreateGameObject("Map", "Transform", "Tilemap", nullptr)), map(go->QueryComponent<Tilemap>()) {}
    ~MapOnGameObject() { DestroyObjectChecked(go); }
    GameObject* go;
    Tilemap* map;
};

// Gives a different colour for each i below 1,000,000: the integer division puts the thousands in
// green and the remainder in red, so 12,345 becomes red 0.345 and green 0.012.
ColorRGBAf ColorNumber(int i) { return ColorRGBAf(float(i % 1000) / 1000.0f, float(i / 1000) / 1000.0f, 0.5f, 1.0f); }

void BM_SetTileAsset(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MapOnGameObject target;
        state.ResumeTiming();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                target.map->SetTileAsset(Vector3Int(x, y, 0), s_Asset);
        benchmark::DoNotOptimize(target.map->GetTileCount());
        state.PauseTiming();
        // The tiles are removed with the clock stopped. The destructor of target runs after
        // ResumeTiming, at the end of the body, and by then finds an empty map.
        target.map->ClearAllTiles();
        state.ResumeTiming();
    }
    // The rate is cells divided by time, and kInvert turns it into time per cell.
    state.counters["ns/cell"] = benchmark::Counter(double(kSide) * kSide * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StdMapInsert(benchmark::State& state)
{
    const int cells = int(state.range(0));
    for (auto _ : state)
    {
        std::map<Vector3Int, Tile, TileCellLess> tiles;
        for (int i = 0; i < cells; ++i)
            tiles.emplace(Vector3Int(i % kSide, i / kSide, 0), Tile());
        benchmark::DoNotOptimize(tiles.size());
        state.PauseTiming();
        // Freeing the nodes is left out of the time, as ClearAllTiles is for the tilemap.
        tiles.clear();
        state.ResumeTiming();
    }
}

void BM_SetTileColor(benchmark::State& state)
{
    const int distinct = int(state.range(0));
    MapOnGameObject target;
    // Every cell gets its tile before timing, so the loop measures colour changes on existing
    // tiles only.
    for (int i = 0; i < kColorCells; ++i)
        target.map->SetTileAsset(Vector3Int(i % kSide, i / kSide, 0), s_Asset);
    int round = 0;
    for (auto _ : state)
    {
        // Adding round shifts the colours by one each pass, so no cell is set to the colour it
        // already has. With 10 distinct colours, cell 0 goes through 0, 1, 2 up to 9 and back to
        // 0, and 10,000 cells share each colour.
        for (int i = 0; i < kColorCells; ++i)
            target.map->SetTileColor(Vector3Int(i % kSide, i / kSide, 0), ColorNumber((i + round) % distinct));
        ++round;
    }
    benchmark::DoNotOptimize(target.map->GetTileColorArray().size());
}

// The colour array's release and acquire of SetTileColor alone, as the cells change colours.
template<bool Linear>
void BM_SharedColors(benchmark::State& state)
{
    const int distinct = int(state.range(0));
    const int calls = int(state.range(1));
    TileColorArray colors;
    SharedValueIndex<ColorRGBAf> index;
    // Holds one colour index per call, as a cell would. Both variants fill it through the index,
    // so they start from the same array.
    dynamic_array<uint32_t> held(kMemTempAlloc);
    for (int i = 0; i < calls; ++i)
        held.push_back(index.Acquire(colors, ColorNumber(i % distinct)));
    // The setup used the colours of round 0, so starting at 1 makes the first timed pass change
    // every one.
    int round = 1;
    for (auto _ : state)
    {
        // With 100,000 distinct colours and 10,000 calls, about 10,000 colours are live at a time.
        // In round 1 colour 0 loses its only holder, colour 1 briefly has two, and the last call
        // puts colour 10,000 into the freed entry, so the array need not grow.
        for (int i = 0; i < calls; ++i)
        {
            const ColorRGBAf color = ColorNumber((i + round) % distinct);
            if constexpr (Linear)
            {
                // The walk from index 0 for the first equal entry, remembering the last free one.
                if (colors[held[i]].m_RefCount != 0 && --colors[held[i]].m_RefCount == 0)
                    colors[held[i]].m_Data = ColorRGBAf();
                uint32_t found = kNoTileIndex, lastFree = kNoTileIndex;
                for (size_t k = 0; k < colors.size() && found == kNoTileIndex; ++k)
                {
                    if (colors[k].m_Data == color)
                        found = uint32_t(k);
                    else if (colors[k].m_RefCount == 0)
                        lastFree = uint32_t(k);
                }
                if (found == kNoTileIndex)
                    found = lastFree;
                // The array grows only when there is neither an equal entry nor a free one.
                if (found == kNoTileIndex)
                {
                    colors.push_back(TilemapRefCountedData<ColorRGBAf>());
                    found = uint32_t(colors.size() - 1);
                }
                ++colors[found].m_RefCount;
                // Changes nothing for a matched entry, but a reused or new one gets its colour
                // here.
                colors[found].m_Data = color;
                held[i] = found;
            }
            else
            {
                // Release comes before Acquire, as in the linear branch, so an entry just freed is
                // available to the same call.
                index.Release(colors, held[i]);
                held[i] = index.Acquire(colors, color);
            }
        }
        ++round;
    }
    // The linear walk changed colors directly, so what the index recorded during setup no longer
    // matches the array.
    if constexpr (Linear)
        index.Invalidate();
    state.counters["ns/call"] = benchmark::Counter(double(calls) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_SetTileAsset)->Unit(benchmark::kMillisecond);
// The arguments become part of the reported names, such as "BM_StdMapInsert/1000000", which main
// uses to find the results.
BENCHMARK(BM_StdMapInsert)->Arg(kSide * kSide)->Arg(kColorCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTileColor)->Arg(10)->Arg(kColorCells)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SharedColors, false)->Args({10, 10000})->Args({kColorCells, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SharedColors, true)->Args({10, 10000})->Args({kColorCells, 10000})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Has to run before the benchmarks, which use the tile asset and the script host it sets up.
    Prepare();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names have no "/real_time" ending because the benchmarks here are registered without
    // UseRealTime.
    reporter.TimeRatio("BM_SetTileAsset", "BM_StdMapInsert/1000000", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_SetTileColor/10", "BM_StdMapInsert/100000", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_SetTileColor/100000", "BM_StdMapInsert/100000", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_SharedColors<false>/100000/10000", "BM_SharedColors<false>/10/10000", TimeGoal::None("the index keeps many colours near few"));
    reporter.TimeRatio("BM_SharedColors<true>/100000/10000", "BM_SharedColors<true>/10/10000", TimeGoal::None("before the mend: the linear walk"));
    reporter.TimeRatio("BM_SharedColors<false>/100000/10000", "BM_SharedColors<true>/100000/10000", TimeGoal::None("after the mend against before it"));
    benchmark::Shutdown();
    return 0;
}
