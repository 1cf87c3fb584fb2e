// PNG, JPG and EXR files through the engine against the codecs called directly on the same pixels,
// in one run ("time_ratio" = our time over the reference's; goal at most 1.10: the row flip and
// the format copies are the only extra work):
// - PNG encode and decode against libpng's simplified API (which writes at zlib level 3 without
//   filters when asked to be fast; the engine writes at level 1 with the "up" row filter);
// - JPG encode (quality 75) and decode against libjpeg-turbo's classic API with memory buffers;
// - EXR encode (half channels, no compression) against tinyexr on planes split beforehand.
// TOVAN_IMAGE_BENCH_SIZE sets a smaller side for quick runs (default 2048 here).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <png.h>
#include <jpeglib.h>
#include <tinyexr.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Image/ImageReference.h"
#include "bench/Image/ImageBenchSupport.h"

namespace
{
using namespace imagebench;

int FileSide()
{
    const char* size = std::getenv("TOVAN_IMAGE_BENCH_SIZE");
    return size != nullptr ? Side() : 2048;
}

// A photo-like picture: smooth gradients with a little noise, so that the codecs do real work.
Image PictureImage(int side, TextureFormat format)
{
    Image rgba(side, side, TextureFormat::RGBA32);
    uint32_t seed = 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = rgba.GetRowPtr(y) + x * 4;
            p[0] = uint8_t((x * 255 / side) ^ (seed >> 29));
            p[1] = uint8_t(y * 255 / side);
            p[2] = uint8_t(((x + y) * 127 / side) + (seed >> 30));
            p[3] = 255;
        }
    Image out(side, side, format);
    out.BlitImage(0, 0, rgba, 0, kImageBlitCopy, false);
    return out;
}

// A new image's pages are mapped on their first write; both decoders write into one target, so
// it is written once before timing, or the first (ours) would pay the mapping of all its pages.
void TouchPixels(Image& image)
{
    memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * size_t(image.GetHeight()));
}

void BM_EncodePNG(benchmark::State& state)
{
    const int side = FileSide();
    Image image = PictureImage(side, TextureFormat::RGBA32);
    dynamic_array<uint8_t> ours;
    std::vector<uint8_t> reference(size_t(side) * side * 5);
    Compare(
        state,
        [&] {
            ours.clear_dealloc();
            if (!image.EncodeToPNG(ours))
                state.SkipWithError("encode failed");
        },
        [&] {
            png_image info;
            memset(&info, 0, sizeof(info));
            info.version = PNG_IMAGE_VERSION;
            info.width = png_uint_32(side);
            info.height = png_uint_32(side);
            info.format = PNG_FORMAT_RGBA;
            info.flags = PNG_IMAGE_FLAG_FAST;
            png_alloc_size_t size = reference.size();
            // A negative stride writes the last row first, as the engine does (the buffer argument is
            // still the start of the pixel memory).
            png_image_write_to_memory(&info, reference.data(), &size, 0, image.GetImageData(), -image.GetRowBytes(), nullptr);
            benchmark::DoNotOptimize(size);
        },
        false);
}

void BM_DecodePNG(benchmark::State& state)
{
    const int side = FileSide();
    Image image = PictureImage(side, TextureFormat::RGBA32);
    dynamic_array<uint8_t> file;
    if (!image.EncodeToPNG(file))
        return state.SkipWithError("encode failed");
    Image target(side, side, TextureFormat::RGBA32);
    TouchPixels(target);
    Compare(
        state,
        [&] {
            PngImageDecoder decoder;
            decoder.OpenMemory(file.data(), file.size());
            decoder.Decode(target.GetImageData(), target.GetRowBytes(), true, TextureFormat::RGBA32);
        },
        [&] {
            png_image info;
            memset(&info, 0, sizeof(info));
            info.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&info, file.data(), file.size());
            info.format = PNG_FORMAT_RGBA;
            png_image_finish_read(&info, nullptr, target.GetImageData(), -target.GetRowBytes(), nullptr);
        },
        false);
}

