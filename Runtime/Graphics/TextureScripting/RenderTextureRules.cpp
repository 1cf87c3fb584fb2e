/*
 * Converts depth formats to bits and back, and tests sizes for a single set bit, without any
 * state.
 */
#include "Runtime/Graphics/TextureScripting/RenderTextureRules.h"

int32_t DepthBitsOfFormat(int32_t format)
{
    return format == 0 ? 0 : (format == 1 ? 16 : 24);
}

int32_t DepthFormatOfBits(int32_t bits)
{
    return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2);
}

bool HasAtMostOneBit(int32_t value)
{
    // Unsigned, so that 0 - 1 is defined and 0 passes.
    const uint32_t bits = uint32_t(value);
    return (bits & (bits - 1u)) == 0;
}
