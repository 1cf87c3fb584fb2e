/*
 * Runs the four-wide 4x4 product over single matrices, arrays and arrays behind a common base, and
 * transposes element by element.
 */
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Internal/Float4.h"
#include "Runtime/Math/Matrix4x4f.h"

void TransposeMatrix4x4(const Matrix4x4f& m, Matrix4x4f& out)
{
    // The temporary lets out be m: writing element (0, 1) in place would destroy the value that
    // (1, 0) still has to read.
    Matrix4x4f result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.Get(r, c) = m.Get(c, r);
    out = result;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrices4x4Wide(a.m_Data, b.m_Data, out.m_Data);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4Wide(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // The base product goes to a local, so a[i] has been read before out[i] is written.
        float left[16];
        MultiplyMatrices4x4Wide(base.m_Data, a[i].m_Data, left);
        MultiplyMatrices4x4Wide(left, b[i].m_Data, out[i].m_Data);
    }
}
