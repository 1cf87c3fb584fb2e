/*
 * Inverts the 3x3 part of an affine matrix at a normalised scale, then derives the translation
 * from that inverse. The determinant of the scaled part chooses between cofactors and a
 * pseudo-inverse, and both write the same result array. That array starts at zero and stays so
 * when the matrix is too small to normalise, which makes the returned matrix map every point to
 * the origin.
 */
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include <cmath>

namespace
{
// Compared with a mean of squared axis lengths, so it corresponds to a length of about 1e-15.
const float kMeanThreshold = 1e-30f;
// Applied after scaling, so the choice of path does not depend on the units or overall size of the
// matrix.
const float kDeterminantThreshold = 1e-6f;
const float kSingularThreshold = 1e-6f;
// A fixed number of sweeps with no convergence test, so the cost is bounded.
const int kJacobiSweeps = 5;

typedef float Mat3[3][3];

float Determinant(const Mat3& a)
{
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The transposed cofactors divided by the determinant; the caller must have ruled out a
// determinant at or near zero.
void CofactorInverse(const Mat3& a, float determinant, Mat3& out)
{
    const float inv = 1.0f / determinant;
    out[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
}

// Pseudo-inverse through the eigen-decomposition of AᵀA by Jacobi rotations:
// A⁺ = V · diag(1/σ²) · Vᵀ · Aᵀ over the singular values σ that count.
void PseudoInverse(const Mat3& a, Mat3& out)
{
    Mat3 s;   // AᵀA
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s[r][c] = a[0][r] * a[0][c] + a[1][r] * a[1][c] + a[2][r] * a[2][c];
    Mat3 v = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        for (int p = 0; p < 2; ++p)
        {
            for (int q = p + 1; q < 3; ++q)
            {
                // An entry this small needs no rotation, and theta below divides by it.
                if (std::fabs(s[p][q]) < 1e-30f)
                    continue;
                const float theta = (s[q][q] - s[p][p]) / (2.0f * s[p][q]);
                // The smaller root of t² + 2θt - 1 = 0, which keeps the rotation within 45
                // degrees. Equal diagonal entries give theta 0 and t = 1; the explicit sign choice
                // matters there, since a sign of 0 would give no rotation at all.
                const float t = (theta >= 0.0f ? 1.0f : -1.0f) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                const float c = 1.0f / std::sqrt(t * t + 1.0f);
                const float sn = t * c;
                // Columns p and q are rotated first, then rows p and q of that result. Together
                // they form JᵀSJ, which keeps s symmetric and brings s[p][q] to zero up to
                // rounding.
                for (int k = 0; k < 3; ++k)
                {
                    const float kp = s[k][p];
                    const float kq = s[k][q];
                    s[k][p] = c * kp - sn * kq;
                    s[k][q] = sn * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const float pk = s[p][k];
                    const float qk = s[q][k];
                    s[p][k] = c * pk - sn * qk;
                    s[q][k] = sn * pk + c * qk;
                }
                // V gathers the same rotations on its columns only, so column i ends as the
                // eigenvector belonging to s[i][i].
                for (int k = 0; k < 3; ++k)
                {
                    const float kp = v[k][p];
                    const float kq = v[k][q];
                    v[k][p] = c * kp - sn * kq;
                    v[k][q] = sn * kp + c * kq;
                }
            }
        }
    }
    float inverseEigen[3];
    for (int i = 0; i < 3; ++i)
    {
        // The diagonal now holds σ². Rounding can leave a zero eigenvalue slightly negative, and
        // fabs keeps the square root from giving NaN.
        const float sigma = std::sqrt(std::fabs(s[i][i]));
        // A collapsed direction contributes 0 instead of a huge reciprocal, which is what keeps
        // the result finite for a flattened matrix.
        inverseEigen[i] = sigma >= kSingularThreshold ? 1.0f / (sigma * sigma) : 0.0f;
    }
    Mat3 w;   // V · diag · Vᵀ
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            w[r][c] = v[r][0] * inverseEigen[0] * v[c][0] + v[r][1] * inverseEigen[1] * v[c][1] + v[r][2] * inverseEigen[2] * v[c][2];
    // Multiplies by Aᵀ, hence the swapped indices on a.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = w[r][0] * a[c][0] + w[r][1] * a[c][1] + w[r][2] * a[c][2];
}
}

Matrix4x4f RobustAffineInverse(const Matrix4x4f& m)
{
    Mat3 a;
    float sumSquares = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            a[r][c] = m.Get(r, c);
            sumSquares += a[r][c] * a[r][c];
        }
    const float mean = sumSquares * 0.333333f;
    Mat3 inverse = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    if (mean >= kMeanThreshold)
    {
        // For a uniform scale of 2 the squares sum to 12, the mean is about 4 and scale about 0.5.
        // The scaled part is then the identity, and multiplying its inverse by 0.5 gives the
        // expected 0.5.
        const float scale = 1.0f / std::sqrt(mean);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] *= scale;
        const float determinant = Determinant(a);
        if (std::fabs(determinant) > kDeterminantThreshold)
            CofactorInverse(a, determinant, inverse);
        else
            PseudoInverse(a, inverse);
        // inverse(s·M) = inverse(M) / s, so the scaled result is scaled again to undo it.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                inverse[r][c] *= scale;
    }
    Matrix4x4f out;
    // The identity supplies the bottom row, which the loops below leave alone.
    out.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = inverse[r][c];
    // From y = Ax + t follows x = A⁻¹y - A⁻¹t. The translation was never scaled, so this must use
    // the inverse after its scale has been undone.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(inverse[r][0] * m.Get(0, 3) + inverse[r][1] * m.Get(1, 3) + inverse[r][2] * m.Get(2, 3));
    return out;
}
