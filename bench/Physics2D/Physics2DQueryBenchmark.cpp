// The 2D queries on a field of 10,000 static 0.5 x 0.5 boxes (a 100 x 100 grid, 2 units apart)
// against Debian's libbox2d 2.4.1 doing the same work on the same field in the same run, as a
// reference only (goal at most 1.5x per query kind):
// - 100,000 rays of length 20 listing every hit (RaycastAll, de-duplicated and sorted) against
//   b2World::RayCast with an all-hits callback and the same sort;
// - 10,000 OverlapCircleAll of radius 1.5 against QueryAABB + b2TestOverlap;
// - 10,000 CircleCastAll of radius 0.5 over 10 against QueryAABB + b2ShapeCast per candidate.
// The de-duplication of RaycastAll is reported on a ray crossing a row of 100 boxes, against the
// world's ray cast with the same filter tests and sort but no search for an earlier record (the
// start-inside overlap off for both).
// Particles: 10,000 falling particles over 200 boxes through the 2D module's CollideParticles
// against the 3D RaycastInterface::CollideParticles on the same layout (boxes 1 deep in z).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/Physics2DQueries.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/QueryReferenceKernels.h"

namespace
{
using namespace Physics2DQueryBench;
// Times the 2D physics queries and particle collision against reference code on identical inputs
// and prints the time ratios. Each layout is built the first time a benchmark asks for it and then
// shared by the later ones, so setup stays outside the timed loops. Query inputs come from a fixed
// hash, which gives both sides of a pair the same rays or points without passing them around. main
// registers the pairs by name, runs them through one reporter, then asks that reporter for ratios
// using the same names.
constexpr int kGrid = 100;
constexpr float kSpacing = 2.0f;
// Half the side of a box. The collider takes full sizes, hence the doubling in Field, while the
// reference field takes the half size directly.
constexpr float kHalf = 0.25f;
constexpr int kRays = 100000;
constexpr int kShapeQueries = 10000;
// With boxes 2 units apart, a ray running straight along a row meets about 10 of them.
constexpr float kRayLength = 20.0f;

// A repeatable spread of values in [0, 1).
float Spread(uint32_t i, uint32_t salt)
{
    // Unsigned arithmetic wraps, so the products may overflow freely. The salt gives each
    // coordinate its own sequence for the same index; reusing one for both x and y would put every
    // origin on a diagonal.
    uint32_t h = i * 2654435761u ^ salt * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // Only 24 bits are kept because a float holds those exactly: the largest result is 16777215 /
    // 16777216, still below 1. Converting all 32 bits could round up to exactly 1.
    return float(h & 0xFFFFFF) / float(0x1000000);
}

// Rays as origin x, y and unit direction x, y, inside the field.
std::vector<float> Rays(int count)
{
    // Four floats per ray, so callers step by 4. Origins cover 0 to 200 on both axes, and a ray
    // starting near the edge may run out of the field. A shorter list is a prefix of a longer one,
    // since each ray depends only on its index.
    std::vector<float> rays;
    for (int i = 0; i < count; ++i)
    {
        const float angle = Spread(uint32_t(i), 3) * 6.2831853f;
        rays.insert(rays.end(), {Spread(uint32_t(i), 1) * kGrid * kSpacing, Spread(uint32_t(i), 2) * kGrid * kSpacing, std::cos(angle), std::sin(angle)});
    }
    return rays;
}

// Query centres as x, y pairs over the same 0 to 200 square. Salts 5 and 6 differ from those of
// Rays, so the points are not simply the ray origins.
std::vector<float> Points(int count)
{
    std::vector<float> points;
    for (int i = 0; i < count; ++i)
        points.insert(points.end(), {Spread(uint32_t(i), 5) * kGrid * kSpacing, Spread(uint32_t(i), 6) * kGrid * kSpacing});
    return points;
}

// Box centres as x, y pairs, column by column, from 0 to 198 on each axis. Box (x, y) starts at
// float 2 * (100 * x + y).
std::vector<float> FieldCentres()
{
    std::vector<float> centres;
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y)
            centres.insert(centres.end(), {float(x) * kSpacing, float(y) * kSpacing});
    return centres;
}

