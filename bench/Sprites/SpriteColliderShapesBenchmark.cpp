// Collider shapes of a tiled sprite against a plain loop in the same run: a 64-point polygon in
// the centre cell of a 3 x 3-unit sprite with 1-unit borders, tiled continuously over 20 x 10
// centre tiles (200 copies) on two workers, against copying and offsetting the same 64 points
// into 200 paths.
#include <benchmark/benchmark.h>
#include <cmath>
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include "Runtime/Sprites/SpriteTilingColliderShapes.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kPoints = 64;
// 20 * 10 gives the 200 copies. Both benchmarks take their tile count from these.
const int32_t kColumns = 20, kRows = 10;

Polygon2D& Circle()
{
    // The lambda runs once, at the first call, and starts the job system before any shape is
    // scheduled. Both benchmarks come through here, so either can run first or alone.
    static Polygon2D* circle = [] {
        SetMainThreadId();
        CreateJobSystem(2);
        Polygon2D* p = new Polygon2D();
        Vector2f points[kPoints];
        for (int32_t i = 0; i < kPoints; ++i)
        {
            // Points go once round a circle of radius 0.4; point 16 of 64 lies a quarter turn on,
            // at about (0, 0.4). The circle is 0.8 wide, so it fits the 1-unit centre cell.
            const float a = 6.2831853f * float(i) / float(kPoints);
            points[i] = Vector2f(0.4f * std::cos(a), 0.4f * std::sin(a));
        }
        p->SetPoints(points, kPoints);
        return p;
    }();
    return *circle;
}

void BM_TiledPolygonColliderShapes(benchmark::State& state)
{
    const Polygon2D& circle = Circle();
    SpriteTilingProperty property;
    property.border = Vector4f(1, 1, 1, 1);
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(3, 3);
    // The two 1-unit borders take 2 from each side, so a size of 22 x 12 leaves 20 x 10 for the
    // centre, whose tile is 3 - 2 = 1 unit.
    property.newSize = Vector2f(2.0f + kColumns, 2.0f + kRows);
    property.drawMode = kSpriteDrawModeTiled;
    property.adaptiveTilingThreshold = 0.5f;
    for (auto _ : state)
    {
        // Created afresh in each iteration, as in the plain copy, so both sides pay for building
        // their paths.
        Polygon2D output;
        JobFence fence;
        ScheduleTiledPolygonColliderShapes(fence, property, 3, circle, output, 0.0025f);
        // The jobs write into output, so they must finish before it is read and before it goes out
        // of scope.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(output.GetPathCount());
    }
}

void BM_TiledPolygonColliderShapes_PlainCopy(benchmark::State& state)
{
    const Polygon2DPath& source = Circle().GetPath(0);
    for (auto _ : state)
    {
        Polygon2D output;
        output.SetPathCount(kColumns * kRows);
        Polygon2DPath tile;
        for (int32_t j = 0; j < kRows; ++j)
            for (int32_t i = 0; i < kColumns; ++i)
            {
                // The contents may start uninitialized because the loop below writes all the
                // points.
                tile.resize_uninitialized(source.size());
                for (size_t k = 0; k < source.size(); ++k)
                    tile[k] = Vector2f(source[k].x + float(i), source[k].y + float(j));
                // Row by row: column 3 of row 2 is path 43, and the last tile is path 199.
                output.SetPath(j * kColumns + i, tile);
            }
        benchmark::DoNotOptimize(output.GetPathCount());
    }
}

// Timed by the wall clock, since CPU time of the calling thread would miss the workers' share.
// This adds /real_time to the name, which main must use.
BENCHMARK(BM_TiledPolygonColliderShapes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TiledPolygonColliderShapes_PlainCopy)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TiledPolygonColliderShapes/real_time", "BM_TiledPolygonColliderShapes_PlainCopy", TimeGoal::AtMost(5.0));
    benchmark::Shutdown();
    return 0;
}
