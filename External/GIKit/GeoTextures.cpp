// RGBX textures and the half-precision converters.
#include "External/GIKit/GeoTextures.h"
#include <cstring>

namespace Geo
{
// Keeps an image of 32-bit pixels in kit memory, moves it to and from streams, and converts
// between half and single floats by their bits. A stream holds width and height as two 32-bit
// integers, then the raw pixels. Load and Resize drop the old image first, so a failed call leaves
// an empty texture, not the former one.
GeoRGBXTexture::~GeoRGBXTexture()
{
    Clear();
}

void GeoRGBXTexture::Release()
{
    // The object goes back to the kit allocator, so it must have come from there, and nothing may
    // touch it afterwards.
    GeoDelete(this);
}

void GeoRGBXTexture::Clear()
{
    GEO_FREE(m_Pixels);
    m_Pixels = nullptr;
    m_Width = 0;
    m_Height = 0;
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    Clear();
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    // A zero width or height succeeds without a pixel block, and both dimensions are still stored.
    if (bytes != 0)
    {
        m_Pixels = static_cast<uint32_t*>(GEO_ALLOC(bytes, 16));
        if (m_Pixels == nullptr)
            return false;
        memset(m_Pixels, 0, bytes);
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream& stream, uint64_t available)
{
    Clear();
    int32_t size[2];
    if (stream.Read(size, sizeof(int32_t), 2) != 2 || !stream.IsOk())
        return false;
    int32_t width = size[0], height = size[1];
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The available bytes include the 8 of the header just read, so a 2 x 2 image needs 24.
    // Testing before Resize keeps a corrupt size from causing a large allocation.
    if (available < 8 || count * 4u > available - 8)
        return false;
    if (!Resize(width, height))
        return false;
    if (count != 0 && stream.Read(m_Pixels, 4, count) != count)
    {
        Clear();
        return false;
    }
    if (!stream.IsOk())
    {
        Clear();
        return false;
    }
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    int32_t size[2] = {m_Width, m_Height};
    if (stream.Write(size, sizeof(int32_t), 2) != 2)
        return false;
    uint64_t count = static_cast<uint64_t>(m_Width) * static_cast<uint64_t>(m_Height);
    // An image without pixels is saved as its header alone, which Load accepts.
    return count == 0 || stream.Write(m_Pixels, 4, count) == count;
}

float HalfToFloat(uint16_t half)
{
    uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Normalise the subnormal: shift until the hidden bit appears.
            int32_t shift = 0;
            // The smallest half, 0x0001, shifts 10 times and gets exponent 113 - 10 = 103, which
            // is 2^-24.
            while ((mantissa & 0x400u) == 0)
            {
                mantissa <<= 1;
                ++shift;
            }
            mantissa &= 0x3ffu;
            bits = sign | (static_cast<uint32_t>(127 - 15 + 1 - shift) << 23) | (mantissa << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xffu);
    uint32_t mantissa = bits & 0x7fffffu;
    const uint16_t infinity = 0x7c00u;
    if (exponent == 255)
        return sign | infinity;  // infinity, and NaN too
    // Moves the exponent from bias 127 to bias 15: 1.0 has 127, becomes 15 and ends as 0x3c00.
    int32_t halfExponent = exponent - 127 + 15;
    if (halfExponent >= 31)
        return sign | infinity;
    if (halfExponent >= 1)
    {
        // Half a unit of the last kept bit, then cut: a carry may raise the exponent.
        uint32_t rounded = ((static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13)) + ((mantissa >> 12) & 1u);
        // The carry can run into infinity: 65520 gives 0x7bff plus 1, which is 0x7c00.
        return sign | static_cast<uint16_t>(rounded >= infinity ? infinity : rounded);
    }
    // Too small for a normal half, so the mantissa is shifted into a subnormal. At shift 24 the
    // value 2^-25 still rounds up to 0x0001; anything smaller becomes a zero that keeps its sign.
    int32_t shift = 14 - halfExponent;
    if (shift > 24)
        return sign;
    uint32_t full = mantissa | 0x800000u;
    // With the hidden bit restored, half of the last kept unit is added before the cut. A carry to
    // 0x400 is correct as it stands: it is the smallest normal half.
    return sign | static_cast<uint16_t>((full + (1u << (shift - 1))) >> shift);
}
}  // namespace Geo
