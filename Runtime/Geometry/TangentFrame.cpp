/*
 * Derives tangent frames from texture coordinate gradients by two routes that share no state. The
 * double-precision route is split: one function yields a triangle's weighted directions for the
 * caller to sum per vertex, the other makes each sum orthonormal and packs the handedness into w.
 * The single-precision route does everything in one call, summing unit directions in temporary
 * arrays and writing a matrix per vertex, without making its columns perpendicular. The routes
 * also use different determinant thresholds.
 */
#include "Runtime/Geometry/TangentFrame.h"
#include <cmath>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Math/VectorUtility.h"

namespace
{
const double kZeroLength = 1e-10;
// Compared with the lengths left after projection. The sums are weighted by |det|, so this limit
// depends on the texture-space size of the triangles as well as on their directions.
const double kDegenerateFrame = 1e-6;
// For a unit normal the least aligned axis keeps a length of at least sqrt(2/3), about 0.82, after
// projection, so this limit matters only for normals that are not unit length.
const double kAxisLength = 1e-5;

struct Double3
{
    double x, y, z;
};

Double3 ToDouble(const Vector3f& v) { return Double3{v.x, v.y, v.z}; }
Double3 operator-(const Double3& a, const Double3& b) { return Double3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Double3 operator*(const Double3& a, double s) { return Double3{a.x * s, a.y * s, a.z * s}; }
double DotD(const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double LengthD(const Double3& a) { return std::sqrt(DotD(a, a)); }
Double3 CrossD(const Double3& a, const Double3& b) { return Double3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Divides by the given length; the zero vector when that length is not above `limit`.
Double3 DivideByLength(const Double3& a, double length, double limit = kZeroLength)
{
    return length > limit ? a * (1.0 / length) : Double3{0, 0, 0};
}

Double3 NormalizeD(const Double3& a)
{
    return DivideByLength(a, LengthD(a));
}

// The angle at `from` between the directions to the other two corners. Clamping keeps a cosine
// rounded just past 1 from turning into NaN in acos. An edge of zero length normalises to the zero
// vector, giving cosine 0 and an angle of pi/2.
double CornerAngle(const Double3& from, const Double3& to1, const Double3& to2)
{
    const double cosine = DotD(NormalizeD(to1 - from), NormalizeD(to2 - from));
    return std::acos(cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine));
}

// The coordinate axes ordered by |axis . n|, least aligned first; ties keep x before y before z.
void OrderAxesByAlignment(const Double3& n, int order[3])
{
    // An insertion sort of axis indices; the strict comparison is what keeps ties in x, y, z
    // order.
    const double alignment[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && alignment[order[j]] < alignment[order[j - 1]]; --j)
        {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
}

Double3 Axis(int index)
{
    return Double3{index == 0 ? 1.0 : 0.0, index == 1 ? 1.0 : 0.0, index == 2 ? 1.0 : 0.0};
}
}

void ComputeTriangleTangentContributions(const Vector3f positions[3], const Vector2f texCoords[3], double contributions[3][6])
{
    const double du1 = double(texCoords[1].x) - texCoords[0].x, dv1 = double(texCoords[1].y) - texCoords[0].y;
    const double du2 = double(texCoords[2].x) - texCoords[0].x, dv2 = double(texCoords[2].y) - texCoords[0].y;
    // Twice the signed area of the triangle in texture space, negative where the mapping is
    // mirrored.
    const double det = du1 * dv2 - du2 * dv1;
    const Double3 p[3] = {ToDouble(positions[0]), ToDouble(positions[1]), ToDouble(positions[2])};
    const Double3 e1 = p[1] - p[0], e2 = p[2] - p[0];
    Double3 tangent{0, 0, 0}, binormal{0, 0, 0};
    if (std::fabs(det) >= 1e-8)
    {
        const double r = 1.0 / det;
        // Normalising discards the size of r but keeps its sign, which flips the direction for
        // mirrored mappings; |det| then restores the area weight. With texture corners (0,0),
        // (1,0), (0,1), det is 1 and the tangent follows e1; with (0,0), (-1,0), (0,1), det is -1
        // and it follows -e1.
        tangent = NormalizeD((e1 * dv2 - e2 * dv1) * r) * std::fabs(det);
        binormal = NormalizeD((e2 * du1 - e1 * du2) * r) * std::fabs(det);
    }
    const double angles[3] = {CornerAngle(p[0], p[1], p[2]), CornerAngle(p[1], p[2], p[0]), CornerAngle(p[2], p[0], p[1])};
    for (int k = 0; k < 3; ++k)
    {
        const Double3 t = tangent * angles[k], b = binormal * angles[k];
        const double values[6] = {t.x, t.y, t.z, b.x, b.y, b.z};
        for (int i = 0; i < 6; ++i)
            contributions[k][i] = values[i];
    }
}

void ResolveVertexTangent(const double accumulator[6], const Vector3f& normal, Vector4f& outTangent)
{
    const Double3 n = ToDouble(normal);
    const Double3 t{accumulator[0], accumulator[1], accumulator[2]};
    const Double3 b{accumulator[3], accumulator[4], accumulator[5]};
    // Removes the part along the normal, which is exact only for a unit-length normal.
    const Double3 tPerp = t - n * DotD(n, t);
    const double o = LengthD(tPerp);
    Double3 tangent = DivideByLength(tPerp, o);
    // A projection of B off the unit tangent: subtracting T^(B.T^) scaled by |T'| would not make
    // B perpendicular to the tangent.
    const Double3 bPerp = b - n * DotD(n, b) - tangent * DotD(b, tangent);
    const double u = LengthD(bPerp);
    Double3 binormal = DivideByLength(bPerp, u);
    // Tests the lengths before normalisation, since a tiny remainder would still normalise to a
    // direction made mostly of rounding error. One short vector is enough to replace both.
    if (o <= kDegenerateFrame || u <= kDegenerateFrame)
    {
        int order[3];
        OrderAxesByAlignment(n, order);
        // For normal (0,0,1) the order is x, y, z, so the tangent is x, the binormal y and w is
        // +1. For (0,1,0) the order is x, z, y, so the binormal is z and w is -1.
        const Double3 first = Axis(order[0]), second = Axis(order[1]);
        const Double3 tAxis = first - n * DotD(n, first);
        tangent = DivideByLength(tAxis, LengthD(tAxis), kAxisLength);
        const Double3 bAxis = second - n * DotD(n, second) - tangent * DotD(second, tangent);
        binormal = DivideByLength(bAxis, LengthD(bAxis), kAxisLength);
    }
    outTangent.x = float(tangent.x);
    outTangent.y = float(tangent.y);
    outTangent.z = float(tangent.z);
    outTangent.w = DotD(CrossD(n, tangent), binormal) > 0.0 ? 1.0f : -1.0f;
}

void ComputeTangentBases(const Vector3f* positions, const Vector2f* texCoords, const Vector3f* normals, Matrix3x3f* outBases,
                         int32_t vertexCount, const int32_t* indices, int32_t triangleCount)
{
    // A negative vertex count becomes 0 here, so it cannot wrap to a huge array size.
    const size_t count = vertexCount > 0 ? size_t(vertexCount) : 0;
    dynamic_array<Vector3f> tangentSums(count, Vector3f(), kMemTempAlloc);
    dynamic_array<Vector3f> binormalSums(count, Vector3f(), kMemTempAlloc);
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        const int32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        const float du1 = texCoords[i1].x - texCoords[i0].x, dv1 = texCoords[i1].y - texCoords[i0].y;
        const float du2 = texCoords[i2].x - texCoords[i0].x, dv2 = texCoords[i2].y - texCoords[i0].y;
        const float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) < 1e-6f)
            continue;
        const Vector3f e1 = positions[i1] - positions[i0], e2 = positions[i2] - positions[i0];
        const Vector3f tangent = NormalizeRobust((e1 * dv2 - e2 * dv1) / det);
        const Vector3f binormal = NormalizeRobust((e2 * du1 - e1 * du2) / det);
        for (int32_t i : {i0, i1, i2})
        {
            // Each triangle adds a unit direction, so large and small triangles count the same,
            // and opposite directions can cancel out.
            tangentSums[i] += tangent;
            binormalSums[i] += binormal;
        }
    }
    for (int32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f& n = normals[v];
        const Vector3f b = NormalizeRobust(binormalSums[v]);
        Vector3f tangentSum = tangentSums[v];
        // A sum shorter than 0.01 is too weak to give a direction, as at a vertex with no usable
        // triangle or with cancelling ones. The tangent is then built perpendicular to the
        // binormal and normal.
        if (SqrMagnitude(tangentSum) < 1e-4f)
            tangentSum = Cross(b, n);
        outBases[v].SetColumns(NormalizeRobust(tangentSum), b, n);
    }
}
