// PNG and JPG decoders over a reader. The library calls that may long-jump sit in C-like
// functions below: their state is a plain record the decoder owns, row tables are allocated by
// the caller before the call, and nothing changed after setjmp is read after a jump.
#include "Runtime/Image/ImageFileCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <jpeglib.h>
#include "Runtime/Memory/MemoryMacros.h"

// Handed to libpng as its read pointer, so it carries copies of the decoder's reader. A non-null
// png means the library structures are still alive; png_destroy_read_struct sets it back to null.
struct PngDecodeState
{
    png_structp png;
    png_infop info;
    void* readUser;
    ImageReadFunction read;
};

const size_t kJpegInputBlock = 65536;
// The memory libjpeg may take for its own arrays (a progressive file keeps all coefficients).
const long kJpegMemoryLimit = 256L * 1024 * 1024;

struct JpegDecodeErrors
{
    // Must stay the first member: ExitJpegDecode casts the library's error manager pointer to the
    // whole record to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg keeps pointers into this record (errors, source, client_data) from the header to the end
// of decoding, so it must not move or be freed in between.
struct JpegDecodeState
{
    jpeg_decompress_struct info;
    JpegDecodeErrors errors;
    jpeg_source_mgr source;
    void* readUser;
    ImageReadFunction read;
    // The extra bytes leave room for the end marker that FillJpegInput adds after a short read.
    JOCTET buffer[kJpegInputBlock + 2];
};

namespace
{
size_t ReadDecoderMemory(void* user, void* destination, size_t count);

void ReadPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    PngDecodeState* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    // libpng needs exactly the length it asks for. png_error does not return: it jumps to the
    // setjmp of ReadPngHeaderC or DecodePngC, whichever is running.
    if (state->read(state->readUser, data, length) != length)
        png_error(png, "Read Error");
}

void IgnorePngWarning(png_structp, png_const_charp) {}

bool ReadPngHeaderC(PngDecodeState* state)
{
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePngWarning);
    if (state->png == nullptr)
        return false;
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr)
    {
        png_destroy_read_struct(&state->png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(state->png)))
    {
        png_destroy_read_struct(&state->png, &state->info, nullptr);
        return false;
    }
    // Refused while the header is read, before any pixel memory exists.
    png_set_user_limits(state->png, kMaxDecodedImageDimension, kMaxDecodedImageDimension);
    png_set_read_fn(state->png, state, ReadPngBytes);
    // The library takes an sRGB chunk (or a recognised sRGB profile) as an implied gamma and would
    // correct such a file as if it had a gamma chunk; only the gamma chunk itself corrects here.
    static const png_byte kImpliedGammaChunks[] = {'s', 'R', 'G', 'B', '\0', 'i', 'C', 'C', 'P', '\0'};
    png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, kImpliedGammaChunks, 2);
    png_read_info(state->png, state->info);
    return true;
}

