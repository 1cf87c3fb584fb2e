#pragma once
// The general inverse of the last matrix asked for, kept while the next one asked has the same
// bits: a camera's view or projection goes through many passes of a frame unchanged, and each pass
// would invert it again. What it hands back is exactly what Matrix4x4f::InvertGeneral writes (zero
// for a singular matrix), so a caller sees no difference in any value. Not thread-safe: each owner
// keeps its own.
#include <cstring>
#include "Runtime/Math/Matrix4x4f.h"

// The elements Matrix4x4f::SetIdentity writes, for copying and comparing in one step.
inline constexpr float kIdentityMatrixElements[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
static_assert(sizeof(kIdentityMatrixElements) == sizeof(Matrix4x4f::m_Data), "one element per matrix element");

class MatrixInverseCache
{
public:
    MatrixInverseCache() { m_Inverse.SetZero(); }

    // The inverse of `m`; `invertible`, when given, is InvertGeneral's answer. The identity is its
    // own inverse to the bit and goes back as `m` itself, leaving the kept pair for the matrix that
    // comes round again after it (a camera's view around each screen-space pass).
    const Matrix4x4f& InverseOf(const Matrix4x4f& m, bool* invertible = nullptr)
    {
        if (std::memcmp(m.m_Data, kIdentityMatrixElements, sizeof(kIdentityMatrixElements)) == 0)
        {
            if (invertible != nullptr)
                *invertible = true;
            return m;
        }
        if (!m_Valid || std::memcmp(m.m_Data, m_Source.m_Data, sizeof(m_Source.m_Data)) != 0)
        {
            m_Invertible = m.InvertGeneral(m_Inverse);
            m_Source = m;
            m_Valid = true;
        }
        if (invertible != nullptr)
            *invertible = m_Invertible;
        return m_Inverse;
    }

private:
    Matrix4x4f m_Source;
    Matrix4x4f m_Inverse;
    bool m_Invertible = false;
    bool m_Valid = false;
};
