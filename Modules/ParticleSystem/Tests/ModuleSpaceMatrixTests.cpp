// The matrix that brings a module's vectors into the simulation space, for each pairing of
// module space and system space.
#include "Modules/ParticleSystem/Core/ModuleSpaceMatrix.h"
#include <gtest/gtest.h>

// Builds the module-to-simulation matrix for the four combinations of world and local space and
// compares all nine elements with a formula held in each case. The two source matrices hold
// separate ranges, 1 to 16 and 100 to 115, so no element of one can pass for an element of the
// other. All values are small whole numbers, which floats hold exactly, so the comparison needs no
// tolerance.
TEST(ModuleSpaceMatrix, EachPairingOfSpaces)
{
    // Distinct entries so that a wrong source or a transposition shows.
    Matrix4x4f localToWorld, worldToLocal;
    for (int i = 0; i < 16; ++i)
    {
        localToWorld[i] = float(i + 1);
        worldToLocal[i] = float(100 + i);
    }
    const Vector3f scale(2.0f, 3.0f, 4.0f);
    struct Case
    {
        bool systemWorld, moduleWorld;
        float (*expected)(const Matrix4x4f& l2w, const Matrix4x4f& w2l, const Vector3f& s, int row, int column);
    };
    const Case cases[] = {
        {false, false, [](const Matrix4x4f&, const Matrix4x4f&, const Vector3f&, int r, int c) { return r == c ? 1.0f : 0.0f; }},
        {true, true, [](const Matrix4x4f&, const Matrix4x4f&, const Vector3f& s, int r, int c) {
             const float d[3] = {s.x, s.y, s.z};
             return r == c ? d[r] : 0.0f; }},
        {true, false, [](const Matrix4x4f& l2w, const Matrix4x4f&, const Vector3f&, int r, int c) { return l2w.Get(r, c); }},
        {false, true, [](const Matrix4x4f&, const Matrix4x4f& w2l, const Vector3f& s, int r, int c) {
             // The scale goes by column, not by row: each element of column 1 is multiplied by 3,
             // whichever row it is in. Scaling rows instead would give different numbers, because
             // the three factors differ.
             const float d[3] = {s.x, s.y, s.z};
             return w2l.Get(r, c) * d[c]; }},
    };
    for (const Case& k : cases)
    {
        Matrix3x3f out;
        CalculateModuleToSimulationMatrix(out, k.systemWorld, k.moduleWorld, localToWorld, worldToLocal, scale);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out.Get(r, c), k.expected(localToWorld, worldToLocal, scale, r, c))
                    << "system world " << k.systemWorld << ", module world " << k.moduleWorld << ", " << r << "," << c;
    }
}
