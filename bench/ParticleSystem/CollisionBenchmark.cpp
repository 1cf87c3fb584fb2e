// Plane collision over 100,000 particles and six planes against a naive scalar particle × plane
// loop of the same test and reflection; the world surface cache over 10^6 mixed inserts and
// finds against sparsehash's dense_hash_map with the same keys.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <sparsehash/dense_hash_map>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr size_t kParticles = 100000;
constexpr int kPlanes = 6;
constexpr float kStep = 0.02f;

// A box of six planes facing inwards, 10 units across; particles near its walls collide.
struct PlaneScene
{
    CollisionPlane planes[kPlanes];
    std::vector<float> position[3], velocity[3];
    ParticleSystemParticles particles;
    ParticleSystemState state;
    CollisionModule module;
    PlaneScene()
    {
        const float normals[kPlanes][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        // Signed distance is n·p + 5, so the floor with normal +y has its surface at y = -5 and
        // the value grows inwards.
        for (int k = 0; k < kPlanes; ++k)
            planes[k] = CollisionPlane{normals[k][0], normals[k][1], normals[k][2], 5.0f, k + 1};
        std::mt19937 random(7);
        // Positions reach 0.1 past each wall. With size 0.2 the radius is 0.1, so a coordinate
        // beyond 4.9 in magnitude touches a wall, which happens for a few per cent of the values
        // on each axis.
        std::uniform_real_distribution<float> inside(-5.1f, 5.1f), speed(-3.0f, 3.0f);
        particles.Reserve(kParticles);
        particles.Resize(kParticles);
        const size_t padded = RoundUpParticleCount(kParticles, 4);
        for (int a = 0; a < 3; ++a)
        {
            position[a].resize(padded);
            velocity[a].resize(padded);
            for (size_t i = 0; i < padded; ++i)
            {
                position[a][i] = inside(random);
                velocity[a][i] = speed(random);
            }
        }
        // Size 0.2 and age 10 must match the literals in NaiveLoop, or the two benchmarks would
        // test different particles. Animated velocity is zeroed so that the base velocity is the
        // only motion, as in the scalar loop.
        for (size_t i = 0; i < padded; ++i)
        {
            particles.Channel(kParticleStartSizeX)[i] = 0.2f;
            particles.Channel(kParticleAge)[i] = 10.0f;
            for (int a = 0; a < 3; ++a)
                particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i] = 0.0f;
        }
        Restore();
    }
    // Resolving changes positions and velocities, so every pass must start from the saved arrays;
    // otherwise later passes would work on particles that had already bounced. Adding a to the X
    // channel relies on the X, Y and Z channels being consecutive.
    void Restore()
    {
        for (int a = 0; a < 3; ++a)
        {
            std::memcpy(particles.Channel(ParticleChannel(kParticlePositionX + a)), position[a].data(), position[a].size() * sizeof(float));
            std::memcpy(particles.Channel(ParticleChannel(kParticleVelocityX + a)), velocity[a].data(), velocity[a].size() * sizeof(float));
        }
    }
};
PlaneScene& Scene()
{
    static PlaneScene scene;
    return scene;
}

void PlaneModule(benchmark::State& run)
{
    PlaneScene& s = Scene();
    dynamic_array<CollisionHit> hits;
    for (auto _ : run)
    {
        s.Restore();
        hits.resize_uninitialized(0);
        s.module.DetectPlaneCollisions(s.planes, kPlanes, s.particles, 0, hits);
        s.module.ResolveCollisions(hits, CollisionResponseContext{&s.particles, 1, &s.state, nullptr, false}, kStep);
        benchmark::DoNotOptimize(s.particles.Channel(kParticlePositionY)[kParticles / 2]);
    }
    run.counters["hits"] = double(hits.size());
}

// One particle at a time against each plane, with the same radius, contact and bounce-1 reflection.
struct ScalarParticle
{
    float p[3], v[3], size, age;
};