// The module with static box colliders on the ground body, and the reference on the same centres.
struct Field
{
    // Physics is started before any collider exists, and the transforms are synchronised once
    // after the last box, so that this work is done before timing starts. The reference is built
    // from the same centre list and half size, which keeps the two fields identical.
    Field(const std::vector<float>& centres, float half)
    {
        settings = StartFreshPhysics2D();
        for (size_t i = 0; i + 1 < centres.size(); i += 2)
        {
            GameObject& go = MakeTestGameObject("Box", Vector3f(centres[i], centres[i + 1], 0.0f), {BoxCollider2D::GetTypeStatic()});
            go.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2.0f * half, 2.0f * half));
            objects.push_back(&go);
        }
        GetPhysics2DManager()->SyncTransforms();
        reference = CreateReferenceField(centres, half);
    }
    // Tears down in reverse: the reference first, then the objects with their colliders, and the
    // 2D physics they belong to last.
    ~Field()
    {
        DestroyReferenceField(reference);
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        StopPhysics2D(settings);
    }
    Physics2DSettings* settings = nullptr;
    std::vector<GameObject*> objects;
    void* reference = nullptr;
};

// Built on the first call and kept for the rest of the process. The pointer is never deleted, so
// no teardown runs among the static destructors at exit. Benchmarks call this before their timed
// loop to keep the building out of the measurement.
Field& GridField()
{
    static Field* field = new Field(FieldCentres(), kHalf);
    return *field;
}

// One iteration casts all 100,000 rays, so the reported time is for the whole batch. The list is
// emptied for each ray but declared outside the loop, and the summed return values go to
// DoNotOptimize so that the work cannot be discarded.
void BM_RaycastAll_Ours(benchmark::State& state)
{
    GridField();
    const std::vector<float> rays = Rays(kRays);
    const QueryFilter2D filter;
    RaycastHitList2D hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
        for (size_t i = 0; i < rays.size(); i += 4)
        {
            hits.resize_uninitialized(0);
            total += Physics2DQueries::RaycastAll(Vector2f(rays[i], rays[i + 1]), Vector2f(rays[i + 2], rays[i + 3]), filter, nullptr, false, hits, kRayLength);
        }
    benchmark::DoNotOptimize(total);
}

// Rays are regenerated here rather than shared; the hash makes them equal to those of
// BM_RaycastAll_Ours. The reference kernel loops over the whole list itself, so one call is one
// batch.
void BM_RaycastAll_Reference(benchmark::State& state)
{
    Field& field = GridField();
    const std::vector<float> rays = Rays(kRays);
    int64_t total = 0;
    for (auto _ : state)
        total += ReferenceRaycastAll(field.reference, rays, kRayLength);
    benchmark::DoNotOptimize(total);
}

