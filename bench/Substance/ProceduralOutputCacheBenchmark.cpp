// The procedural output cache's file write and read of whole RGBA32 mip chains (1.3 to 10.7 MiB)
// against liblz4 called directly on the same buffer plus a raw write and read of the block; and
// a visibility condition evaluated against the same test written by hand.
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <lz4.h>
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Modules/Substance/Scripting/VisibleIf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures a cache file round trip and the evaluation of a visibility condition, each beside a
// hand-made reference. main creates a temporary folder and stores its path in Folder, where both
// file benchmarks put their files. Chain gives them identical pixels, so their bandwidths can be
// compared directly, and the two condition benchmarks share the single input from Inputs. The
// folder is removed at the end.
const int32_t kRGBA32 = 4;

// Hands out a modifiable reference: the path is empty until main assigns it, which must happen
// before the benchmarks run.
std::string& Folder()
{
    static std::string folder;
    return folder;
}

// A generated-looking image: smooth gradients with a little noise, as outputs tend to be.
std::vector<uint8_t> Chain(int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes(OutputCacheImageSize(width, height, 0, kRGBA32));
    uint32_t seed = 12345;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The fixed seed and the wrapping 32-bit arithmetic give the same bytes on each call for a
        // given size.
        seed = seed * 1664525u + 1013904223u;
        // The gradient rises by one per four-byte pixel and repeats after 256 pixels; two bits of
        // the seed add 0 to 3. The sum wraps in the cast: pixel 255 with noise 2 makes 257, stored
        // as 1.
        bytes[i] = uint8_t((i / 4 % 256) + ((seed >> 29) & 3));
    }
    return bytes;
}

int32_t Width(int64_t arg) { return int32_t(arg); }
// The largest case is 2048 x 1024: 8 MiB for the top level, about 10.7 MiB with its mips.
int32_t Height(int64_t arg) { return arg == 2048 ? 1024 : int32_t(arg); }

void BM_CacheWriteRead(benchmark::State& state)
{
    const int32_t width = Width(state.range(0)), height = Height(state.range(0));
    std::vector<uint8_t> pixels = Chain(width, height);
    // The image only points at the vector's storage, so pixels must outlive the loop.
    SubstanceTexture_ image{pixels.data(), uint16_t(width), uint16_t(height), 0, 0, 0};
    const std::string path = Folder() + "/ours.cache";
    for (auto _ : state)
    {
        // Truncating empties the file each turn, so the length found below is that of the data
        // just written. Read and write access lets one descriptor serve both halves.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (!WriteCompressedCacheFile(fd, image, pixels.size()))
            state.SkipWithError("write failed");
        const uint64_t length = uint64_t(lseek(fd, 0, SEEK_END));
        SubstanceTexture_ read{};
        if (!ReadCompressedCacheFile(fd, length, kRGBA32, read))
            state.SkipWithError("read failed");
        // The buffer filled in by the reader is freed here, under the same memory label, on every
        // turn.
        TOVAN_FREE(kMemSubstance, read.buffer);
        close(fd);
    }
    // Counts the uncompressed size once per turn, although it is both written and read; the
    // reference counts the same way, which keeps the ratio fair.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_Lz4WriteRead(benchmark::State& state)
{
    const int32_t width = Width(state.range(0)), height = Height(state.range(0));
    std::vector<uint8_t> pixels = Chain(width, height);
    const std::string path = Folder() + "/reference.lz4";
    for (auto _ : state)
    {
        // Fresh buffers each time, as the cache's writer and reader have them.
        std::vector<char> compressed(size_t(LZ4_compressBound(int(pixels.size()))));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), compressed.data(), int(pixels.size()), int(compressed.size()));
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> block(static_cast<size_t>(size));
        // pwrite and pread take an explicit offset, so no seek is needed between them; a short
        // transfer counts as a failure.
        if (pwrite(fd, compressed.data(), size_t(size), 0) != size || pread(fd, block.data(), size_t(size), 0) != size)
            state.SkipWithError("raw io failed");
        std::vector<char> buffer(pixels.size());
        // The return value is the number of bytes decoded, negative for malformed data, so it has
        // to equal the full size.
        if (LZ4_decompress_safe(block.data(), buffer.data(), size, int(buffer.size())) != int(pixels.size()))
            state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

dynamic_array<SubstanceInput>& Inputs()
{
    static dynamic_array<SubstanceInput> inputs(kMemSubstance);
    if (inputs.empty())
    {
        SubstanceInput size;
        size.name = "size";
        size.internalType = 4;
        // 1024 satisfies both halves of the condition, so neither comparison is cut short.
        size.value.scalar[0] = 1024;
        inputs.push_back(size);
    }
    return inputs;
}

void BM_VisibleIf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateVisibleIf("input.size > 512 && input.size <= 2048", Inputs()));
}

void BM_VisibleIfHandWritten(benchmark::State& state)
{
    const SubstanceInput* input = &Inputs()[0];
    for (auto _ : state)
    {
        // Hides the pointer from the optimizer, so the load and the comparisons are repeated each
        // turn instead of being computed once ahead of the loop.
        benchmark::DoNotOptimize(input);
        const float size = input->value.scalar[0];
        benchmark::DoNotOptimize(size > 512.0f && size <= 2048.0f);
    }
}
} // namespace

BENCHMARK(BM_CacheWriteRead)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4WriteRead)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleIf);
BENCHMARK(BM_VisibleIfHandWritten);

int main(int argc, char** argv)
{
    // The writer makes room in the default bundle cache: it lives in a folder of this run.
    char folder[] = "/tmp/substance-cache-benchXXXXXX";
    // mkdtemp replaces the X characters in place, which is why folder is a writable array and not
    // a pointer to a literal.
    if (mkdtemp(folder) == nullptr)
        return 1;
    Folder() = folder;
    // Overwrites any value from the environment, and must come before the first cache write.
    setenv("XDG_CACHE_HOME", folder, 1);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"512", "1024", "2048"})
        reporter.Bandwidth(std::string("BM_CacheWriteRead/") + size, std::string("BM_Lz4WriteRead/") + size, FractionGoal::AtLeast(0.9));
    reporter.TimeRatio("BM_VisibleIf", "BM_VisibleIfHandWritten", TimeGoal::None("reported in ns per call against the same test written by hand"));
    benchmark::Shutdown();
    // With an error code, a failed removal is ignored instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
