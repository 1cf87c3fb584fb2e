#pragma once
// The value conversions of the render-texture script calls, for tests.
#include <cstdint>

// Depth-buffer formats as scripts see them in bits: 0 none, 16, 24 with stencil.
int32_t DepthBitsOfFormat(int32_t format);
// Bits of 0 or less give no depth buffer, up to 16 the 16-bit format, more the 24-bit one.
int32_t DepthFormatOfBits(int32_t bits);
// A power of two in the sense of the size query: at most one bit set, so 0 counts too.
bool HasAtMostOneBit(int32_t value);
