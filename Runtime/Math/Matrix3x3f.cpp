/*
 * Builds, tests, multiplies and inverts 3x3 float matrices in place. The mutating calls return the
 * matrix itself so that they can be chained, except the two inversions, which return a success
 * flag. A 4x4 operand is cut down to its upper-left block before use. Inversion goes the other
 * way: the block is widened to 4x4, inverted there and copied back.
 */
#include "Runtime/Math/Matrix3x3f.h"
#include <cmath>
#include <utility>
#include "Runtime/Math/Matrix4x4f.h"

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    // The diagonal sits at r + 3 * r = 4r, so indices 0, 4 and 8 get the ones.
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    const Vector3f* columns[3] = {&c0, &c1, &c2};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    const Vector3f* rows[3] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    SetZero();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromEulerAngles(const Vector3f& radians)
{
    // The entries below are Ry * Rx * Rz multiplied out, so a column vector is turned about z
    // first, then x, then y.
    float cx = std::cos(radians.x), sx = std::sin(radians.x);
    float cy = std::cos(radians.y), sy = std::sin(radians.y);
    float cz = std::cos(radians.z), sz = std::sin(radians.z);

    Get(0, 0) = cy * cz + sy * sx * sz;
    Get(0, 1) = sy * sx * cz - cy * sz;
    Get(0, 2) = cx * sy;
    Get(1, 0) = cx * sz;
    Get(1, 1) = cx * cz;
    Get(1, 2) = -sx;
    Get(2, 0) = cy * sx * sz - sy * cz;
    Get(2, 1) = sy * sz + cy * sx * cz;
    Get(2, 2) = cy * cx;
    return *this;
}

bool Matrix3x3f::IsIdentity(float epsilon) const
{
    // The negated <= makes a NaN element fail the test; a plain > would let it pass.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(Get(r, c) - (r == c ? 1.0f : 0.0f)) <= epsilon))
                return false;
    return true;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1))
         - m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0))
         + m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

Matrix3x3f& Matrix3x3f::ScaleColumns(const Vector3f& scale)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float scalar)
{
    for (float& v : m_Data)
        v *= scalar;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    // The product is gathered in a temporary because each element needs a whole row of this and a
    // column of other; writing in place would spoil later sums, also when other is this matrix.
    Matrix3x3f result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = Get(r, 0) * other.Get(0, c) + Get(r, 1) * other.Get(1, c) + Get(r, 2) * other.Get(2, c);
    *this = result;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& other)
{
    return *this *= Matrix3x3f(other);
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m;
    m.SetIdentity();
    // With the corner 1 and zeros around the block, the 4x4 inverse holds the 3x3 inverse in its
    // upper-left block, so copying that block back is enough.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m.Get(r, c) = Get(r, c);
    bool success = m.InvertGeneral(m);
    FromMatrix4x4(m);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    // Transposing after a failure is harmless, since the all-zero matrix is its own transpose.
    bool success = Invert();
    Transpose();
    return success;
}
