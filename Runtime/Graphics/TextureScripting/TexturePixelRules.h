#pragma once
// The size and range rules of the texture script calls, apart from the binding glue for tests.
#include <cstdint>

// The side of mip level `mip` of a side of `side` pixels: side >> mip, at least `minimum`. Levels
// outside 0..31 would shift by an undefined amount: they size nothing (0), and the pixel operation
// then reports the level.
int32_t MipSide(int32_t side, int32_t mip, int32_t minimum = 1);

// The smallest mip side a format keeps: 4 for the 4x4 block formats, 16 and 8 for the formats
// with larger blocks, 1 for every other format.
int32_t MinimumMipSizeForFormat(int32_t format);

// Whether an array of `length` colours holds a block of width x height: the area, taken in 64
// bits, lies between 0 and 2^31 - 1 and is not above the length. The texture checks the sides.
bool BlockFitsInArray(int32_t width, int32_t height, int32_t length);

// A script's float coordinate as whole pixels, toward zero: NaN reads as 0 and values outside
// the 32-bit range saturate, so the texture's own range checks see a defined value.
int32_t PixelCoordinateOf(float value);
