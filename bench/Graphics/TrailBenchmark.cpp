// 500 trails of 200 points, each recording one point and expiring one per frame, against a plain
// ring buffer doing the same pushes and pops; and the growth of 500 trails from empty to 200
// points (the ring grows one slot at a time, reordering as it grows) against plain vectors
// growing by push_back. Times are per frame of all 500 trails; the ratio lines give ns per trail.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times trails in two situations, a steady state where each frame adds a point and drops one, and
// growth from empty, and times a plain container doing the same work for each. The trail
// benchmarks share one set of renderers and the global game clock, so each clears the trails and
// sets the clock before adding points. The plain versions build their own containers and pass the
// time along directly. main then turns the fastest times into per-trail figures and ratios.
const int kTrails = 500;
const int kPoints = 200;

// AddPosition and RemoveExpiredPoints take no time argument, so the benchmarks set the game clock
// before calling them.
void SetClock(double seconds)
{
    GameTime time;
    time.currentTime = seconds;
    time.frameTime = seconds;
    SetGameTime(time);
}

// The trails are made on the first call and kept for the whole run, so points left by one
// benchmark are still there when the next one starts.
std::vector<TrailRenderer*>& Trails()
{
    static std::vector<TrailRenderer*> trails = [] {
        rendertest::EnsureRendererEnvironment();
        std::vector<TrailRenderer*> made;
        for (int i = 0; i < kTrails; ++i)
        {
            TrailRenderer* t = NewObject<TrailRenderer>();
            t->Reset();
            // One point a second lives 199.5 seconds: 200 points in steady state.
            t->SetTime(float(kPoints) - 0.5f);
            made.push_back(t);
        }
        return made;
    }();
    return trails;
}

// Moves one unit along x per frame, so successive points of a trail never coincide: trail 7 at
// frame 3 is at (3, 7, 0).
Vector3f PositionAt(int trail, int frame)
{
    return Vector3f(float(frame), float(trail), 0.0f);
}

void BM_Trail_SteadyFrame(benchmark::State& state)
{
    std::vector<TrailRenderer*>& trails = Trails();
    int frame = 0;
    for (TrailRenderer* t : trails)
        t->Clear();
    // Runs frames 0 to 200 untimed. Frame 200 briefly holds 201 points before the first one
    // expires, so the trails reach their largest size before timing starts.
    for (; frame < kPoints + 1; ++frame)
    {
        SetClock(double(frame));
        for (int i = 0; i < kTrails; ++i)
        {
            trails[size_t(i)]->AddPosition(PositionAt(i, frame));
            trails[size_t(i)]->RemoveExpiredPoints(false);
        }
    }
    for (auto _ : state)
    {
        // Frame numbers stay small enough for float times to step by exactly 1.
        if (frame > 1000000)
            state.SkipWithError("clock ran past exact float seconds");
        SetClock(double(frame));
        for (int i = 0; i < kTrails; ++i)
        {
            trails[size_t(i)]->AddPosition(PositionAt(i, frame));
            trails[size_t(i)]->RemoveExpiredPoints(false);
        }
        ++frame;
        benchmark::DoNotOptimize(trails[0]->GetPositionCount());
    }
    // Confirms that adds and expiries stayed balanced; every trail gets the same calls, so the
    // first stands for the rest.
    if (trails[0]->GetPositionCount() != kPoints)
        state.SkipWithError("the trails did not hold 200 points");
}

void BM_Trail_Growth(benchmark::State& state)
{
    std::vector<TrailRenderer*>& trails = Trails();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (TrailRenderer* t : trails)
            t->Clear();
        SetClock(0.0);
        state.ResumeTiming();
        // Nothing expires here, so each trail ends with all its points. Going frame by frame
        // interleaves the growth of the trails, and the vector benchmark uses the same order.
        for (int frame = 0; frame < kPoints; ++frame)
            for (int i = 0; i < kTrails; ++i)
                trails[size_t(i)]->AddPosition(PositionAt(i, frame));
        benchmark::DoNotOptimize(trails[0]->GetPositionCount());
    }
}

struct PlainPoint
{
    Vector3f position;
    float time;
};

// A fixed power-of-two ring per trail with a head and a count.
struct PlainRing
{
    PlainPoint slots[256];
    uint32_t oldest = 0;
    uint32_t count = 0;
    // The mask wraps the index: oldest 100 with count 200 gives 300, which lands in slot 44. There
    // is no check for a full ring, so the count must stay within 256; the benchmark peaks at 201.
    void Push(const PlainPoint& p)
    {
        slots[(oldest + count) & 255] = p;
        ++count;
    }
    // Points are pushed in time order, so the loop can stop at the first one still alive. At time
    // 200 with lifetime 199.5, the point from 0 goes and the point from 1, due after 200.5, stays.
    void PopOlderThan(float now, float lifetime)
    {
        while (count > 0 && now > slots[oldest].time + lifetime)
        {
            oldest = (oldest + 1) & 255;
            --count;
        }
    }
};

void BM_PlainRing_SteadyFrame(benchmark::State& state)
{
    std::vector<PlainRing> rings(kTrails);
    int frame = 0;
    const float lifetime = float(kPoints) - 0.5f;
    // 200 frames are enough here, one fewer than for the trails, because the slots are fixed and
    // never grow.
    for (; frame < kPoints; ++frame)
        for (int i = 0; i < kTrails; ++i)
            rings[size_t(i)].Push(PlainPoint{PositionAt(i, frame), float(frame)});
    for (auto _ : state)
    {
        const float now = float(frame);
        for (int i = 0; i < kTrails; ++i)
        {
            PlainRing& ring = rings[size_t(i)];
            ring.Push(PlainPoint{PositionAt(i, frame), now});
            ring.PopOlderThan(now, lifetime);
        }
        ++frame;
        benchmark::DoNotOptimize(rings.data());
    }
}

void BM_PlainVector_Growth(benchmark::State& state)
{
    std::vector<std::vector<PlainPoint>> points(kTrails);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Swapping with an empty vector releases the storage, where clear() would keep the
        // capacity and leave no growth to time.
        for (std::vector<PlainPoint>& p : points)
            std::vector<PlainPoint>().swap(p);
        state.ResumeTiming();
        for (int frame = 0; frame < kPoints; ++frame)
            for (int i = 0; i < kTrails; ++i)
                points[size_t(i)].push_back(PlainPoint{PositionAt(i, frame), float(frame)});
        benchmark::DoNotOptimize(points.data());
    }
}
}

BENCHMARK(BM_Trail_SteadyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRing_SteadyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Trail_Growth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVector_Growth)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[4] = {"BM_Trail_SteadyFrame", "BM_PlainRing_SteadyFrame", "BM_Trail_Growth", "BM_PlainVector_Growth"};
    // A name without a positive time prints no line. The factor 1000 turns microseconds into
    // nanoseconds: 50 microseconds per iteration over 500 trails is 100 ns per trail. For the
    // growth pair, that covers all 200 points of a trail.
    for (const char* name : names)
        if (const double perIteration = reporter.Fastest(name); perIteration > 0.0)
            BenchRatioReporter::PrintAmountLine(name, perIteration * 1000.0 / kTrails, "ns per trail", AmountGoal::None("the ratios below compare"));
    reporter.TimeRatio("BM_Trail_SteadyFrame", "BM_PlainRing_SteadyFrame", TimeGoal::None("a plain ring's push and pop, for scale"));
    reporter.TimeRatio("BM_Trail_Growth", "BM_PlainVector_Growth", TimeGoal::None("one slot at a time against doubling vectors, for scale"));
    benchmark::Shutdown();
    return 0;
}
