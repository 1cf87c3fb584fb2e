/*
 * Checks that images encode to PNG, JPG and EXR and that PNG and JPG files decode to the expected
 * pixels. Encoding tests fill a small Image, encode it and read the bytes back, mostly through
 * libpng or tinyexr directly, so that a mistake in the encoder is not hidden by a matching one in
 * the decoder. Decoding tests pass fixture files through one helper that opens, decodes and
 * reports failure together with the pixels. Row order matters throughout: the encoders write the
 * last image row first, while a decoder returns file order unless asked to flip.
 */
#include <gtest/gtest.h>
#include <csetjmp>
#include <cstring>
#include <vector>
#include <png.h>
#include <jpeglib.h>
#include <tinyexr.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/Image/ImageFileFixtures.h"

namespace
{
// Pixel (x, y) of the fixtures' 5 x 3 picture, as tools/image-fixtures writes it.
void FixturePixel(int x, int y, uint8_t out[4])
{
    // For x up to 4 and y up to 2 no channel wraps. Pixel (2, 1), which the byte order checks use,
    // comes out as 100, 80, 100 with alpha 205.
    out[0] = uint8_t(x * 50 % 256);
    out[1] = uint8_t(y * 80 % 256);
    out[2] = uint8_t((x * 30 + y * 40) % 256);
    out[3] = uint8_t(255 - x * 20 - y * 10);
}

// Fills an RGBA32 picture and blits it into the requested format, so one pattern serves every
// format and the blit decides what a format without some channel keeps.
Image PatternImage(int width, int height, TextureFormat format)
{
    Image rgba(width, height, TextureFormat::RGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = rgba.GetRowPtr(y) + x * 4;
            // Wider pictures wrap here: at x = 15, y = 7 the sum is 262 and is stored as 6. The
            // wrap is harmless, since tests compare against the image itself and not against this
            // formula.
            p[0] = uint8_t(x * 17 + y);
            p[1] = uint8_t(y * 29);
            p[2] = uint8_t(x * y);
            p[3] = uint8_t(200 - x);
        }
    Image out(width, height, format);
    out.BlitImage(0, 0, rgba, 0, kImageBlitCopy, false);
    return out;
}

// A reference decode by libpng's simplified API, rows in file order.
std::vector<uint8_t> ReferenceDecodePNG(const dynamic_array<uint8_t>& file, int& width, int& height)
{
    png_image image;
    // The simplified API requires a zeroed struct with the version set before the first call,
    // otherwise libpng rejects it.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    // Must be set between the two read calls: PNG_IMAGE_SIZE below and the conversion in the
    // finishing call both depend on it. A file without alpha gets 255 there.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the callers' (y * width + x) * 4 indexing
    // relies on.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    // Set only on success. After a failure the caller's zeros remain, so its size assertions stop
    // the test before it indexes the empty vector.
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

// Outcome of one decode. When failed is true, pixels is empty, so comparing pixels with those of a
// successful decode also catches a failure.
struct DecodedImage
{
    bool failed = true;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Runs a decoder through its whole sequence: open, read the size, allocate, decode. The size has
// to be known before the buffer can be allocated, and the format plays no part until Decode.
template<class Decoder>
DecodedImage DecodeBytes(const std::vector<uint8_t>& bytes, TextureFormat format, bool flip)
{
    Decoder decoder;
    decoder.OpenMemory(bytes.data(), bytes.size());
    DecodedImage result;
    result.width = decoder.GetWidth();
    result.height = decoder.GetHeight();
    // Failure is tested twice: here for a header that was refused, and after Decode for damage in
    // the pixel data or an unsupported target format.
    if (!decoder.HasFailed())
    {
        const int bpp = GetBytesFromTextureFormat(format);
        // Filled with 0xCD rather than zero, so pixels the decoder leaves unwritten do not pass
        // for black or transparent ones. The cast widens the product before it is multiplied out.
        result.pixels.assign(size_t(result.width) * result.height * bpp, 0xCD);
        decoder.Decode(result.pixels.data(), result.width * bpp, flip, format);
    }
    result.failed = decoder.HasFailed();
    if (result.failed)
        result.pixels.clear();
    return result;
}

TEST(ImageFileEncoding, PNGColourTypeAndRowOrderByFormat)
{
    struct Case
    {
        TextureFormat format;
        // The PNG colour type byte: 2 is RGB and 6 is RGBA. Alpha8 is also expected to be stored
        // as RGBA.
        int colorType;
        bool keepsAlpha;
    } cases[] = {
        {TextureFormat::RGB24, 2, false},
        {TextureFormat::ARGB32, 6, true},
        {TextureFormat::RGBA32, 6, true},
        {TextureFormat::Alpha8, 6, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Image image = PatternImage(6, 4, c.format);
        dynamic_array<uint8_t> file;
        ASSERT_TRUE(image.EncodeToPNG(file));
        // Guards the read of byte 25 below. The colour type sits there after 8 signature bytes, 4
        // of chunk length, 4 of chunk name, 4 of width, 4 of height and 1 of bit depth.
        ASSERT_GT(file.size(), 26u);
        EXPECT_EQ(file[25], c.colorType);
        int width = 0, height = 0;
        std::vector<uint8_t> decoded = ReferenceDecodePNG(file, width, height);
        ASSERT_EQ(width, 6);
        ASSERT_EQ(height, 4);
        Image expected(6, 4, TextureFormat::RGBA32);
        // The expectation is taken from the converted image, not from the original pattern, so
        // whatever the format dropped is missing on both sides.
        expected.BlitImage(0, 0, image, 0, kImageBlitCopy, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
            {
                // File row 0 is image row 3, file row 3 is image row 0.
                const uint8_t* want = expected.GetRowPtr(3 - y) + x * 4;
                const uint8_t* got = decoded.data() + (y * 6 + x) * 4;
                EXPECT_EQ(0, memcmp(want, got, c.keepsAlpha ? 4 : 3)) << x << "," << y;
                // RGB files are compared on three bytes only; their alpha is the opaque value
                // libpng fills in.
                if (!c.keepsAlpha)
                {
                    EXPECT_EQ(got[3], 255);
                }
            }
    }
}

TEST(ImageFileEncoding, JPGQualityIsClampedToZeroToHundred)
{
    Image image = PatternImage(16, 8, TextureFormat::RGB24);
    dynamic_array<uint8_t> q150, q100, qNegative, q0;
    ASSERT_TRUE(image.EncodeToJPG(q150, 150));
    ASSERT_TRUE(image.EncodeToJPG(q100, 100));
    ASSERT_TRUE(image.EncodeToJPG(qNegative, -5));
    ASSERT_TRUE(image.EncodeToJPG(q0, 0));
    auto bytes = [](const dynamic_array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); };
    EXPECT_EQ(bytes(q150), bytes(q100));
    EXPECT_EQ(bytes(qNegative), bytes(q0));
    // Without this check the two equalities above would also hold for an encoder that ignored the
    // quality altogether.
    EXPECT_NE(bytes(q100), bytes(q0));
    // 0xFF 0xD8 is the start-of-image marker that opens every JPG.
    EXPECT_EQ(q100[0], 0xFF);
    EXPECT_EQ(q100[1], 0xD8);
}

TEST(ImageFileEncoding, JPGRoundTripKeepsRowOrder)
{
    Image image(8, 16, TextureFormat::RGB24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * 3;
            // Rows 0 to 7 are strongly red and rows 8 to 15 strongly blue, so swapped rows show up
            // clearly despite the lossy compression. The checks below use wide thresholds for the
            // same reason.
            p[0] = y < 8 ? 250 : 5;
            p[1] = 10;
            p[2] = y < 8 ? 5 : 250;
        }
    dynamic_array<uint8_t> file;
    ASSERT_TRUE(image.EncodeToJPG(file, 95));
    std::vector<uint8_t> bytes(file.begin(), file.end());
    // Decoded with flip: rows come back in the image's order.
    DecodedImage decoded = DecodeBytes<JpegImageDecoder>(bytes, TextureFormat::RGB24, true);
    ASSERT_FALSE(decoded.failed);
    EXPECT_GT(decoded.pixels[0], 200);
    EXPECT_LT(decoded.pixels[2], 50);
    // Byte 360 is the red value of the first pixel in row 15, the last one, which lies in the blue
    // half.
    EXPECT_LT(decoded.pixels[15 * 8 * 3], 50);
}

TEST(ImageFileEncoding, EXRChannelsPixelTypesAndCompression)
{
    struct Case
    {
        TextureFormat format;
        // Read against the expected columns: bit 1 selects float storage in place of half, 4 gives
        // RLE and 8 gives PIZ. The value 6 contains 4 as well, yet ZIP is expected.
        int flags;
        int channels;
        int pixelType;
        int compression;
    } cases[] = {
        {TextureFormat::RGBAFloat, 0, 4, TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_NONE},
        {TextureFormat::RGBAHalf, 6, 4, TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_ZIP},
        {TextureFormat::RGBAFloat, 1 | 4, 4, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_RLE},
        {TextureFormat::RGBFloat, 8, 3, TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_PIZ},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Image source(4, 2, TextureFormat::RGBAFloat);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
            {
                float* p = reinterpret_cast<float*>(source.GetRowPtr(y)) + x * 4;
                // Small whole numbers, 0.5 and 0.25 are exact in half precision, so the checks
                // below can compare for equality even after half storage.
                p[0] = float(x);
                p[1] = float(y);
                p[2] = 0.5f;
                p[3] = 0.25f;
            }
        Image image(4, 2, c.format);
        image.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
        dynamic_array<uint8_t> file;
        ASSERT_TRUE(image.EncodeToEXR(file, c.flags));
        EXRVersion version;
        ASSERT_EQ(ParseEXRVersionFromMemory(&version, file.data(), file.size()), TINYEXR_SUCCESS);
        EXRHeader header;
        InitEXRHeader(&header);
        const char* error = nullptr;
        ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, file.data(), file.size(), &error), TINYEXR_SUCCESS);
        ASSERT_EQ(header.num_channels, c.channels);
        const char* names[] = {"A", "B", "G", "R"};
        for (int i = 0; i < c.channels; ++i)
        {
            // EXR stores channels in alphabetical order. With three channels the index starts at
            // 1, which skips A and leaves B, G, R.
            EXPECT_STREQ(header.channels[i].name, names[i + 4 - c.channels]);
            EXPECT_EQ(header.pixel_types[i], c.pixelType);
        }
        EXPECT_EQ(header.compression_type, c.compression);
        // The first file row is the image's last: R of row 0 of the file is x, G is 1.
        EXRImage exr;
        InitEXRImage(&exr);
        // Has to happen after the header is parsed and before the image is loaded: it makes
        // tinyexr widen half channels to float, so the planes can be read as float whatever the
        // file stores.
        for (int i = 0; i < c.channels; ++i)
            header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
        ASSERT_EQ(LoadEXRImageFromMemory(&exr, &header, file.data(), file.size(), &error), TINYEXR_SUCCESS);
        // Counting from the end finds G and R with or without alpha: planes 2 and 3 of A, B, G, R,
        // or 1 and 2 of B, G, R.
        const float* green = reinterpret_cast<const float*>(exr.images[c.channels - 2]);
        const float* red = reinterpret_cast<const float*>(exr.images[c.channels - 1]);
        EXPECT_EQ(green[0], 1.0f);
        EXPECT_EQ(red[3], 3.0f);
        FreeEXRImage(&exr);
        FreeEXRHeader(&header);
    }
}

namespace
{
// The writer called directly on float planes, rounding every value to half itself.
std::vector<uint8_t> WriterEncodesFloatPlanes(const ImageReference& image, int channels, int compression)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    const int sourceChannels = image.GetFormat() == TextureFormat::RGBFloat ? 3 : 4;
    std::vector<float> planes(size_t(width) * height * channels);
    // All planes share one allocation, each starting width * height floats after the previous one.
    // The vector must outlive the save call.
    unsigned char* pointers[4] = {};
    for (int c = 0; c < channels; ++c)
        pointers[c] = reinterpret_cast<unsigned char*>(planes.data() + size_t(width) * height * c);
    size_t i = 0;
    // Walks the image from its last row while i runs upwards, which puts the planes in file order.
    // The source index mirrors the channel: for four channels plane 0 (A) reads component 3, for
    // three channels plane 0 (B) reads component 2. An RGBA source with three channels simply
    // never has its alpha read.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x, ++i)
            for (int c = 0; c < channels; ++c)
                reinterpret_cast<float*>(pointers[c])[i] =
                    reinterpret_cast<const float*>(image.GetRowPtr(y))[x * sourceChannels + (channels - 1 - c)];
    EXRChannelInfo info[4] = {};
    const char* names[4] = {"A", "B", "G", "R"};
    int inputTypes[4], storedTypes[4];
    for (int c = 0; c < channels; ++c)
    {
        strcpy(info[c].name, names[c + 4 - channels]);
        // The input type describes the planes, the requested type describes the file. Their
        // difference is what makes tinyexr do the rounding to half.
        inputTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
        storedTypes[c] = TINYEXR_PIXELTYPE_HALF;
    }
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channels;
    // The header and the image borrow local arrays here, so they must not be passed to
    // FreeEXRHeader or FreeEXRImage, which would free memory that was never allocated on the heap.
    header.channels = info;
    header.pixel_types = inputTypes;
    header.requested_pixel_types = storedTypes;
    header.compression_type = compression;
    EXRImage exr;
    InitEXRImage(&exr);
    exr.num_channels = channels;
    exr.width = width;
    exr.height = height;
    exr.images = pointers;
    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exr, &header, &memory, &error);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    // tinyexr allocates the output with malloc, hence the copy followed by free. A failed save
    // reports size 0 and yields an empty vector.
    std::vector<uint8_t> bytes(memory, memory + size);
    free(memory);
    return bytes;
}

// Floats at every edge of the rounding to half: ties and their neighbours in the normal range,
// around the least normal and through the subnormals, past the largest half, float subnormals,
// signed zeros, infinities and NaNs with payloads.
std::vector<uint32_t> HalfRoundingEdgeBits()
{
    // Some landmarks: 0x477FE000 is 65504, the largest half; 0x477FF000 is 65520, halfway to the
    // next step; 0x38800000 is 2^-14, the least normal half; 0x33000000 is 2^-25, half of the
    // smallest subnormal.
    std::vector<uint32_t> bits = {0x00000000, 0x00000001, 0x007FFFFF, 0x7F800000, 0x7F800001, 0x7FC00000, 0x7FFFFFFF,
                                  0x7F812345, 0x477FE000, 0x477FEFFF, 0x477FF000, 0x477FF001, 0x47800000, 0x7F7FFFFF,
                                  0x387FFFFF, 0x387FF000, 0x387FEFFF, 0x38800000, 0x33000000, 0x32FFFFFF, 0x33000001,
                                  0x337FFFFF, 0x33800000, 0x3F800000, 0x3F801000, 0x3F802000, 0x3F803000, 0x3F800FFF};
    // Each exponent from below the half subnormals to past the halves, with mantissas around
    // the rounding points of the subnormal shifts and of the normal halves.
    const uint32_t mantissas[] = {0x000000, 0x000FFF, 0x001000, 0x001001, 0x002FFF, 0x003000, 0x7FEFFF, 0x7FF000, 0x7FFFFF,
                                  0x400000, 0x3FFFFF, 0x200000, 0x0FFFFF, 0x100000, 0x555555};
    // Biased exponents 95 to 145 stand for 2^-32 to 2^18, while normal halves cover 2^-14 to 2^15.
    for (uint32_t exponent = 95; exponent <= 145; ++exponent)
        for (uint32_t mantissa : mantissas)
            bits.push_back(exponent << 23 | mantissa);
    // The count is taken before the loop because the vector grows inside it; testing against
    // bits.size() would never end. Each value is then repeated with the sign bit set.
    const size_t positive = bits.size();
    for (size_t k = 0; k < positive; ++k)
        bits.push_back(bits[k] | 0x80000000u);
    return bits;
}
} // namespace

