/*
 * Implements the construction, composition, inversion and classification of 4x4 matrices, and the
 * transforms of point and direction arrays. Operations on a matrix multiply on the right, so the
 * newest factor acts first on a vector. The affine routines ignore the last row of their inputs,
 * while the general inverse, determinant and full product use all sixteen elements. Both
 * inversions report failure through their result and leave zeros in the output, but they differ in
 * whether the output may be the input.
 */
#include "Runtime/Math/Matrix4x4f.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include "Runtime/Math/Internal/Float4.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // Copied whole: every renderer made for a frame starts with identity matrices.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m_Data, kIdentity, sizeof(kIdentity));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromMatrix3x3(const Matrix3x3f& m)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return SetPositionAndBasis(Vector3f(), a, b, c);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // Swapping just the upper 3x3 pairs turns the columns into rows and leaves column 3 and the
    // last row as SetBasis wrote them. For an orthonormal basis this gives the inverse rotation.
    SetBasis(a, b, c);
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& position, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f* columns[4] = {&a, &b, &c, &position};
    for (int column = 0; column < 4; ++column)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, column) = (*columns[column])[r];
        // The last row becomes 0, 0, 0, 1, which makes the result affine.
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetZero();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    Get(0, 3) = translation.x;
    Get(1, 3) = translation.y;
    Get(2, 3) = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    // The rotation is written first because it supplies every element that the three translation
    // lines do not overwrite.
    QuaternionToMatrix(rotation, *this);
    Get(0, 3) = position.x;
    Get(1, 3) = position.y;
    Get(2, 3) = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    // Scaling the columns puts the scale to the right of the rotation, so a vector is scaled along
    // its own axes before it is turned. Column 3 is left out, so the position is not scaled.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // The inverse of T * R is R⁻¹ * T⁻¹. The conjugate gives R⁻¹ for a unit quaternion, and
    // Translate appends T⁻¹ on the right, so column 3 ends as the negated position turned by R⁻¹.
    QuaternionToMatrix(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f rotation;
    FromToRotationToMatrix(from, to, rotation);
    return SetFromMatrix3x3(rotation);
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // The left operand is also the destination, so this depends on MultiplyMatrices4x4Wide
    // accepting an output that aliases its inputs.
    MultiplyMatrices4x4Wide(m_Data, other.m_Data, m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Column 3 of this * translation(t) is the old column 3 plus the first three columns weighted
    // by t; the other columns do not change. Row 3 is included so that the result is also right
    // for a projection. With a scale of 2 on the diagonal and t = (1, 0, 0), the x translation
    // grows by 2.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

namespace
{
// The 24 permutations of the columns in lexicographic order, each with whether it is odd.
struct DeterminantTerm
{
    // Entry i is the column taken from row i. {1, 2, 3, 0} puts three larger values before the 0,
    // which is three inversions, so it is odd and its product is subtracted.
    int8_t column[4];
    bool odd;
};
const DeterminantTerm kDeterminantTerms[24] = {
    {{0, 1, 2, 3}, false}, {{0, 1, 3, 2}, true}, {{0, 2, 1, 3}, true},
    {{0, 2, 3, 1}, false}, {{0, 3, 1, 2}, false}, {{0, 3, 2, 1}, true},
    {{1, 0, 2, 3}, true}, {{1, 0, 3, 2}, false}, {{1, 2, 0, 3}, false},
    {{1, 2, 3, 0}, true}, {{1, 3, 0, 2}, true}, {{1, 3, 2, 0}, false},
    {{2, 0, 1, 3}, false}, {{2, 0, 3, 1}, true}, {{2, 1, 0, 3}, true},
    {{2, 1, 3, 0}, false}, {{2, 3, 0, 1}, false}, {{2, 3, 1, 0}, true},
    {{3, 0, 1, 2}, true}, {{3, 0, 2, 1}, false}, {{3, 1, 0, 2}, false},
    {{3, 1, 2, 0}, true}, {{3, 2, 0, 1}, true}, {{3, 2, 1, 0}, false},
};
}

float Matrix4x4f::GetDeterminant() const
{
    // Sum over the 24 permutations p of sign(p) · m[0][p0] · m[1][p1] · m[2][p2] · m[3][p3], in
    // double precision; the table spares the permutation walk at every call.
    double sum = 0.0;
    for (const DeterminantTerm& t : kDeterminantTerms)
    {
        double term = double(Get(0, t.column[0])) * double(Get(1, t.column[1])) * double(Get(2, t.column[2])) * double(Get(3, t.column[3]));
        sum += t.odd ? -term : term;
    }
    return float(sum);
}

bool Matrix4x4f::InvertAffine(Matrix4x4f& out) const
{
    const Matrix4x4f& m = *this;
    // Summing the positive and negative products apart keeps the cancellation to one step.
    const float terms[6] = {
        m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2), m.Get(1, 0) * m.Get(2, 1) * m.Get(0, 2),
        m.Get(2, 0) * m.Get(0, 1) * m.Get(1, 2), -m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2),
        -m.Get(1, 0) * m.Get(0, 1) * m.Get(2, 2), -m.Get(0, 0) * m.Get(2, 1) * m.Get(1, 2),
    };
    float pos = 0.0f, neg = 0.0f;
    for (float t : terms)
    {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    }
    float det = pos + neg;
    // The square tests the size of the determinant whatever its sign, with a limit near |det| =
    // 3.2e-13. A uniform scale of 1e-4 has det 1e-12 and passes; 1e-5 has det 1e-15 and fails. A
    // NaN determinant compares false and goes on into the result.
    if (det * det < 1e-25f)
    {
        out.SetZero();
        return false;
    }
    float s = 1.0f / det;
    // The linear part of the inverse is the transposed cofactor matrix over the determinant. These
    // lines write out while still reading m, which is why the two must be different matrices.
    out.Get(0, 0) = (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) * s;
    out.Get(0, 1) = -(m.Get(0, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(0, 2)) * s;
    out.Get(0, 2) = (m.Get(0, 1) * m.Get(1, 2) - m.Get(1, 1) * m.Get(0, 2)) * s;
    out.Get(1, 0) = -(m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) * s;
    out.Get(1, 1) = (m.Get(0, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(0, 2)) * s;
    out.Get(1, 2) = -(m.Get(0, 0) * m.Get(1, 2) - m.Get(1, 0) * m.Get(0, 2)) * s;
    out.Get(2, 0) = (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1)) * s;
    out.Get(2, 1) = -(m.Get(0, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(0, 1)) * s;
    out.Get(2, 2) = (m.Get(0, 0) * m.Get(1, 1) - m.Get(1, 0) * m.Get(0, 1)) * s;
    // The inverse translation is -(L⁻¹ * t), so it needs the nine elements of out written just
    // above.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(m.Get(0, 3) * out.Get(r, 0) + m.Get(1, 3) * out.Get(r, 1) + m.Get(2, 3) * out.Get(r, 2));
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - ((i % 5 == 0) ? 1.0f : 0.0f)) <= tolerance))
            return false;
    return true;
}

