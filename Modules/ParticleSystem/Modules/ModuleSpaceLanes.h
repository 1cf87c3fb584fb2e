#pragma once
// The module-to-simulation matrix spread over four lanes, column by column, so the kernels turn a
// module vector into the simulation space with three multiplies and adds per component.
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ModuleSpaceMatrix.h"

struct ModuleSpaceLanes
{
    __m128 c[3][3];  // c[column][row]

    explicit ModuleSpaceLanes(const Matrix3x3f& m)
    {
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                c[column][row] = _mm_set1_ps(m.Get(row, column));
    }
    // Row `row` of c0·x + c1·y + c2·z.
    __m128 Row(int row, __m128 x, __m128 y, __m128 z) const
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0][row], x), _mm_mul_ps(c[1][row], y)), _mm_mul_ps(c[2][row], z));
    }
};

inline bool IsIdentity(const Matrix3x3f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (m.Get(row, column) != (row == column ? 1.0f : 0.0f))
                return false;
    return true;
}

// The matrix of a module with `inWorldSpace` for a system with the given settings and state.
template<class Settings, class State>
Matrix3x3f ModuleSpaceMatrixOf(const Settings& settings, const State& state, bool moduleInWorldSpace)
{
    Matrix3x3f m;
    CalculateModuleToSimulationMatrix(m, settings.moveWithTransform == 1, moduleInWorldSpace, state.localToWorld, state.worldToLocal, state.emitterScale);
    return m;
}
