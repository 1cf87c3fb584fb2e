#pragma once
// Plain value records of the physics kit. They carry no behaviour beyond what the kit's callers
// need to build poses; the engine converts its own math records to these at the boundary.
#include <cmath>

namespace pk
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// A rotation as a unit quaternion (x, y, z imaginary, w real).
struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
};

// A rigid pose: rotation then translation.
struct Transform
{
    Quat q;
    Vec3 p;
    constexpr Transform() = default;
    constexpr explicit Transform(const Vec3& position) : p(position) {}
    constexpr Transform(const Vec3& position, const Quat& rotation) : q(rotation), p(position) {}
    // Finite and with a rotation that can be normalised: what every pose input must be.
    bool isValid() const
    {
        if (!q.isFinite() || !p.isFinite())
            return false;
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        return lengthSquared > 1e-6f && std::isfinite(lengthSquared);
    }
};
} // namespace pk
