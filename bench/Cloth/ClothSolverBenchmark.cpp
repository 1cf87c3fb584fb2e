// One solver iteration of a pinned square sheet at 120 Hz (a step of 1/120 s is one iteration):
// the cloth kit's actor set up as the cloth component sets it (top row pinned, tethers on, motion
// constraints, a sphere collider, sleep off) against a plain single-threaded Verlet step over the
// same particles with distance constraints along the same stretch edges, taken in turns in one run.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "External/ClothKit/ClothKit.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
const float kStep = 1.0f / 120.0f;
const float kSpacing = 0.05f;
const float kGravity = -9.81f;
const int kRestartIterations = 240;

struct Sheet
{
    std::vector<ck::ClothParticle> particles;
    std::vector<uint16_t> triangles;
};

// side x side particles, row 0 pinned, the sheet level so that it swings down under gravity.
Sheet MakeSheet(int side)
{
    Sheet sheet;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            sheet.particles.push_back(ck::ClothParticle{float(c) * kSpacing, 0.0f, float(r) * kSpacing, r == 0 ? 0.0f : 1.0f});
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
        {
            const uint16_t a = uint16_t(r * side + c), b = uint16_t(a + 1), d = uint16_t(a + side), e = uint16_t(d + 1);
            sheet.triangles.insert(sheet.triangles.end(), {a, b, d, b, e, d});
        }
    return sheet;
}

// The plain reference: Verlet under gravity, then one Gauss-Seidel pass over the distance
// constraints, pinned particles left where they are.
class PlainVerlet
{
public:
    PlainVerlet(const Sheet& sheet, const ck::ClothFabric& fabric) : m_Current(sheet.particles), m_Previous(sheet.particles)
    {
        for (uint32_t p = 0; p < fabric.getNbPhases(); ++p)
        {
            const ck::ClothFabricPhase& phase = fabric.getPhase(p);
            if (phase.type != ck::ClothPhaseType::eVERTICAL && phase.type != ck::ClothPhaseType::eHORIZONTAL)
                continue;
            for (uint32_t c = phase.first; c < phase.first + phase.count; ++c)
            {
                m_Edges.push_back(fabric.getIndices()[2 * c]);
                m_Edges.push_back(fabric.getIndices()[2 * c + 1]);
                m_Rest.push_back(fabric.getRestLengths()[c]);
            }
        }
    }

    void Restart(const Sheet& sheet)
    {
        m_Current = sheet.particles;
        m_Previous = sheet.particles;
    }

    void Iterate()
    {
        const float a = kGravity * kStep * kStep;
        for (size_t i = 0; i < m_Current.size(); ++i)
        {
            ck::ClothParticle& p = m_Current[i];
            ck::ClothParticle& q = m_Previous[i];
            if (p.invWeight == 0.0f)
                continue;
            const float x = p.x, y = p.y, z = p.z;
            p.x += x - q.x;
            p.y += y - q.y + a;
            p.z += z - q.z;
            q.x = x;
            q.y = y;
            q.z = z;
        }
        for (size_t e = 0; e < m_Rest.size(); ++e)
        {
            ck::ClothParticle& p = m_Current[m_Edges[2 * e]];
            ck::ClothParticle& q = m_Current[m_Edges[2 * e + 1]];
            const float w = p.invWeight + q.invWeight;
            const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (w == 0.0f || length == 0.0f)
                continue;
            const float s = (length - m_Rest[e]) / (length * w);
            p.x += dx * s * p.invWeight;
            p.y += dy * s * p.invWeight;
            p.z += dz * s * p.invWeight;
            q.x -= dx * s * q.invWeight;
            q.y -= dy * s * q.invWeight;
            q.z -= dz * s * q.invWeight;
        }
    }

    float Lowest() const
    {
        float lowest = 0.0f;
        for (const ck::ClothParticle& p : m_Current)
            lowest = std::min(lowest, p.y);
        return lowest;
    }

private:
    std::vector<ck::ClothParticle> m_Current;
    std::vector<ck::ClothParticle> m_Previous;
    std::vector<uint32_t> m_Edges;
    std::vector<float> m_Rest;
};

