// The heightmap's pyramid refresh over a 2049 × 2049 grid after every sample changed, against a
// plain loop in this file computing the same per-patch minimum and maximum and the same errors
// (each sample against the bilinear surface of its coarse cell, with the corners read for every
// sample) level by level. Also reported: interpolated height queries per microsecond ("calls/us",
// printed as a rate), and a 64 × 64 SetHeights on the 2049 × 2049 grid with the physics height
// field written in place, with the level-of-detail update at once and delayed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/HeightField.h"
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// 2049 = 128 × 16 + 1, so the finest level has 128 × 128 patches of 16 cells a side. Halving 128
// seven times gives the single patch of level 7.
const int32_t kResolution = 2049;
const int32_t kLevels = 7;

// A repeatable pattern from 0 to 29999, so it fits int16_t and is never negative for the indices
// used here. SampleAt(2, 3, 1) is 262 + 213 + 977 + 6 = 1458.
int16_t SampleAt(int32_t x, int32_t z, int32_t round)
{
    return int16_t((x * 131 + z * 71 + round * 977 + ((x * z) % 257)) % 30000);
}

// Writes the pattern as fractions of 32766, with z as the row. The last argument delays the
// level-of-detail errors, which leaves them to the UpdatePatchData call that is timed.
void FillEverySample(Heightmap& heightmap, int32_t round)
{
    std::vector<float> values(size_t(kResolution) * kResolution);
    for (int32_t x = 0; x < kResolution; ++x)
        for (int32_t z = 0; z < kResolution; ++z)
            values[size_t(z) * kResolution + size_t(x)] = float(SampleAt(x, z, round)) / 32766.0f;
    (void)heightmap.SetHeights(0, 0, kResolution, kResolution, values.data(), values.size(), true);
}

void BM_UpdatePatchData(benchmark::State& state)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(kResolution);
    FillEverySample(heightmap, 1);
    for (auto _ : state)
    {
        // The range covers the whole grid, so each iteration does the full refresh although the
        // heights stay the same.
        heightmap.UpdatePatchData(0, 0, kResolution, kResolution, false);
        benchmark::DoNotOptimize(heightmap.GetPrecomputedErrors().data());
    }
}

// The reference: the same pyramid from a plain array.
struct PlainPyramid
{
    // Stored with x as the outer index: sample (x, z) is at x * 2049 + z.
    std::vector<int16_t> samples;
    std::vector<float> errors;
    // Two floats per patch, the minimum at 2 * index and the maximum at 2 * index + 1, as
    // fractions of 32766.
    std::vector<float> minMax;
    // Where each level starts in errors, and at twice that in minMax: 0, 16384, 20480 and so on.
    std::vector<int32_t> offsets;
};

// The largest distance between a sample of the patch and the surface drawn with only every
// 2^level-th sample. At level 3 the step is 8 and the patch spans 16 × 8 = 128 cells.
float PlainError(const PlainPyramid& p, int32_t px, int32_t pz, int32_t level)
{
    const int32_t step = 1 << level, size = 16 * step, x0 = px * size, z0 = pz * size;
    auto s = [&](int32_t x, int32_t z) { return float(p.samples[size_t(x) * kResolution + size_t(z)]); };
    float error = 0.0f;
    // Both ends are included, so samples on a border count for the patches on either side of it.
    for (int32_t x = x0; x <= x0 + size; ++x)
        for (int32_t z = z0; z <= z0 + size; ++z)
        {
            // The last sample would start a coarse cell beyond the patch, so it is moved back to
            // the last cell and gets a fraction of 1. At level 1 with x0 = 0 and x = 32, cx is
            // min(32, 30) = 30 and fx is 1.
            const int32_t cx = std::min(x0 + ((x - x0) / step) * step, x0 + size - step);
            const int32_t cz = std::min(z0 + ((z - z0) / step) * step, z0 + size - step);
            const float fx = float(x - cx) / float(step), fz = float(z - cz) / float(step);
            const float h00 = s(cx, cz), h10 = s(cx + step, cz), h01 = s(cx, cz + step), h11 = s(cx + step, cz + step);
            // With corners h00 = 0, h10 = 10, h01 = 20, h11 = 50 and both fractions 0.5 this is 0
            // + 5 + 10 + 5 = 20, the mean of the four.
            const float predicted = h00 + (h10 - h00) * fx + (h01 - h00) * fz + (h11 - h01 - h10 + h00) * fx * fz;
            error = std::max(error, std::fabs(predicted - s(x, z)));
        }
    return error / 32766.0f;
}

