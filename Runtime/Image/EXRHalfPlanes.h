#pragma once
// The half planes an EXR file of half channels is written from. The file writer rounds float
// channels itself, one value at a time; the encoder hands it halves rounded here the same way,
// in the same pass that splits the pixels into planes, so that the writer only copies them.
#include <cstddef>
#include <cstdint>

// The half the EXR writer stores for a float: the nearest, ties away from zero (down to the least
// half subnormal); a float subnormal becomes a signed zero, a value past the largest half an
// infinity, and every NaN the one quiet NaN 0x7E00 with its sign.
uint16_t FloatToEXRHalf(float value);

// Rounds one row of `width` pixels of `sourceChannels` floats (3 or 4) into the planes from
// `index` on: plane c takes the row's channel sourceChannelOf[c], for `channels` planes (3 or 4).
void SplitRowIntoHalfPlanes(const float* row, int width, int sourceChannels, int channels, const int* sourceChannelOf,
                            uint16_t* const* planes, size_t index);
