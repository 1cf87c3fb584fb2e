// PNG and JPG encoders. libpng and libjpeg report errors by a long jump back into the function
// that set up their state, so those functions stay C-like: no locals with destructors, buffers
// owned by the caller, nothing read after the jump that changed after setjmp.
#include "Runtime/Image/ImageFileCodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <jpeglib.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"

void AppendToByteArray(void* output, const void* bytes, size_t count)
{
    dynamic_array<uint8_t>& array = *static_cast<dynamic_array<uint8_t>*>(output);
    const size_t needed = array.size() + count;
    if (needed > array.capacity())
        array.reserve(std::max(needed, array.capacity() + array.capacity() / 2));
    const size_t start = array.size();
    array.resize_uninitialized(needed);
    if (array.size() == needed && count != 0)
        memcpy(array.data() + start, bytes, count);
}

namespace
{
struct PngEncodeSink
{
    void* output;
    ImageAppendFunction append;
};

void WritePngBytes(png_structp png, png_bytep data, png_size_t length)
{
    PngEncodeSink* sink = static_cast<PngEncodeSink*>(png_get_io_ptr(png));
    sink->append(sink->output, data, length);
}

void FlushPngBytes(png_structp) {}

const size_t kJpegOutputBlock = 65535;

struct JpegEncodeSink
{
    jpeg_destination_mgr manager;
    void* output;
    ImageAppendFunction append;
    JOCTET* buffer;
};

void InitJpegDestination(j_compress_ptr info)
{
    JpegEncodeSink* sink = reinterpret_cast<JpegEncodeSink*>(info->dest);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = kJpegOutputBlock;
}

boolean EmptyJpegOutputBuffer(j_compress_ptr info)
{
    JpegEncodeSink* sink = reinterpret_cast<JpegEncodeSink*>(info->dest);
    sink->append(sink->output, sink->buffer, kJpegOutputBlock);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = kJpegOutputBlock;
    return TRUE;
}

void TermJpegDestination(j_compress_ptr) {}

struct JpegEncodeErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void ExitJpegEncode(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegEncodeErrors*>(info->err)->jump, 1);
}
} // namespace

bool EncodeImageToPNG(const void* pixels, int width, int height, int rowBytes, TextureFormat format, void* output,
                      ImageAppendFunction append)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngEncodeSink sink = {output, append};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, WritePngBytes, FlushPngBytes);
    png_set_compression_level(png, 1);
    // One row filter instead of libpng's per-row choice among all five: trying every filter on
    // every row doubled the encode's time, and the "up" filter alone made files of the same size
    // on the photo-like pictures measured. The header still names the default filter method, so
    // every reader decodes the same pixels.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const int colorType = format == TextureFormat::RGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(base + ptrdiff_t(y) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodeImageToJPG(const void* pixels, int width, int height, int rowBytes, int quality, void* output,
                      ImageAppendFunction append)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    JOCTET* buffer = static_cast<JOCTET*>(TOVAN_MALLOC_NULL(kMemMallocFree, kJpegOutputBlock));
    if (buffer == nullptr)
        return false;
    jpeg_compress_struct info;
    JpegEncodeErrors errors;
    JpegEncodeSink sink;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ExitJpegEncode;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        TOVAN_FREE(kMemMallocFree, buffer);
        return false;
    }
    jpeg_create_compress(&info);
    sink.manager.init_destination = InitJpegDestination;
    sink.manager.empty_output_buffer = EmptyJpegOutputBuffer;
    sink.manager.term_destination = TermJpegDestination;
    sink.output = output;
    sink.append = append;
    sink.buffer = buffer;
    info.dest = &sink.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), FALSE);
    jpeg_start_compress(&info, TRUE);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int y = height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(base + ptrdiff_t(y) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    append(output, buffer, kJpegOutputBlock - sink.manager.free_in_buffer);
    jpeg_destroy_compress(&info);
    TOVAN_FREE(kMemMallocFree, buffer);
    return true;
}

// Red pixels of the error glyph by row (bit x set = column x red), row 0 first in memory.
static const uint8_t kErrorImageRows[kErrorImageSize] = {
    0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C,
};

void WriteErrorImage(uint8_t* destination)
{
    for (int y = 0; y < kErrorImageSize; ++y)
        for (int x = 0; x < kErrorImageSize; ++x)
        {
            uint8_t* pixel = destination + (y * kErrorImageSize + x) * 3;
            const bool red = (kErrorImageRows[y] >> x) & 1;
            pixel[0] = 255;
            pixel[1] = red ? 0 : 255;
            pixel[2] = red ? 0 : 255;
        }
}
