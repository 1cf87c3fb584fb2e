#pragma once
// Pixel memory on the CPU: ImageReference is a copyable, non-owning view of a two-dimensional
// block of pixels in one texture format; Image is the same record owning its memory.
//
// Held formats: a record carries a pixel pointer only when its width and height are positive, its
// format is one the image code can hold (every uncompressed format except Alpha16 and
// Luminance8) and a row's bytes fit in 32 bits. Every constructor applies the test and stores null otherwise, while keeping the
// format, size and row bytes; every operation treats a record without pixels as empty.
#include <cstddef>
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

struct ColorRGBAf;
struct ColorRGBA32;
template<class T, size_t Align> class dynamic_array;

enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,
    kImageBlitPoint = 1,
    kImageBlitBilinear = 2,
    kImageBlitResample = 3,
};

bool IsValidImageFormatAndSize(int width, int height, TextureFormat format);

class ImageReference
{
public:
    ImageReference() = default;
    // Keeps the pointer only under the held-format test.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);
    // Row bytes from the format; no pixels.
    ImageReference(int width, int height, TextureFormat format);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Negative for a view that walks its parent's rows upwards.
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + int64_t(y) * m_RowBytes; }

    bool IsValidImage() const;
    bool NeedsReformat(int width, int height, TextureFormat format) const;
    // Same layout and the same row bytes x height bytes.
    bool IsEqual(const ImageReference& other) const;

    // A view of the rectangle, the origin clamped into the image and the far edges cut; computed
    // in 64 bits so that a rectangle near the 32-bit limit cannot wrap back inside.
    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Replicates the last used column and row over the rest of the image.
    void ExtendEdges(int usedWidth, int usedHeight);
    // Wraps (flag 0) or clamps each coordinate, then writes one pixel.
    void SetImagePixel(int x, int y, int clampX, int clampY, const ColorRGBAf& color);
    // Colour bytes times alpha / 255, for RGBA32 and ARGB32 only; other formats log "Unsupported".
    void PremultiplyAlpha();

    // The one door for copying, converting, scaling and flipping into this record (the
    // destination). With x or y not zero: a clipped copy at (x, y), whatever the mode. Modes 0 to 2
    // go to the blit core; kImageBlitResample scales through the resampler, via an intermediate
    // format when needed, in linear light (colorSpace 0) or sRGB (any other value). Modes outside
    // 0 to 3, records without pixels and format pairs without an intermediate do nothing.
    void BlitImage(int x, int y, const ImageReference& source, int colorSpace, ImageBlitMode mode, bool flip);
    // Resamples this record into the destination; both must have the same format, one of those
    // the resampler takes (Alpha8, RGB24, BGR24, RGBA32, BGRA32, ARGB32, the three float formats).
    void ScaleImage(ImageReference& destination, int colorSpace) const;
    void FlipImageY();
    void ClearImage(const ColorRGBA32& color, int channelMask);

    // Image files (rows reversed), appended to the output; true when bytes were produced. PNG
    // takes RGBA32 for formats with alpha and RGB24 otherwise, JPG RGB24, EXR the float channels
    // (half, or float with flag bit 0); other formats go through a scratch copy.
    [[nodiscard]] bool EncodeToPNG(dynamic_array<uint8_t, 16>& output) const;
    [[nodiscard]] bool EncodeToPNGFile(const char* path) const;
    [[nodiscard]] bool EncodeToJPG(dynamic_array<uint8_t, 16>& output, int quality) const;
    [[nodiscard]] bool EncodeToEXR(dynamic_array<uint8_t, 16>& output, int flags) const;

protected:
    TextureFormat m_Format = TextureFormat::None;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    // Allocates row bytes x height + 16 bytes under "NewDelete", the 16-byte tail zeroed; owns
    // nothing when the size or format fails the held-format test (a row too long for 32 bits is
    // refused with an error).
    Image(int width, int height, TextureFormat format);
    // As above, then copies the source pixels (a view with the given row bytes) into the image.
    Image(int width, int height, int sourceRowBytes, TextureFormat format, const void* sourcePixels);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Takes over the other image's block.
    Image(Image&& other);

    // Changes the layout; keeps the block when the new layout fits (exactly, with the exact flag).
    // Contents are not preserved when a new block is allocated.
    void ReformatImage(int width, int height, TextureFormat format, bool exact = false);
    void CopyFrom(const ImageReference& other, bool exact = false);
    // Blits the current content into a new block of the new size and format.
    void ConvertTo(int width, int height, TextureFormat format, ImageBlitMode mode);
    void ConvertToIfDifferent(int width, int height, TextureFormat format, ImageBlitMode mode);

private:
    void Allocate();
    void Free();
};

// Byte counts of images and mip chains; 64-bit so that large chains cannot wrap.
int64_t CalculateImageSize(int width, int height, TextureFormat format);
int CalculateMipMapCount3D(int width, int height, int depth);
int64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levelCount);
int64_t CalculateImageFullMipMapSize(int width, int height, TextureFormat format);
int64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, int level);

// Copies the packed blocks of a compressed image to the start of each block row of a larger
// destination; with zeroFill the rest of the destination is zeroed.
void PadCompressedImageData(TextureFormat format, const void* source, int sourceWidth, int sourceHeight,
                            void* destination, int destinationWidth, int destinationHeight, bool zeroFill);
// Each DXT1 block becomes a DXT5 block with an opaque alpha block in front.
void ConvertDXT1BlocksToDXT5(const void* source, int width, int height, void* destination, int destinationWidth);

// Whole-image utilities.
void ConvertPixelRow(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int count);
void ConvertToRGBA32(const void* source, TextureFormat format, void* destination, int width, int height, int destinationRowBytes);
void ScaleColorByAlpha32(int width, int height, void* pixels, int rowBytes, TextureFormat format, float factor);
void SetAlphaChannel32(int width, int height, void* pixels, int rowBytes, TextureFormat format, uint8_t value);
void CopyRedToAlpha32(int width, int height, void* pixels, int rowBytes, TextureFormat format);
