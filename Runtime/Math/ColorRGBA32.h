#pragma once
// A colour as four bytes r, g, b, a in that memory order, so read as one little-endian u32 r is
// the lowest byte. Stored under the type name "ColorRGBA", version 2, as that u32 in the single
// field "rgba" (version 1 of the name is the four-float colour).
#include <cstdint>
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/ColorRGBAf.h"

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // Each channel converted with FloatToByteChannel.
    explicit ColorRGBA32(const ColorRGBAf& c);

    constexpr uint32_t GetUInt32() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    static constexpr ColorRGBA32 FromUInt32(uint32_t v) { return ColorRGBA32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)); }
    constexpr bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    // Each byte divided by 255.
    explicit operator ColorRGBAf() const;

    DECLARE_SERIALIZE_BLITTABLE(ColorRGBA)
};
static_assert(sizeof(ColorRGBA32) == 4, "stored as one u32");

template<class TransferFunction>
void ColorRGBA32::Transfer(TransferFunction& transfer)
{
    // In a file the word's bytes are r, g, b, a in either byte order. A kind of the other byte
    // order reverses the word as a number, so it is reversed here too, before and after: the
    // bytes keep their file order. Writing leaves the value unchanged; reading replaces it.
    bool swapped = false;
    if constexpr (requires { transfer.IsSwappingBytes(); })
        swapped = transfer.IsSwappingBytes();
    uint32_t rgba = swapped ? ByteSwap32(GetUInt32()) : GetUInt32();
    transfer.SetVersion(2);
    TRANSFER(rgba);
    *this = FromUInt32(swapped ? ByteSwap32(rgba) : rgba);
}

// A float channel as a byte: ⌊clamp(c, 0, 1)·255 + 0.5⌋. NaN gives 0: a float-to-integer
// conversion of NaN is undefined, and a plain min/max clamp lets NaN through.
inline uint8_t FloatToByteChannel(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

inline ColorRGBA32::ColorRGBA32(const ColorRGBAf& c)
    : r(FloatToByteChannel(c.r)), g(FloatToByteChannel(c.g)), b(FloatToByteChannel(c.b)), a(FloatToByteChannel(c.a)) {}

inline ColorRGBA32::operator ColorRGBAf() const
{
    return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