void NaiveLoop(benchmark::State& run)
{
    PlaneScene& s = Scene();
    std::vector<ScalarParticle> original(kParticles), work(kParticles);
    // Reads the saved arrays rather than the particle channels, which PlaneModule may have left
    // changed.
    for (size_t i = 0; i < kParticles; ++i)
        original[i] = ScalarParticle{{s.position[0][i], s.position[1][i], s.position[2][i]}, {s.velocity[0][i], s.velocity[1][i], s.velocity[2][i]}, 0.2f, 10.0f};
    for (auto _ : run)
    {
        std::memcpy(work.data(), original.data(), kParticles * sizeof(ScalarParticle));
        for (ScalarParticle& q : work)
        {
            const float r = q.size * 0.5f;
            for (const CollisionPlane& plane : s.planes)
            {
                const float n[3] = {plane.nx, plane.ny, plane.nz};
                const float d = n[0] * q.p[0] + n[1] * q.p[1] + n[2] * q.p[2] + plane.distance;
                const float sv = n[0] * q.v[0] + n[1] * q.v[1] + n[2] * q.v[2];
                // A particle farther than its radius from the plane is skipped, and so is one
                // moving parallel to it, since the next step divides by sv.
                if (d > r || sv == 0.0f)
                    continue;
                // Solves d + sv·t = r for the moment of contact. At the floor with y = -4.95,
                // speed -1 and r = 0.1, d is 0.05, so t is -0.05 and the contact lies at y = -4.9.
                const float t = -(d - r) / sv;
                float h[3], delta[3];
                for (int a = 0; a < 3; ++a)
                {
                    h[a] = q.p[a] + q.v[a] * t;
                    delta[a] = q.p[a] - h[a];
                }
                const float dn = delta[0] * n[0] + delta[1] * n[1] + delta[2] * n[2];
                // Mirrors the overshoot and the velocity about the plane. In the same example
                // delta is -0.05, so y ends at -4.85 and the speed at +1.
                for (int a = 0; a < 3; ++a)
                {
                    q.p[a] = h[a] + delta[a] - 2.0f * dn * n[a];
                    q.v[a] = q.v[a] - 2.0f * sv * n[a];
                }
                // One plane at most per particle and pass; in a corner the first match in array
                // order wins.
                break;
            }
        }
        benchmark::DoNotOptimize(work[kParticles / 2].p[1]);
    }
}

// 10^6 operations, one insert for every three finds, over keys of start cells in a 30 × 8 × 30
// region and six directions (fewer distinct keys than the cache's bound).
constexpr size_t kCacheOperations = 1000000;
struct CacheKeys
{
    std::vector<uint64_t> keys;
    CacheKeys()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(0.0f, 15.0f), y(0.0f, 16.0f), d(-1.0f, 1.0f);
        keys.resize(kCacheOperations);
        // Keys are computed here, ahead of the timed loops, so building them is not measured and
        // both maps see the same sequence.
        for (uint64_t& key : keys)
            key = PlaneCacheKey(Vector3f(x(random), y(random), x(random)), Vector3f(d(random), d(random), d(random)), 0.5f);
    }
};
const CacheKeys& Keys()
{
    static CacheKeys keys;
    return keys;
}

struct Surface
{
    Vector3f point, normal;
    int32_t first, second;
};

void OurCache(benchmark::State& run)
{
    const std::vector<uint64_t>& keys = Keys().keys;
    int64_t found = 0;
    for (auto _ : run)
    {
        // A new cache per pass: each starts empty, and its construction and destruction count in
        // the time, as with the map in DenseHashMap.
        CollisionPlaneCache cache;
        Vector3f point, normal;
        int32_t first = 0, second = 0;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            // Every fourth operation inserts, which gives 250,000 inserts and 750,000 finds. A
            // find uses its own key from the sequence, not one known to be inserted, so it may
            // miss.
            if (k % 4 == 0)
                cache.InsertKey(keys[k], Vector3f(1, 2, 3), Vector3f(0, 1, 0), int32_t(k), 7);
            else
                found += cache.FindKey(keys[k], point, normal, first, second);
        }
        benchmark::DoNotOptimize(found);
    }
    // found adds up over all passes, so dividing gives the hits of one pass, to compare with
    // DenseHashMap's counter.
    run.counters["found"] = double(found) / double(run.iterations());
}

void DenseHashMap(benchmark::State& run)
{
    const std::vector<uint64_t>& keys = Keys().keys;
    int64_t found = 0;
    for (auto _ : run)
    {
        google::dense_hash_map<uint64_t, Surface> map;
        // dense_hash_map needs its empty key set before the first insert, and that value may not
        // be used as a real key.
        map.set_empty_key(~uint64_t(0));
        for (size_t k = 0; k < keys.size(); ++k)
        {
            if (k % 4 == 0)
                map[keys[k]] = Surface{Vector3f(1, 2, 3), Vector3f(0, 1, 0), int32_t(k), 7};
            else
            {
                auto it = map.find(keys[k]);
                if (it != map.end())
                {
                    benchmark::DoNotOptimize(it->second.first);
                    ++found;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    run.counters["found"] = double(found) / double(run.iterations());
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_CollisionPlanes", PlaneModule)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CollisionPlanes_NaiveScalar", NaiveLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CollisionPlaneCache", OurCache)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CollisionPlaneCache_DenseHashMap", DenseHashMap)->Unit(benchmark::kMillisecond);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The measured name comes first and the reference second; both must equal the strings
    // registered above, and the run must have finished.
    reporter.TimeRatio("BM_CollisionPlanes", "BM_CollisionPlanes_NaiveScalar", TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_CollisionPlaneCache", "BM_CollisionPlaneCache_DenseHashMap", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
