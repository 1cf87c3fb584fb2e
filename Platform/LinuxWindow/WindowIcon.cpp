#include "Platform/LinuxWindow/WindowIcon.h"
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include "Platform/LinuxWindow/WindowSystem.h"

namespace
{
struct IconFile
{
    explicit IconFile(const char* path) : file(fopen(path, "rb")) {}
    ~IconFile()
    {
        if (file != nullptr)
            fclose(file);
    }
    FILE* file;
};

// libpng reports errors by long jump; nothing here needs unwinding past the jump point.
// A bad icon is no reason to say anything: leave by the jump without printing.
void SilentPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void SilentPngWarning(png_structp, png_const_charp) {}

// The row table lives in the caller's frame so that the jump back leaves it intact.
IconDecodeResult DecodeOpenFile(FILE* file, dynamic_array<uint8_t>& pixels, dynamic_array<png_bytep>& rows, uint32_t* width, uint32_t* height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &SilentPngError, &SilentPngWarning);
    if (png == nullptr)
        return IconDecodeResult::kUnreadable;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return IconDecodeResult::kUnreadable;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return IconDecodeResult::kUnreadable;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    // The header's size decides the allocation: a hostile header must not take gigabytes.
    if (w == 0 || h == 0 || w > kMaxWindowIconSide || h > kMaxWindowIconSide)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return IconDecodeResult::kTooLarge;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return IconDecodeResult::kUnreadable;
    }
    pixels.resize_uninitialized(size_t(w) * h * 4);
    rows.resize_uninitialized(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return IconDecodeResult::kDecoded;
}
}

IconDecodeResult DecodeIconPng(const char* path, dynamic_array<uint8_t>& pixels, uint32_t* width, uint32_t* height)
{
    IconFile icon(path);
    if (icon.file == nullptr)
        return IconDecodeResult::kUnreadable;
    dynamic_array<png_bytep> rows;
    return DecodeOpenFile(icon.file, pixels, rows, width, height);
}

void ApplyWindowIcon(WindowSystem& system, WindowSystemWindow* window, const char* path)
{
    dynamic_array<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    if (DecodeIconPng(path, pixels, &width, &height) == IconDecodeResult::kDecoded)
        system.SetWindowIcon(window, pixels.data(), int32_t(width), int32_t(height));
}
