// Glossy filtering of one cube level, 6 x 64 x 64 four-channel float texels into 6 x 32 x 32 at a
// 30-degree cone (cone kernel, solid-angle weights), on the job system with 1 and 2 workers,
// against a brute-force convolution that visits every source texel for every destination texel
// with the same weights (goal: at most 0.1x its time); 2 workers reported against 1.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Image/CubeMapFiltering.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kSourceSize = 64;
const int kDestinationSize = 32;
// This is the full opening angle in degrees; the cut-off derived from it uses half, 15 degrees to
// either side of the axis.
const float kCone = 30.0f;

struct Fixture
{
    FloatFaceImage source[6];
    FloatFaceImage destination[6];
    CubeFilterTables tables;
    float threshold = 0.0f;

    Fixture()
    {
        for (int face = 0; face < 6; ++face)
        {
            source[face].Init(kSourceSize, kSourceSize, 4);
            destination[face].Init(kDestinationSize, kDestinationSize, 4);
            // A fixed pattern keeps the input the same from run to run. For face 1 and i = 0 it
            // gives 13 / 251, about 0.052, and values stay below 1.
            for (size_t i = 0; i < source[face].texels.size(); ++i)
                source[face].texels[i] = float((i * 7 + size_t(face) * 13) % 251) / 251.0f;
        }
        SetUpCubeFilter(tables, kCubeFilterCone, kSourceSize, 0, kCone, 0.0f);
        // For 64 texels this is about 0.9 degrees. The larger of it and the half cone sets the
        // cut-off, so here threshold is the cosine of 15 degrees, about 0.966.
        const float texelAngle = std::atan2(1.0f, float(kSourceSize)) * 57.2957763671875f;
        threshold = std::cos(std::max(texelAngle, kCone * 0.5f) * 0.017453292f);
    }
};

Fixture& GetFixture()
{
    // Built on first use and then shared by both benchmarks, so the fill and the table setup stay
    // outside the timed loops.
    static Fixture s_Fixture;
    return s_Fixture;
}

void BM_FilterCubeLevel(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // The benchmark argument is the worker count. Creating the system before the loop keeps thread
    // start-up out of the measured time, and the pair of calls after the loop lets the next run
    // create its own.
    CreateJobSystem(int32_t(state.range(0)));
    for (auto _ : state)
    {
        FilterCubeLevel(f.source, f.destination, kCubeFilterCone, true, 0, kCone, 0.0f, 1.0f, 0, f.tables, CubeFilterProgress());
        benchmark::DoNotOptimize(f.destination[0].texels.data());
    }
    StopJobSystem();
    DestroyJobSystem();
}

// Every source texel for every destination texel, with the kernel table and solid angles.
void BM_BruteForceConvolution(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Maps a cosine of 0 to 1 onto the kernel table, with 1 landing on the last entry.
    const float scale = float(CubeFilterTables::kKernelEntries - 1);
    for (auto _ : state)
    {
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < kDestinationSize; ++y)
                for (int x = 0; x < kDestinationSize; ++x)
                {
                    Vector3f c;
                    TexelToDirection(face, kDestinationSize, c, 0, float(x), float(y));
                    // Double accumulators limit rounding error, as up to 6 x 64 x 64 = 24576
                    // texels are tested for one result.
                    double sums[4] = {}, weights = 0.0;
                    for (int g = 0; g < 6; ++g)
                        for (int t = 0; t < kSourceSize * kSourceSize; ++t)
                        {
                            const float* d = f.tables.directions[g].texels.data() + size_t(t) * 4;
                            const float dot = d[0] * c.x + d[1] * c.y + d[2] * c.z;
                            // Written as a negated comparison so that a NaN is skipped too.
                            if (!(dot >= f.threshold))
                                continue;
                            // The fourth float of a direction texel is its solid angle. Clamping
                            // the index to 0 matters only for negative cosines, which the 0.966
                            // threshold already excludes at this cone.
                            const float w = d[3] * f.tables.kernel[size_t(std::max(0, int(dot * scale)))];
                            const float* s = f.source[g].texels.data() + size_t(t) * 4;
                            for (int k = 0; k < 4; ++k)
                                sums[k] += double(s[k] * w);
                            weights += double(w);
                        }
                    float* out = f.destination[face].GetTexel(x, y);
                    // Dividing by the summed weights normalises the result, so a constant source
                    // would come out unchanged however many texels fell inside the cone.
                    for (int k = 0; k < 4; ++k)
                        out[k] = float(sums[k] / weights);
                }
        benchmark::DoNotOptimize(f.destination[0].texels.data());
    }
}
}

// Wall time is needed because much of the work can run on worker threads, whose CPU time the
// benchmark thread would not show. It also appends "/real_time" to the run names that main looks
// up.
BENCHMARK(BM_FilterCubeLevel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BruteForceConvolution)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadId();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_FilterCubeLevel/1/real_time", "BM_BruteForceConvolution/real_time", TimeGoal::AtMost(0.1));
    reporter.TimeRatio("BM_FilterCubeLevel/2/real_time", "BM_FilterCubeLevel/1/real_time", TimeGoal::None("2 workers against 1"));
    benchmark::Shutdown();
    return 0;
}
