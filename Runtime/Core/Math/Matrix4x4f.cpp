#include "Runtime/Core/Math/Matrix4x4f.h"
#include <cmath>
#include <utility>

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

namespace
{
// Subtracts the multiple of the pivot row that zeroes row[column]. The identity half is skipped
// where the pivot row holds 0 there, except in the last elimination, which subtracts everywhere.
void EliminateBelow(float* row, const float* pivot, int column, bool skipZeros)
{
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

    auto fail = [&out]() {
        out.SetZero();
        return false;
    };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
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

    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = result[r][4 + c];
    return true;
}
