// The rotation of a general matrix: the rotation factor U·Vᵀ of the singular value
// decomposition A = U·Σ·Vᵀ of its upper-left 3x3 block. Jacobi eigen-analysis of AᵀA by
// quaternion rotations gives V, sorting and a Givens QR step of A·V give U. The number of sweeps
// is fixed and every choice is a select rather than a branch, so every input costs the same.
#include "Runtime/Math/Matrix4x4f.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

namespace
{
const float kGamma = 5.828427f;       // 3 + 2√2
const float kCosPiOver8 = 0.9238795f;
const float kSinPiOver8 = 0.3826834f;
const float kEpsilon = 1e-30f;
const float kHalfSqrt2 = 0.70710677f;
const int kSweeps = 5;

// Accurate to single precision, which is all the scheme needs.
float ReciprocalSqrt(float x)
{
    return 1.0f / std::sqrt(x);
}

Matrix3x3f RotationOf(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

Matrix3x3f Transposed(Matrix3x3f m)
{
    m.Transpose();
    return m;
}

Matrix3x3f Product(Matrix3x3f a, const Matrix3x3f& b)
{
    a *= b;
    return a;
}

// One Jacobi step on the pair (p, q), rotating about the given axis (0 x, 1 y, 2 z).
void JacobiStep(Matrix3x3f& s, Quaternionf& v, int p, int q, int axis)
{
    float ch = 2.0f * (s.Get(p, p) - s.Get(q, q));
    float sh = s.Get(q, p);
    bool exact = kGamma * sh * sh < ch * ch;
    float scale = ReciprocalSqrt(ch * ch + sh * sh);
    ch = exact ? ch * scale : kCosPiOver8;
    sh = exact ? sh * scale : kSinPiOver8;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, ch);
    rotation[axis] = sh;
    Matrix3x3f r = RotationOf(rotation);
    s = Product(Product(Transposed(r), s), r);
    v = v * rotation;
}

// Swaps columns i and j when ρi < ρj, negating the column that moves later so that the
// accumulated rotation stays a rotation.
void SortStep(Matrix3x3f& b, float* rho, Quaternionf& v, int i, int j, const Quaternionf& turn)
{
    bool swap = rho[i] < rho[j];
    for (int r = 0; r < 3; ++r)
    {
        float ci = b.Get(r, i), cj = b.Get(r, j);
        b.Get(r, i) = swap ? cj : ci;
        b.Get(r, j) = swap ? -ci : cj;
    }
    float ri = rho[i], rj = rho[j];
    rho[i] = swap ? rj : ri;
    rho[j] = swap ? ri : rj;
    Quaternionf turned = v * turn;
    v = swap ? turned : v;
}

// The half-angle cosine and sine of the rotation that zeroes a2 against a1.
void Givens(float a1, float a2, float& ch, float& sh)
{
    float r = std::sqrt(a1 * a1 + a2 * a2);
    sh = r > kEpsilon ? a2 : 0.0f;
    ch = std::fabs(a1) + std::max(r, kEpsilon);
    bool exchange = a1 < 0.0f;
    float c = exchange ? sh : ch;
    float s = exchange ? ch : sh;
    // Divided by the larger magnitude first: for a column near zero (ch about ε) the squares
    // would underflow to 0 and the normalization would give NaN instead of a unit pair.
    float largest = std::max(std::fabs(c), std::fabs(s));
    c /= largest;
    s /= largest;
    float scale = ReciprocalSqrt(c * c + s * s);
    ch = c * scale;
    sh = s * scale;
}
}

Quaternionf Matrix4x4f::GetRotation() const
{
    Matrix3x3f a(*this);
    Matrix3x3f s = Product(Transposed(a), a);

    Quaternionf v = Quaternionf::Identity();
    for (int sweep = 0; sweep < kSweeps; ++sweep)
    {
        JacobiStep(s, v, 0, 1, 2);
        JacobiStep(s, v, 1, 2, 0);
        JacobiStep(s, v, 2, 0, 1);
    }

    Matrix3x3f b = Product(a, RotationOf(v));
    float rho[3];
    for (int c = 0; c < 3; ++c)
        rho[c] = b.Get(0, c) * b.Get(0, c) + b.Get(1, c) * b.Get(1, c) + b.Get(2, c) * b.Get(2, c);
    SortStep(b, rho, v, 0, 1, Quaternionf(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2));
    SortStep(b, rho, v, 0, 2, Quaternionf(0.0f, -kHalfSqrt2, 0.0f, kHalfSqrt2));
    SortStep(b, rho, v, 1, 2, Quaternionf(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2));

    float ch, sh;
    Givens(b.Get(0, 0), b.Get(1, 0), ch, sh);
    Quaternionf q1(0.0f, 0.0f, sh, ch);
    b = Product(Transposed(RotationOf(q1)), b);
    Givens(b.Get(0, 0), b.Get(2, 0), ch, sh);
    Quaternionf q2(0.0f, -sh, 0.0f, ch);
    b = Product(Transposed(RotationOf(q2)), b);
    Givens(b.Get(1, 1), b.Get(2, 1), ch, sh);
    Quaternionf q3(sh, 0.0f, 0.0f, ch);
    Quaternionf u = (q1 * q2) * q3;

    Matrix3x3f m = Product(RotationOf(u), Transposed(RotationOf(v)));
    Quaternionf result;
    Matrix3x3ToQuaternion(m, result);
    return result;
}
