/*
 * Provides four floats with indexing, exact comparison and a dot product.
 */
#pragma once
// Four floats: homogeneous points, plane equations, shader vectors. Serialized with the fields
// "x", "y", "z", "w".
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // i must be 0 to 3 and is not checked; the members have to stay adjacent and in this order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }

    DECLARE_SERIALIZE_BLITTABLE(Vector4f)
};

template<class TransferFunction>
void Vector4f::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
}

// For a plane (a, b, c, d) and a point with w = 1 this is ax + by + cz + d.
constexpr float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
