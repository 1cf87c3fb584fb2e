/*
 * Builds bounding spheres in closed form, with no iterative fitting. The frustum case first tries
 * spheres that have a pair of the chosen corners as their diameter, and only when both leave a
 * corner out does it solve for the sphere through all four from ratios of determinants. The cone
 * and origin cases each need one formula or one pass.
 */
#include "Runtime/Geometry/BoundingSpheres.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// The sphere on the diagonal a-b, when it also holds c and d.
bool DiagonalSphereHolds(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d, Vector3f& outCenter, float& outRadius)
{
    const Vector3f m = (a + b) * 0.5f;
    const float w = SqrMagnitude(a - m);
    // Written as a negated test so that a NaN distance rejects this candidate and the caller moves
    // on to the next.
    if (!(w >= SqrMagnitude(c - m) && w >= SqrMagnitude(d - m)))
        return false;
    outCenter = m;
    outRadius = std::sqrt(w);
    return true;
}

// The determinant of the four rows (a_i, b_i, c_i, d_i) for i = 0..3.
float Determinant4(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m.GetDeterminant();
}
}

void ComputeFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];
    if (DiagonalSphereHolds(p2, p3, p0, p1, outCenter, outRadius))
        return;
    if (DiagonalSphereHolds(p0, p1, p2, p3, outCenter, outRadius))
        return;
    const Vector3f points[4] = {p0, p1, p2, p3};
    ComputeTetrahedronCircumsphere(points, outCenter, outRadius);
}

void ComputeTetrahedronCircumsphere(const Vector3f p[4], Vector3f& outCenter, float& outRadius)
{
    float rowsA[4][4], rowsX[4][4], rowsY[4][4], rowsZ[4][4], rowsC[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const float x = p[i].x, y = p[i].y, z = p[i].z, q = SqrMagnitude(p[i]);
        const float a[4] = {x, y, z, 1.0f}, dx[4] = {q, y, z, 1.0f}, dy[4] = {x, q, z, 1.0f}, dz[4] = {x, y, q, 1.0f}, c[4] = {q, x, y, z};
        std::copy(a, a + 4, rowsA[i]);
        std::copy(dx, dx + 4, rowsX[i]);
        std::copy(dy, dy + 4, rowsY[i]);
        std::copy(dz, dz + 4, rowsZ[i]);
        std::copy(c, c + 4, rowsC[i]);
    }
    // Cramer's rule on |p|^2 = 2 p.c + (r^2 - |c|^2) for the four points. Putting q in place of
    // the x, y or z column keeps the signs right without extra negations.
    const double a = Determinant4(rowsA);
    outCenter = Vector3f(float(0.5 * Determinant4(rowsX) / a), float(0.5 * Determinant4(rowsY) / a), float(0.5 * Determinant4(rowsZ) / a));
    outRadius = std::sqrt(SqrMagnitude(outCenter) - float(Determinant4(rowsC) / a));
}

void ComputeConeBoundingSphere(const Matrix4x4f& m, Sphere& outSphere, float d, float k)
{
    const float h = d / k;
    // Solves (d - r)^2 + h^2 = r^2, so apex and rim are equally far from the centre. With d = 4
    // and k = 2, h is 2 and r is 20 / 8 = 2.5; the rim check is 1.5^2 + 2^2 = 2.5^2. The third
    // column must have unit length for the centre to land r from the apex.
    const float r = (d * d + h * h) / (2.0f * d);
    const Vector3f forward(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    outSphere = Sphere(Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)) + forward * r, r);
}

void BoundingSphereAroundOrigin(Sphere& outSphere, const Vector3f* points, uint32_t count)
{
    float largest = 0.0f;
    // std::max keeps its first argument when the comparison fails, so a point with a NaN length is
    // skipped.
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, SqrMagnitude(points[i]));
    outSphere = Sphere(Vector3f(), std::sqrt(largest));
}

