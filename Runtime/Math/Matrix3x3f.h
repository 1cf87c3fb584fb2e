#pragma once
// A 3x3 float matrix for normal transforms and other linear-only work. Column-major like
// Matrix4x4f: the element in row r and column c is m_Data[r + 3 * c].
#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9];

    Matrix3x3f() = default;
    // The upper-left 3x3 block (rotation and scale, no translation).
    explicit Matrix3x3f(const Matrix4x4f& m) { FromMatrix4x4(m); }
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + 3 * column]; }
    float Get(int row, int column) const { return m_Data[row + 3 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    // this * v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(Get(0, 0) * v.x + Get(0, 1) * v.y + Get(0, 2) * v.z,
                        Get(1, 0) * v.x + Get(1, 1) * v.y + Get(1, 2) * v.z,
                        Get(2, 0) * v.x + Get(2, 1) * v.y + Get(2, 2) * v.z);
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2);
    Matrix3x3f& SetRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2);
    // The vector on the diagonal, 0 elsewhere.
    Matrix3x3f& SetScale(const Vector3f& scale);
    // R = Ry(y) * Rx(x) * Rz(z), angles in radians.
    Matrix3x3f& SetFromEulerAngles(const Vector3f& radians);

    // True when every diagonal element is within epsilon of 1 and every other within epsilon of 0.
    bool IsIdentity(float epsilon) const;
    float GetDeterminant() const;

    // Column c times component c: this = this * diagonal(scale).
    Matrix3x3f& ScaleColumns(const Vector3f& scale);
    Matrix3x3f& Transpose();
    Matrix3x3f& operator*=(float scalar);
    // this = this * other.
    Matrix3x3f& operator*=(const Matrix3x3f& other);
    // this = this * (upper-left 3x3 of other).
    Matrix3x3f& operator*=(const Matrix4x4f& other);

    // Inverts through the general 4x4 inversion of this matrix with a 1 in the corner and returns
    // its success flag. A singular matrix fails and becomes all zeros, as that inversion leaves it.
    bool Invert();
    // As Invert, but stores the inverse transposed: the matrix that transforms normals.
    bool InvertTranspose();
};
