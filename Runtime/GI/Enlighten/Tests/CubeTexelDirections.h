#pragma once
// Which way each texel of a GI environment cube looks, for the captures of a sky whose colour is
// the direction it is seen in (Test-SkyboxDirection: each channel 0.5 + 0.5 x the direction's x, y
// and z). The faces run +X, -X, +Y, -Y, +Z, -Z, rows top first, as cube textures lay them out.
#include <cmath>
#include <cstdio>
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/Math/Vector3f.h"

namespace cubetexels
{
// Each face's direction, the direction its columns run in (left to right) and the one its first
// row lies towards.
struct CubeFaceFrame
{
    Vector3f forward, right, top;
};
inline const CubeFaceFrame kCubeFaces[6] = {
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)}, {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
    {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
};

// The texels of the face (n x n RGBA floats, linear as the environment holds them) whose colour is
// not the direction the face's frame gives them; the first is printed.
inline int CountTexelsLookingElsewhere(const float* cube, int n, int face)
{
    const CubeFaceFrame& frame = kCubeFaces[face];
    int wrong = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const float u = 2.0f * (float(x) + 0.5f) / float(n) - 1.0f;
            const float v = 1.0f - 2.0f * (float(y) + 0.5f) / float(n);
            const Vector3f d = Normalize(frame.forward + frame.right * u + frame.top * v);
            const float expected[3] = {GIGammaToLinear(0.5f + 0.5f * d.x), GIGammaToLinear(0.5f + 0.5f * d.y), GIGammaToLinear(0.5f + 0.5f * d.z)};
            const float* texel = cube + ((size_t(face) * n + size_t(y)) * n + size_t(x)) * 4;
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::fabs(texel[c] - expected[c]) < 0.06f;
            if (!near && wrong++ == 0)
                fprintf(stderr, "face %d texel (%d, %d): %f %f %f, expected %f %f %f\n", face, x, y, texel[0], texel[1], texel[2], expected[0],
                        expected[1], expected[2]);
        }
    return wrong;
}
} // namespace cubetexels