void BM_EncodeJPG(benchmark::State& state)
{
    const int side = FileSide();
    Image image = PictureImage(side, TextureFormat::RGB24);
    dynamic_array<uint8_t> ours;
    Compare(
        state,
        [&] {
            ours.clear_dealloc();
            if (!image.EncodeToJPG(ours, 75))
                state.SkipWithError("encode failed");
        },
        [&] {
            jpeg_compress_struct info;
            jpeg_error_mgr errors;
            info.err = jpeg_std_error(&errors);
            jpeg_create_compress(&info);
            unsigned char* memory = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&info, &memory, &size);
            info.image_width = JDIMENSION(side);
            info.image_height = JDIMENSION(side);
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 75, FALSE);
            jpeg_start_compress(&info, TRUE);
            for (int y = side - 1; y >= 0; --y)
            {
                JSAMPROW row = image.GetRowPtr(y);
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            free(memory);
        },
        false);
}

void BM_DecodeJPG(benchmark::State& state)
{
    const int side = FileSide();
    Image image = PictureImage(side, TextureFormat::RGB24);
    dynamic_array<uint8_t> file;
    if (!image.EncodeToJPG(file, 75))
        return state.SkipWithError("encode failed");
    Image target(side, side, TextureFormat::RGB24);
    TouchPixels(target);
    Compare(
        state,
        [&] {
            JpegImageDecoder decoder;
            decoder.OpenMemory(file.data(), file.size());
            decoder.Decode(target.GetImageData(), target.GetRowBytes(), true, TextureFormat::RGB24);
        },
        [&] {
            jpeg_decompress_struct info;
            jpeg_error_mgr errors;
            info.err = jpeg_std_error(&errors);
            jpeg_create_decompress(&info);
            jpeg_mem_src(&info, file.data(), file.size());
            jpeg_read_header(&info, TRUE);
            info.out_color_space = JCS_EXT_RGB;
            jpeg_start_decompress(&info);
            while (info.output_scanline < info.output_height)
            {
                JSAMPROW row = target.GetRowPtr(side - 1 - int(info.output_scanline));
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
            jpeg_destroy_decompress(&info);
        },
        false);
}

void BM_EncodeEXR(benchmark::State& state)
{
    const int side = FileSide() / 2;
    Image image = PictureImage(side, TextureFormat::RGBAFloat);
    const size_t plane = size_t(side) * side;
    std::vector<float> planes(plane * 4);
    float* pointers[4];
    for (int c = 0; c < 4; ++c)
        pointers[c] = planes.data() + plane * c;
    size_t i = 0;
    for (int y = side - 1; y >= 0; --y)
    {
        const float* row = reinterpret_cast<const float*>(image.GetRowPtr(y));
        for (int x = 0; x < side; ++x, ++i)
            for (int c = 0; c < 4; ++c)
                pointers[c][i] = row[x * 4 + 3 - c];
    }
    dynamic_array<uint8_t> ours;
    Compare(
        state,
        [&] {
            ours.clear_dealloc();
            if (!image.EncodeToEXR(ours, 0))
                state.SkipWithError("encode failed");
        },
        [&] {
            EXRChannelInfo channels[4] = {};
            const char* names[4] = {"A", "B", "G", "R"};
            int inputTypes[4], storedTypes[4];
            for (int c = 0; c < 4; ++c)
            {
                strcpy(channels[c].name, names[c]);
                inputTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
                storedTypes[c] = TINYEXR_PIXELTYPE_HALF;
            }
            EXRHeader header;
            InitEXRHeader(&header);
            header.num_channels = 4;
            header.channels = channels;
            header.pixel_types = inputTypes;
            header.requested_pixel_types = storedTypes;
            header.compression_type = TINYEXR_COMPRESSIONTYPE_NONE;
            EXRImage exr;
            InitEXRImage(&exr);
            exr.num_channels = 4;
            exr.width = side;
            exr.height = side;
            exr.images = reinterpret_cast<unsigned char**>(pointers);
            unsigned char* memory = nullptr;
            const char* error = nullptr;
            SaveEXRImageToMemory(&exr, &header, &memory, &error);
            free(memory);
        },
        false);
}
} // namespace

BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJPG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeEXR)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("BM_", "time_ratio", "the codec called directly", TimeGoal::AtMost(1.1));
    benchmark::Shutdown();
    return 0;
}
