#pragma once
// A point, direction or scale in 3D. Serialized with the fields "x", "y", "z".
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }

    DECLARE_SERIALIZE_BLITTABLE(Vector3f)
};

template<class TransferFunction>
void Vector3f::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
}

constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
constexpr Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
constexpr Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
// The compiler's own square root keeps <cmath> out of this widely included header.
inline float Magnitude(const Vector3f& v) { return __builtin_sqrtf(Dot(v, v)); }
// √(x² + y² + z²); the name scripts and the rotation helpers use.
inline float Vector3Magnitude(const Vector3f& v) { return Magnitude(v); }
constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// v divided by its length; a zero vector gives non-finite components.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
