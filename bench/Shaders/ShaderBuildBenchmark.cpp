// A packed shader of 2 passes x 2 programs x 256 variants (a 4 MB program slice) read from its
// bytes and built into its runtime form on the recording device, against the floor of that work:
// LZ4's safe decoder on the slice plus a copy of the stored description's bytes. The device
// program creations per build are counted: only the first variant of each program is compiled.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <lz4.h>
#include <string>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/Shaders/ProgramBlobBytes.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Two passes of two programs with 256 variants make 1024 entries; at about 4000 bytes each, that
// is the 4 MB slice.
const int kPassCount = 2;
const int kVariantCount = 256;
// A lower bound: FillProgram appends whole lines until the text is at least this long, so an entry
// can run over by part of a line.
const size_t kEntryCodeSize = 4000;

// Counts program creations; the program calls skip the recorder, which would otherwise measure
// its own bookkeeping.
class CountingDevice : public RecordingGfxDevice
{
public:
    // Hands back an empty program without looking at the code, so the benchmark times the engine's
    // share of the work and no compilation.
    GpuProgram* CreateGpuProgram(int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) override
    {
        ++created;
        return TOVAN_NEW(GpuProgram, kMemGfxDevice)();
    }
    void SetGpuProgramName(GpuProgram*, const char*) override {}
    void DestroyGpuProgram(GpuProgram* program) override { NullGfxDevice::DestroyGpuProgram(program); }
    void DestroySubProgram(ShaderSubProgram* subProgram) override { NullGfxDevice::DestroySubProgram(subProgram); }
    // Running total over all iterations of one run. Each run makes its own device, so the count
    // starts from zero again when the library repeats the benchmark with another iteration count.
    int64_t created = 0;
};

// The same shader in the two forms the benchmarks need: `object` is the whole serialized shader
// with the compressed slice inside, `compressedSlice` is that slice alone. `sliceSize` is its
// decompressed size, and `recordBytes` is what remains of `object` without the compressed slice.
struct PackedShaderBytes
{
    dynamic_array<uint8_t> object = dynamic_array<uint8_t>(kMemDefault);
    dynamic_array<uint8_t> compressedSlice = dynamic_array<uint8_t>(kMemDefault);
    size_t sliceSize = 0;
    size_t recordBytes = 0;
};

// Reads the variant number as a bit set: 5 (binary 101) gives keywords 0 and 2, and 0 gives none.
// Eight bits cover exactly the 256 variants, so no two variants of a program share a set.
std::vector<std::string> VariantKeywords(int variant)
{
    std::vector<std::string> keywords;
    for (int bit = 0; bit < 8; ++bit)
        if (variant & (1 << bit))
            keywords.push_back("BENCH_KEYWORD_" + std::to_string(bit));
    return keywords;
}

// Each program has entries of its own: 1024 entries of about 4 KB.
void FillProgram(SerializedProgram& program, int programIndex, std::vector<std::vector<uint8_t>>& entries)
{
    for (int v = 0; v < kVariantCount; ++v)
    {
        const std::vector<std::string> keywords = VariantKeywords(v);
        // The uniform's number is the current text length plus the variant, so it grows with each
        // line and no name repeats within a text. The first line has 13 characters, so variant 0
        // starts with _Param13 and variant 3 with _Param16.
        std::string code = "#version 150\n";
        while (code.size() < kEntryCodeSize)
            code += "uniform vec4 _Param" + std::to_string(code.size() + v) + ";\n";
        SerializedSubProgram& record = program.m_SubPrograms.emplace_back();
        record.m_GpuProgramType = kGpuProgramGLCore32;
        // Must equal the position at which this variant's entry is pushed below. That holds only
        // while the programs are filled in the order 0, 1, 2, 3 into one shared list: variant 10
        // of program 3 gets 3 * 256 + 10 = 778.
        record.m_BlobIndex = uint32_t(programIndex * kVariantCount + v);
        // These pointers borrow from `keywords`, which stays unchanged until the end of the
        // iteration.
        std::vector<const char*> names;
        for (const std::string& k : keywords)
            names.push_back(k.c_str());
        record.SetKeywords(names.data(), names.size());
        entries.push_back(programblobbytes::CodeEntry(kGpuProgramGLCore32, keywords, code, {{0, 12}, {3, 13}}));
    }
}

