#pragma once
// Dilation and downsampling of the albedo (four 8-bit channels) and emission (four halves) images
// rendered for a GI system, before they are handed to the kit. A texel is covered when its alpha
// is not zero. A dilation pass fills each uncovered texel with the alpha-weighted mean of the
// covered texels of its clipped 3 x 3 block (only those of its own chart when a chart map of the
// image's size is given; a map of another size is not used); a downsampling step halves the size
// with a 2 x 2 box filter (8-bit means round down). Odd sizes keep their last row and column:
// the result is (n + 1) / 2 texels and the missing neighbour repeats the last one.
#include <cstdint>

class ImageReference;
struct GIChartMap;

// Dilates, downsamples and writes the image's final texels to destination; the image is not
// changed.
void PostProcessAlbedoImage(const ImageReference& image, int32_t downsampleSteps, int32_t dilationPasses, void* destination, const GIChartMap* chartMap);
void PostProcessEmissionImage(const ImageReference& image, int32_t downsampleSteps, int32_t dilationPasses, void* destination, const GIChartMap* chartMap);
// With postProcess, the post-processing above; otherwise a copy of width x height texels.
void WriteAlbedoImage(const ImageReference& image, void* destination, int32_t downsampleSteps, int32_t dilationPasses, bool postProcess, const GIChartMap* chartMap);
void WriteEmissionImage(const ImageReference& image, void* destination, int32_t downsampleSteps, int32_t dilationPasses, bool postProcess, const GIChartMap* chartMap);

// One dilation pass from source into destination, then the two pointers are swapped so that
// source holds the result. pitch is in texels.
void DilateRGBA8(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t pitch, const GIChartMap* chartMap);
void DilateRGBAHalf(uint16_t*& source, uint16_t*& destination, int32_t width, int32_t height, int32_t pitch, const GIChartMap* chartMap);
// One 2 x 2 step in place; the result has pitch (pitch + 1) / 2.
void DownsampleRGBA8(uint8_t* texels, int32_t width, int32_t height, int32_t pitch);
void DownsampleRGBAHalf(uint16_t* texels, int32_t width, int32_t height, int32_t pitch);
// In every covered texel each colour byte v becomes the integer part of 255 x (v / 255)^(1/gamma).
void ApplyGammaRGBA8(uint8_t* texels, int32_t width, int32_t height, int32_t pitch, float gamma);