// Compares whole files byte for byte, so header, layout and compression have to agree with
// tinyexr's output as well as each rounded value.
TEST(ImageFileEncoding, EXRHalfFilesMatchTheWriterRoundingFloatsItself)
{
    const std::vector<uint32_t> edges = HalfRoundingEdgeBits();
    struct Case
    {
        TextureFormat format;
        int channels;
        // Widths 13 and 7 leave pixels over after groups of four in a row, 16 does not.
        int width;
        int compression;
    } cases[] = {
        {TextureFormat::RGBAFloat, 4, 13, TINYEXR_COMPRESSIONTYPE_NONE},
        {TextureFormat::RGBAFloat, 4, 16, TINYEXR_COMPRESSIONTYPE_ZIP},
        {TextureFormat::RGBFloat, 3, 7, TINYEXR_COMPRESSIONTYPE_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        const int sourceChannels = c.format == TextureFormat::RGBFloat ? 3 : 4;
        // Every edge value in every channel and lane, most groups of four pixels ordinary values
        // around one edge value, so that both the grouped and the one-by-one rounding are taken.
        const int values = int(edges.size()) * 2;
        // Rounds up so that the picture holds at least the wanted number of pixels: 3172 values at
        // width 16 need 199 rows.
        const int height = (values + c.width - 1) / c.width;
        Image image(c.width, height, c.format);
        for (int n = 0; n < c.width * height; ++n)
        {
            float* pixel = reinterpret_cast<float*>(image.GetRowPtr(n / c.width)) + (n % c.width) * sourceChannels;
            for (int k = 0; k < sourceChannels; ++k)
            {
                // The offset of 37 per channel gives the channels of one pixel different edge
                // values.
                const size_t index = size_t(n + k * 37) % edges.size();
                // Groups of four pixels alternate: 0 to 3 take edge values, 4 to 7 ordinary ones,
                // which start at 0.5 (0x3F000000) and stay below 8. The count runs on across rows,
                // so at width 13 the second row begins inside a group.
                uint32_t bits = (n / 4) % 2 == 0 ? edges[index] : 0x3F000000u + uint32_t(n * 4099 + k) % 0x02000000u;
                // Copies the bit pattern directly, which keeps NaN payloads as they are.
                std::memcpy(&pixel[k], &bits, 4);
            }
        }
        dynamic_array<uint8_t> ours;
        ASSERT_TRUE(image.EncodeToEXR(ours, c.compression == TINYEXR_COMPRESSIONTYPE_ZIP ? kEXRFlagCompressZIP : 0));
        const std::vector<uint8_t> writer = WriterEncodesFloatPlanes(image, c.channels, c.compression);
        // Must be an assertion that stops the test, since memcmp below reads writer.size() bytes
        // from both buffers.
        ASSERT_EQ(ours.size(), writer.size());
        EXPECT_TRUE(std::memcmp(ours.data(), writer.data(), writer.size()) == 0);
    }
    // A format without alpha goes through RGBA floats and keeps three of the four channels.
    Image bytes = PatternImage(11, 3, TextureFormat::RGB24);
    Image floats(11, 3, TextureFormat::RGBAFloat);
    floats.BlitImage(0, 0, bytes, 0, kImageBlitCopy, false);
    dynamic_array<uint8_t> ours;
    ASSERT_TRUE(bytes.EncodeToEXR(ours, 0));
    const std::vector<uint8_t> writer = WriterEncodesFloatPlanes(floats, 3, TINYEXR_COMPRESSIONTYPE_NONE);
    ASSERT_EQ(ours.size(), writer.size());
    EXPECT_TRUE(std::memcmp(ours.data(), writer.data(), writer.size()) == 0);
}

TEST(ImageFileDecoding, PNGFixturesDecodeToTheWrittenPixels)
{
    ASSERT_FALSE(ImageFixtureFolder().empty());
    DecodedImage plain = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgb.png"), TextureFormat::RGBA32, false);
    ASSERT_FALSE(plain.failed);
    ASSERT_EQ(plain.width, 5);
    ASSERT_EQ(plain.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            uint8_t want[4];
            FixturePixel(x, y, want);
            // The file has no alpha, so the formula's alpha is replaced by the opaque filler.
            want[3] = 255;
            EXPECT_EQ(0, memcmp(want, &plain.pixels[(y * 5 + x) * 4], 4)) << x << "," << y;
        }
    // The same pixels interlaced, and with the first file row last.
    EXPECT_EQ(DecodeBytes<PngImageDecoder>(ReadImageFixture("adam7.png"), TextureFormat::RGBA32, false).pixels, plain.pixels);
    DecodedImage flipped = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgb.png"), TextureFormat::RGBA32, true);
    // The first flipped row must equal the third plain row, which starts at byte 40 and is 20
    // bytes long.
    EXPECT_EQ(0, memcmp(&flipped.pixels[0], &plain.pixels[2 * 5 * 4], 5 * 4));

    // Byte orders of the three targets on a file with alpha.
    DecodedImage rgba = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgba.png"), TextureFormat::RGBA32, false);
    DecodedImage argb = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgba.png"), TextureFormat::ARGB32, false);
    DecodedImage bgra = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgba.png"), TextureFormat::BGRA32, false);
    uint8_t want[4];
    FixturePixel(2, 1, want);
    const size_t at = (1 * 5 + 2) * 4;
    EXPECT_EQ(rgba.pixels[at + 0], want[0]);
    EXPECT_EQ(rgba.pixels[at + 3], want[3]);
    EXPECT_EQ(argb.pixels[at + 0], want[3]);
    EXPECT_EQ(argb.pixels[at + 1], want[0]);
    EXPECT_EQ(bgra.pixels[at + 0], want[2]);
    EXPECT_EQ(bgra.pixels[at + 3], want[3]);
    // No alpha in the file: the filler goes first for ARGB32.
    DecodedImage argbNoAlpha = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgb.png"), TextureFormat::ARGB32, false);
    EXPECT_EQ(argbNoAlpha.pixels[at + 0], 255);
    EXPECT_EQ(argbNoAlpha.pixels[at + 1], want[0]);
}

TEST(ImageFileDecoding, GreyPaletteAndGammaFilesExpandToRGBA)
{
    for (const char* name : {"grey1.png", "grey2.png", "grey4.png", "grey8.png", "grey16.png"})
    {
        SCOPED_TRACE(name);
        DecodedImage grey = DecodeBytes<PngImageDecoder>(ReadImageFixture(name), TextureFormat::RGBA32, false);
        ASSERT_FALSE(grey.failed);
        // First pixel black, last white, grey channels equal, alpha opaque.
        EXPECT_EQ(grey.pixels[0], 0);
        // Pixel 14 is (4, 2), the last of the 15. Reaching 255 at each depth means that low-bit
        // greys are scaled to the full range.
        EXPECT_EQ(grey.pixels[14 * 4], 255);
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ(grey.pixels[i * 4], grey.pixels[i * 4 + 1]);
            EXPECT_EQ(grey.pixels[i * 4], grey.pixels[i * 4 + 2]);
            EXPECT_EQ(grey.pixels[i * 4 + 3], 255);
        }
    }
    DecodedImage greyAlpha = DecodeBytes<PngImageDecoder>(ReadImageFixture("greyalpha.png"), TextureFormat::RGBA32, false);
    ASSERT_FALSE(greyAlpha.failed);
    EXPECT_EQ(greyAlpha.pixels[(2 * 5 + 1) * 4 + 0], 60);
    EXPECT_EQ(greyAlpha.pixels[(2 * 5 + 1) * 4 + 3], 55);

    // Index (x + y) % 3 with alphas 0, 128 and opaque for the third entry.
    DecodedImage palette = DecodeBytes<PngImageDecoder>(ReadImageFixture("palette_trns.png"), TextureFormat::ARGB32, false);
    ASSERT_FALSE(palette.failed);
    const uint8_t alphaOfIndex[3] = {0, 128, 255};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(palette.pixels[(y * 5 + x) * 4], alphaOfIndex[(x + y) % 3]);

    DecodedImage gamma = DecodeBytes<PngImageDecoder>(ReadImageFixture("gama.png"), TextureFormat::RGBA32, false);
    DecodedImage plain = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgb.png"), TextureFormat::RGBA32, false);
    ASSERT_FALSE(gamma.failed);
    EXPECT_NE(gamma.pixels, plain.pixels);

    // Only a gamma chunk corrects: an sRGB chunk alone leaves the stored values as they are.
    DecodedImage srgb = DecodeBytes<PngImageDecoder>(ReadImageFixture("srgb.png"), TextureFormat::RGBA32, false);
    DecodedImage srgbGamma = DecodeBytes<PngImageDecoder>(ReadImageFixture("srgb_gama.png"), TextureFormat::RGBA32, false);
    ASSERT_FALSE(srgb.failed);
    ASSERT_FALSE(srgbGamma.failed);
    // Since srgb did not fail, its pixels are not empty, so this equality also shows that the
    // plain decode succeeded, which the inequality above does not.
    EXPECT_EQ(srgb.pixels, plain.pixels);
    EXPECT_EQ(srgbGamma.pixels, gamma.pixels);
}