float LowestOf(const ck::Cloth& cloth)
{
    ck::ClothParticleData data;
    cloth.lockParticleData(data);
    float lowest = 0.0f;
    for (uint32_t p = 0; p < cloth.getNbParticles(); ++p)
        lowest = std::min(lowest, data.particles[p].y);
    return lowest;
}

void BM_ClothIteration(benchmark::State& state)
{
    const int side = int(state.range(0));
    const Sheet sheet = MakeSheet(side);
    ck::ClothMeshDesc desc;
    desc.points = {sheet.particles.data(), sizeof(ck::ClothParticle), uint32_t(sheet.particles.size())};
    desc.invMasses = {&sheet.particles[0].invWeight, sizeof(ck::ClothParticle), uint32_t(sheet.particles.size())};
    desc.triangles = {sheet.triangles.data(), 6, uint32_t(sheet.triangles.size() / 3)};
    desc.flags = ck::kClothMesh16BitIndices;
    ck::ClothFabric* fabric = ck::cookFabric(desc, ck::Vec3(0, kGravity, 0), true);
    ck::Cloth* cloth = ck::createCloth(ck::Transform(), *fabric, sheet.particles.data(), 0);
    cloth->setSolverFrequency(120.0f);
    cloth->setSleepLinearVelocity(0.0f);
    cloth->setTetherConfig(ck::ClothTetherConfig{1.0f, 1.0f});
    cloth->setStretchConfig(ck::ClothPhaseType::eBENDING, ck::ClothStretchConfig{0.0f});
    std::vector<ck::ClothMotionConstraint> motion(sheet.particles.size());
    for (size_t p = 0; p < motion.size(); ++p)
        motion[p] = ck::ClothMotionConstraint{ck::Vec3(sheet.particles[p].x, sheet.particles[p].y, sheet.particles[p].z),
                                              sheet.particles[p].invWeight == 0.0f ? 0.0f : 3.4028235e38f};
    cloth->setMotionConstraints(motion.data());
    const ck::ClothCollisionSphere sphere{ck::Vec3(0.5f * float(side) * kSpacing, -2.0f, 0.5f), 0.25f};
    cloth->setCollisionSpheres(&sphere, 1);
    PlainVerlet plain(sheet, *fabric);

    BenchTakingTurns turns;
    const ck::Vec3 gravity(0.0f, kGravity, 0.0f);
    int iteration = 0;
    float kitLowest = 0.0f, plainLowest = 0.0f;
    for (auto _ : state)
    {
        turns.Run([&]() { cloth->step(kStep, gravity); }, [&]() { plain.Iterate(); });
        // Both sheets start over, untimed, every two seconds, so that both keep working near their
        // start: with a single pass an iteration and no tethers the plain sheet stretches without bound.
        if (++iteration % kRestartIterations == 0)
        {
            kitLowest = std::min(kitLowest, LowestOf(*cloth));
            plainLowest = std::min(plainLowest, plain.Lowest());
            cloth->setParticles(sheet.particles.data(), nullptr);
            plain.Restart(sheet);
        }
    }
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["kit_iterations_per_s"] = 1.0 / turns.Ours();
    state.counters["plain_iterations_per_s"] = 1.0 / turns.Reference();
    // Both sheets fell: neither side skipped its work.
    state.counters["kit_lowest"] = kitLowest;
    state.counters["plain_lowest"] = plainLowest;
    cloth->release();
    fabric->release();
}
} // namespace

BENCHMARK(BM_ClothIteration)->Arg(64)->Arg(32)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_ClothIteration/64", "ratio", "a plain Verlet iteration with distance constraints", TimeGoal::AtMost(1.5),
                              "BM_ClothIteration, 64 x 64 at 120 Hz");
    reporter.CounterTimeRatio("BM_ClothIteration/32", "ratio", "a plain Verlet iteration with distance constraints",
                              TimeGoal::None("the goal is for 64 x 64; reported for scale"), "BM_ClothIteration, 32 x 32 at 120 Hz");
    benchmark::Shutdown();
    return 0;
}
