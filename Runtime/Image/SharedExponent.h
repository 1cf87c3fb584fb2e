#pragma once
// Packing of float RGB into one 32-bit shared-exponent texel: 9-bit mantissas of red (bits 0-8),
// green (9-17) and blue (18-26) with one 5-bit exponent (27-31), bias 15.
#include <cstdint>

// Values above 0 capped at 65408 (511/512 x 2^16); 0, negative values and NaN give 0.
float ClampRGB9E5(float value);
// Writes all 32 bits of the destination word.
void PackRGB9E5(float r, float g, float b, uint32_t& destination);
