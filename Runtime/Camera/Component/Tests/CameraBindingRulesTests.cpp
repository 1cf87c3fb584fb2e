#include "Runtime/Camera/Component/CameraBindings.h"
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace
{
struct RayCase
{
    const char* what;
    Vector3f direction;
    float distance;
    bool accepted;
};

TEST(CameraBindingRules, RayQueriesRefuseShortNaNAndDirectionlessRays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RayCase cases[] = {
        {"a plain ray", Vector3f(0, 0, 1), 100.0f, true},
        {"the shortest distance", Vector3f(0, 0, 1), kMinCameraRayDistance, true},
        {"zero distance", Vector3f(0, 0, 1), 0.0f, false},
        {"negative distance", Vector3f(0, 0, 1), -1.0f, false},
        {"NaN distance", Vector3f(0, 0, 1), nan, false},
        {"zero direction", Vector3f(0, 0, 0), 100.0f, false},
        {"direction at the minimum length", Vector3f(0, kMinCameraRayDirectionLength, 0), 100.0f, false},
        {"NaN direction", Vector3f(nan, 0, 0), 100.0f, false},
    };
    for (const RayCase& c : cases)
        EXPECT_EQ(IsCameraRayQueryAccepted(c.direction, c.distance), c.accepted) << c.what;
}

TEST(CameraBindingRules, TransparencySortAxisIsNormalizedOrFallsBackToForward)
{
    const struct
    {
        Vector3f in;
        Vector3f out;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(1e-5f, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0)},
        {Vector3f(3, 0, 4), Vector3f(0.6f, 0, 0.8f)},
    };
    for (const auto& c : cases)
    {
        const Vector3f axis = NormalizeTransparencySortAxis(c.in);
        EXPECT_NEAR(axis.x, c.out.x, 1e-6f);
        EXPECT_NEAR(axis.y, c.out.y, 1e-6f);
        EXPECT_NEAR(axis.z, c.out.z, 1e-6f);
    }
}

// A near plane at z = -n in camera space on a standard perspective projection: only the third row
// may change.
TEST(CameraBindingRules, ObliqueProjectionOfTheNearPlaneKeepsRowsZeroOneAndThree)
{
    const float nearPlane = 0.3f, farPlane = 1000.0f, f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f), aspect = 1.5f;
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = 0.0f;
    projection.Get(0, 0) = f / aspect;
    projection.Get(1, 1) = f;
    projection.Get(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
    projection.Get(2, 3) = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    projection.Get(3, 2) = -1.0f;
    const float plane[4] = {0.0f, 0.0f, -1.0f, -nearPlane};
    const Matrix4x4f oblique = CalculateObliqueProjection(projection, plane);
    for (int row : {0, 1, 3})
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(oblique.Get(row, column), projection.Get(row, column)) << row << "," << column;
}
}
