#pragma once
// A rectangle by its minimum corner and size. Serialized as version 2 with "x", "y", "width",
// "height"; the version changes no byte, only the type tree and the JSON form.
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector2f.h"

struct Rectf
{
    float x, y, width, height;

    constexpr Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}
    constexpr bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    // The minimum edges belong to the rectangle, the maximum ones do not.
    constexpr bool Contains(const Vector2f& point) const { return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height; }

    DECLARE_SERIALIZE_BLITTABLE(Rectf)
};

template<class TransferFunction>
void Rectf::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(width);
    TRANSFER(height);
}
