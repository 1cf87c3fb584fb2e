// Dynamic batching's geometry job over 64 meshes of 200 vertices (position and normal
// transformed), in vertices per second, against memcpy of the same vertex bytes: goal at least
// 0.25x memcpy. Filling both per-instance matrix arrays for 500 render nodes against a plain loop
// that copies the matrices and inverts them with InvertAffine: goal within 1.5x of the loop.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshRendering/Internal/DynamicBatchJobRecord.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// 64 meshes of 200 vertices make 12,800 vertices, or 307,200 bytes at a stride of 24, and 64 * 300
// = 19,200 indices. The largest merged vertex index, 12,799, still fits the 16-bit output indices.
const uint32_t kMeshes = 64;
const uint32_t kVerticesPerMesh = 200;
const uint32_t kIndicesPerMesh = 300;
const uint32_t kSourceStride = 24;   // position and normal, three floats each
const uint32_t kInstances = 500;

// Owns the job's input and output buffers together with the block that describes them. The record
// and the entry keep raw pointers into the vectors, so none of these may be resized once the
// constructor has run.
struct BatchJobSetup
{
    BatchJobSetup()
        : source(size_t(kMeshes) * kVerticesPerMesh * kSourceStride), indices(kIndicesPerMesh), vertices(size_t(kMeshes) * kVerticesPerMesh * kSourceStride),
          outIndices(size_t(kMeshes) * kIndicesPerMesh)
    {
        // Every mesh has vertices of its own, as batched meshes do.
        for (uint32_t v = 0; v < kMeshes * kVerticesPerMesh; ++v)
        {
            // The position's x is the running vertex number, so no two vertices are alike; the
            // normal is the unit Y axis.
            const float vertex[6] = {float(v), 1.0f, 2.0f, 0.0f, 1.0f, 0.0f};
            memcpy(source.data() + size_t(v) * kSourceStride, vertex, sizeof(vertex));
        }
        // Wraps at the vertex count: entries 0 to 199 name each vertex once and entries 200 to 299
        // name vertices 0 to 99 again, so no index leaves its mesh.
        for (uint32_t i = 0; i < kIndicesPerMesh; ++i)
            indices[i] = uint16_t(i % kVerticesPerMesh);
        block = AllocateBatchJobBlock(1);
        BatchJobRecord& record = block->records[0];
        record.topology = 0;
        record.chunkVertex = 0;
        record.channelMask = kChannelMaskVertex | kChannelMaskNormal;
        record.meshCount = int32_t(kMeshes);
        record.stride = int32_t(kSourceStride);
        for (uint32_t m = 0; m < kMeshes; ++m)
        {
            BatchVertexSource& vertexSource = record.sources[m];
            // Starts from a default source, so that only the fields set below differ from the
            // defaults.
            vertexSource = BatchVertexSource();
            vertexSource.channels[0] = ChannelInfo{0, 0, 0, 3};
            // The normal starts at byte 12, behind three 4-byte position floats, and ends at byte
            // 24, which is the stride. A change of the vertex layout has to be made here, in
            // kSourceStride and in the vertex array above.
            vertexSource.channels[1] = ChannelInfo{0, 12, 0, 3};
            vertexSource.streams[0] = BatchVertexStream{0, kSourceStride};
            // Each mesh starts 200 * 24 = 4,800 bytes after the one before, so mesh 2 begins at
            // byte 9,600.
            vertexSource.data = source.data() + size_t(m) * kVerticesPerMesh * kSourceStride;
            vertexSource.channelMask = record.channelMask;
            record.flags[m] = 0;
            // The quaternion has unit length (0.36 + 0.64 = 1) and turns about Y, so the matrices
            // hold a real rotation and not the identity; the translation differs for each mesh.
            record.matrices[m].SetTRS(Vector3f(float(m), 0, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(1, 1, 1));
            // Zero for every mesh, because the data pointer above already stands at the mesh's own
            // first vertex.
            record.firstVertex[m] = 0;
            record.vertexCount[m] = int32_t(kVerticesPerMesh);
            // One index list serves all the meshes, since its values count from the start of a
            // mesh.
            record.indices[m] = indices.data();
            record.indexCount[m] = int32_t(kIndicesPerMesh);
        }
        // The entry names the destination. Its counts are the totals over all meshes and match the
        // sizes given to the two output vectors.
        DynamicVBOGeometryJobEntry& entry = BatchJobEntries(block)[0];
        entry.vertices = vertices.data();
        entry.indices = outIndices.data();
        entry.vertexCount = kMeshes * kVerticesPerMesh;
        entry.indexCount = kMeshes * kIndicesPerMesh;
        entry.stride = kSourceStride;
    }
    ~BatchJobSetup() { FreeBatchJobBlock(block); }

    std::vector<uint8_t> source;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> outIndices;
    // Freed by the destructor, so a copy of the setup would free the same block twice.
    BatchJobBlockHeader* block;
};

void BM_DynamicBatchJob(benchmark::State& state)
{
    BatchJobSetup setup;
    for (auto _ : state)
    {
        // Entry 0 is the one the setup filled. The source stays as it was between iterations, so
        // each run does the same work and overwrites the same output without a reset.
        DynamicBatchJob(BatchJobEntries(setup.block), 0);
        benchmark::DoNotOptimize(setup.vertices.data());
        benchmark::ClobberMemory();
    }
    // Both vertex benchmarks count 12,800 items an iteration, which makes their item rates
    // directly comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kVerticesPerMesh);
}
BENCHMARK(BM_DynamicBatchJob);

void BM_MemcpyBatchVertices(benchmark::State& state)
{
    BatchJobSetup setup;
    const size_t meshBytes = size_t(kVerticesPerMesh) * kSourceStride;
    for (auto _ : state)
    {
        // Copies 4,800 bytes per mesh in 64 calls, and not all 307,200 at once, so the baseline
        // walks the meshes one by one.
        for (uint32_t m = 0; m < kMeshes; ++m)
            memcpy(setup.vertices.data() + m * meshBytes, setup.source.data() + m * meshBytes, meshBytes);
        benchmark::DoNotOptimize(setup.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kVerticesPerMesh);
}
BENCHMARK(BM_MemcpyBatchVertices);

// Builds the instancing layout, the nodes and the property sheet in order of need: parameters are
// finalised before the layout is built from them, and the layout exists before the sheet is
// created from it.
struct InstanceSetup
{
    InstanceSetup() : queue(kMemTempJobAlloc)
    {
        const int32_t buffer = program.AddConstantBuffer("TovanInstancing_Props", 65536, 0, kConstantBufferInstancing);
        program.AddMatrixParameter("tovan_ObjectToWorldArray", 0, kInstances, 0, 4, 4, buffer, nullptr);
        program.AddMatrixParameter("tovan_WorldToObjectArray", 0, kInstances, 0, 4, 4, buffer, nullptr);
        // Stops the program at once, since there would be no usable layout to measure.
        if (!program.FinalizeParameters())
            abort();
        // Only the first stage has a program; the null entries stand for stages without one.
        const GpuProgramParameters* stages[kInstancingStageCount] = {&program, nullptr, nullptr, nullptr, nullptr, nullptr};
        BuildInstancingLayout(layout, stages);
        dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
        nodes.resize_uninitialized(kInstances);
        for (uint32_t i = 0; i < kInstances; ++i)
        {
            // The resize leaves the nodes uninitialised, so each is zeroed before its matrix is
            // set.
            memset(static_cast<void*>(&nodes[i]), 0, sizeof(RenderNode));
            nodes[i].rendererData.worldMatrix.SetTRS(Vector3f(float(i), 1, 2), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
            // Item i refers to node i, so both matrix benchmarks visit the nodes in memory order.
            items.push_back(BatchItem{int32_t(i), 0});
        }
        sheet = CreatePerInstanceSheet(layout, kInstances);
    }
    ~InstanceSetup() { sheet->Release(); }

    GpuProgramParameters program;
    InstancingLayout layout;
    RenderNodeQueue queue;
    std::vector<BatchItem> items;
    ShaderPropertySheet* sheet;
};

void BM_FillPerInstanceArrays(benchmark::State& state)
{
    InstanceSetup setup;
    // Made once, outside the timed loop; the queue in setup has to outlive it.
    const InstanceNodeView view = MakeInstanceNodeView(setup.queue);
    for (auto _ : state)
    {
        FillPerInstanceArrays(setup.layout, *setup.sheet, 0, setup.items.data(), kInstances, view);
        benchmark::DoNotOptimize(setup.sheet->GetValueData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_FillPerInstanceArrays);

void BM_CopyAndInvertMatrices(benchmark::State& state)
{
    InstanceSetup setup;
    std::vector<Matrix4x4f> matrices(kInstances), inverses(kInstances);
    const RenderNode* nodes = setup.queue.GetNodes();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kInstances; ++i)
        {
            // Reaches the node through the item's index, so the plain loop pays for that lookup as
            // well.
            matrices[i] = nodes[setup.items[i].nodeIndex].rendererData.worldMatrix;
            // The call's result is handed to the benchmark library so that the inversion can't be
            // dropped as unused.
            benchmark::DoNotOptimize(matrices[i].InvertAffine(inverses[i]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_CopyAndInvertMatrices);
}

int main(int argc, char** argv)
{
    // Runs the registered initialisers before any benchmark builds its setup.
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios are taken after the run, when the reporter has seen the results, and the names
    // have to match the registered functions.
    reporter.Bandwidth("BM_DynamicBatchJob", "BM_MemcpyBatchVertices", FractionGoal::AtLeast(0.25));
    reporter.TimeRatio("BM_FillPerInstanceArrays", "BM_CopyAndInvertMatrices", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
