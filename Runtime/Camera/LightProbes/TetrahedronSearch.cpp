/*
 * Finds the cell of a probe mesh that holds a point by walking from a hinted cell to its
 * neighbours. Each step weighs the point in the current cell, stops if no weight is negative, and
 * otherwise leaves through the face opposite the smallest weight. Inner cells get their weights
 * from a matrix; outer cells first solve a cubic or quadratic for how far their hull triangle must
 * move along its rays to reach the point. Indices are checked before use, and the number of moves
 * is capped by the number of cells.
 */
#include "Runtime/Camera/LightProbes/TetrahedronSearch.h"
#include <cmath>
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Geometry/TriangleBarycentric.h"

namespace
{
const double kOneThird = 0.3333333333333333;
// 2 pi and 4 pi as they round to single precision.
const double kTwoPi = 6.2831854820251465;
const double kFourPi = 12.566370964050293;
// An absolute threshold, applied to both a and b of the quadratic without scaling them first.
const float kQuadraticEpsilon = 1e-5f;

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
// first: -8 becomes -(8^(1/3)) = -2.
double CubeRoot(double v)
{
    return v > 0.0 ? std::pow(v, kOneThird) : -std::pow(-v, kOneThird);
}

// NaN counts as negative.
bool AllWeightsInside(const Vector4f& w)
{
    return w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f && w.w >= 0.0f;
}

// The matrix maps the offset from the fourth probe to the first three weights, and the fourth is
// what remains of 1. At that probe the offset is zero and the weights are (0, 0, 0, 1). The ray
// parameter is not touched for inner cells, so it keeps the caller's value or that of an outer
// cell crossed earlier.
void GetInnerWeights(const Tetrahedron& cell, const Vector3f& probe3, const Vector3f& p, Vector4f& weights)
{
    const Vector3f d = p - probe3;
    weights.x = cell.matrix.RowDot3(0, d);
    weights.y = cell.matrix.RowDot3(1, d);
    weights.z = cell.matrix.RowDot3(2, d);
    weights.w = 1.0f - weights.x - weights.y - weights.z;
}

bool IsValidIndex(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}

// The cell's weights; false (nothing evaluated) when it names a probe outside the arrays.
bool EvaluateCell(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, Vector4f& weights, float& rayParameter)
{
    const dynamic_array<Vector3f>& positions = data.m_Positions;
    const dynamic_array<Vector3f>& rays = data.m_Tetrahedralization.m_HullRays;
    if (!cell.IsOuterCell())
    {
        // All four indices are checked although only the last probe is read here, so no weights
        // are returned for a cell that names a missing probe.
        for (int32_t index : cell.indices)
        {
            if (!IsValidIndex(index, positions.size()))
                return false;
        }
        GetInnerWeights(cell, positions[size_t(cell.indices[3])], p, weights);
        return true;
    }
    Vector3f h[3], r[3];
    for (int i = 0; i < 3; ++i)
    {
        const int32_t index = cell.indices[i];
        // One index serves both arrays, so it must fit both. The fourth index of an outer cell is
        // a marker for the kind of equation, not a probe, and is not checked.
        if (!IsValidIndex(index, positions.size()) || !IsValidIndex(index, rays.size()))
            return false;
        h[i] = positions[size_t(index)];
        r[i] = rays[size_t(index)];
    }
    GetOuterCellWeights(cell, h, r, p, weights, rayParameter);
    return true;
}
}

int SolveCubic(double a, double b, double c, double roots[3])
{
    // Substituting x = y - A removes the square term and leaves y^3 + 3py + 2q = 0. The sign of D
    // then separates one real root from three, and each root has A subtracted at the end. For x^3
    // - 8, q is -4, p is 0 and D is 16, so u = CubeRoot(4 + 4) = 2.
    const double A = a * kOneThird;
    const double q = A * A * A - A * b * 0.5 + c * 0.5;
    const double p = b * kOneThird - A * A;
    const double D = q * q + p * p * p;
    if (D > 0.0)
    {
        const double s = std::sqrt(D);
        const double u = CubeRoot(s - q);
        // u is 0 only when p is 0; then the root is the other cube root alone (u - p/u would be
        // 0/0).
        roots[0] = u != 0.0 ? u - p / u - A : CubeRoot(-s - q) - A;
        return 1;
    }
    const double r = std::sqrt(-(p * p * p));
    if (r == 0.0)
    {
        // A triple root: the general form divides by zero here.
        roots[0] = roots[1] = roots[2] = -A;
        return 3;
    }
    // Rounding can carry the ratio just outside acos's domain.
    double ratio = -q / r;
    ratio = ratio < -1.0 ? -1.0 : (ratio > 1.0 ? 1.0 : ratio);
    const double theta = std::acos(ratio);
    const double m = std::pow(r, kOneThird);
    const double k = m - p / m;
    // theta lies in 0 to pi, so the roots come out as largest, smallest, middle. Callers must not
    // expect ascending order.
    roots[0] = k * std::cos(theta * kOneThird) - A;
    roots[1] = k * std::cos((theta + kTwoPi) * kOneThird) - A;
    roots[2] = k * std::cos((theta + kFourPi) * kOneThird) - A;
    return 3;
}

