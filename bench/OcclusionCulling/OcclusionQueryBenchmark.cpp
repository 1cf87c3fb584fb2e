// A street-level camera in a 1,024-cell city of 20,480 static boxes: the portal visibility query
// with its static boxes, then the boxes the camera planes keep (listed beforehand) tested against
// the occlusion buffer, against plane-culling the same boxes with the same frustum.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

namespace
{
struct CityFixture
{
    OcclusionCullingBackEnd backEnd;
    pvstest::PVSScene scene = pvstest::City(32, 20);
    PVSDatabase* database = nullptr;
    std::vector<AABB> boxes;
    std::vector<Plane> planes;
    Vector3f eye{330, 1.7f, 330};

    CityFixture()
    {
        const std::vector<uint8_t> bytes = pvstest::Bake(scene);
        database = backEnd.LoadPVSDatabase(bytes.data(), bytes.size());
        for (const pvstest::SceneObject& object : scene.objects)
        {
            const pvstest::Box& b = object.box;
            // Converts corner form to centre and half extents: 2 to 6 along an axis becomes centre
            // 4, extent 2. Box i stays object i, so an index into boxes also identifies the scene
            // object.
            boxes.push_back(AABB(Vector3f((b.min[0] + b.max[0]) * 0.5f, (b.min[1] + b.max[1]) * 0.5f, (b.min[2] + b.max[2]) * 0.5f),
                                 Vector3f((b.max[0] - b.min[0]) * 0.5f, (b.max[1] - b.min[1]) * 0.5f, (b.max[2] - b.min[2]) * 0.5f)));
        }
        // 60 degrees across, looking down the street along +x and a little to the side.
        const Vector3f forward = Normalize(Vector3f(1, 0, 0.15f)), up(0, 1, 0), right = Cross(up, forward);
        // About the tangent of 30 degrees. Each side normal tilts forward by this much, so a point
        // 100 units ahead is inside up to 57.7 units to the side, and likewise up and down.
        const float t = 0.577f;
        for (const Vector3f& n : {forward * t - right, forward * t + right, forward * t - up, forward * t + up})
        {
            const Vector3f unit = Normalize(n);
            planes.push_back(Plane(unit, -Dot(unit, eye)));
        }
        planes.push_back(Plane(forward, -Dot(forward, eye + forward * 0.3f)));
        // Faces back towards the eye, which flips the sign of the distance term; points more than
        // 1000 units ahead come out negative.
        planes.push_back(Plane(forward * -1.0f, Dot(forward, eye + forward * 1000.0f)));
    }
};

// Bakes and loads the city on the first call; callers fetch it before their timed loops, so that
// cost is not measured.
CityFixture& City()
{
    static CityFixture s_City;
    return s_City;
}

// Writes the kept box indices in ascending order to the front of indices and returns their number.
// The caller must size indices for all boxes, as nothing here stops at its end; entries past the
// count are leftovers.
int32_t PlaneCull(const CityFixture& city, std::vector<int32_t>& indices)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < int32_t(city.boxes.size()); ++i)
    {
        if (IntersectAABBFrustum(city.boxes[size_t(i)], city.planes.data()))
            indices[size_t(kept++)] = i;
    }
    return kept;
}

void BM_PlaneCull(benchmark::State& state)
{
    CityFixture& city = City();
    std::vector<int32_t> indices(city.boxes.size());
    int32_t kept = 0;
    for (auto _ : state)
    {
        kept = PlaneCull(city, indices);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_PlaneCull)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Argument: the query's job count, its shares run one after another on this thread.
void BM_OcclusionQueryAndCull(benchmark::State& state)
{
    CityFixture& city = City();
    const int32_t jobs = int32_t(state.range(0));
    const int32_t n = city.backEnd.GetStaticObjectCount(city.database);
    std::vector<int32_t> visible(size_t(n) + 1), planeKept(city.boxes.size()), dynamic(city.boxes.size());
    OcclusionQueryParameters parameters;
    parameters.planes = city.planes.data();
    parameters.planeCount = int32_t(city.planes.size());
    parameters.cameraPosition[0] = city.eye.x;
    parameters.cameraPosition[1] = city.eye.y;
    parameters.cameraPosition[2] = city.eye.z;
    parameters.database = city.database;
    // Done once outside the timed loop: the query's figure includes testing these boxes against
    // the buffer but not selecting them by the planes.
    const int32_t planeCount = PlaneCull(city, planeKept);
    int32_t staticKept = 0, dynamicKept = 0;
    for (auto _ : state)
    {
        OcclusionCullingOutput output;
        output.staticVisible = OcclusionIndexList{visible.data(), n, 0};
        std::vector<OcclusionQueryResult*> results;
        for (int32_t j = 0; j < jobs; ++j)
        {
            // Share 0 is created over the caller's visible array and the others without one; the
            // destroy calls below pass their flag by the same split.
            results.push_back(city.backEnd.CreateQueryResult(city.database, j == 0 ? visible.data() : nullptr, kMemTempJobAlloc));
            city.backEnd.QueryPortalVisibility(results.back(), parameters, 0, j, jobs);
        }
        city.backEnd.CombineQueryResults(output, city.database, results.data(), jobs);
        staticKept = output.staticVisible.size;
        // The same boxes as dynamic renderers: those the planes keep go through the buffer.
        int32_t count = planeCount;
        // The cull works on the list and its count in place, so each iteration starts from a fresh
        // copy; otherwise later passes would test only the survivors of the first.
        std::copy(planeKept.begin(), planeKept.begin() + planeCount, dynamic.begin());
        city.backEnd.CullBoundsIndices(city.boxes.data(), city.backEnd.GetOcclusionBuffer(results[0]), dynamic.data(), count);
        dynamicKept = count;
        for (int32_t j = 1; j < jobs; ++j)
            city.backEnd.DestroyQueryResult(results[size_t(j)], true, kMemTempJobAlloc);
        // Result 0 supplied the occlusion buffer for the cull above, so it is released only after
        // that.
        city.backEnd.DestroyQueryResult(results[0], false, kMemTempJobAlloc);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["static_kept"] = double(staticKept);
    state.counters["dynamic_kept"] = double(dynamicKept);
    state.counters["plane_kept"] = double(planeCount);
    // With 2,000 boxes kept by the planes and 500 left after the buffer, this reads 75. The
    // condition avoids a division by zero when the planes keep none.
    state.counters["culled_of_plane_kept_pct"] = planeCount > 0 ? 100.0 * double(planeCount - dynamicKept) / double(planeCount) : 0.0;
}
BENCHMARK(BM_OcclusionQueryAndCull)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BakeCity(benchmark::State& state)
{
    const pvstest::PVSScene scene = pvstest::City(32, 20);
    for (auto _ : state)
    {
        std::vector<uint8_t> bytes = pvstest::Bake(scene);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_BakeCity)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter is given full benchmark names: the argument and the real_time suffix come from
    // Arg and UseRealTime at registration, so changing either there means changing the strings
    // here.
    reporter.TimeRatio("BM_OcclusionQueryAndCull/1/real_time", "BM_PlaneCull/real_time", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_OcclusionQueryAndCull/6/real_time", "BM_PlaneCull/real_time", TimeGoal::None("for information: six job shares run one after another"));
    benchmark::Shutdown();
    return 0;
}
