// The tetrahedron walk on a generated mesh of 10,000 probes (a 25 x 20 x 20 grid, 51,984
// tetrahedra and its outer cells) against a brute-force test of every tetrahedron, in the same
// run. Coherent queries move 0.1 unit per query and keep the cell found last, as a moving
// renderer does; random queries are spread over the whole mesh and keep the last cell as well.
// The brute force answers the same queries with the walk's own inner-cell arithmetic, trying the
// tetrahedra in order until one holds the point; it runs on the first 1,000 queries only and the
// ratios compare the time per query (the inverse of queries per second). "moves" is the walk's mean number of cell moves per query.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Camera/LightProbes/TetrahedronSearch.h"
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"

namespace
{
const int kGrid[3] = {25, 20, 20};
const size_t kQueries = 100000;
const size_t kBruteForceQueries = 1000;

const LightProbeData& Mesh()
{
    static LightProbeData* s_Mesh = nullptr;
    if (s_Mesh == nullptr)
    {
        s_Mesh = new LightProbeData(kMemDefault, kMemDefault);
        lightprobetest::BuildGridProbeMesh(kGrid[0], kGrid[1], kGrid[2], *s_Mesh);
    }
    return *s_Mesh;
}

float Extent(int axis)
{
    return float(kGrid[axis] - 1);
}

// A path through the mesh in steps of 0.1 unit, turning a little at each step and bouncing off
// the hull.
std::vector<Vector3f> CoherentQueries()
{
    std::mt19937 random(11);
    std::normal_distribution<float> turn(0.0f, 0.2f);
    std::vector<Vector3f> out;
    Vector3f p(3.3f, 4.1f, 5.7f), direction(0.6f, 0.64f, 0.48f);
    for (size_t i = 0; i < kQueries; ++i)
    {
        direction += Vector3f(turn(random), turn(random), turn(random));
        direction = direction / Magnitude(direction);
        p += direction * 0.1f;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (p[axis] < 0.0f || p[axis] > Extent(axis))
            {
                direction[axis] = -direction[axis];
                p[axis] = p[axis] < 0.0f ? -p[axis] : 2.0f * Extent(axis) - p[axis];
            }
        }
        out.push_back(p);
    }
    return out;
}

std::vector<Vector3f> RandomQueries()
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Vector3f> out;
    for (size_t i = 0; i < kQueries; ++i)
        out.push_back(Vector3f(Extent(0) * unit(random), Extent(1) * unit(random), Extent(2) * unit(random)));
    return out;
}

const std::vector<Vector3f>& Queries(bool coherent)
{
    static const std::vector<Vector3f> s_Coherent = CoherentQueries();
    static const std::vector<Vector3f> s_Random = RandomQueries();
    return coherent ? s_Coherent : s_Random;
}

void BM_TetrahedronWalk(benchmark::State& state, bool coherent)
{
    const LightProbeData& mesh = Mesh();
    const std::vector<Vector3f>& queries = Queries(coherent);
    int64_t moves = 0;
    for (auto _ : state)
    {
        int32_t hint = 0;
        Vector4f weights;
        float t = 0.0f;
        for (const Vector3f& p : queries)
        {
            moves += WalkProbeMesh(mesh, p, hint, weights, t);
            benchmark::DoNotOptimize(weights);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
    state.counters["moves"] = double(moves) / double(int64_t(state.iterations()) * int64_t(queries.size()));
}

bool InsideInner(const Tetrahedron& cell, const Vector3f& probe3, const Vector3f& p)
{
    const Vector3f d = p - probe3;
    const float w0 = cell.matrix.RowDot3(0, d), w1 = cell.matrix.RowDot3(1, d), w2 = cell.matrix.RowDot3(2, d);
    return w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f && 1.0f - w0 - w1 - w2 >= 0.0f;
}

void BM_BruteForce(benchmark::State& state, bool coherent)
{
    const LightProbeData& mesh = Mesh();
    const std::vector<Vector3f>& queries = Queries(coherent);
    const dynamic_array<Tetrahedron>& cells = mesh.m_Tetrahedralization.m_Tetrahedra;
    for (auto _ : state)
    {
        for (size_t q = 0; q < kBruteForceQueries; ++q)
        {
            int32_t found = -1;
            for (size_t i = 0; i < cells.size() && found < 0; ++i)
            {
                const Tetrahedron& cell = cells[i];
                if (!cell.IsOuterCell() && InsideInner(cell, mesh.m_Positions[size_t(cell.indices[3])], queries[q]))
                    found = int32_t(i);
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBruteForceQueries));
}

BENCHMARK_CAPTURE(BM_TetrahedronWalk, Coherent, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TetrahedronWalk, Random, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BruteForce, Coherent, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BruteForce, Random, false)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best queries per second and prints the walk against the brute force.
class QueryRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            auto rate = run.counters.find("items_per_second");
            if (run.run_type != Run::RT_Iteration || run.error_occurred || rate == run.counters.end())
                continue;
            double& best = m_Rates[run.run_name.str()];
            best = std::max(best, double(rate->second));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Our time per query over the reference's: the reference's query rate over ours.
    void TimeRatio(const std::string& ours, const std::string& reference, TimeGoal goal)
    {
        if (m_Rates[ours] > 0.0 && m_Rates[reference] > 0.0)
            BenchRatioReporter::PrintTimeLine(ours, m_Rates[reference] / m_Rates[ours], "x the time per query of " + reference, goal);
    }

private:
    std::map<std::string, double> m_Rates;
};
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QueryRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TetrahedronWalk/Coherent", "BM_BruteForce/Coherent", TimeGoal::AtMost(0.01));
    reporter.TimeRatio("BM_TetrahedronWalk/Random", "BM_BruteForce/Random", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
