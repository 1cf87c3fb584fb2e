// Vertex channel conversion against memcpy of the destination bytes (and, for halves, against an
// F16C loop whose rounding differs: a speed reference only), and area-weighted normals against a
// plain float loop written here.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Graphics/Mesh/NormalTangentGeneration.h"
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
const uint32_t kVertexCount = 1000000;
const uint32_t kGridSide = 224;  // 2 x 223 x 223 = 99458 triangles, about 100k

// The source stride may be larger than the channel itself. A float3 at stride 32 uses 12 bytes of
// each vertex and skips 20, whereas the destination is always packed.
struct ConversionCase
{
    int channel;
    ChannelFormat from;
    uint32_t sourceStride;
    ChannelFormat to;
};

// One masked channel out of a source stream into a packed destination.
class Conversion
{
public:
    // Allocates everything up front, so that Run measures the conversion alone. Source and
    // destination each get 16 bytes beyond the last vertex.
    explicit Conversion(const ConversionCase& c) : m_Channel(c.channel), m_Source(size_t(kVertexCount) * c.sourceStride + 16)
    {
        // A fixed seed gives every run the same input.
        std::mt19937 random(7);
        // Fills the whole buffer, skipped bytes included, with floats from -1 to 0.999 in steps of
        // 0.001: a remainder of 1500 becomes 0.5. memcpy writes them into the byte vector without
        // an aliasing cast.
        for (size_t i = 0; i + 4 <= m_Source.size(); i += 4)
        {
            const float value = float(random() % 2000) / 1000.0f - 1.0f;
            std::memcpy(&m_Source[i], &value, 4);
        }
        // Packed stride: component size times component count, so four halves take 8 bytes. The
        // memcpy references below rely on the same sizes.
        const uint32_t destStride = GetVertexFormatSize(c.to.format) * c.to.dimension;
        m_Dest.resize(size_t(kVertexCount) * destStride + 16);
        // Stream 0 carries only the tested channel, marked by its bit in the mask. The stride is
        // narrowed to a byte, so a case must keep it at 255 or less.
        m_SourceStreams[0] = {1u << c.channel, 0, uint8_t(c.sourceStride)};
        m_DestStreams[0] = {1u << c.channel, 0, uint8_t(destStride)};
        m_SourceChannels[c.channel] = ChannelInfo{0, 0, c.from.format, c.from.dimension};
        m_DestChannels[c.channel] = ChannelInfo{0, 0, c.to.format, c.to.dimension};
    }

    // One timed call. The two library calls at the end make the compiler treat the output as read
    // and memory as changed, so that repeated identical conversions cannot be dropped.
    void Run()
    {
        ConvertVertexChannels(kVertexCount, 1u << m_Channel, m_SourceStreams, m_SourceChannels, m_Source.data(), m_DestStreams, m_DestChannels, m_Dest.data());
        benchmark::DoNotOptimize(m_Dest.data());
        benchmark::ClobberMemory();
    }

private:
    int m_Channel;
    std::vector<uint8_t> m_Source, m_Dest;
    StreamInfo m_SourceStreams[kMaxVertexStreams] = {};
    StreamInfo m_DestStreams[kMaxVertexStreams] = {};
    ChannelInfo m_SourceChannels[kShaderChannelCount] = {};
    ChannelInfo m_DestChannels[kShaderChannelCount] = {};
};

void RunConversion(benchmark::State& state, const ConversionCase& c)
{
    Conversion conversion(c);
    for (auto _ : state)
        conversion.Run();
}

// Shared by the separate and the interleaved benchmark, so that both time exactly the same
// conversion.
const ConversionCase kFloat3FromStride32 = {kShaderChannelVertex, {kChannelFormatFloat, 3}, 32, {kChannelFormatFloat, 3}};

void BM_CopyFloat3FromStride32(benchmark::State& state)
{
    RunConversion(state, kFloat3FromStride32);
}