// The radius reaches several boxes at once. A point midway between four boxes is 0.75 from each
// nearest corner on both axes, about 1.06 in all, so a circle of 1.5 overlaps all four.
void BM_OverlapCircle_Ours(benchmark::State& state)
{
    GridField();
    const std::vector<float> points = Points(kShapeQueries);
    const QueryFilter2D filter;
    ColliderList2D found(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
        for (size_t i = 0; i < points.size(); i += 2)
        {
            found.resize_uninitialized(0);
            total += Physics2DQueries::OverlapCircleAll(Vector2f(points[i], points[i + 1]), filter, nullptr, found, 1.5f);
        }
    benchmark::DoNotOptimize(total);
}

// Radius and points must stay equal to those of BM_OverlapCircle_Ours, or the ratio compares
// different work.
void BM_OverlapCircle_Reference(benchmark::State& state)
{
    Field& field = GridField();
    const std::vector<float> points = Points(kShapeQueries);
    int64_t total = 0;
    for (auto _ : state)
        total += ReferenceOverlapCircles(field.reference, points, 1.5f);
    benchmark::DoNotOptimize(total);
}

// Uses the first 10,000 of the rays cast by the ray benchmark, here as the paths of a circle of
// radius 0.5 moved 10 units.
void BM_CircleCast_Ours(benchmark::State& state)
{
    GridField();
    const std::vector<float> rays = Rays(kShapeQueries);
    const QueryFilter2D filter;
    RaycastHitList2D hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
        for (size_t i = 0; i < rays.size(); i += 4)
            total += Physics2DQueries::CircleCastAll(Vector2f(rays[i], rays[i + 1]), Vector2f(rays[i + 2], rays[i + 3]), filter, nullptr, false, hits, 0.5f, 10.0f);
    benchmark::DoNotOptimize(total);
}

// The radius 0.5 and distance 10 repeat the literals of BM_CircleCast_Ours and have to change
// together with them.
void BM_CircleCast_Reference(benchmark::State& state)
{
    Field& field = GridField();
    const std::vector<float> rays = Rays(kShapeQueries);
    int64_t total = 0;
    for (auto _ : state)
        total += ReferenceCircleCasts(field.reference, rays, 0.5f, 10.0f);
    benchmark::DoNotOptimize(total);
}

// The ray query's tests and sort without the search for an earlier record of the same collider.
class AppendOnlyRay2D : public Physics2DKit::b2RayCastCallback
{
public:
    explicit AppendOnlyRay2D(RaycastHitList2D& out) : m_Out(out) {}
    float ReportFixture(Physics2DKit::b2Fixture* fixture, const Physics2DKit::b2Vec2& point, const Physics2DKit::b2Vec2& normal, float fraction) override
    {
        // Returning -1 makes Box2D ignore this fixture and carry on with the ray at its current
        // length.
        if (!PassesTriggerTest(m_Filter, *fixture))
            return -1.0f;
        Collider2D* collider = ColliderOf(*fixture);
        if (!PassesLayerAndDepthTests(m_Filter, *collider) || !PassesNormalAngleTest(m_Filter, normal.x, normal.y))
            return -1.0f;
        RaycastHit2D& hit = m_Out.emplace_back();
        // A ray has no radius, so the centroid at the moment of contact is the contact point
        // itself.
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.fraction = fraction;
        hit.collider = collider;
        // Returning 1 leaves the ray unclipped, so farther boxes are still reported. Returning the
        // fraction would shorten the ray to this hit and lose those behind it.
        return 1.0f;
    }

private:
    // Left at its defaults, like the filter BM_RaycastAll100_Deduplicated passes, so both sides
    // run the same tests with the same values.
    QueryFilter2D m_Filter;
    // Held by reference: the list must outlive the query object.
    RaycastHitList2D& m_Out;
};

// A row of 100 boxes along x, crossed by one ray.
Field& RowField()
{
    // The row lies at y = 1000, far above the grid, whose highest centre is at 198. Its centres
    // run from x = 0 to 198, and a ray from x = -1 to 199 enters the first box at -0.25 and leaves
    // the last at 198.25.
    static Field* field = [] {
        std::vector<float> centres;
        for (int i = 0; i < 100; ++i)
            centres.insert(centres.end(), {float(i) * 2.0f, 1000.0f});
        return new Field(centres, kHalf);
    }();
    return *field;
}

// The start-inside point overlap is switched off for the pair, so that the two differ only by the
// search for an earlier record.
struct NoStartInside
{
    // The old value is saved before the body overwrites it, and the destructor puts it back, so
    // the change lasts only for the enclosing benchmark run. The settings object must outlive this
    // guard.
    explicit NoStartInside(Physics2DSettings* s) : settings(s), was(s->GetQueriesStartInColliders()) { settings->SetQueriesStartInColliders(false); }
    ~NoStartInside() { settings->SetQueriesStartInColliders(was); }
    Physics2DSettings* settings;
    bool was;
};

// The ray starts at x = -1, outside the first box, and runs 200 units through the row. The counter
// holds the hits of the last iteration alone, since the list is emptied at the start of each, and
// can be compared with the append-only counter.
void BM_RaycastAll100_Deduplicated(benchmark::State& state)
{
    NoStartInside noStartInside(RowField().settings);
    const QueryFilter2D filter;
    RaycastHitList2D hits(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.resize_uninitialized(0);
        benchmark::DoNotOptimize(Physics2DQueries::RaycastAll(Vector2f(-1.0f, 1000.0f), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 200.0f));
    }
    state.counters["hits"] = double(hits.size());
}

void BM_RaycastAll100_AppendOnly(benchmark::State& state)
{
    NoStartInside noStartInside(RowField().settings);
    RaycastHitList2D hits(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.resize_uninitialized(0);
        // Kept inside the timed loop, so the cost of this call counts towards the append-only
        // time.
        GetPhysics2DManager()->AutoSyncTransforms();
        AppendOnlyRay2D query(hits);
        // Box2D takes two end points instead of a direction and length: -1 + 200 gives 199, the
        // same segment as the de-duplicated run. The first box is hit at fraction 0.75 / 200 =
        // 0.00375.
        GetPhysics2DManager()->GetWorld()->RayCast(&query, Physics2DKit::b2Vec2(-1.0f, 1000.0f), Physics2DKit::b2Vec2(199.0f, 1000.0f));
        // Box2D reports fixtures in no guaranteed order, so sorting by fraction is what puts the
        // hits in order along the ray.
        std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
}

// 200 boxes (20 x 10, 2 apart) in the x-y plane for both worlds, and 10,000 particles falling
// onto them over one 0.02 s step.
struct ParticleLayout
{
    ParticleLayout()
    {
        std::vector<float> centres;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 10; ++y)
                centres.insert(centres.end(), {float(x) * 2.0f, float(y) * 2.0f});
        // A half size of 0.75 gives sides of 1.5, matching the x and y size set on the 3D boxes
        // below.
        field2D = new Field(centres, 0.75f);
        physics3D = StartFreshPhysics();
        // With automatic synchronising off, the boxes' positions are pushed to the 3D scene by the
        // explicit SyncTransforms call after the loop, which therefore has to follow the last box.
        physics3D->SetAutoSyncTransforms(false);
        for (size_t i = 0; i < centres.size(); i += 2)
        {
            GameObject& go = MakeTestGameObject("Box3D", Vector3f(centres[i], centres[i + 1], 0.0f), {BoxCollider::GetTypeStatic()});
            go.QueryComponent<BoxCollider>()->SetSize(Vector3f(1.5f, 1.5f, 1.0f));
            objects3D.push_back(&go);
        }
        physics3D->SyncTransforms();
        // Particles are stored four to a chunk, giving 2,500 chunks. The elements start
        // uninitialised, so the loop below writes every lane.
        chunks.resize_uninitialized(10000 / 4);
        for (size_t c = 0; c < chunks.size(); ++c)
            for (int lane = 0; lane < 4; ++lane)
            {
                // Numbers the particles consecutively across chunks: chunk 3, lane 2 is particle
                // 14.
                const uint32_t i = uint32_t(c * 4 + size_t(lane));
                ParticleCollisionChunk& k = chunks[c];
                k.particleIndex[lane] = int32_t(i);
                // Start positions cover x from -1 to 39 and y from -1 to 19, just beyond the outer
                // box faces at -0.75, 38.75 and 18.75. Some particles therefore start inside boxes
                // and others in the gaps.
                k.startX[lane] = k.endX[lane] = Spread(i, 7) * 40.0f - 1.0f;
                k.startY[lane] = Spread(i, 8) * 20.0f - 1.0f;
                // Falls 0.1 in the step, which is 5 units per second over 0.02 s. x and z do not
                // change, and z = 0 passes through the middle of the 3D boxes' depth.
                k.endY[lane] = k.startY[lane] - 0.1f;
                k.startZ[lane] = k.endZ[lane] = 0.0f;
                k.radius[lane] = 0.05f;
            }
        settings.colliderForce = 0.0f;
    }
    Field* field2D = nullptr;
    PhysicsManager* physics3D = nullptr;
    std::vector<GameObject*> objects3D;
    dynamic_array<ParticleCollisionChunk> chunks{kMemTempAlloc};
    ParticleCollisionSettings settings;
};

// Shared by the 2D and 3D runs, so both receive the very same chunks and settings. Like the
// fields, it is built once and never deleted.
ParticleLayout& Particles()
{
    static ParticleLayout* layout = new ParticleLayout();
    return *layout;
}

// The count of 10,000 must agree with the chunks: 2,500 of four lanes each. The step of 0.02 s is
// the one the particle paths were laid out for. The counter shows the records of the last
// iteration.
void BM_CollideParticles_2D(benchmark::State& state)
{
    ParticleLayout& layout = Particles();
    dynamic_array<ParticleCollisionRecord> records(kMemTempAlloc);
    dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
    for (auto _ : state)
    {
        records.resize_uninitialized(0);
        GetPhysics2DInterface()->CollideParticles(0.02f, layout.chunks.data(), layout.chunks.size(), 10000, layout.settings, records, forces);
    }
    state.counters["records"] = double(records.size());
}

// Takes the same arguments as the 2D run, so only the interface behind the call differs.
void BM_CollideParticles_3D(benchmark::State& state)
{
    ParticleLayout& layout = Particles();
    dynamic_array<ParticleCollisionRecord> records(kMemTempAlloc);
    dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
    for (auto _ : state)
    {
        records.resize_uninitialized(0);
        GetRaycastInterface()->CollideParticles(0.02f, layout.chunks.data(), layout.chunks.size(), 10000, layout.settings, records, forces);
    }
    state.counters["records"] = double(records.size());
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the benchmarks run, because the layouts create game objects on first use.
    playertests::EnsurePlayerObjectModel();
    for (auto [name, function] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_RaycastAll/ours", BM_RaycastAll_Ours},
             {"BM_RaycastAll/libbox2d", BM_RaycastAll_Reference},
             {"BM_OverlapCircle/ours", BM_OverlapCircle_Ours},
             {"BM_OverlapCircle/libbox2d", BM_OverlapCircle_Reference},
             {"BM_CircleCast/ours", BM_CircleCast_Ours},
             {"BM_CircleCast/libbox2d", BM_CircleCast_Reference}})
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RaycastAll100/deduplicated", BM_RaycastAll100_Deduplicated)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RaycastAll100/append_only", BM_RaycastAll100_AppendOnly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CollideParticles/2D", BM_CollideParticles_2D)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CollideParticles/3D", BM_CollideParticles_3D)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names joined here must match the registered ones exactly, for example "BM_RaycastAll" +
    // "/ours". Ratios are requested after the run because the reporter has no times before it.
    for (const char* kind : {"BM_RaycastAll", "BM_OverlapCircle", "BM_CircleCast"})
        reporter.TimeRatio(std::string(kind) + "/ours", std::string(kind) + "/libbox2d", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_RaycastAll100/deduplicated", "BM_RaycastAll100/append_only", TimeGoal::None("reported: the de-duplication's cost at 100 hits"));
    reporter.TimeRatio("BM_CollideParticles/2D", "BM_CollideParticles/3D", TimeGoal::None("reported: the 3D scene's particle collision on the same layout"));
    benchmark::Shutdown();
    return 0;
}
