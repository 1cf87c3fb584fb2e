#pragma once
// A 4x4 float matrix, column-major: the element in row r and column c is m_Data[r + 4 * c].
// Vectors are columns transformed as M * v, so the first three columns are the images of the
// axes and column 3 holds the translation. "Affine" below means the last row is taken to be
// 0, 0, 0, 1 whatever it holds: the upper-left 3x3 block L is the linear part, column 3 the
// translation t. Serialized as the sixteen floats "e00" to "e33" ("e", row, column) in memory
// order, so arrays of matrices are one copy.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Vector3f;
struct Quaternionf;
struct Matrix3x3f;

struct Matrix4x4f
{
    float m_Data[16];

    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& m) { SetFromMatrix3x3(m); }

    float& Get(int row, int column) { return m_Data[row + 4 * column]; }
    float Get(int row, int column) const { return m_Data[row + 4 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    // Construction: each writes all sixteen elements.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    // L = m, t = 0, last row 0, 0, 0, 1.
    Matrix4x4f& SetFromMatrix3x3(const Matrix3x3f& m);
    // Columns 0, 1, 2 = a, b, c.
    Matrix4x4f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Rows 0, 1, 2 of L = a, b, c.
    Matrix4x4f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& position, const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // SetTR, then the first three columns scaled by s.x, s.y, s.z.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of SetTR(position, rotation) for a unit rotation.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    // L turns the unit vector from onto the unit vector to.
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // Projections (OpenGL clip space: view looks down -z, depth -1 at near to +1 at far). None
    // checks its arguments: degenerate ranges give infinities or NaNs.
    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    // cotangent: of half the field of view; equal x and y scale.
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Moves the near and far planes of this projection; oldNear is the near plane it was built
    // with, so the frustum's angles and off-centre shift stay.
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);
    // Orthographic when the last row is exactly 0, 0, 0, 1 (NaN there counts as perspective).
    bool IsOrthographicProjection() const;

    // this = this * other (other acts first on vectors), computed a column at a time with
    // four-wide arithmetic in the order of the scalar sum over k = 0..3. Safe when other is this.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    // this = this * scale(s): all four rows of columns 0, 1, 2 scaled.
    Matrix4x4f& Scale(const Vector3f& scale);
    // this = this * translation(t).
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& Transpose();
    // The 24-term expansion in double precision, rounded to float.
    float GetDeterminant() const;

    // Writes the inverse into out (Gauss-Jordan elimination with partial pivoting) and returns
    // true. Only an exactly zero pivot fails: out becomes sixteen zeros and the answer is false;
    // a NaN pivot passes. The whole input is read before out is written, so out may be this.
    [[nodiscard]] bool InvertGeneral(Matrix4x4f& out) const;
    // The inverse of this affine matrix (last row ignored; out's last row is 0, 0, 0, 1). Fails
    // with sixteen zeros when det(L)² < 1e-25. out must not be this matrix.
    [[nodiscard]] bool InvertAffine(Matrix4x4f& out) const;

    // Every element within tolerance of the identity's.
    bool IsIdentity(float tolerance = 1e-5f) const;
    // Last row 0, 0, 0, ±1 (NaN fails).
    bool ValidTRS() const;

    // The rotation factor of the upper-left 3x3 block's singular value decomposition, as a unit
    // quaternion: the rotation of a matrix carrying any scale, skew or mirror. Fixed cost.
    Quaternionf GetRotation() const;

    // Affine transforms of single vectors (the last row is not used, no division by w).
    Vector3f MultiplyPoint3(const Vector3f& v) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
    // out[i] = L * in[i] + t; out may be in; a count of 0 or less does nothing.
    void TransformPoints3x4(const Vector3f* in, Vector3f* out, int count) const;
    // As above, stepping both pointers by their strides in bytes.
    void TransformPointsStrided3x4(const void* in, int inStride, void* out, int outStride, int count) const;

    DECLARE_SERIALIZE_NO_PPTR(Matrix4x4f)
    // Sixteen floats, whatever the order: counts read from data are checked against it.
    static constexpr uint64_t kMinStoredSize = 64;
};

template<class TransferFunction>
void Matrix4x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                           "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[4 * row + column]);
}

void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& out);
// out = a * b as affine matrices: L = La * Lb, t = La * tb + ta, last row 0, 0, 0, 1.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Every one of the sixteen differences at most tolerance in magnitude.
bool CompareApproximatelyMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

enum MatrixScaleClass : int32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
// From the squared lengths of L's columns compared with 1 ± tolerance; a collapsed axis is
// non-uniform.
MatrixScaleClass ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);
// The lengths of L's columns, the first negated when det(L) < 0.
Vector3f GetLossyScale(const Matrix4x4f& m);

// out[i] = L * in[i]; out may be in; a count of 0 or less does nothing.
void TransformDirections3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
