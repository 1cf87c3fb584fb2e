/*
 * Produces explicit corner points by unprojecting the clip cube, by interpolating between near and
 * far corners, or by placing a spot light's base at a given depth.
 */
#include "Runtime/Geometry/FrustumCorners.h"
#include <cmath>
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
const float kMinHomogeneousW = 1e-7f;
}

void ComputeFrustumCorners(const Matrix4x4f& m, Vector3f out[8])
{
    static const float kFaceXY[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 8; ++i)
    {
        // The low two bits pick the place on the face: i = 6 gives entry 2, (1, 1), on the far
        // face.
        const Vector3f cube(kFaceXY[i & 3][0], kFaceXY[i & 3][1], i < 4 ? -1.0f : 1.0f);
        const float w = cube.x * m.Get(3, 0) + cube.y * m.Get(3, 1) + cube.z * m.Get(3, 2) + m.Get(3, 3);
        out[i] = std::fabs(w) > kMinHomogeneousW ? m.MultiplyPoint3(cube) * (1.0f / w) : Vector3f();
    }
}

void SliceFrustumCorners(const Vector3f in[8], Vector3f out[8], float t0, float t1)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before anything is written, so in and out may be the same array.
        const Vector3f nearCorner = in[i];
        const Vector3f farCorner = in[i + 4];
        out[i] = nearCorner * (1.0f - t0) + farCorner * t0;
        out[i + 4] = nearCorner * (1.0f - t1) + farCorner * t1;
    }
}

void ComputeSpotPyramidPoints(const Matrix4x4f& m, Vector3f out[5], float d, float k)
{
    // k is depth over half size: d = 10 and k = 2 give h = 5. It must not be 0.
    const float h = d / k;
    out[0] = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    out[1] = m.MultiplyPoint3(Vector3f(-h, -h, d));
    out[2] = m.MultiplyPoint3(Vector3f(h, -h, d));
    out[3] = m.MultiplyPoint3(Vector3f(h, h, d));
    out[4] = m.MultiplyPoint3(Vector3f(-h, h, d));
}
