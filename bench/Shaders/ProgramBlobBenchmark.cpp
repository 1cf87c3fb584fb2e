// A packed shader of 500 program variants (about 2 MB once decompressed): decompressing its slice
// against LZ4's own safe decoder called directly, and parsing every entry against memcpy of the
// slice.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <lz4.h>
#include <string>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Testing/Shaders/ProgramBlobBytes.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Builds one synthetic table of shader programs, compresses it, and times reading it back in two
// stages: decompressing the whole, then parsing each entry. Slice() makes both forms on its first
// call and keeps them for the whole run, so all four loops work on the same bytes, and each
// fetches them before its timing starts. The parse loop reads the uncompressed table directly and
// does not depend on the decompress loop. Every loop reports its throughput in uncompressed bytes,
// which makes the figures comparable.
const int kVariantCount = 500;

struct PackedSlice
{
    dynamic_array<uint8_t> compressed = dynamic_array<uint8_t>(kMemDefault);
    dynamic_array<uint8_t> table = dynamic_array<uint8_t>(kMemDefault);
};

const PackedSlice& Slice()
{
    // A static filled by a lambda that runs once; later calls return the same object, so
    // references into it stay valid.
    static PackedSlice s_Slice = [] {
        std::vector<std::vector<uint8_t>> entries;
        const char* keywords[] = {"FOG_LINEAR", "FOG_EXP", "LIGHTMAP_ON", "SHADOWS_SCREEN", "INSTANCING_ON"};
        for (int v = 0; v < kVariantCount; ++v)
        {
            std::vector<std::string> variant;
            // The low five bits of v pick the keywords: v = 5 is binary 00101 and gives FOG_LINEAR
            // and LIGHTMAP_ON. The combinations repeat every 32 variants, so v = 37 has the same
            // set.
            for (int k = 0; k < 5; ++k)
                if (v & (1 << k))
                    variant.push_back(keywords[k]);
            std::string code = "#version 150\n";
            // Whole lines are added until the text reaches 4,000 bytes, so 500 variants come to a
            // little over 2,000,000 bytes of code. The running size plus v goes into each name,
            // which varies the text, while the repeated wording still compresses well.
            while (code.size() < 4000)
                code += "uniform vec4 _Param" + std::to_string(code.size() + v) + ";\nvoid f() { gl_Position = vec4(" + std::to_string(v) + ".0); }\n";
            entries.push_back(programblobbytes::CodeEntry(6, variant, code, {{0, 12}, {2, 13}, {3, 14}}));
        }
        std::vector<uint8_t> table = programblobbytes::PlatformTable(entries);
        PackedSlice slice;
        slice.table.assign(table.data(), table.data() + table.size());
        Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
        // Sized for the worst case first, because the compressed length is known only afterwards.
        slice.compressed.resize_uninitialized(compressor->GetMaxCompressedSize(table.size()));
        // Goes in as the room available and comes back as the bytes written, to which the array is
        // then cut.
        size_t size = slice.compressed.size();
        if (!compressor->Compress(table.data(), table.size(), slice.compressed.data(), &size))
            abort();
        slice.compressed.resize_uninitialized(size);
        // Deleted under the same memory label it was created with, as the decompressor is further
        // down.
        TOVAN_DELETE(compressor, kMemTempAlloc);
        return slice;
    }();
    return s_Slice;
}

void BM_DecompressPlatformBlob(benchmark::State& state)
{
    const PackedSlice& slice = Slice();
    // Slice() packs with kCompressionLZ4, so this constant has to name the same format for the
    // data to decode.
    Decompressor* decompressor = CreateDecompressor(kShaderBlobCompression, kMemTempAlloc);
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    for (auto _ : state)
    {
        PlatformBlobResult result = DecompressPlatformBlob(*decompressor, slice.compressed, blob, uint32_t(slice.table.size()), uint32_t(slice.compressed.size()), 0);
        benchmark::DoNotOptimize(result);
    }
    TOVAN_DELETE(decompressor, kMemTempAlloc);
    // Counts the table's size, not the smaller compressed size, as the LZ4 loop does too.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(slice.table.size()));
}
BENCHMARK(BM_DecompressPlatformBlob);

void BM_LZ4DecompressSafe(benchmark::State& state)
{
    const PackedSlice& slice = Slice();
    for (auto _ : state)
    {
        // Allocated per run, uninitialised, as the blob is: the shader's blob is fresh for every read.
        char* out = static_cast<char*>(malloc(slice.table.size()));
        // The last argument is the capacity of out, which the decoder never writes past. It
        // returns the number of bytes produced, or a negative number for malformed input.
        int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(slice.compressed.data()), out, int(slice.compressed.size()), int(slice.table.size()));
        benchmark::DoNotOptimize(produced);
        // Lets the buffer's address escape, so the compiler cannot drop the allocation and the
        // decoded bytes as unused.
        benchmark::DoNotOptimize(out);
        free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(slice.table.size()));
}
BENCHMARK(BM_LZ4DecompressSafe);

void BM_ParseAllEntries(benchmark::State& state)
{
    const dynamic_array<uint8_t>& blob = Slice().table;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < uint32_t(kVariantCount); ++i)
        {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            // The table was built from kVariantCount entries, so each index below that must be
            // found; a miss ends the run rather than giving a false time.
            if (!GetPlatformBlobEntry(blob, i, &data, &length))
                abort();
            // Parse takes the entry as a begin and end pointer, hence data + length.
            SerializedSubProgram* program = GpuProgramBlob::Parse(data, data + length);
            benchmark::DoNotOptimize(program);
            // Released inside the loop, so freeing a program counts towards the parse time and
            // memory does not pile up.
            GpuProgramBlob::Release(program);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_ParseAllEntries);

void BM_MemcpySlice(benchmark::State& state)
{
    const dynamic_array<uint8_t>& blob = Slice().table;
    // Allocated and zeroed before the timing, so the loop measures copying alone, into memory that
    // has already been touched.
    std::vector<uint8_t> copy(blob.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), blob.data(), blob.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_MemcpySlice);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DecompressPlatformBlob", "BM_LZ4DecompressSafe", TimeGoal::AtMost(1.1));
    // Throughput against a plain copy, printed without a goal; only the decompression above has a
    // limit, at 1.1 times LZ4's own time.
    reporter.Bandwidth("BM_ParseAllEntries", "BM_MemcpySlice", FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
