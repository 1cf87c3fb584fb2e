#pragma once
// A colour as four floats r, g, b, a. Stored under the type name "ColorRGBA" with the fields
// "r", "g", "b", "a".
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }

    DECLARE_SERIALIZE_BLITTABLE(ColorRGBA)
};

template<class TransferFunction>
void ColorRGBAf::Transfer(TransferFunction& transfer)
{
    TRANSFER(r);
    TRANSFER(g);
    TRANSFER(b);
    TRANSFER(a);
}
