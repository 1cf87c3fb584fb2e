#pragma once
// The 2D engine's value records: vectors, small matrices, rotations, transforms and sweeps.
// Single precision, radians, world units; plain values copied freely.
#include <cmath>

#include "External/Physics2DKit/Common.h"

namespace Physics2DKit
{
struct b2Vec2
{
    float x, y;

    b2Vec2() = default;
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero() { x = 0.0f; y = 0.0f; }
    void Set(float xIn, float yIn) { x = xIn; y = yIn; }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    void operator+=(const b2Vec2& v) { x += v.x; y += v.y; }
    void operator-=(const b2Vec2& v) { x -= v.x; y -= v.y; }
    void operator*=(float a) { x *= a; y *= a; }
    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // The vector turned by +90 degrees.
    b2Vec2 Skew() const { return b2Vec2(-y, x); }

    // Returns the former length. A vector shorter than epsilon is left as it was and 0 comes back,
    // so that callers can test for a direction without dividing by nearly zero.
    float Normalize()
    {
        const float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        return length;
    }
};

// The start value of sums.
constexpr b2Vec2 b2Vec2_zero(0.0f, 0.0f);

struct b2Vec3
{
    float x, y, z;

    b2Vec3() = default;
    constexpr b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    void SetZero() { x = 0.0f; y = 0.0f; z = 0.0f; }
    void Set(float xIn, float yIn, float zIn) { x = xIn; y = yIn; z = zIn; }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v) { x += v.x; y += v.y; z += v.z; }
    void operator-=(const b2Vec3& v) { x -= v.x; y -= v.y; z -= v.z; }
    void operator*=(float s) { x *= s; y *= s; z *= s; }
};

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x + b.x, a.y + b.y); }
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x - b.x, a.y - b.y); }
inline b2Vec2 operator*(float s, const b2Vec2& a) { return b2Vec2(s * a.x, s * a.y); }
inline bool operator==(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const b2Vec2& a, const b2Vec2& b) { return a.x != b.x || a.y != b.y; }
inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline b2Vec3 operator*(float s, const b2Vec3& a) { return b2Vec3(s * a.x, s * a.y, s * a.z); }

inline float b2Dot(const b2Vec2& a, const b2Vec2& b) { return a.x * b.x + a.y * b.y; }
inline float b2Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }
inline b2Vec2 b2Cross(const b2Vec2& a, float s) { return b2Vec2(s * a.y, -s * a.x); }
inline b2Vec2 b2Cross(float s, const b2Vec2& a) { return b2Vec2(-s * a.y, s * a.x); }
inline float b2Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b) { return (a - b).LengthSquared(); }

template<class T>
inline T b2Abs(T a) { return a > T(0) ? a : -a; }
inline b2Vec2 b2Abs(const b2Vec2& a) { return b2Vec2(b2Abs(a.x), b2Abs(a.y)); }
template<class T>
inline T b2Min(T a, T b) { return a < b ? a : b; }
template<class T>
inline T b2Max(T a, T b) { return a > b ? a : b; }
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Min(a.x, b.x), b2Min(a.y, b.y)); }
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Max(a.x, b.x), b2Max(a.y, b.y)); }
template<class T>
inline T b2Clamp(T a, T low, T high) { return b2Max(low, b2Min(a, high)); }
template<class T>
inline void b2Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Column matrices.
struct b2Mat22
{
    b2Vec2 ex, ey;

    b2Mat22() = default;
    constexpr b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}
    constexpr b2Mat22(float a11, float a12, float a21, float a22) : ex(a11, a21), ey(a12, a22) {}

    void SetIdentity() { ex.Set(1.0f, 0.0f); ey.Set(0.0f, 1.0f); }
    void SetZero() { ex.SetZero(); ey.SetZero(); }
    // A singular matrix gives the zero matrix: the determinant is inverted only when non-zero.
    b2Mat22 GetInverse() const
    {
        const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Mat22(det * d, -det * b, -det * c, det * a);
    }
};

struct b2Mat33
{
    b2Vec3 ex, ey, ez;

    b2Mat33() = default;
    constexpr b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    void SetZero() { ex.SetZero(); ey.SetZero(); ez.SetZero(); }
    // The solvers and inverses below use 1/det when det is not zero and 0 otherwise, so a
    // singular matrix yields zero results instead of infinities.
    // The joint solvers call these in every velocity iteration, so they are inline.
    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* M) const;
    void GetSymInverse33(b2Mat33* M) const;
};

inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }
inline b2Vec2 b2MulT(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(b2Dot(v, A.ex), b2Dot(v, A.ey)); }
inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v) { return v.x * A.ex + v.y * A.ey + v.z * A.ez; }
inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }

// A singular system gives the zero solution: the determinant is inverted only when non-zero.
__attribute__((always_inline)) inline b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    det = det != 0.0f ? 1.0f / det : det;
    return b2Vec3(det * b2Dot(b, b2Cross(ey, ez)), det * b2Dot(ex, b2Cross(b, ez)), det * b2Dot(ex, b2Cross(ey, b)));
}

inline b2Vec2 b2Mat33::Solve22(const b2Vec2& b) const
{
    const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    det = det != 0.0f ? 1.0f / det : det;
    return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

// A rotation kept as its sine and cosine.
struct b2Rot
{
    float s, c;

    b2Rot() = default;
    explicit b2Rot(float angle) { Set(angle); }

    void Set(float angle)
    {
        // One evaluation gives both, so s and c always belong to the same angle.
        sincosf(angle, &s, &c);
    }
    void SetIdentity() { s = 0.0f; c = 1.0f; }
    float GetAngle() const { return std::atan2(s, c); }
};

inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}

// Translation then rotation.
struct b2Transform
{
    b2Vec2 p;
    b2Rot q;

    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity() { p.SetZero(); q.SetIdentity(); }
    void Set(const b2Vec2& position, float angle) { p = position; q.Set(angle); }
};

inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v) { return b2Mul(T.q, v) + T.p; }
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v) { return b2MulT(T.q, v - T.p); }
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B) { return b2Transform(b2Mul(A.q, B.p) + A.p, b2Mul(A.q, B.q)); }
// Aᵀ·B: B expressed in A's frame.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B) { return b2Transform(b2MulT(A.q, B.p - A.p), b2MulT(A.q, B.q)); }

// A body's motion over one step, about its centre of mass.
struct b2Sweep
{
    b2Vec2 localCenter;  // centre of mass in body space
    b2Vec2 c0, c;        // world centre at the start and end of the step
    float a0, a;         // angle at the start and end of the step
    float alpha0;        // fraction of the step already consumed, in [0, 1)

    // The body-origin transform at fraction beta of the step.
    void GetTransform(b2Transform* xf, float beta) const
    {
        xf->p = (1.0f - beta) * c0 + beta * c;
        const float angle = (1.0f - beta) * a0 + beta * a;
        xf->q.Set(angle);
        xf->p -= b2Mul(xf->q, localCenter);
    }

    // Moves the start of the sweep forward to fraction alpha of the step (alpha0 <= alpha < 1),
    // keeping its end: the remaining motion is then measured from that moment.
    void Advance(float alpha)
    {
        const float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    // Removes whole turns from both angles, so that long spins keep their precision.
    void Normalize()
    {
        const float twoPi = 6.2831855f;
        const float d = twoPi * std::floor(a0 * 0.15915494f);
        a0 -= d;
        a -= d;
    }
};
}