void BM_Float3ToHalf4(benchmark::State& state)
{
    // The source has three components and the destination four, so this case also covers the
    // component the source lacks.
    RunConversion(state, {kShaderChannelVertex, {kChannelFormatFloat, 3}, 12, {kChannelFormatFloat16, 4}});
}

void BM_Float4ToColor(benchmark::State& state)
{
    // The random input goes down to -1, so negative components are part of what is converted.
    RunConversion(state, {kShaderChannelColor, {kChannelFormatFloat, 4}, 16, {kChannelFormatColor, 4}});
}

struct Copy
{
    // Filling both vectors touches their memory before the first timed copy.
    explicit Copy(size_t bytes) : source(bytes, 1), dest(bytes) {}

    void Run()
    {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }

    std::vector<uint8_t> source, dest;
};

void RunMemcpy(benchmark::State& state, size_t bytes)
{
    Copy copy(bytes);
    for (auto _ : state)
        copy.Run();
}

// The sizes per vertex are those of the packed destinations above: 12 bytes for three floats, 8
// for four halves and 4 for a colour, which makes 12, 8 and 4 MB.
void BM_MemcpyFloat3(benchmark::State& state) { RunMemcpy(state, size_t(kVertexCount) * 12); }
void BM_MemcpyHalf4(benchmark::State& state) { RunMemcpy(state, size_t(kVertexCount) * 8); }
void BM_MemcpyColor(benchmark::State& state) { RunMemcpy(state, size_t(kVertexCount) * 4); }

// The strided copy and memcpy of its destination bytes taking turns call by call. Back to back,
// memcpy's 12 + 12 MB largely stay in the 32 MB last-level cache from one call to the next (a
// quarter faster than taking turns) while the channel's 32 MB source cannot, so separate rounds compare the cache with memory; taking turns,
// each call finds its bytes where a mesh load finds them, in memory, and the host's drift reaches
// both alike. The fraction is memcpy's median call over the copy's.
void BM_CopyFloat3InterleavedWithMemcpy(benchmark::State& state)
{
    Conversion conversion(kFloat3FromStride32);
    Copy copy(size_t(kVertexCount) * 12);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { conversion.Run(); }, [&] { copy.Run(); });
    // Without a measured time there is nothing to divide by, and the counters are then left out.
    if (turns.Ours() > 0.0)
    {
        state.counters["ours_ms"] = turns.Ours() * 1e3;
        state.counters["memcpy_ms"] = turns.Reference() * 1e3;
        // Both sides write the same number of bytes, so the inverse ratio of times is the ratio of
        // bandwidths: memcpy at 3 ms against 6 ms for the copy gives 0.5.
        state.counters["fraction"] = turns.Reference() / turns.Ours();
    }
}

// The attribute enables F16C for this function alone, so the rest of the file needs no special
// compiler flag. The processor running it must still support the instructions.
__attribute__((target("f16c"))) void ConvertWithF16C(const float* source, uint16_t* dest, uint32_t count)
{
    for (uint32_t v = 0; v < count; ++v)
    {
        // The intrinsic takes the highest lane first, so x lands in lane 0 and the constant 1
        // becomes w.
        const __m128 value = _mm_set_ps(1.0f, source[3 * v + 2], source[3 * v + 1], source[3 * v]);
        // The four halves sit in the low 64 bits of the result. Storing just those writes 8 bytes,
        // exactly one destination vertex, and never runs past the end.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 4 * v), _mm_cvtps_ph(value, _MM_FROUND_TO_NEAREST_INT));
    }
}