bool Matrix4x4f::ValidTRS() const
{
    return Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && std::fabs(Get(3, 3)) == 1.0f;
}

Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& v) const
{
    // The translation is added as for a vector with w = 1. MultiplyVector3 leaves it out, as for w
    // = 0, so directions do not shift.
    return Vector3f(Get(0, 0) * v.x + Get(0, 1) * v.y + Get(0, 2) * v.z + Get(0, 3),
                    Get(1, 0) * v.x + Get(1, 1) * v.y + Get(1, 2) * v.z + Get(1, 3),
                    Get(2, 0) * v.x + Get(2, 1) * v.y + Get(2, 2) * v.z + Get(2, 3));
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(Get(0, 0) * v.x + Get(0, 1) * v.y + Get(0, 2) * v.z,
                    Get(1, 0) * v.x + Get(1, 1) * v.y + Get(1, 2) * v.z,
                    Get(2, 0) * v.x + Get(2, 1) * v.y + Get(2, 2) * v.z);
}

namespace
{
// Elements of strided arrays are copied in and out, so any stride and alignment works.
Vector3f LoadStrided(const void* base, int stride, int index)
{
    Vector3f v;
    // The copy takes three floats starting at x, so x, y and z must lie next to each other in
    // Vector3f. The index is widened before the multiplication so that a large offset does not
    // overflow int.
    std::memcpy(&v.x, static_cast<const char*>(base) + std::ptrdiff_t(index) * stride, sizeof(float) * 3);
    return v;
}

void StoreStrided(void* base, int stride, int index, const Vector3f& v)
{
    std::memcpy(static_cast<char*>(base) + std::ptrdiff_t(index) * stride, &v.x, sizeof(float) * 3);
}

}

void Matrix4x4f::TransformPoints3x4(const Vector3f* in, Vector3f* out, int count) const
{
    // Each result is complete before it is stored, which is what allows out to equal in. Arrays
    // that overlap at an offset are different: with out = in + 1, storing element 0 overwrites
    // in[1] before it is read.
    for (int i = 0; i < count; ++i)
        out[i] = MultiplyPoint3(in[i]);
}

void Matrix4x4f::TransformPointsStrided3x4(const void* in, int inStride, void* out, int outStride, int count) const
{
    for (int i = 0; i < count; ++i)
        StoreStrided(out, outStride, i, MultiplyPoint3(LoadStrided(in, inStride, i)));
}

