/*
 * Provides a pair of floats with exact comparison, component-wise arithmetic and a dot product,
 * most of it usable in constant expressions.
 */
#pragma once
// A point or direction in 2D. Serialized with the fields "x", "y".
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // i must be 0 or 1 and is not checked. Indexing starts at x and counts on y following it
    // directly, so keep the members adjacent and in this order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }

    DECLARE_SERIALIZE_BLITTABLE(Vector2f)
};

template<class TransferFunction>
void Vector2f::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
}

constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
constexpr Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
constexpr float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
