#pragma once
// Converts an 8-bit YCbCr 4:2:0 picture (three planes, optional alpha) into RGBA32 pixels with
// the BT.601 limited-range coefficients in 6-bit fixed point. Runs of 8 pixels take a 16-byte
// vector path (SSSE3); the rest of a row, and rows narrower than 8, take the scalar path, which
// gives the same bytes.
#include <cstdint>

// An RGBA32 destination: bytes R, G, B, A per pixel.
struct RGBAImageView
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
};

struct YCbCrToRGBAConverter
{
    const uint8_t* luma = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    const uint8_t* alpha = nullptr;
    int32_t lumaStride = 0;
    int32_t cbStride = 0;
    int32_t crStride = 0;
    int32_t alphaStride = 0;
    bool hasAlpha = false;
    // Alpha from its own plane; when false (and hasAlpha) from the luma row's right half, the
    // luma rows then being twice the picture width.
    bool alphaInOwnPlane = false;
    // Row y takes chroma row (y + chromaRowOffset) / 2. A bottom-up view of an odd-height picture
    // starts on a row whose chroma row is its own, so it takes 1; everything else 0.
    int32_t chromaRowOffset = 0;

    // Filled from the destination at each conversion.
    uint8_t* destination = nullptr;
    int32_t destinationStride = 0;
    int32_t width = 0;
    int32_t height = 0;

    // Chroma pixel (x, y) is sample (x / 2, (y + chromaRowOffset) / 2): the chroma planes are half
    // the size.
    void Convert(const RGBAImageView& image);
    // The same with the scalar path alone (the vector path's reference).
    void ConvertScalar(const RGBAImageView& image);

private:
    void ConvertInto(const RGBAImageView& image, bool useVectorPath);
};
