// Image processing against references on the same machine in the same run ("time_ratio" = our
// time over the reference's):
// - the resampler, 2048 x 2048 -> 1024 x 1024 RGBA32 in sRGB with Mitchell, against
//   stb_image_resize's sRGB resize with clamped edges (its default downsampling filter is
//   Mitchell too); goal at most 1.5;
// - a whole 4096 x 4096 RGBA32 mip chain against memcpy of 1.33 x the level-0 bytes (reported);
// - the DXT1 compressor on a 1024 x 1024 photo-like image against stb_dxt's block compressor;
//   goal at most 1.3, with both PSNRs beside it;
// - crunch expansion of a 2048 x 2048 DXT5 chain against memcpy of its output (reported).
// The sides follow TOVAN_IMAGE_BENCH_SIZE (the level-0 side of the mip chain; the others are
// fractions of it).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "External/CrunchStandIn/CrunchStandIn.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Image/DXTCompression.h"
#include "Runtime/Image/ImageResampler.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Testing/Image/PhotoLikeImage.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "bench/Image/ImageBenchSupport.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

namespace
{
using namespace imagebench;

// Adapts malloc to the resampler's callback shape. The second parameter is the allocator's context
// pointer, which is unused and given as nullptr below.
void* MallocForResampler(size_t size, void*)
{
    return std::malloc(size);
}

// Must stay the counterpart of MallocForResampler, as blocks from malloc may be released only with
// free.
void FreeForResampler(void* block, void*)
{
    std::free(block);
}

void BM_ResampleSRGBMitchell(benchmark::State& state)
{
    const int side = Side() / 2;
    Image source = RandomImage(side, side, TextureFormat::RGBA32);
    // Both outputs are zero-filled here, so their pages are already mapped when timing starts.
    std::vector<uint8_t> ours(size_t(side / 2) * (side / 2) * 4), reference(ours.size());
    const ResampleAllocator allocator = {MallocForResampler, FreeForResampler, nullptr};
    Compare(
        state,
        [&] {
            // The settings mirror the stb call below: four channels, alpha at index 3, no flags,
            // clamped edges and sRGB. Mitchell is named for both axes because stb picks it by
            // default when shrinking. Changing one side alone would make the two times
            // incomparable.
            int done = ResampleImage(source.GetImageData(), side, side, 0, ours.data(), side / 2, side / 2, 0, ResampleDataType::UInt8, 4,
                                     3, 0, ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter::Mitchell, ResampleFilter::Mitchell,
                                     ResampleColorSpace::SRGB, allocator);
            benchmark::DoNotOptimize(done);
        },
        [&] {
            stbir_resize_uint8_srgb_edgemode(source.GetImageData(), side, side, 0, reference.data(), side / 2, side / 2, 0, 4, 3, 0,
                                             STBIR_EDGE_CLAMP);
            benchmark::DoNotOptimize(reference.data());
        },
        false);
}

void BM_MipChainRGBA32(benchmark::State& state)
{
    const int side = Side();
    const size_t level0 = size_t(side) * side * 4;
    const size_t chainBytes = size_t(CalculateImageFullMipMapSize(side, side, TextureFormat::RGBA32));
    Image source = RandomImage(side, side, TextureFormat::RGBA32);
    std::vector<uint8_t> chain(chainBytes + 16);
    // Level 0 is copied in once, and GenerateMipMaps then works within this same buffer. The copy
    // is setup and is not part of our time.
    std::memcpy(chain.data(), source.GetImageData(), level0);
    // The factor approximates 1 + 1/4 + 1/16 and so on, which tends to 4/3. At side 4096 level 0
    // is 64 MiB, so about 85 MiB are copied.
    std::vector<uint8_t> copy(size_t(double(level0) * 1.33));
    std::vector<uint8_t> from(copy.size(), 1);
    Compare(
        state, [&] { GenerateMipMaps(chain.data(), side, side, 1, TextureFormat::RGBA32); benchmark::DoNotOptimize(chain.data()); },
        [&] { std::memcpy(copy.data(), from.data(), copy.size()); benchmark::DoNotOptimize(copy.data()); }, false);
}

// Compares speed in the timed loop, then quality once after it. Side returns a multiple of 16, so
// a quarter of it still divides into whole 4 x 4 blocks; the smallest case is a single block.
void BM_CompressDXT1(benchmark::State& state)
{
    const int side = Side() / 4;
    const int blocksX = side / 4;
    std::vector<uint8_t> image = imagetests::PhotoLikeImage(side, 99, 0.35);
    std::vector<uint8_t> ours(size_t(blocksX) * blocksX * 8), reference(ours.size());
    // stb compresses one block at a time from 64 contiguous bytes, so the texels are gathered
    // first. That gathering counts towards the reference time.
    auto stbImage = [&] {
        uint8_t block[64];
        for (int by = 0; by < blocksX; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
            {
                // Copies one 16-byte row of four RGBA texels. At side 1024, block bx = 1, by = 0
                // and row y = 2 start at byte (2 * 1024 + 4) * 4 = 8208.
                for (int y = 0; y < 4; ++y)
                    std::memcpy(block + y * 16, &image[(size_t(by * 4 + y) * side + bx * 4) * 4], 16);
                // An alpha argument of 0 makes stb write the 8-byte DXT1 form, which matches the
                // step of 8 in the output index.
                stb_compress_dxt_block(&reference[(size_t(by) * blocksX + bx) * 8], block, 0, STB_DXT_NORMAL);
            }
        benchmark::DoNotOptimize(reference.data());
    };
    Compare(
        state, [&] { CompressDXTImage(side, side, image.data(), ours.data(), false, false); benchmark::DoNotOptimize(ours.data()); },
        stbImage, false);
    // One buffer serves both checks, so the first PSNR has to be taken before the second decode
    // overwrites it. Using the same decoder for both leaves the compressor as the difference. If a
    // decode fails, its counter is simply not reported.
    std::vector<uint8_t> decoded(image.size());
    if (DecompressTextureBlocks(TextureFormat::DXT1, TextureFormat::RGBA32, side, side, ours.data(), side, side, decoded.data()))
        state.counters["psnr_ours"] = imagetests::ColorPsnr(image, decoded);
    if (DecompressTextureBlocks(TextureFormat::DXT1, TextureFormat::RGBA32, side, side, reference.data(), side, side, decoded.data()))
        state.counters["psnr_reference"] = imagetests::ColorPsnr(image, decoded);
}

// Writes in the host's byte order and does not grow the vector, so at + 4 must lie within it
// already. Going through memcpy avoids any alignment requirement.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

// A container of a whole DXT5 chain with noise blocks, in the layout tools/crunchpack writes.
std::vector<uint8_t> PackChain(int side, int levels)
{
    // The header is 20 fixed bytes, 8 per level for offset and size, and 4 for the checksum.
    // Twelve levels give 20 + 96 + 4 = 120 bytes.
    const size_t headerBytes = 20 + 8 * size_t(levels) + 4;
    std::vector<uint8_t> stream(headerBytes);
    std::memcpy(stream.data(), "TCRN", 4);
    stream[4] = 1;
    // The header size is stored as 16 bits, low byte first; 120 becomes 120, 0.
    stream[6] = uint8_t(headerBytes);
    stream[7] = uint8_t(headerBytes >> 8);
    Put32(stream, 8, uint32_t(side));
    Put32(stream, 12, uint32_t(side));
    stream[16] = uint8_t(levels);
    stream[17] = 1;
    stream[18] = kCrunchFormatDXT5;
    uint32_t seed = 7;
    for (int level = 0; level < levels; ++level)
    {
        size_t size = size_t(CalculateImageMipLevelSize(side, side, TextureFormat::DXT5, level));
        // The offset is the stream's length before this level is appended, so it must be written
        // before the byte loop. With side 2048 and a 120-byte header, level 0 starts at 120 and
        // takes 512 * 512 * 16 = 4194304 bytes, which puts level 1 at 4194424.
        Put32(stream, 20 + 8 * size_t(level), uint32_t(stream.size()));
        Put32(stream, 24 + 8 * size_t(level), uint32_t(size));
        for (size_t i = 0; i < size; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            stream.push_back(uint8_t(seed >> 24));
        }
    }
    // The checksum covers the header up to its own four bytes, not the level data. It has to come
    // last, once the loop has filled in the offsets and sizes.
    Put32(stream, headerBytes - 4, ComputeCRC32(stream.data(), headerBytes - 4));
    return stream;
}

void BM_CrunchExpansion(benchmark::State& state)
{
    const int side = Side() / 2;
    const int levels = CalculateMipMapCount3D(side, side, 1);
    std::vector<uint8_t> stream = PackChain(side, levels);
    const size_t outputBytes = size_t(CalculateImageFullMipMapSize(side, side, TextureFormat::DXT5));
    std::vector<uint8_t> copy(outputBytes), from(outputBytes, 3);
    Compare(
        state,
        [&] {
            // These locals are made anew inside the lambda, so each run starts from the same size
            // and format.
            size_t size = stream.size();
            TextureFormat format = TextureFormat::DXT5Crunched;
            void* buffer = DecompressCrunchedData(stream.data(), size, format, levels, side, side, 1, kMemTempAlloc);
            benchmark::DoNotOptimize(buffer);
            // The buffer is released with the label it was requested under. This happens inside
            // the timed callable, so our time includes the release as well as the expansion.
            if (buffer != nullptr)
                TOVAN_FREE(kMemTempAlloc, buffer);
        },
        [&] { std::memcpy(copy.data(), from.data(), copy.size()); benchmark::DoNotOptimize(copy.data()); }, false);
}
}

// These registrations run before main, and the main in ImageBenchmark.cpp looks the results up by
// these function names, so a rename has to be made in both files.
BENCHMARK(BM_ResampleSRGBMitchell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressDXT1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrunchExpansion)->Unit(benchmark::kMillisecond);
