// Geometry fills of halos and lens flares against memcpy of the vertex bytes they produce, in one
// run: 10,000 halos (157 batches of up to 64, 21 vertices each) and 1,000 flares of 8 elements (4
// vertices each), 24-byte vertices. The goal is at least 0.25 of memcpy's bandwidth over the same
// output bytes.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kHalos = 10000;
const int kFlares = 1000;
const int kElementsPerFlare = 8;
// 10,000 * 21 * 24 = 5,040,000 bytes. The leading cast makes the whole product size_t.
const size_t kHaloBytes = size_t(kHalos) * kHaloVertexCount * kHaloVertexStride;
const size_t kFlareBytes = size_t(kFlares) * kElementsPerFlare * kFlareVerticesPerElement * kFlareVertexStride;

// Halos in front of the camera, a third of them inside the fade band.
std::vector<HaloBatch> MakeHaloBatches()
{
    // Rounds up: (10,000 + 63) / 64 gives 157 batches, the last of which holds 16 halos.
    std::vector<HaloBatch> batches((kHalos + kHalosPerBatch - 1) / kHalosPerBatch);
    for (int i = 0; i < kHalos; ++i)
    {
        HaloBatch& batch = batches[size_t(i / kHalosPerBatch)];
        HaloEntry& entry = batch.entries[i % kHalosPerBatch];
        entry = HaloEntry(i + 1);
        entry.size = 1.0f + float(i % 7);
        // The depth is 1.2, 2.2 or 3.2 times the size, so each halo lies beyond its own size in
        // front of the camera. Halo 10 has size 4 and z = -4 * 2.2 = -8.8.
        entry.viewPosition = Vector3f(float(i % 100) - 50.0f, float(i % 37) - 18.0f, -entry.size * (1.2f + float(i % 3)));
        entry.color = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
        // Overwritten for each halo, so it ends as the number of entries in the batch: for i =
        // 9,999 it is 15 + 1 = 16.
        batch.count = i % kHalosPerBatch + 1;
        batch.worldSpace = 0;
    }
    return batches;
}

// The records point into the elements vector, so that vector must not be resized once they are
// made. Moving the set keeps the pointers valid, while a copy's records would still point into the
// source.
struct FlareSet
{
    std::vector<FlareElement> elements;
    std::vector<FlareDrawRecord> records;
};

FlareSet MakeFlares()
{
    FlareSet set;
    // Sized in full before any record takes an address, because a later growth would leave the
    // records dangling.
    set.elements.resize(size_t(kFlares) * kElementsPerFlare);
    for (size_t e = 0; e < set.elements.size(); ++e)
    {
        FlareElement& element = set.elements[e];
        element.m_ImageIndex = uint32_t(e % 5);
        element.m_Position = float(e % kElementsPerFlare) * 0.3f;
        element.m_Size = 5.0f + float(e % 4);
        element.m_Rotate = e % 2 == 0;
        element.m_Color = ColorRGBAf(1.0f, 0.8f, 0.6f, 1.0f);
    }
    set.records.resize(kFlares);
    for (int f = 0; f < kFlares; ++f)
    {
        FlareDrawRecord& record = set.records[size_t(f)];
        record = FlareDrawRecord();
        record.worldToCamera.SetIdentity();
        record.cameraToWorld.SetIdentity();
        record.intensity = 0.3f + float(f % 7) * 0.1f;
        record.sourceColor = ColorRGBAf(1, 1, 1, 1);
        record.textureLayout = f % 4;
        record.position = Vector3f(float(f % 20) - 10.0f, float(f % 9) - 4.0f, -30.0f);
        // Half a texel of a texture 256 texels wide and high.
        record.halfTexelX = record.halfTexelY = 0.5f / 256.0f;
        // Each flare owns its own run of eight elements: flare 3 uses elements 24 to 31.
        record.elements = &set.elements[size_t(f) * kElementsPerFlare];
        record.elementCount = kElementsPerFlare;
    }
    return set;
}

void BM_HaloFill(benchmark::State& state)
{
    const std::vector<HaloBatch> batches = MakeHaloBatches();
    std::vector<uint8_t> vertices(kHaloBytes);
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        for (const HaloBatch& batch : batches)
        {
            FillHaloBatchVertices(batch, out, false, false);
            // Advances by the halos actually in the batch, so the output is packed without gaps. A
            // full batch takes 64 * 21 * 24 = 32,256 bytes, the last 8,064, and together they fill
            // kHaloBytes exactly.
            out += size_t(batch.count) * kHaloVertexCount * kHaloVertexStride;
        }
        // Together with ClobberMemory this makes the compiler treat the written bytes as read, so
        // the fill cannot be dropped as unused.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHaloBytes));
}

void BM_FlareFill(benchmark::State& state)
{
    const FlareSet set = MakeFlares();
    std::vector<uint8_t> vertices(kFlareBytes);
    // 8 * 4 * 24 = 768 bytes, so flare f starts at byte f * 768 and the records can be written
    // independently of one another.
    const size_t perFlare = size_t(kElementsPerFlare) * kFlareVerticesPerElement * kFlareVertexStride;
    for (auto _ : state)
    {
        for (size_t f = 0; f < set.records.size(); ++f)
            WriteFlareVertices(set.records[f], vertices.data() + f * perFlare);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFlareBytes));
}

// The yardstick for both fills, run with the byte count of each. Both vectors are initialised
// before the loop, so their pages have been touched before timing starts.
void Memcpy(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_HaloMemcpy(benchmark::State& state) { Memcpy(state, kHaloBytes); }
void BM_FlareMemcpy(benchmark::State& state) { Memcpy(state, kFlareBytes); }
}

// main looks the results up by these function names, so a rename has to be made in both places.
BENCHMARK(BM_HaloFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HaloMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlareFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlareMemcpy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    // The comparisons below read what the reporter collected during this call, so they have to
    // follow it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Over the same vertex bytes.
    reporter.Bandwidth("BM_HaloFill", "BM_HaloMemcpy", FractionGoal::AtLeast(0.25));
    reporter.Bandwidth("BM_FlareFill", "BM_FlareMemcpy", FractionGoal::AtLeast(0.25));
    benchmark::Shutdown();
    return 0;
}
