// The sprung-mass split: the minimum-norm masses that carry the total mass and balance it about
// the centre of mass across the gravity axis.
#include "External/VehicleKit/VehicleKit.h"

#include <cmath>

namespace pk
{
namespace
{
// An axis other than 0 or 1 reads z.
float Component(const Vec3& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// m = Aᵀ y with (A Aᵀ) y = (M, 0, ...), where A's rows are 1 and the wheel coordinates.
void SolveWithRows(uint32_t count, const float* const* rows, uint32_t rowCount, float totalMass, float* masses)
{
    // Sums are kept in double because the determinants below subtract products of similar size.
    // Row 0 is all ones, so gram[0][0] is the wheel count.
    double gram[3][3] = {};
    for (uint32_t r = 0; r < rowCount; ++r)
        for (uint32_t c = 0; c < rowCount; ++c)
            for (uint32_t i = 0; i < count; ++i)
                gram[r][c] += double(rows[r][i]) * rows[c][i];
    double y[3] = {};
    // With the row of ones alone, each wheel gets an equal share of the total.
    if (rowCount == 1)
        y[0] = totalMass / gram[0][0];
    else if (rowCount == 2)
    {
        // Cramer's rule with the right side (M, 0). Wheels at -1 and 3 give the matrix 2, 2, 2, 10
        // and det 16, so y is (0.625 M, -0.125 M) and the masses are 0.75 M and 0.25 M, whose
        // moments -0.75 M and 0.75 M cancel.
        const double det = gram[0][0] * gram[1][1] - gram[0][1] * gram[1][0];
        y[0] = totalMass * gram[1][1] / det;
        y[1] = -totalMass * gram[1][0] / det;
    }
    else
    {
        const double det = gram[0][0] * (gram[1][1] * gram[2][2] - gram[1][2] * gram[2][1]) -
                           gram[0][1] * (gram[1][0] * gram[2][2] - gram[1][2] * gram[2][0]) +
                           gram[0][2] * (gram[1][0] * gram[2][1] - gram[1][1] * gram[2][0]);
        // The first column of the inverse times M.
        y[0] = totalMass * (gram[1][1] * gram[2][2] - gram[1][2] * gram[2][1]) / det;
        y[1] = -totalMass * (gram[1][0] * gram[2][2] - gram[1][2] * gram[2][0]) / det;
        y[2] = totalMass * (gram[1][0] * gram[2][1] - gram[1][1] * gram[2][0]) / det;
    }
    // Nothing clamps the result: a centre of mass outside the wheels can give a negative mass.
    // Wheels at 1 and 3 get 1.5 M and -0.5 M.
    for (uint32_t i = 0; i < count; ++i)
    {
        double m = 0.0;
        for (uint32_t r = 0; r < rowCount; ++r)
            m += y[r] * rows[r][i];
        masses[i] = float(m);
    }
}

// Whether the rows are independent enough to solve with, against the coordinates' own scale.
bool Independent(uint32_t count, const float* const* rows, uint32_t rowCount)
{
    // Builds the same matrix as SolveWithRows(), whose determinant is the divisor there, so this
    // test must pass before a solve with two or three rows.
    double gram[3][3] = {};
    double scale = 0.0;
    for (uint32_t r = 0; r < rowCount; ++r)
        for (uint32_t c = 0; c < rowCount; ++c)
        {
            for (uint32_t i = 0; i < count; ++i)
                gram[r][c] += double(rows[r][i]) * rows[c][i];
            if (r == c)
                scale = std::fmax(scale, gram[r][r]);
        }
    double det = 0.0;
    if (rowCount == 2)
        det = gram[0][0] * gram[1][1] - gram[0][1] * gram[1][0];
    else
        det = gram[0][0] * (gram[1][1] * gram[2][2] - gram[1][2] * gram[2][1]) - gram[0][1] * (gram[1][0] * gram[2][2] - gram[1][2] * gram[2][0]) +
              gram[0][2] * (gram[1][0] * gram[2][1] - gram[1][1] * gram[2][0]);
    // The determinant grows as the matrix entries to the power of rowCount, so the limit is scaled
    // likewise. Wheels sharing one coordinate make that row a multiple of the ones and the
    // determinant about 0. A NaN fails the comparison, and an infinity fails isfinite.
    return std::fabs(det) > 1e-9 * std::pow(scale, double(rowCount)) && std::isfinite(det);
}
} // namespace

void vehicleComputeSprungMasses(uint32_t wheelCount, const Vec3* wheelOffsets, const Vec3& centreOfMass, float totalMass, uint32_t gravityDirection,
                                float* sprungMasses)
{
    // Leaves the output untouched; going on would divide by a wheel count of 0.
    if (wheelCount == 0)
        return;
    // Picks the two axes across gravity: y and z for 0, x and z for 1, x and y for 2.
    const uint32_t axisA = gravityDirection == 0 ? 1 : 0;
    const uint32_t axisB = gravityDirection == 2 ? 1 : 2;
    std::vector<float> ones(wheelCount, 1.0f), a(wheelCount), b(wheelCount);
    for (uint32_t i = 0; i < wheelCount; ++i)
    {
        // Measuring from the centre of mass makes the balance equations sum to zero, which is the
        // right side SolveWithRows() assumes.
        a[i] = Component(wheelOffsets[i], axisA) - Component(centreOfMass, axisA);
        b[i] = Component(wheelOffsets[i], axisB) - Component(centreOfMass, axisB);
    }
    const float* all[3] = {ones.data(), a.data(), b.data()};
    const float* withA[2] = {ones.data(), a.data()};
    const float* withB[2] = {ones.data(), b.data()};
    // Falls back from balance on both axes to one axis, then to equal shares. Three wheels in a
    // line along axisB all have the same a, so the first two tests fail and withB is solved. The
    // last case passes one row, so only the ones in all are used.
    if (wheelCount >= 3 && Independent(wheelCount, all, 3))
        SolveWithRows(wheelCount, all, 3, totalMass, sprungMasses);
    else if (wheelCount >= 2 && Independent(wheelCount, withA, 2))
        SolveWithRows(wheelCount, withA, 2, totalMass, sprungMasses);
    else if (wheelCount >= 2 && Independent(wheelCount, withB, 2))
        SolveWithRows(wheelCount, withB, 2, totalMass, sprungMasses);
    else
        SolveWithRows(wheelCount, all, 1, totalMass, sprungMasses);
}
} // namespace pk