TEST(ImageFileDecoding, DamagedAndOversizedPNGsFailCleanly)
{
    for (const char* name : {"bad_crc.png", "cut_idat.png", "wide.png"})
    {
        SCOPED_TRACE(name);
        DecodedImage result = DecodeBytes<PngImageDecoder>(ReadImageFixture(name), TextureFormat::RGBA32, false);
        EXPECT_TRUE(result.failed);
        EXPECT_TRUE(result.pixels.empty());
    }
    // 16385 wide: refused while the header is read, before any pixel memory exists.
    std::vector<uint8_t> wide = ReadImageFixture("wide.png");
    PngImageDecoder decoder;
    decoder.OpenMemory(wide.data(), wide.size());
    EXPECT_TRUE(decoder.HasFailed());
    EXPECT_EQ(decoder.GetWidth(), 0);
    EXPECT_EQ(decoder.GetHeight(), 0);
    // Empty input and a wrong target format.
    PngImageDecoder empty;
    empty.OpenMemory(nullptr, 0);
    EXPECT_TRUE(empty.HasFailed());
    EXPECT_EQ(empty.GetWidth(), 0);
    // Opening never sees the target format, so this failure comes from Decode.
    DecodedImage wrongFormat = DecodeBytes<PngImageDecoder>(ReadImageFixture("rgb.png"), TextureFormat::RGB24, false);
    EXPECT_TRUE(wrongFormat.failed);
}

