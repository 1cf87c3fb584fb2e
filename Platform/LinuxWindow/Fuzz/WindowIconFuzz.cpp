// libFuzzer target: any bytes as the window icon's PNG file. Whatever the bytes, the decoder stays
// inside them and its own allocations, and an icon it accepts has the size it reports.
#include <png.h>
#include <string>
#include "Platform/LinuxWindow/WindowIcon.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
// One holder serves all runs; each input replaces the one before.
fuzzsupport::FuzzFile s_Input;

// The io pointer is the string given to png_set_write_fn, so the file grows in memory as libpng
// writes.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Empty but needed: given a null flush function, libpng would use its default, which treats the io
// pointer as a FILE.
void Flush(png_structp) {}

// A small image of the given colour type and depth, written by libpng with fixed settings.
std::string WritePng(uint32_t width, uint32_t height, int colorType, int bitDepth, bool interlaced)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    FUZZ_CHECK(png != nullptr && info != nullptr);
    // libpng reports errors by jumping back here. The images are fixed and valid, so any error is
    // a failed check.
    if (setjmp(png_jmpbuf(png)))
        FUZZ_CHECK(false);
    png_set_write_fn(png, &out, &AppendBytes, &Flush);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Covers the first two palette entries, one transparent and one half transparent; entries past
    // the list are opaque.
    png_byte alphas[2] = {0, 128};
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, alphas, 2, nullptr);
    }
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Counts packed pixels: 7 grey pixels of 2 bits are 14 bits, so 2 bytes a row.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::string pixels(rowBytes * height, '\0');
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 37 + (i >> 3));
    // Keeps indices inside the four palette entries. At 8 bits the mask 3 gives 0 to 3; at 2 bits
    // 0x55 keeps the low bit of each pair, giving 0 or 1, the two entries with alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        for (char& c : pixels)
            c = char(c & (bitDepth == 8 ? 3 : 0x55));
    // The string is only raw storage for one row pointer per line, the form png_write_image takes;
    // that call also makes the interlace passes.
    std::string rows(height * sizeof(png_bytep), '\0');
    png_bytepp rowPointers = reinterpret_cast<png_bytepp>(&rows[0]);
    for (uint32_t y = 0; y < height; ++y)
        rowPointers[y] = reinterpret_cast<png_bytep>(&pixels[y * rowBytes]);
    png_write_image(png, rowPointers);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void WriteSeeds(const char* folder)
{
    struct Sample { const char* name; uint32_t width, height; int colorType, bitDepth; bool interlaced; };
    // The samples spread over colour types, bit depths and interlacing, so that mutation starts
    // from several decoder paths.
    const Sample samples[] = {
        {"rgba8", 4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"rgb16-interlaced", 5, 5, PNG_COLOR_TYPE_RGB, 16, true},
        {"gray2", 7, 2, PNG_COLOR_TYPE_GRAY, 2, false},
        {"gray-alpha8", 3, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"palette2-transparent", 6, 4, PNG_COLOR_TYPE_PALETTE, 2, true},
        {"palette8", 2, 2, PNG_COLOR_TYPE_PALETTE, 8, false},
    };
    for (const Sample& s : samples)
        fuzzsupport::WriteSeed(folder, s.name, WritePng(s.width, s.height, s.colorType, s.bitDepth, s.interlaced));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    if (DecodeIconPng(s_Input.Hold(data, size), pixels, &width, &height) == IconDecodeResult::kDecoded)
    {
        FUZZ_CHECK(width != 0 && height != 0 && width <= kMaxWindowIconSide && height <= kMaxWindowIconSide);
        // Four bytes a pixel, so 4x3 must give 48. Widening before the multiplication keeps the
        // product from wrapping at 32 bits.
        FUZZ_CHECK(pixels.size() == size_t(width) * height * 4);
    }
    return 0;
}
