// The image core against references on the same machine in the same run:
// - byte-order rotations and two-stage conversions of a 4096 x 4096 image against memcpy of the
//   same bytes ("bandwidth_ratio" = our bytes per second over memcpy's; goals 0.5 and 0.25);
// - point and bilinear scaling 4096 x 4096 -> 1024 x 1024 RGBA32 against stb_image_resize's
//   triangle filter ("time_ratio" = our time over the reference's; goal at most 1.0);
// - DXT1 and DXT5 decoding against libsquish's DecompressImage (time_ratio; goal at most 1.3).
// The resampler, mip chains, the DXT compressor and crunch expansion are in
// ImageProcessingBenchmark.cpp.
// TOVAN_IMAGE_BENCH_SIZE sets a smaller side for quick runs (CI uses it with a short minimum time).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <squish.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"
#include "bench/Image/ImageBenchSupport.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace
{
using namespace imagebench;

// Times a whole-image format conversion against a memcpy of the source bytes. The images and
// buffers are made before Compare starts, so allocation and the noise fill are not measured.
void ConvertAgainstMemcpy(benchmark::State& state, TextureFormat from, TextureFormat to)
{
    const int side = Side();
    Image source = RandomImage(side, side, from);
    Image destination(side, side, to);
    // Pages of fresh memory are touched first, as the reference's are.
    std::memset(destination.GetImageData(), 0, size_t(destination.GetRowBytes()) * side);
    // Sized from the source, not the destination. For BGR24 to RGBA32 the reference therefore
    // moves three bytes per texel while ours reads three and writes four. The vector's zero fill
    // also touches its pages before timing.
    std::vector<uint8_t> copy(size_t(source.GetRowBytes()) * side);
    // The final true selects "bandwidth_ratio", where higher is better; main looks the counter up
    // by that name.
    Compare(
        state, [&] { BlitImageWithMode(source, destination, kImageBlitCopy); benchmark::DoNotOptimize(destination.GetImageData()); },
        [&] { std::memcpy(copy.data(), source.GetImageData(), copy.size()); benchmark::DoNotOptimize(copy.data()); }, true);
}

// Going from A, R, G, B to R, G, B, A moves the first byte of a texel to the end: 10 20 30 40
// becomes 20 30 40 10.
void BM_RotateARGB32ToRGBA32(benchmark::State& state)
{
    ConvertAgainstMemcpy(state, TextureFormat::ARGB32, TextureFormat::RGBA32);
}

// Going from B, G, R, A to A, R, G, B reverses the four bytes of a texel: 10 20 30 40 becomes 40
// 30 20 10.
void BM_ReverseBGRA32ToARGB32(benchmark::State& state)
{
    ConvertAgainstMemcpy(state, TextureFormat::BGRA32, TextureFormat::ARGB32);
}

void BM_TwoStageRGB16ToRGBA16(benchmark::State& state)
{
    ConvertAgainstMemcpy(state, TextureFormat::RGB16, TextureFormat::RGBA16);
}

void BM_TwoStageBGR24ToRGBA32(benchmark::State& state)
{
    ConvertAgainstMemcpy(state, TextureFormat::BGR24, TextureFormat::RGBA32);
}

// Shrinks by four on both axes, 16 source texels to one result, and times it against one stb
// filter whatever the mode. The division is exact because Side returns a multiple of 16.
void ScaleAgainstStb(benchmark::State& state, ImageBlitMode mode)
{
    const int side = Side();
    Image source = RandomImage(side, side, TextureFormat::RGBA32);
    Image destination(side / 4, side / 4, TextureFormat::RGBA32);
    std::memset(destination.GetImageData(), 0, size_t(destination.GetRowBytes()) * (side / 4));
    std::vector<uint8_t> reference(size_t(side / 4) * (side / 4) * 4);
    Compare(
        state, [&] { BlitImageWithMode(source, destination, mode); benchmark::DoNotOptimize(destination.GetImageData()); },
        [&] {
            // Strides of 0 mean tightly packed rows. The 4 and 3 are the channel count and the
            // alpha channel's index, and the linear colour space avoids sRGB conversion. When
            // shrinking by four, the triangle filter widens to about eight source texels per axis,
            // so the reference does this work even when ours is point sampling.
            stbir_resize_uint8_generic(source.GetImageData(), side, side, 0, reference.data(), side / 4, side / 4, 0, 4, 3, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
            benchmark::DoNotOptimize(reference.data());
        },
        false);
}

void BM_PointScaleRGBA32(benchmark::State& state)
{
    ScaleAgainstStb(state, kImageBlitPoint);
}

void BM_BilinearScaleRGBA32(benchmark::State& state)
{
    ScaleAgainstStb(state, kImageBlitBilinear);
}

void DecodeAgainstSquish(benchmark::State& state, TextureFormat format, int squishFlags)
{
    const int side = Side();
    // A block covers 4 x 4 texels in 8 bytes for DXT1; the other format used here, DXT5, takes 16.
    const int blockBytes = format == TextureFormat::DXT1 ? 8 : 16;
    // Alpha8 has one byte per texel, so this image serves as a plain byte buffer, with one row
    // holding one row of blocks. For DXT1 at side 4096 it is 8192 x 1024 bytes, 8 MiB.
    Image noise = RandomImage(side / 4 * blockBytes, side / 4, TextureFormat::Alpha8);
    // Points into noise, which must stay alive until Compare returns. Both decoders read these
    // same blocks.
    const uint8_t* blocks = noise.GetImageData();
    std::vector<uint8_t> ours(size_t(side) * side * 4), reference(size_t(side) * side * 4);
    Compare(
        state,
        [&] {
            bool decoded = DecompressTextureBlocks(format, TextureFormat::RGBA32, side, side, blocks, side, side, ours.data());
            benchmark::DoNotOptimize(decoded);
        },
        [&] { squish::DecompressImage(reference.data(), side, side, blocks, squishFlags); benchmark::DoNotOptimize(reference.data()); },
        false);
}

void BM_DecodeDXT1(benchmark::State& state)
{
    // The texture format and the squish flag must name the same compression, because the block
    // size follows the format while squish follows its flag.
    DecodeAgainstSquish(state, TextureFormat::DXT1, squish::kDxt1);
}

void BM_DecodeDXT5(benchmark::State& state)
{
    DecodeAgainstSquish(state, TextureFormat::DXT5, squish::kDxt5);
}
}

// Without UseRealTime or arguments, the run names are just the function names, and main depends on
// those exact strings.
BENCHMARK(BM_RotateARGB32ToRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseBGRA32ToARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoStageRGB16ToRGBA16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoStageBGR24ToRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointScaleRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearScaleRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDXT1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDXT5)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The reporter has to be passed to the run first, since the calls after it look up counters by
    // run name.
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* run : {"BM_RotateARGB32ToRGBA32", "BM_ReverseBGRA32ToARGB32"})
        reporter.CounterBandwidth(run, "bandwidth_ratio", "memcpy", FractionGoal::AtLeast(0.5));
    for (const char* run : {"BM_TwoStageRGB16ToRGBA16", "BM_TwoStageBGR24ToRGBA32"})
        reporter.CounterBandwidth(run, "bandwidth_ratio", "memcpy", FractionGoal::AtLeast(0.25));
    for (const char* run : {"BM_PointScaleRGBA32", "BM_BilinearScaleRGBA32"})
        reporter.CounterTimeRatio(run, "time_ratio", "stb_image_resize", TimeGoal::AtMost(1.0));
    for (const char* run : {"BM_DecodeDXT1", "BM_DecodeDXT5"})
        reporter.CounterTimeRatio(run, "time_ratio", "libsquish", TimeGoal::AtMost(1.3));
    // The four runs from here on are registered in ImageProcessingBenchmark.cpp, which has no main
    // of its own and relies on being linked into this program.
    reporter.CounterTimeRatio("BM_ResampleSRGBMitchell", "time_ratio", "stb_image_resize", TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_MipChainRGBA32", "time_ratio", "memcpy of 1.33x the level-0 bytes", TimeGoal::None("for information"));
    reporter.CounterTimeRatio("BM_CompressDXT1", "time_ratio", "stb_dxt", TimeGoal::AtMost(1.3));
    reporter.CounterTimeRatio("BM_CrunchExpansion", "time_ratio", "memcpy of the output", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