void BM_F16CFloat3ToHalf4(benchmark::State& state)
{
    std::vector<float> source(size_t(kVertexCount) * 3, 0.25f);
    std::vector<uint16_t> dest(size_t(kVertexCount) * 4);
    for (auto _ : state)
    {
        ConvertWithF16C(source.data(), dest.data(), kVertexCount);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
}

struct Grid
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> triangles;
    Grid()
    {
        for (uint32_t y = 0; y < kGridSide; ++y)
            for (uint32_t x = 0; x < kGridSide; ++x)
                positions.push_back(Vector3f(float(x), std::sin(float(x + y) * 0.1f), float(y)));
        // The last row and column start no cell, hence y + 1 and x + 1 in the conditions: 223
        // cells each way.
        for (uint32_t y = 0; y + 1 < kGridSide; ++y)
            for (uint32_t x = 0; x + 1 < kGridSide; ++x)
            {
                // Vertices are stored row by row. Cell 0 yields the triangles 0, 224, 1 and 1,
                // 224, 225, which share the diagonal and wind the same way.
                const uint32_t i = y * kGridSide + x;
                for (uint32_t index : {i, i + kGridSide, i + 1, i + 1, i + kGridSide, i + kGridSide + 1})
                    triangles.push_back(index);
            }
    }
};

const Grid& GetGrid()
{
    static const Grid grid;
    return grid;
}

void BM_ComputeVertexNormals(benchmark::State& state)
{
    const Grid& grid = GetGrid();
    std::vector<Vector3f> normals(grid.positions.size());
    for (auto _ : state)
    {
        // The triangle list is flat, so its length is divided by 3 to get the triangle count.
        ComputeVertexNormals(PackedStridedView(grid.positions.data()), grid.triangles.data(), uint32_t(grid.positions.size()),
                             uint32_t(grid.triangles.size() / 3), PackedStridedView(normals.data()));
        benchmark::DoNotOptimize(normals.data());
    }
}

void BM_PlainAreaWeightedNormals(benchmark::State& state)
{
    const Grid& grid = GetGrid();
    std::vector<Vector3f> normals(grid.positions.size());
    for (auto _ : state)
    {
        // The loop below adds to the normals, so whatever the previous iteration left has to be
        // cleared. That cost is part of the reference.
        std::fill(normals.begin(), normals.end(), Vector3f());
        for (size_t t = 0; t + 2 < grid.triangles.size(); t += 3)
        {
            const uint32_t a = grid.triangles[t], b = grid.triangles[t + 1], c = grid.triangles[t + 2];
            // The cross product's length is twice the triangle's area. Adding it without
            // normalising is what gives larger faces more weight.
            const Vector3f face = Cross(grid.positions[b] - grid.positions[a], grid.positions[c] - grid.positions[a]);
            normals[a] += face;
            normals[b] += face;
            normals[c] += face;
        }
        for (Vector3f& n : normals)
        {
            const float length = std::sqrt(SqrMagnitude(n));
            // A vertex whose face normals cancel out keeps its zero vector instead of being
            // divided by zero.
            if (length > 0.0f)
                n *= 1.0f / length;
        }
        benchmark::DoNotOptimize(normals.data());
    }
}
}

BENCHMARK(BM_CopyFloat3FromStride32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloat3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloat3InterleavedWithMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Float3ToHalf4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F16CFloat3ToHalf4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyHalf4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Float4ToColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeVertexNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAreaWeightedNormals)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal rests on the counter filled by the interleaved run. The separate rounds reported
    // next have no limit, for the reason given in their text.
    reporter.CounterBandwidth("BM_CopyFloat3InterleavedWithMemcpy", "fraction", "BM_MemcpyFloat3 (interleaved calls, medians)", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_CopyFloat3FromStride32", "BM_MemcpyFloat3",
                       FractionGoal::None("separate rounds: memcpy's bytes largely stay in the last-level cache, the channel's 32 MB source cannot"));
    reporter.Bandwidth("BM_Float3ToHalf4", "BM_MemcpyHalf4", FractionGoal::None("bandwidth reference"));
    // Here the F16C loop is the yardstick: the engine's conversion may take up to twice its time.
    reporter.TimeRatio("BM_Float3ToHalf4", "BM_F16CFloat3ToHalf4", TimeGoal::AtMost(2.0));
    reporter.Bandwidth("BM_Float4ToColor", "BM_MemcpyColor", FractionGoal::None("bandwidth reference"));
    reporter.TimeRatio("BM_ComputeVertexNormals", "BM_PlainAreaWeightedNormals", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
