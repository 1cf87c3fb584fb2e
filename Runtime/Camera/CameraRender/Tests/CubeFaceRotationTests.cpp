#include <gtest/gtest.h>
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"

namespace
{
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The six faces +X, -X, +Y, -Y, +Z, -Z: each rotation is orthonormal, and its third row (the
// camera's back) points away from the direction the face looks along.
TEST(CubeFaceRotations, AreOrthonormalAndLookAlongTheirFaces)
{
    const float faceDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        float rows[3][3];
        GetCubemapFaceViewRotation(face, rows);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(Dot(rows[a], rows[b]), a == b ? 1.0f : 0.0f) << "face " << face << " rows " << a << " " << b;
        EXPECT_EQ(Dot(rows[2], faceDirections[face]), -1.0f) << "face " << face;
    }
}
}
