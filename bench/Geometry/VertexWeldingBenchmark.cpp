// Welding 65,536 vertices, half of them duplicates, against a std::unordered_map keyed by the
// position bits doing the same weld. Prints the speed-up at the end.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_map>
#include "Runtime/Geometry/VertexWelding.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Both welds start from the same shuffled input and work in place, so each iteration first
// restores positions and indices with the timer paused. The remap array is output only and is
// carried over between iterations. The vertex count is the most that 16-bit indices can address,
// with 65535 as the last one.
const size_t kWeldVertexCount = 65536;

struct WeldInput
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);
};

// Every distinct position appears twice, at random places.
const WeldInput& GetWeldInput()
{
    static WeldInput input;
    if (!input.positions.empty())
        return input;
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    // Half the count, because each position is pushed twice.
    for (size_t i = 0; i < kWeldVertexCount / 2; ++i)
    {
        const Vector3f p(coordinate(engine), coordinate(engine), coordinate(engine));
        input.positions.push_back(p);
        input.positions.push_back(p);
    }
    std::shuffle(input.positions.begin(), input.positions.end(), engine);
    // Each index names its own vertex, so after welding the index list shows where each vertex
    // went.
    for (size_t i = 0; i < kWeldVertexCount; ++i)
        input.indices.push_back(uint16_t(i));
    return input;
}

void BM_WeldVertices(benchmark::State& state)
{
    const WeldInput& input = GetWeldInput();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    for (auto _ : state)
    {
        state.PauseTiming();
        positions = input.positions;
        indices = input.indices;
        state.ResumeTiming();
        benchmark::DoNotOptimize(WeldVertices(positions, indices, remap));
    }
}
BENCHMARK(BM_WeldVertices);

// Three 32-bit words without padding, laid out to receive the bytes of a Vector3f through memcpy.
struct PositionBits
{
    uint32_t x, y, z;
    bool operator==(const PositionBits& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionBitsHash
{
    // The different odd factors keep the hash dependent on which axis a value is on. A plain xor
    // would give 0 for each position with x = y and z = 0.
    size_t operator()(const PositionBits& p) const { return (size_t(p.x) * 73856093u) ^ (size_t(p.y) * 19349663u) ^ (size_t(p.z) * 83492791u); }
};

// The reference keys by the bit patterns, so it does not weld 0 with -0; with random input the
// work is the same.
bool WeldWithUnorderedMap(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    std::unordered_map<PositionBits, uint16_t, PositionBitsHash> kept;
    // Room for the case without duplicates, so the table does not rehash while it fills.
    kept.reserve(positions.size());
    // Uninitialised is enough, since the loop writes each entry.
    remap.resize_uninitialized(positions.size());
    size_t count = 0;
    for (size_t j = 0; j < positions.size(); ++j)
    {
        PositionBits key;
        std::memcpy(&key, &positions[j], sizeof(key));
        // emplace changes nothing if the key exists, so the first occurrence keeps its index. For
        // positions A B A C the remap becomes 0, 1, 0, 2 and the kept positions are A B C.
        auto inserted = kept.emplace(key, uint16_t(count));
        // count never exceeds j, so compacting in place overwrites no position that is still to be
        // read.
        if (inserted.second)
            positions[count++] = positions[j];
        remap[j] = inserted.first->second;
    }
    // Without duplicates the positions and indices are as they came in, and false reports that
    // nothing was welded. Empty input ends here too.
    if (count == positions.size())
        return false;
    positions.resize_uninitialized(count);
    // The remap is addressed by old vertex numbers, so the incoming indices must be below the old
    // vertex count.
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

void BM_WeldVertices_UnorderedMap(benchmark::State& state)
{
    const WeldInput& input = GetWeldInput();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    for (auto _ : state)
    {
        state.PauseTiming();
        positions = input.positions;
        indices = input.indices;
        state.ResumeTiming();
        benchmark::DoNotOptimize(WeldWithUnorderedMap(positions, indices, remap));
    }
}
BENCHMARK(BM_WeldVertices_UnorderedMap);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A ratio of 0.5 means the weld takes at most half the time of the map.
    reporter.TimeRatio("BM_WeldVertices", "BM_WeldVertices_UnorderedMap", TimeGoal::AtMost(0.5));
    benchmark::Shutdown();
    return 0;
}