// A 4 x 4 CMYK JPG, which libjpeg cannot turn into RGB.
std::vector<uint8_t> WriteCmykJpg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the compressor is created, because creation
    // already reports through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself. The pointer and size are final only after
    // jpeg_finish_compress, and the buffer stays with the caller, who frees it.
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = 4;
    info.image_height = 4;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Takes the file's colour space from in_color_space, so that must be set first; CMYK input is
    // then stored as CMYK.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of 4 pixels with 4 components each, written four times.
    uint8_t row[16] = {};
    for (int y = 0; y < 4; ++y)
    {
        JSAMPROW pointer = row;
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(memory, memory + size);
    jpeg_destroy_compress(&info);
    free(memory);
    return bytes;
}

TEST(ImageFileDecoding, JPGFixturesDecodeAndCMYKFails)
{
    ASSERT_FALSE(ImageFixtureFolder().empty());
    for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg", "restart.jpg", "truncated.jpg"})
    {
        SCOPED_TRACE(name);
        DecodedImage image = DecodeBytes<JpegImageDecoder>(ReadImageFixture(name), TextureFormat::RGB24, false);
        ASSERT_FALSE(image.failed);
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        // Top half (file order) red-ish, bottom half blue-ish (the grey file: bright, then dark).
        const uint8_t* top = &image.pixels[(2 * 16 + 4) * 3];
        // The grey file is only checked for equal red and blue. The truncated one must still
        // decode at full size, as libjpeg treats a premature end of data as a warning, but its
        // colours are not checked.
        if (strcmp(name, "grey.jpg") == 0)
            EXPECT_EQ(top[0], top[2]);
        else if (strcmp(name, "truncated.jpg") != 0)
        {
            EXPECT_GT(top[0], 150);
            EXPECT_LT(top[2], 100);
            const uint8_t* bottom = &image.pixels[(13 * 16 + 4) * 3];
            EXPECT_GT(bottom[2], 150);
        }
    }
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::ARGB32, TextureFormat::BGR24, TextureFormat::BGRA32})
    {
        DecodedImage image = DecodeBytes<JpegImageDecoder>(ReadImageFixture("baseline.jpg"), format, false);
        EXPECT_FALSE(image.failed) << int(format);
    }
    EXPECT_TRUE(DecodeBytes<JpegImageDecoder>(ReadImageFixture("baseline.jpg"), TextureFormat::Alpha8, false).failed);
    EXPECT_TRUE(DecodeBytes<JpegImageDecoder>(WriteCmykJpg(), TextureFormat::RGB24, false).failed);
    // A start-of-image marker followed by no valid marker, so no header can be read.
    EXPECT_TRUE(DecodeBytes<JpegImageDecoder>(std::vector<uint8_t>{0xFF, 0xD8, 0x00}, TextureFormat::RGB24, false).failed);
}

TEST(ImageFileDecoding, ErrorImageIsARedQuestionMarkOnWhite)
{
    uint8_t pixels[kErrorImageBytes];
    WriteErrorImage(pixels);
    // Red and white both have a red value of 255, so the green byte tells them apart.
    auto isRed = [&](int x, int y) { return pixels[(y * 8 + x) * 3 + 1] == 0; };
    int red = 0;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(pixels[i * 3], 255);
        red += isRed(i % 8, i / 8);
    }
    // The sum is 20 of the 64 pixels. A count alone would accept any arrangement, so the single
    // pixels below pin the shape.
    EXPECT_EQ(red, 2 + 2 + 2 + 2 + 4 + 4 + 4);
    EXPECT_TRUE(isRed(3, 0) && isRed(4, 1) && isRed(5, 4) && isRed(1, 6) && isRed(2, 7) && isRed(5, 7));
    EXPECT_FALSE(isRed(3, 2) || isRed(1, 7) || isRed(6, 7));
}
} // namespace
