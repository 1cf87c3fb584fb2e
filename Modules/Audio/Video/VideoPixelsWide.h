#pragma once
// The video conversions' wide paths (4:2:0 pictures and YUYV captures): 32 pixels at a time in
// 256-bit vectors where the processor has them, else 16 in 128-bit ones, with the results the
// conversion tables give bit for bit (each table's fixed-point step is rewritten so that its
// products fit 16-bit lanes).
#include <cstdint>

enum class VideoPixelLayout
{
    kAlphaFirst, // ARGB bytes: alpha, red, green, blue
    kAlphaLast,  // RGBA bytes: red, green, blue, alpha
};

// Converts the leading pixels of two rows that share one row of chroma samples (one sample per
// two pixels, adjacent in memory). The alpha bytes keep what they held. Answers how many pixels
// of each row were written: a multiple of 16, at most width; the caller converts the rest.
int32_t ConvertYCbCrRowPairWide(const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* cb, const uint8_t* cr,
    uint8_t* pixelsTop, uint8_t* pixelsBottom, int32_t width, VideoPixelLayout layout);

// Converts the leading pixel pairs of one YUYV row (luma, cb, luma, cr) into ARGB bytes with
// opaque alpha. Answers how many pairs were written: a multiple of 8, at most pairs.
int32_t ConvertYuyvRowWide(const uint8_t* yuyv, uint8_t* pixels, int32_t pairs);
