// Culling tests over a million boxes against six frustum planes, in cache (4,096 boxes reused) and
// out of cache (a million distinct boxes), against a hand-written SSE loop of the same test in
// this file; and the cheap box transform against the eight-corner form. Ratios print at the end.
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true on a busy machine.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <xmmintrin.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/PackedPlanes.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Every culling variant runs over the same cached scene of its size, so their times differ only by
// the test itself. A scene is built on first use, outside the timed loop, and holds the planes
// both plainly and packed in blocks of four, because the variants take one form or the other. Each
// run adds up the visible results to keep the work alive. The reporter collects the times while
// the benchmarks run, and main then looks them up by name to print the ratios, so the registered
// names and arguments have to match the strings there.
const size_t kBoxesPerPass = 1000000;
const size_t kCachedBoxes = 4096;

struct Scene
{
    std::vector<AABB> boxes;
    // The order is four side planes, then near, then far, so the first packed block holds the
    // sides and the second holds near and far.
    Plane planes[6];
    // Six planes fill one and a half blocks. HandWrittenSSE tests all eight lanes, so it relies on
    // PackPlanes4 filling the two spare ones with values that reject nothing.
    PackedPlanes4 blocks[2];
};

// Inward planes of a camera at the origin looking down -z (60 degrees, near 0.3, far 100); boxes
// spread so that about half are visible.
Scene& GetScene(size_t boxCount)
{
    static std::map<size_t, Scene> scenes;
    // References into a std::map stay valid when other sizes are added later. An empty box list
    // marks a scene that is not built yet.
    Scene& scene = scenes[boxCount];
    if (!scene.boxes.empty())
        return scene;
    const float s = 0.8660254f, c = 0.5f; // sin and cos of 60 degrees: side planes at 30 degrees off the axis
    // A point is inside where normal · point + distance is not negative. At z = -10 this plane
    // gives 0.866 · x + 5, so x = -5 is inside (0.67) and x = -6 is outside (-0.20).
    scene.planes[0] = Plane(s, 0.0f, -c, 0.0f);
    scene.planes[1] = Plane(-s, 0.0f, -c, 0.0f);
    scene.planes[2] = Plane(0.0f, s, -c, 0.0f);
    scene.planes[3] = Plane(0.0f, -s, -c, 0.0f);
    scene.planes[4] = Plane(0.0f, 0.0f, -1.0f, -0.3f);
    scene.planes[5] = Plane(0.0f, 0.0f, 1.0f, 100.0f);
    PackPlanes4(scene.planes, 6, scene.blocks);
    // The fixed seed repeats the same boxes in each run, which keeps times comparable.
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f), depth(-110.0f, 5.0f), size(0.1f, 3.0f);
    scene.boxes.resize(boxCount);
    for (AABB& box : scene.boxes)
        box = AABB(Vector3f(position(engine), position(engine), depth(engine)), Vector3f(size(engine), size(engine), size(engine)));
    return scene;
}

// The reference: the same four-wide test written out inline.
inline bool HandWrittenSSE(const AABB& box, const PackedPlanes4* blocks)
{
    // -0.0f has only the sign bit set, so the andnot with it below yields absolute values.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    for (int k = 0; k < 2; ++k)
    {
        // _mm_load_ps needs 16-byte aligned arrays in the blocks.
        const __m128 nx = _mm_load_ps(blocks[k].normalX), ny = _mm_load_ps(blocks[k].normalY), nz = _mm_load_ps(blocks[k].normalZ);
        // Signed distances of the box centre from four planes at once.
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_load_ps(blocks[k].distance)), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz));
        // The farthest the box reaches along each normal: the extents weighted by the absolute
        // normal.
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, nx), ex), _mm_mul_ps(_mm_andnot_ps(signMask, ny), ey)), _mm_mul_ps(_mm_andnot_ps(signMask, nz), ez));
        // A box is rejected only when it lies wholly behind one plane. With centre (-6, 0, -10)
        // and extents of 1, the first plane gives s = -0.20 and r = 1.37, so the box stays
        // visible. A sum of exactly 0 also counts as visible.
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(s, r), _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
}

enum class Test { kPackedPlanes, kFrustum, kPlaneList, kHandWrittenSSE };

// The test is a template argument, so the choice is made at compile time and adds no branch per
// box.
template<Test test>
void BM_Cull(benchmark::State& state)
{
    const size_t distinct = state.range(0) == 0 ? kCachedBoxes : kBoxesPerPass;
    const Scene& scene = GetScene(distinct);
    for (auto _ : state)
    {
        size_t visible = 0;
        for (size_t done = 0; done < kBoxesPerPass; done += distinct)
            for (const AABB& box : scene.boxes)
            {
                if constexpr (test == Test::kPackedPlanes)
                    visible += IntersectAABBPlanes(box, scene.blocks, 6);
                else if constexpr (test == Test::kFrustum)
                    visible += IntersectAABBFrustum(box, scene.planes);
                else if constexpr (test == Test::kPlaneList)
                    visible += IntersectAABBPlaneList(box, scene.planes, 6);
                else
                    visible += HandWrittenSSE(box, scene.blocks);
            }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["per box"] = benchmark::Counter(double(kBoxesPerPass / distinct * distinct), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Cull_IntersectAABBPlanes(benchmark::State& state) { BM_Cull<Test::kPackedPlanes>(state); }
void BM_Cull_IntersectAABBFrustum(benchmark::State& state) { BM_Cull<Test::kFrustum>(state); }
void BM_Cull_IntersectAABBPlaneList(benchmark::State& state) { BM_Cull<Test::kPlaneList>(state); }
void BM_Cull_HandWrittenSSE(benchmark::State& state) { BM_Cull<Test::kHandWrittenSSE>(state); }
BENCHMARK(BM_Cull_IntersectAABBPlanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cull_IntersectAABBFrustum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cull_IntersectAABBPlaneList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cull_HandWrittenSSE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The transform is a template argument too, so the loop names the function directly instead of
// calling through a pointer variable.
template<AABB (*transform)(const AABB&, const Matrix4x4f&)>
void BM_Transform(benchmark::State& state)
{
    const Scene& scene = GetScene(kCachedBoxes);
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 1) = 0.3f;
    m.Get(2, 0) = -0.7f;
    m.Get(1, 3) = 5.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const AABB& box : scene.boxes)
            sum += transform(box, m).m_Extent.x;
        benchmark::DoNotOptimize(sum);
    }
}
void BM_TransformAABB(benchmark::State& state) { BM_Transform<TransformAABB>(state); }
void BM_TransformAABBCorners(benchmark::State& state) { BM_Transform<TransformAABBCorners>(state); }
BENCHMARK(BM_TransformAABB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformAABBCorners)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The suffixes are the Arg values: /0 is the cached set, /1 the million distinct boxes.
    for (const char* arg : {"/0", "/1"})
        for (const char* name : {"BM_Cull_IntersectAABBPlanes", "BM_Cull_IntersectAABBFrustum", "BM_Cull_IntersectAABBPlaneList"})
            reporter.TimeRatio(std::string(name) + arg, std::string("BM_Cull_HandWrittenSSE") + arg, TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_TransformAABBCorners", "BM_TransformAABB", TimeGoal::None("eight corners against the centre-extent transform, expected about 3x"));
    benchmark::Shutdown();
    return 0;
}