void TransformDirections3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    Matrix3x3f linear(m);
    for (int i = 0; i < count; ++i)
        out[i] = linear.MultiplyVector3(in[i]);
}

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    // The 3x3 block is copied once before the loop, so storing results does not affect the matrix
    // used for later elements.
    Matrix3x3f linear(m);
    for (int i = 0; i < count; ++i)
        StoreStrided(out, outStride, i, linear.MultiplyVector3(LoadStrided(in, inStride, i)));
}

void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& out)
{
    out = source;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // The temporary lets out be a or b. The last rows of both inputs are not read: b's is taken as
    // 0, 0, 0, 1, which is why a's translation is added for column 3 alone.
    Matrix4x4f result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            result.Get(r, c) = c == 3 ? sum + a.Get(r, 3) : sum;
        }
        result.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    out = result;
}

bool CompareApproximatelyMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

MatrixScaleClass ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    float squared[3];
    for (int c = 0; c < 3; ++c)
        squared[c] = m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c);
    float mn = std::min(squared[0], std::min(squared[1], squared[2]));
    float mx = std::max(squared[0], std::max(squared[1], squared[2]));
    // The tolerance applies to squared lengths, so 0.01 accepts column lengths up to about 1.005.
    if (!(1.0f - tolerance > mn) && !(mx > 1.0f + tolerance))
        return kNoScaleTransform;
    // A zero column would make the ratio below divide by zero.
    if (mn == 0.0f)
        return kNonUniformScaleTransform;
    // The longest column over the shortest decides. Lengths 2, 2, 2 give 1 and count as uniform
    // for a clearly positive tolerance; 2, 2, 3 give 1.5 and are non-uniform when the tolerance is
    // 0.01.
    return 1.0f + tolerance > std::sqrt(mx) / std::sqrt(mn) ? kUniformScaleTransform : kNonUniformScaleTransform;
}

Vector3f GetLossyScale(const Matrix4x4f& m)
{
    Matrix3x3f linear(m);
    Vector3f scale;
    for (int c = 0; c < 3; ++c)
        scale[c] = std::sqrt(linear.Get(0, c) * linear.Get(0, c) + linear.Get(1, c) * linear.Get(1, c) + linear.Get(2, c) * linear.Get(2, c));
    // Lengths lose the sign, and the determinant tells only that there is a mirror, not on which
    // axis, so x carries it by convention. The diagonal 2, -3, 4 has determinant -24 and gives
    // (-2, 3, 4).
    if (linear.GetDeterminant() < 0.0f)
        scale.x = -scale.x;
    return scale;
}

namespace
{
// Subtracts the multiple of the pivot row that zeroes row[column]. The identity half is skipped
// where the pivot row holds 0 there, except in the last elimination, which subtracts everywhere.
void EliminateBelow(float* row, const float* pivot, int column, bool skipZeros)
{
    // The entry row[column] itself is not set to zero, since the later steps never read below the
    // diagonal.
    float f = row[column] / pivot[column];
    for (int j = column + 1; j < 8; ++j)
        if (j < 4 || !skipZeros || pivot[j] != 0.0f)
            row[j] -= f * pivot[j];
}
}

bool Matrix4x4f::InvertGeneral(Matrix4x4f& out) const
{
    // Each row is the matrix row beside the identity row. Rows are swapped through references so
    // that pivoting moves no data.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = Get(r, c);
            rows[r][4 + c] = (r == c) ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // By the time this can run the input has been copied into rows, so clearing out is correct
    // even when out is this matrix.
    auto fail = [&out]() {
        out.SetZero();
        return false;
    };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    // Comparing from the bottom up carries the entry of largest magnitude in the column to r0. It
    // becomes the pivot, which keeps the elimination factors at magnitude 1 or less for finite
    // input.
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return fail();
    for (float* rk : {r1, r2, r3})
        EliminateBelow(rk, r0, 0, true);

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    for (float* rk : {r2, r3})
        EliminateBelow(rk, r1, 1, true);

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    EliminateBelow(r3, r2, 2, false);

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution; only the right half matters from here on.
    float s = 1.0f / r3[3];
    for (int j = 4; j < 8; ++j)
        r3[j] *= s;

    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int j = 4; j < 8; ++j)
        r2[j] = s * (r2[j] - r3[j] * m2);
    // r1 and r0 lose their column 3 share here but are not yet divided by their pivots; that waits
    // until their remaining upper entries are cleared.
    float m1 = r1[3];
    for (int j = 4; j < 8; ++j)
        r1[j] -= r3[j] * m1;
    float m0 = r0[3];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r3[j] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int j = 4; j < 8; ++j)
        r1[j] = s * (r1[j] - r2[j] * m1);
    m0 = r0[2];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r2[j] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int j = 4; j < 8; ++j)
        r0[j] = s * (r0[j] - r1[j] * m0);

    // The pointers are in pivot order, so result[r] is row r of the inverse. The identity half
    // moved along with every swap, so no reordering of columns is needed.
    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = result[r][4 + c];
    return true;
}