const PackedShaderBytes& Packed()
{
    static PackedShaderBytes s_Packed = [] {
        PackedShaderBytes packed;
        Shader* source = NewObject<Shader>();
        SerializedShader& serialized = *source->GetSerializedForm();
        serialized.m_Name = "Bench/Shader";
        std::vector<std::vector<uint8_t>> entries;
        SerializedSubShader& subShader = serialized.m_SubShaders.emplace_back();
        for (int p = 0; p < kPassCount; ++p)
        {
            SerializedPass& pass = subShader.m_Passes.emplace_back();
            pass.m_State.m_Name = ("PASS" + std::to_string(p)).c_str();
            pass.m_ProgramMask = (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment);
            FillProgram(pass.m_Programs[kShaderProgramVertex], 2 * p, entries);
            FillProgram(pass.m_Programs[kShaderProgramFragment], 2 * p + 1, entries);
        }
        // Built only after all passes are filled, because the blob indices run across the entries
        // of all four programs.
        const std::vector<uint8_t> table = programblobbytes::PlatformTable(entries);
        packed.sliceSize = table.size();
        Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
        std::vector<uint8_t> compressed(compressor->GetMaxCompressedSize(table.size()));
        // Goes in as the capacity of the buffer and comes back as the compressed length; only that
        // many bytes are used from here on.
        size_t size = compressed.size();
        if (!compressor->Compress(table.data(), table.size(), compressed.data(), &size))
            abort();
        TOVAN_DELETE(compressor, kMemTempAlloc);
        packed.compressedSlice.assign(compressed.data(), compressed.data() + size);

        ShaderStoredPrograms programs(kMemShader);
        // The lists run in parallel, one element per platform. The single platform's slice starts
        // at offset 0 of the blob.
        programs.platforms.push_back(kShaderCompilerPlatformOpenGLCore);
        programs.offsets.push_back(0);
        programs.compressedLengths.push_back(uint32_t(size));
        programs.decompressedLengths.push_back(uint32_t(table.size()));
        programs.compressedBlob.assign(compressed.data(), compressed.data() + size);
        // The shader is lent a pointer to a local, so it is cleared again once the object has been
        // written.
        source->SetProgramsToWrite(&programs);
        WriteObjectToByteArray(*source, packed.object);
        source->SetProgramsToWrite(nullptr);
        DestroySingleObject(source);
        packed.recordBytes = packed.object.size() - size;
        return packed;
    }();
    return s_Packed;
}

void BM_ReadAndBuildPackedShader(benchmark::State& state)
{
    // Fetched before the counting device is installed and before the loop, so packing is neither
    // timed nor counted.
    const PackedShaderBytes& packed = Packed();
    CountingDevice device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    bool built = true;
    for (auto _ : state)
    {
        // The load steps run in a fixed order: read the object, then the threaded awake, then the
        // main-thread awake. All three are inside the timed part.
        Shader* shader = NewObject<Shader>();
        // Accumulates over the iterations, so a single failed read or build marks the whole run as
        // an error.
        built &= ReadObjectFromByteArray(*shader, packed.object);
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kDidLoadFromDisk);
        // Up to the runtime form: its destruction is not part of the read.
        state.PauseTiming();
        built &= shader->IsSupported() && shader->GetParsedForm()->GetSubShader(0).GetPassCount() == kPassCount;
        DestroySingleObject(shader);
        // Drops the calls recorded in this iteration, so that the record does not grow with the
        // iteration count.
        device.ClearCalls();
        state.ResumeTiming();
    }
    if (!built)
        state.SkipWithError("the shader did not build");
    // Divided by the iterations to give creations per build, whatever number of iterations the
    // library picks.
    state.counters["programsCreated"] = benchmark::Counter(double(device.created) / double(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.sliceSize));
    // The device is a local of this function, so both pointers to it are cleared before it goes
    // away.
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_ReadAndBuildPackedShader)->Unit(benchmark::kMillisecond);

void BM_DecompressSliceAndCopyRecords(benchmark::State& state)
{
    const PackedShaderBytes& packed = Packed();
    std::vector<uint8_t> records(packed.recordBytes);
    for (auto _ : state)
    {
        // Allocated and freed in each iteration, so the floor also pays for fresh memory of the
        // slice's size.
        char* slice = static_cast<char*>(malloc(packed.sliceSize));
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.compressedSlice.data()), slice, int(packed.compressedSlice.size()),
                                                 int(packed.sliceSize));
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(slice);
        free(slice);
        // Copies the first `recordBytes` bytes of the object. Only the amount matters here, not
        // which bytes they are.
        memcpy(records.data(), packed.object.data(), packed.recordBytes);
        benchmark::ClobberMemory();
    }
    // Counts the decompressed size, as the build benchmark does, so both bandwidths refer to the
    // same data.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.sliceSize));
}
BENCHMARK(BM_DecompressSliceAndCopyRecords)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // As in the player: shaders are read on the main thread with the engine's allocators active
    // (the main thread's own heap and temporary allocator), not the start-up fallback heap.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    // Has to come before the builder is reset below, so that the reset has the last word.
    shaderruntimetests::EnsureShaderObjectModel();
    // The engine's own builder, not the tests' stand-in.
    SetParsedShaderBuilder(nullptr);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If decompressing and copying take 2 ms, reading and building may take up to 6 ms.
    reporter.TimeRatio("BM_ReadAndBuildPackedShader", "BM_DecompressSliceAndCopyRecords", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
