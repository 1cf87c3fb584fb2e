// Filling the vertices and indices of 50,000 billboards of a 4-vertex asset as the batched draw
// does (batches of at most 16,383, jobs of about 512 billboards), on 1 and 2 workers, against
// memcpy of as many vertex and index bytes.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshRendering/BillboardDrawing.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const uint32_t kBillboards = 50000;

// Input and output buffers for the fill. The copy benchmark takes its sizes from here, so both
// sides write the same number of bytes.
struct FillData
{
    SharedBillboardData* asset = SharedBillboardData::Create(kMemDefault);
    std::vector<BillboardInstance> instances;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

    FillData()
    {
        const Vector2f quad[4] = {{-0.5f, 0}, {0.5f, 0}, {-0.5f, 1}, {0.5f, 1}};
        asset->vertices.assign(quad, quad + 4);
        // Two triangles that share the edge between corners 1 and 2 and together cover the quad.
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        asset->indices.assign(triangles, triangles + 6);
        asset->RefreshDrawable();
        for (uint32_t i = 0; i < kBillboards; ++i)
            instances.push_back(BillboardInstance{asset, {float(i % 300), 0.0f, float(i / 300)}, {1.0f, 2.0f, 0.5f, 0.0f}});
        vertices.resize(size_t(kBillboards) * 4 * kBillboardVertexStride);
        // Six indices per billboard make 300,000. 16 bits are enough because numbering restarts in
        // each batch: 16,383 billboards of 4 vertices use 65,532 vertices.
        indices.resize(size_t(kBillboards) * 6);
    }
};

// Built on the first call and then shared. Both benchmarks call it before their timed loop, so the
// setup is not measured.
FillData& Data()
{
    static FillData data;
    return data;
}

// One job's share: billboards first up to but not including end. batchFirst is where the batch
// starts, while the two output pointers already point at the place of billboard first.
struct FillJob
{
    const BillboardInstance* instances;
    uint32_t first, end, batchFirst;
    uint8_t* vertices;
    uint16_t* indices;
};

void RunFillJob(void* userData, uint32_t index)
{
    const FillJob& job = static_cast<const FillJob*>(userData)[index];
    BillboardRendering::FillInstances(job.instances, job.first, job.end, job.batchFirst, job.vertices, job.indices);
}

void BM_BillboardFill_Ours(benchmark::State& state)
{
    FillData& data = Data();
    SetMainThreadId();
    CreateJobSystem(int32_t(state.range(0)));
    const uint32_t perBatch = BillboardRendering::GetMaxInstancesPerBatch(4);
    std::vector<FillJob> jobs;
    for (auto _ : state)
    {
        // 50,000 billboards give three full batches of 16,383 and a last one of 851.
        for (uint32_t start = 0; start < kBillboards; start += perBatch)
        {
            const uint32_t n = std::min(perBatch, kBillboards - start);
            const uint32_t count = BillboardRendering::GetFillJobCount(n);
            // Integer division may leave a remainder, which the last job takes. With 851
            // billboards in 2 jobs, the first would fill 425 and the last 426.
            const uint32_t share = n / count;
            jobs.resize(count);
            for (uint32_t j = 0; j < count; ++j)
            {
                const uint32_t first = start + j * share;
                const uint32_t end = j + 1 == count ? start + n : first + share;
                // Offsets count from the start of the whole buffer, not of the batch, so jobs
                // write to separate ranges and batches do not overwrite each other.
                jobs[j] = FillJob{data.instances.data(), first, end, start, data.vertices.data() + size_t(first) * 4 * kBillboardVertexStride,
                                  data.indices.data() + size_t(first) * 6};
            }
            JobFence fence;
            ScheduleJobForEach(fence, &RunFillJob, jobs.data(), count);
            // The jobs read from the vector that the next batch resizes and refills, so they must
            // all be done before the loop goes on.
            SyncJobFence(fence);
        }
        benchmark::DoNotOptimize(data.vertices.data());
    }
    // Each run tears down its own job system, so the next one can create it with another worker
    // count.
    StopJobSystem();
    DestroyJobSystem();
}

void BM_Memcpy_FilledBytes(benchmark::State& state)
{
    FillData& data = Data();
    std::vector<uint8_t> fromVertices(data.vertices.size(), 1), toVertices(data.vertices.size());
    std::vector<uint16_t> fromIndices(data.indices.size(), 1), toIndices(data.indices.size());
    for (auto _ : state)
    {
        std::memcpy(toVertices.data(), fromVertices.data(), toVertices.size());
        // size() counts indices, so it is multiplied by two bytes to get the length.
        std::memcpy(toIndices.data(), fromIndices.data(), toIndices.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(toVertices.data());
        benchmark::DoNotOptimize(toIndices.data());
    }
}
}

// Wall time is used because the filling happens on worker threads, whose work the main thread's
// CPU time would miss. The arguments are the worker counts and become the /1 and /2 in the names
// looked up in main.
BENCHMARK(BM_BillboardFill_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy_FilledBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_BillboardFill_Ours/1/real_time", "BM_Memcpy_FilledBytes", FractionGoal::AtLeast(0.3));
    reporter.Bandwidth("BM_BillboardFill_Ours/2/real_time", "BM_Memcpy_FilledBytes", FractionGoal::None("the goal is at 1 worker"));
    benchmark::Shutdown();
    return 0;
}