// Rows: one pointer per image row, already ordered for the flip.
bool DecodePngC(PngDecodeState* state, png_bytepp rows, TextureFormat format)
{
    // A new jump target is needed, because the one set by ReadPngHeaderC ended when that function
    // returned.
    if (setjmp(png_jmpbuf(state->png)))
    {
        png_destroy_read_struct(&state->png, &state->info, nullptr);
        return false;
    }
    png_structp png = state->png;
    png_infop info = state->info;
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    // A tRNS chunk becomes an alpha channel further down, so such a file needs no filler even
    // though its colour type shows no alpha.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Together the calls below turn the file into four 8-bit channels in the order asked for. They
    // only register conversions; the pixels are converted in png_read_image.
    if (format == TextureFormat::ARGB32)
    {
        if (hasAlpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    else if (format == TextureFormat::BGRA32)
    {
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (format == TextureFormat::RGBA32)
    {
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    else
        png_error(png, "Unsupported decode format");
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    // Corrects for a screen gamma of 2.0. A file gamma of 0.5 gives a product of 1.0 and leaves
    // the samples as they are.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Must come before png_read_update_info, which settles the conversions and the row size
    // checked next.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The caller's rows are filled with four bytes per pixel, so 100 pixels must give 400 bytes;
    // another layout fails before a pixel is written.
    if (png_get_rowbytes(png, info) != png_size_t(png_get_image_width(png, info)) * 4)
        png_error(png, "Unexpected row layout");
    png_read_image(png, rows);
    // Reads the chunks after the pixels. An error there still fails the decode, although the rows
    // are already filled.
    png_read_end(png, nullptr);
    return true;
}

void InitJpegSource(j_decompress_ptr) {}
void TermJpegSource(j_decompress_ptr) {}

// The reader may return less than a full block only at the end of the data, since a short block
// closes the image. Once the data has run out, each call supplies just the two marker bytes, so
// the library never gets an empty buffer.
boolean FillJpegInput(j_decompress_ptr info)
{
    JpegDecodeState* state = reinterpret_cast<JpegDecodeState*>(info->client_data);
    size_t count = state->read(state->readUser, state->buffer, kJpegInputBlock);
    // A short read ends the image: a truncated file still decodes what it holds.
    if (count < kJpegInputBlock)
    {
        state->buffer[count++] = 0xFF;
        state->buffer[count++] = JPEG_EOI;
    }
    state->source.next_input_byte = state->buffer;
    state->source.bytes_in_buffer = count;
    return TRUE;
}

void SkipJpegInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // With 100 bytes buffered and 250 to skip, 100 are dropped, the buffer is refilled and the
    // other 150 are skipped there. Past the end each refill still supplies two bytes, so the loop
    // finishes.
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        FillJpegInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void ExitJpegDecode(j_common_ptr info)
{
    (*info->err->output_message)(info);
    // libjpeg requires that its error handler not return.
    longjmp(reinterpret_cast<JpegDecodeErrors*>(info->err)->jump, 1);
}

bool ReadJpegHeaderC(JpegDecodeState* state)
{
    // The error handler is set before jpeg_create_decompress, which can itself report an error.
    // The record arrives zeroed, so jpeg_destroy_decompress copes with a jump taken before the
    // memory manager exists.
    state->info.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = ExitJpegDecode;
    if (setjmp(state->errors.jump))
    {
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    jpeg_create_decompress(&state->info);
    state->info.client_data = state;
    state->info.mem->max_memory_to_use = kJpegMemoryLimit;
    state->source.init_source = InitJpegSource;
    state->source.fill_input_buffer = FillJpegInput;
    state->source.skip_input_data = SkipJpegInput;
    state->source.resync_to_restart = jpeg_resync_to_restart;
    state->source.term_source = TermJpegSource;
    state->source.next_input_byte = nullptr;
    state->source.bytes_in_buffer = 0;
    state->info.src = &state->source;
    jpeg_read_header(&state->info, TRUE);
    // Refused before decompression allocates anything of the image's size.
    if (state->info.image_height == 0 || state->info.image_width > JDIMENSION(kMaxDecodedImageDimension) ||
        state->info.image_height > JDIMENSION(kMaxDecodedImageDimension))
    {
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    return true;
}

// Destroys the library state on success and on failure, leaving only the record to the caller.
// Rows written before an error keep their pixels.
bool DecodeJpegC(JpegDecodeState* state, uint8_t* pixels, int rowBytes, bool flip, J_COLOR_SPACE space)
{
    if (setjmp(state->errors.jump))
    {
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    state->info.out_color_space = space;
    state->info.scale_num = 1;
    state->info.scale_denom = 1;
    jpeg_start_decompress(&state->info);
    const JDIMENSION height = state->info.output_height;
    while (state->info.output_scanline < height)
    {
        // For 10 rows with flip, scanline 0 goes to row 9. y is worked out before the read, which
        // advances output_scanline.
        const JDIMENSION y = flip ? height - 1 - state->info.output_scanline : state->info.output_scanline;
        JSAMPROW row = pixels + ptrdiff_t(y) * rowBytes;
        jpeg_read_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_decompress(&state->info);
    jpeg_destroy_decompress(&state->info);
    return true;
}

size_t ReadDecoderMemory(void* user, void* destination, size_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(user);
    return decoder->ReadFromMemory(destination, count);
}
} // namespace

size_t ImageDecoder::ReadFromMemory(void* destination, size_t count)
{
    const size_t n = count < m_Remaining ? count : m_Remaining;
    // Null data is opened with m_Remaining 0, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (n != 0)
        memcpy(destination, m_Cursor, n);
    m_Cursor += n;
    m_Remaining -= n;
    return n;
}

// Reads the header at once, so the size or the failure is known on return. Decode uses the reader
// and its user data again, so both must stay valid until then.
void ImageDecoder::SetReader(void* user, ImageReadFunction read)
{
    m_ReadUser = user;
    m_Read = read;
    ReadHeader();
}

void ImageDecoder::OpenMemory(const void* data, size_t size)
{
    m_Cursor = static_cast<const uint8_t*>(data);
    m_Remaining = data != nullptr ? size : 0;
    SetReader(this, ReadDecoderMemory);
}

void ImageDecoder::Fail()
{
    m_Failed = true;
    m_Width = 0;
    m_Height = 0;
}

PngImageDecoder::~PngImageDecoder() { DestroyState(); }

void PngImageDecoder::DestroyState()
{
    if (m_State == nullptr)
        return;
    if (m_State->png != nullptr)
        png_destroy_read_struct(&m_State->png, &m_State->info, nullptr);
    TOVAN_FREE(kMemNewDelete, m_State);
    m_State = nullptr;
}

void PngImageDecoder::ReadHeader()
{
    // Releases the state of an earlier open, so that opening again does not leak it.
    DestroyState();
    m_State = static_cast<PngDecodeState*>(TOVAN_MALLOC_NULL(kMemNewDelete, sizeof(PngDecodeState)));
    if (m_State == nullptr)
        return Fail();
    memset(m_State, 0, sizeof(PngDecodeState));
    m_State->readUser = m_ReadUser;
    m_State->read = m_Read;
    if (!ReadPngHeaderC(m_State))
    {
        DestroyState();
        return Fail();
    }
    m_Width = int32_t(png_get_image_width(m_State->png, m_State->info));
    m_Height = int32_t(png_get_image_height(m_State->png, m_State->info));
}

void PngImageDecoder::Decode(void* pixels, int rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_State == nullptr || pixels == nullptr)
        return Fail();
    // Allocated outside DecodePngC so that a library jump cannot leak it: it is freed right after
    // the call on both outcomes.
    png_bytepp rows = static_cast<png_bytepp>(TOVAN_MALLOC_NULL(kMemNewDelete, sizeof(png_bytep) * size_t(m_Height)));
    if (rows == nullptr)
    {
        DestroyState();
        return Fail();
    }
    uint8_t* base = static_cast<uint8_t*>(pixels);
    for (int i = 0; i < m_Height; ++i)
        rows[i] = base + ptrdiff_t(flip ? m_Height - 1 - i : i) * rowBytes;
    const bool decoded = DecodePngC(m_State, rows, format);
    TOVAN_FREE(kMemNewDelete, rows);
    if (!decoded)
    {
        DestroyState();
        return Fail();
    }
}

JpegImageDecoder::~JpegImageDecoder() { DestroyState(); }

void JpegImageDecoder::DestroyState()
{
    if (m_State == nullptr)
        return;
    jpeg_destroy_decompress(&m_State->info);
    TOVAN_FREE(kMemNewDelete, m_State);
    m_State = nullptr;
}

void JpegImageDecoder::ReadHeader()
{
    DestroyState();
    m_State = static_cast<JpegDecodeState*>(TOVAN_MALLOC_NULL(kMemNewDelete, sizeof(JpegDecodeState)));
    if (m_State == nullptr)
        return Fail();
    memset(m_State, 0, sizeof(JpegDecodeState));
    m_State->readUser = m_ReadUser;
    m_State->read = m_Read;
    if (!ReadJpegHeaderC(m_State))
    {
        // ReadJpegHeaderC has already destroyed the library state, so only the record is freed.
        TOVAN_FREE(kMemNewDelete, m_State);
        m_State = nullptr;
        return Fail();
    }
    m_Width = int32_t(m_State->info.image_width);
    m_Height = int32_t(m_State->info.image_height);
}

// Leaves space unchanged when it answers false. A JPG holds no alpha; for the four-byte spaces
// libjpeg-turbo writes 0xFF.
static bool JpegColorSpaceFor(TextureFormat format, J_COLOR_SPACE& space)
{
    switch (format)
    {
        case TextureFormat::RGB24: space = JCS_EXT_RGB; return true;
        case TextureFormat::RGBA32: space = JCS_EXT_RGBA; return true;
        case TextureFormat::ARGB32: space = JCS_EXT_ARGB; return true;
        case TextureFormat::BGR24: space = JCS_EXT_BGR; return true;
        case TextureFormat::BGRA32: space = JCS_EXT_BGRA; return true;
        default: return false;
    }
}

void JpegImageDecoder::Decode(void* pixels, int rowBytes, bool flip, TextureFormat format)
{
    J_COLOR_SPACE space = JCS_UNKNOWN;
    // An unsupported format also ends the decoder, so it cannot be retried with another one. After
    // a successful decode m_State is null, so a second call lands here too and clears the size.
    if (m_Failed || m_State == nullptr || pixels == nullptr || !JpegColorSpaceFor(format, space))
    {
        DestroyState();
        return Fail();
    }
    const bool decoded = DecodeJpegC(m_State, static_cast<uint8_t*>(pixels), rowBytes, flip, space);
    // Both paths have destroyed the library state.
    TOVAN_FREE(kMemNewDelete, m_State);
    m_State = nullptr;
    if (!decoded)
        Fail();
}
