// CPU skinning of 100,000 vertices (position, normal and tangent; four bones each over 64 bones)
// through the engine's kernels, on 1 and 2 workers, against a plain scalar skinning loop written
// here and against memcpy moving as many bytes as skinning reads and writes.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Graphics/Skinning/SkinningKernels.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kVertices = 100000;
constexpr int kBones = 64;
// Ten floats per vertex: position at byte 0, normal at 12 and a four-component tangent at 24,
// which ends at byte 40. Layout and the plain loop both depend on this arrangement.
constexpr int kStride = 40;
constexpr int kChunks = 16;

struct SkinData
{
    std::vector<uint8_t> source = std::vector<uint8_t>(size_t(kVertices) * kStride);
    std::vector<uint8_t> output = std::vector<uint8_t>(size_t(kVertices) * kStride);
    std::vector<BoneWeights4> weights = std::vector<BoneWeights4>(kVertices);
    std::vector<Matrix4x4f> bones = std::vector<Matrix4x4f>(kBones);

    SkinData()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        // Fills every channel with random floats, so normals and tangents are not unit length.
        // That does not change the amount of work.
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        for (BoneWeights4& w : weights)
            for (int k = 0; k < 4; ++k)
            {
                // Four weights of 0.25 add up to 1. The bones are drawn independently, so one
                // vertex may name the same bone twice.
                w.weight[k] = 0.25f;
                w.boneIndex[k] = bone(random);
            }
        for (Matrix4x4f& m : bones)
        {
            for (float& f : m.m_Data)
                f = value(random);
            // Matrices are stored by columns, so elements 3, 7, 11 and 15 form the bottom row.
            // Setting it to 0, 0, 0, 1 makes the matrix affine, and blending with weights that add
            // up to 1 keeps it so. The plain loop therefore needs to compute three rows only.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
            m.m_Data[15] = 1.0f;
        }
    }

    // Describes the vertices from first onwards: first = 6250 starts at byte 250,000. The cast is
    // needed because the method is const while the output is written through the layout.
    SkinStreamLayout Layout(int first) const
    {
        SkinStreamLayout layout;
        layout.source = source.data() + size_t(first) * kStride;
        layout.output = const_cast<uint8_t*>(output.data()) + size_t(first) * kStride;
        layout.sourceStride = layout.outputStride = kStride;
        layout.normalOffset = 12;
        layout.tangentOffset = 24;
        return layout;
    }
};

SkinData& Data()
{
    static SkinData data;
    return data;
}

// Skins one of the 16 chunks. Chunk 15 starts at vertex 93,750 and takes whatever is left, here
// 6250 like the others; with 100,003 vertices it would take 6253. Weights and layout must advance
// by the same first, or vertices would get another vertex's influences. The chunks write separate
// ranges and share the bones for reading.
void SkinChunk(void* userData, uint32_t index)
{
    const SkinData& data = *static_cast<const SkinData*>(userData);
    const int first = int(index) * (kVertices / kChunks);
    const int count = index + 1 == kChunks ? kVertices - first : kVertices / kChunks;
    SkinVerticesOnCpu(kSkinPositionNormalTangent, 4, data.bones.data(), data.weights.data() + first, data.Layout(first), count);
}

void BM_Skin_Ours(benchmark::State& state)
{
    SkinData& data = Data();
    SetMainThreadId();
    CreateJobSystem(int32_t(state.range(0)));
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &SkinChunk, &data, kChunks);
        // Waits for the 16 chunks, so the measured time covers the whole mesh and the next
        // iteration does not write the same output while jobs still run.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(data.output.data());
    }
    StopJobSystem();
    DestroyJobSystem();
}

// The reference: blend the four matrices element by element, then transform each channel.
void BM_Skin_Plain(benchmark::State& state)
{
    SkinData& data = Data();
    for (auto _ : state)
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const BoneWeights4& w = data.weights[size_t(v)];
            // Must start from zero for each vertex, since the four weighted matrices are added
            // into it.
            float m[16] = {};
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 16; ++i)
                    m[i] += w.weight[k] * data.bones[size_t(w.boneIndex[k])].m_Data[i];
            const float* in = reinterpret_cast<const float*>(data.source.data() + size_t(v) * kStride);
            float* out = reinterpret_cast<float*>(data.output.data() + size_t(v) * kStride);
            for (int r = 0; r < 3; ++r)
            {
                // Only the position takes the translation in elements 12 to 14; normal and tangent
                // are directions. For r = 0 the row is made of elements 0, 4, 8 and 12.
                out[r] = m[r] * in[0] + m[r + 4] * in[1] + m[r + 8] * in[2] + m[r + 12];
                out[3 + r] = m[r] * in[3] + m[r + 4] * in[4] + m[r + 8] * in[5];
                out[6 + r] = m[r] * in[6] + m[r + 4] * in[7] + m[r + 8] * in[8];
            }
            // The tangent's fourth component is copied unchanged, as the matrix applies to its
            // first three.
            out[9] = in[9];
        }
        benchmark::DoNotOptimize(data.output.data());
    }
}

// Skinning reads the vertices and the influences and writes the vertices.
void BM_Memcpy_SameBytes(benchmark::State& state)
{
    // A copy reads and writes each byte, so half of the total is enough to move as much. If
    // BoneWeights4 takes 32 bytes, that is 100,000 * 112 / 2 = 5,600,000 bytes. Adding 1 rounds an
    // odd total up.
    const size_t bytes = (size_t(kVertices) * (2 * kStride + sizeof(BoneWeights4)) + 1) / 2;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
}

BENCHMARK(BM_Skin_Plain)->Unit(benchmark::kMicrosecond);
// Measured in wall-clock time, because the workers' share does not appear in the calling thread's
// CPU time.
BENCHMARK(BM_Skin_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy_SameBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each worker count must take at most 0.4 of the plain loop's time. The memcpy comparison
    // below has no goal.
    reporter.TimeRatio("BM_Skin_Ours/1/real_time", "BM_Skin_Plain", TimeGoal::AtMost(0.4));
    reporter.TimeRatio("BM_Skin_Ours/2/real_time", "BM_Skin_Plain", TimeGoal::AtMost(0.4));
    reporter.Bandwidth("BM_Skin_Ours/1/real_time", "BM_Memcpy_SameBytes", FractionGoal::None("memcpy of the bytes read and written, for scale"));
    benchmark::Shutdown();
    return 0;
}
