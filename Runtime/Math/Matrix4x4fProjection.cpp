// The projection members of Matrix4x4f and their inverse.
#include "Runtime/Math/Matrix4x4f.h"
#include <cmath>
#include "Runtime/Math/Projection.h"

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians, in exactly this order of rounding.
    float halfAngle = ((fovyDegrees * 0.5f) / 360.0f) * 2.0f * 3.1415927f;
    // The cotangent is the y scale. For 90 degrees and aspect 2, the half angle is π/4, the
    // cotangent is about 1 and the x scale about 0.5.
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // This must follow SetPerspectiveCotan, which clears the matrix and writes the same scale to x
    // and y.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    // With near 1 and far 3 these two are -2 and -3. A point at z = -1 gets depth 2 - 3 = -1 with
    // w = 1, and one at z = -3 gets 6 - 3 = 3 with w = 3, which divides to +1.
    Get(2, 2) = (zFar + zNear) / (zNear - zFar);
    Get(2, 3) = (2.0f * zNear) * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // Scale and offset map left to -1 and right to +1: for 0 and 4 they are 0.5 and -1.
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    // The off-centre shift sits in column 2, so it is multiplied by z and becomes constant after
    // the division by w = -z.
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 2) = (bottom + top) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

bool Matrix4x4f::IsOrthographicProjection() const
{
    return Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    if (IsOrthographicProjection())
    {
        // Orthographic x and y do not depend on depth, so just the two depth elements are
        // replaced.
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }
    // Recover the frustum on the old near plane and scale it to the new one.
    float width = 2.0f * oldNear / Get(0, 0);
    float height = 2.0f * oldNear / Get(1, 1);
    float k = newNear / oldNear;
    // x is right / width and x - 1 is left / width. For left -1, right 3 and near 1, width is 4
    // and x is 0.75; moving near to 2 gives -2 and 6, the same angles.
    float x = (Get(0, 2) + 1.0f) / 2.0f;
    float y = (Get(1, 2) + 1.0f) / 2.0f;
    return SetFrustum((x - 1.0f) * width * k, x * width * k, (y - 1.0f) * height * k, y * height * k, newNear, newFar);
}

FrustumExtents DecomposeProjection(const Matrix4x4f& m)
{
    FrustumExtents e;
    if (m.IsOrthographicProjection())
    {
        // Each plane is found by solving scale * value + offset = ±1, with the sign of z turned
        // because the view looks down -z.
        e.zFar = (m.Get(2, 3) - 1.0f) / m.Get(2, 2);
        e.zNear = (m.Get(2, 3) + 1.0f) / m.Get(2, 2);
        e.left = (-1.0f - m.Get(0, 3)) / m.Get(0, 0);
        e.right = (1.0f - m.Get(0, 3)) / m.Get(0, 0);
        e.bottom = (-1.0f - m.Get(1, 3)) / m.Get(1, 1);
        e.top = (1.0f - m.Get(1, 3)) / m.Get(1, 1);
        return e;
    }
    // The near distance comes first because the four side planes are measured on it. Depth
    // elements -2 and -3 give near -3 / -3 = 1 and far -3 / -1 = 3.
    e.zNear = m.Get(2, 3) / (m.Get(2, 2) - 1.0f);
    e.zFar = m.Get(2, 3) / (m.Get(2, 2) + 1.0f);
    e.left = (m.Get(0, 2) - 1.0f) * e.zNear / m.Get(0, 0);
    e.right = (m.Get(0, 2) + 1.0f) * e.zNear / m.Get(0, 0);
    e.bottom = (m.Get(1, 2) - 1.0f) * e.zNear / m.Get(1, 1);
    e.top = (m.Get(1, 2) + 1.0f) * e.zNear / m.Get(1, 1);
    return e;
}