float SolveCubicRayParameter(float a, float b, float c)
{
    double roots[3];
    const int count = SolveCubic(a, b, c, roots);
    // A single root is returned even when it is negative.
    if (count == 1)
        return float(roots[0]);
    double smallestAhead = 0.0, largest = roots[0];
    bool found = false;
    for (int i = 0; i < 3; ++i)
    {
        if (roots[i] >= 0.0 && (!found || roots[i] < smallestAhead))
        {
            smallestAhead = roots[i];
            found = true;
        }
        largest = roots[i] > largest ? roots[i] : largest;
    }
    return float(found ? smallestAhead : largest);
}

float SolveQuadraticRayParameter(float a, float b, float c)
{
    if (std::fabs(a) < kQuadraticEpsilon)
        return std::fabs(b) > kQuadraticEpsilon ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    // This is the larger root for a > 0 but the smaller for a < 0, because dividing by a flips the
    // order. With -1, 3, -2 the discriminant is 1 and the result is -0.5 * (1 - 3) = 1.
    return (0.5f / a) * (std::sqrt(discriminant) - b);
}

void GetOuterCellWeights(const Tetrahedron& cell, const Vector3f h[3], const Vector3f r[3], const Vector3f& p, Vector4f& weights, float& rayParameter)
{
    const float s = Dot(Cross(h[2] - h[0], h[1] - h[0]), p - h[0]);
    rayParameter = s;
    // The -1 in the fourth place makes SelectExitFace answer 3, which sends the walk through
    // neighbour 3. The ray parameter stays at the negative s.
    if (s < 0.0f)
    {
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    const float a = cell.matrix.RowDot(0, p);
    const float b = cell.matrix.RowDot(1, p);
    const float c = cell.matrix.RowDot(2, p);
    const float t = cell.indices[3] == -1 ? SolveCubicRayParameter(a, b, c) : SolveQuadraticRayParameter(a, b, c);
    rayParameter = t;
    float w[3];
    CalculateTriangleBarycentric(h[0] + t * r[0], h[1] + t * r[1], h[2] + t * r[2], p, w);
    weights = Vector4f(w[0], w[1], w[2], 0.0f);
}

// Each test can ignore the earlier vertices: if x failed, either y is no larger than x, or z or w
// is no larger than x and so also beats y.
int SelectExitFace(const Vector4f& w)
{
    if (w.x < w.y && w.x < w.z && w.x < w.w)
        return 0;
    if (w.y < w.z && w.y < w.w)
        return 1;
    if (w.z < w.w)
        return 2;
    return 3;
}

int32_t WalkProbeMesh(const LightProbeData& data, const Vector3f& position, int32_t& tetrahedronIndex, Vector4f& weights, float& rayParameter)
{
    const dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    const size_t n = cells.size();
    // The index is reset even for an empty mesh, while the weights and ray parameter are then left
    // as they were.
    if (!IsValidIndex(tetrahedronIndex, n))
        tetrahedronIndex = 0;
    if (n == 0)
        return 0;
    // The cells evaluated one and two steps back: stepping back onto the latter is a bounce.
    int32_t previous = -1, beforePrevious = -1;
    int32_t current = tetrahedronIndex;
    size_t moves = 0;
    for (;;)
    {
        const Tetrahedron& cell = cells[size_t(current)];
        if (!EvaluateCell(data, cell, position, weights, rayParameter))
        {
            weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            break;
        }
        // Standing again on the cell from two steps back means two neighbours keep sending the
        // point to each other, so the walk settles here with this cell's weights, even if one is
        // negative.
        if (AllWeightsInside(weights) || current == beforePrevious)
            break;
        beforePrevious = previous;
        previous = current;
        const int32_t next = cell.neighbors[SelectExitFace(weights)];
        if (!IsValidIndex(next, n))
            break;
        current = next;
        // Bounds longer cycles. The walk ends after the move but before the new cell is weighed,
        // so the index names the new cell while the weights belong to the one before.
        if (++moves >= n)
            break;
    }
    tetrahedronIndex = current;
    return int32_t(moves);
}

void LightProbeData::FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, Vector4f& weights, float& rayParameter) const
{
    (void)WalkProbeMesh(*this, position, tetrahedronIndex, weights, rayParameter);
}