void PlainUpdate(PlainPyramid& p)
{
    // The levels must go from fine to coarse, because each one above 0 reads the bounds of the
    // level below it.
    for (int32_t level = 0; level <= kLevels; ++level)
    {
        const int32_t n = 1 << (kLevels - level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
            {
                // Patches are stored row by row within their level. Patch (3, 2) of level 1 is at
                // 16384 + 2 × 64 + 3 = 16515.
                const size_t index = size_t(p.offsets[size_t(level)] + pz * n + px);
                float lo = INFINITY, hi = -INFINITY;
                if (level == 0)
                {
                    // 17 × 17 samples, since neighbouring patches share their border samples.
                    for (int32_t x = 16 * px; x <= 16 * px + 16; ++x)
                        for (int32_t z = 16 * pz; z <= 16 * pz + 16; ++z)
                        {
                            const float v = float(p.samples[size_t(x) * kResolution + size_t(z)]);
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                    lo /= 32766.0f;
                    hi /= 32766.0f;
                    // Level 0 uses every sample, so it has nothing to deviate from.
                    p.errors[index] = 0.0f;
                }
                else
                {
                    // The level below has twice as many patches on a side; for level 1 that is
                    // 128.
                    const int32_t below = 1 << (kLevels - level + 1);
                    for (int32_t child = 0; child < 4; ++child)
                    {
                        // The low bit of child picks the column and the high bit the row. For
                        // patch (3, 2) of level 1 the children are columns 6 and 7 in rows 4 and
                        // 5, and child 3 is at 5 × 128 + 7 = 647.
                        const size_t c = size_t(p.offsets[size_t(level - 1)] + (2 * pz + (child >> 1)) * below + 2 * px + (child & 1));
                        lo = std::min(lo, p.minMax[2 * c]);
                        hi = std::max(hi, p.minMax[2 * c + 1]);
                    }
                    // Unlike the bounds, the error cannot be taken from the children. It goes back
                    // to the full samples, so every level above 0 walks the whole grid again.
                    p.errors[index] = PlainError(p, px, pz, level);
                }
                p.minMax[2 * index] = lo;
                p.minMax[2 * index + 1] = hi;
            }
    }
}

// Uses round 1 of the pattern, as BM_UpdatePatchData does, so both work on the same heights.
void BM_PlainPyramidLoop(benchmark::State& state)
{
    PlainPyramid p;
    p.samples.resize(size_t(kResolution) * kResolution);
    for (int32_t x = 0; x < kResolution; ++x)
        for (int32_t z = 0; z < kResolution; ++z)
            p.samples[size_t(x) * kResolution + size_t(z)] = SampleAt(x, z, 1);
    int32_t offset = 0;
    for (int32_t level = 0; level <= kLevels; ++level)
    {
        p.offsets.push_back(offset);
        // The patch counts 16384, 4096, 1024 and so on down to 1 add up to 21845, which sizes the
        // arrays below.
        offset += (1 << (kLevels - level)) * (1 << (kLevels - level));
    }
    p.errors.resize(size_t(offset));
    p.minMax.resize(2 * size_t(offset));
    for (auto _ : state)
    {
        PlainUpdate(p);
        benchmark::DoNotOptimize(p.errors.data());
    }
}

void BM_GetInterpolatedHeight(benchmark::State& state)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(513);
    heightmap.SetSize(Vector3f(1000.0f, 200.0f, 1000.0f));
    std::vector<float> values(513 * 513);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float((i * 7919) % 32766) / 32766.0f;
    (void)heightmap.SetHeights(0, 0, 513, 513, values.data(), values.size(), false);
    const int kQueries = 4096;
    std::vector<float> u(kQueries), v(kQueries);
    // The query points are made before timing. They are spread over 0 to 0.999, so neighbouring
    // queries do not fall in neighbouring cells.
    for (int i = 0; i < kQueries; ++i)
    {
        u[size_t(i)] = float((i * 37) % 1000) / 1000.0f;
        v[size_t(i)] = float((i * 91) % 1000) / 1000.0f;
    }
    for (auto _ : state)
    {
        // Summing the results keeps the compiler from dropping the calls.
        float sum = 0.0f;
        for (int i = 0; i < kQueries; ++i)
            sum += heightmap.GetInterpolatedHeight(u[size_t(i)], v[size_t(i)]);
        benchmark::DoNotOptimize(sum);
    }
    // The counter is multiplied by the iterations and divided by the seconds. The factor 1e-6
    // turns calls per second into calls per microsecond: 4096 calls in 40.96 microseconds give
    // 100.
    state.counters["calls/us"] = benchmark::Counter(kQueries * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The physics module's height-field slots straight over the kit.
class KitHeightFields : public PhysicsModuleInterface
{
public:
    void ReleaseObject(void* object) override { static_cast<pk::Releasable*>(object)->release(); }
    void* CreateHeightField(const HeightFieldDesc& desc) override
    {
        pk::HeightFieldDesc kit;
        kit.nbRows = desc.rows;
        kit.nbColumns = desc.columns;
        kit.samples = desc.samples;
        kit.thickness = desc.thickness;
        return pk::createHeightField(kit);
    }
    // Changes the samples of the existing field and passes on the kit's result. The field must be
    // one made by CreateHeightField, as the cast from void* checks nothing.
    bool ModifyHeightField(void* field, uint32_t row, uint32_t column, const HeightFieldDesc& sub) override
    {
        return static_cast<pk::HeightField*>(field)->modifySamples(row, column, sub.rows, sub.columns, sub.samples, sub.sampleStride);
    }
};

class MallocCallbacks : public pk::AllocatorCallback, public pk::ErrorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes become 32. Its memory may be given to free, as deallocate does.
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { free(ptr); }
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

// Immediate: the errors of every level are made again, so the patch over the whole grid walks
// all its samples; delayed (range 1): only the bounds are, the errors waiting for the apply.
void BM_SetHeights64WithPhysics(benchmark::State& state)
{
    const bool delayLOD = state.range(0) != 0;
    MallocCallbacks callbacks;
    pk::Foundation* foundation = pk::createFoundation(pk::kKitVersion, callbacks, callbacks);
    KitHeightFields physics;
    // Set before the heightmap gets its resolution, so that the height field can be made through
    // it. The check below stops the benchmark if there is none.
    SetPhysicsInterface(&physics);
    {
        // The inner scope destroys the heightmap while the physics interface and the foundation
        // still exist. It must end before the two calls after it.
        Heightmap heightmap(nullptr);
        heightmap.SetResolution(kResolution);
        if (heightmap.GetPhysicsHeightField() == nullptr)
            state.SkipWithError("no height field");
        std::vector<float> block(64 * 64);
        int32_t round = 0;
        for (auto _ : state)
        {
            // Fresh values each round, so no call writes the same block as the one before. The
            // filling is part of the measured time.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float((i * 31 + size_t(round) * 17) % 1000) / 1000.0f;
            // The corner moves over the grid and stays within 0 to 1984, so the block ends at
            // sample 2047 at most.
            const int32_t x0 = (round * 97) % (kResolution - 64), z0 = (round * 53) % (kResolution - 64);
            (void)heightmap.SetHeights(x0, z0, 64, 64, block.data(), block.size(), delayLOD);
            ++round;
        }
    }
    SetPhysicsInterface(nullptr);
    // Released last, while the callbacks it was given are still in scope.
    foundation->release();
}
} // namespace

BENCHMARK(BM_UpdatePatchData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPyramidLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetInterpolatedHeight)->Unit(benchmark::kMicrosecond);
// Argument 0 runs with the immediate update and argument 1 with the delayed one.
BENCHMARK(BM_SetHeights64WithPhysics)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The refresh may take up to 1.3 times as long as the plain loop. The other two benchmarks are
    // only printed.
    reporter.TimeRatio("BM_UpdatePatchData", "BM_PlainPyramidLoop", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
