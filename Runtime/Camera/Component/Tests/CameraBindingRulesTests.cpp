/*
 * Checks the rules camera script calls apply before they act: which rays are accepted, how the
 * transparency sort axis is normalised, what an oblique projection may change and which target
 * buffers fit together. The rules are plain functions fed from tables of cases, so no camera,
 * screen or physics scene is set up. Ray queries run against a fake raycast interface that records
 * its arguments, which lets a test tell a refused ray from one that was queried.
 */
#include "Runtime/Camera/Component/CameraBindings.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

namespace
{
struct RayCase
{
    // Printed when the case fails, since the values alone would not say which rule broke.
    const char* what;
    Vector3f direction;
    float distance;
    bool accepted;
};

// The two limits differ: a distance equal to the minimum is accepted, a direction whose length
// equals the minimum is refused. NaN compares false with everything, so a rule written as "refuse
// when below" would let it through; the NaN cases guard against that.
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

// A vector as short as 1e-5 counts as having no direction and gives forward, the same as zero. (3,
// 0, 4) has length 5 and becomes (0.6, 0, 0.8).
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
    // Half of 60 degrees has a tangent of about 0.577, so f is about 1.732 and the x scale f / 1.5
    // about 1.155.
    const float nearPlane = 0.3f, farPlane = 1000.0f, f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f), aspect = 1.5f;
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = 0.0f;
    projection.Get(0, 0) = f / aspect;
    projection.Get(1, 1) = f;
    // About -1.0006, with about -0.6002 in the next column; this is the row the oblique
    // calculation replaces.
    projection.Get(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
    projection.Get(2, 3) = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    projection.Get(3, 2) = -1.0f;
    // The plane is positive in front of the near distance: z = -1 gives 1 - 0.3 = 0.7, and z =
    // -0.3 gives 0.
    const float plane[4] = {0.0f, 0.0f, -1.0f, -nearPlane};
    const Matrix4x4f oblique = CalculateObliqueProjection(projection, plane);
    // Compared exactly, without a tolerance, because these rows have to be carried over and not
    // recomputed.
    for (int row : {0, 1, 3})
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(oblique.Get(row, column), projection.Get(row, column)) << row << "," << column;
}

// Counts the ray queries and remembers the last one; every ray hits.
class CountingRaycast : public RaycastInterface
{
public:
    int queries = 0;
    Ray lastRay;
    uint32_t lastMask = 0;
    float lastDistance = 0.0f;

    // The particle calls and RaycastAll stay empty; the tests look just at what Raycast and
    // GetHitGameObject give.
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
                          dynamic_array<ParticleForceRecord>&) override {}
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticleTriggers(ParticleTriggerChunk*, size_t, Collider* const*, size_t) override {}
    bool Raycast(const Ray& ray, uint32_t layerMask, int, RaycastHit&, float distance) override
    {
        ++queries;
        lastRay = ray;
        lastMask = layerMask;
        lastDistance = distance;
        return true;
    }
    void RaycastAll(const Ray&, uint32_t, int, RaycastHitArray&, float) override {}
    // The fake's own address serves as a recognisable result. It is compared and never
    // dereferenced as a game object.
    GameObject* GetHitGameObject(const RaycastHit&) override { return reinterpret_cast<GameObject*>(this); }
};

TEST(CameraBindingRules, CameraRaysRefusedBeforeAnyQueryAndQueriedNormalizedOnTheCameraLayers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CountingRaycast raycast;
    EXPECT_EQ(RaycastFromCamera(raycast, ~0u, ~0u, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 0.0f), nullptr);
    EXPECT_EQ(RaycastFromCamera(raycast, ~0u, ~0u, Vector3f(0, 0, 0), Vector3f(0, 0, 1), nan), nullptr);
    EXPECT_EQ(RaycastFromCamera(raycast, ~0u, ~0u, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10.0f), nullptr);
    // A null result alone could also mean a miss, so the count shows that the three rays were
    // refused before any query.
    EXPECT_EQ(raycast.queries, 0);

    // The two masks share 0x0D, yet 0x09 is expected below: bit 2 is left out of the query even
    // though both masks contain it.
    EXPECT_EQ(RaycastFromCamera(raycast, 0x0Fu, 0x0Du, Vector3f(1, 2, 3), Vector3f(0, 0, 4), 10.0f), reinterpret_cast<GameObject*>(&raycast));
    EXPECT_EQ(raycast.queries, 1);
    EXPECT_EQ(raycast.lastMask, 0x09u);
    // The direction of length 4 arrives with length 1 while the distance stays 10, so the distance
    // is in world units and not scaled by the direction.
    EXPECT_EQ(raycast.lastRay.direction.z, 1.0f);
    EXPECT_EQ(raycast.lastRay.origin.y, 2.0f);
    EXPECT_EQ(raycast.lastDistance, 10.0f);
}

RenderSurfaceBase Surface(int32_t width, int32_t height, bool screen)
{
    RenderSurfaceBase surface;
    // Fields not set below are then zero and cannot differ between surfaces by chance.
    std::memset(&surface, 0, sizeof(surface));
    surface.width = width;
    surface.height = height;
    surface.backBuffer = screen;
    return surface;
}

TEST(CameraBindingRules, TargetBuffersMustBeLiveFromOneSideAndOfOneSize)
{
    RenderSurfaceBase texture64 = Surface(64, 64, false), otherTexture64 = Surface(64, 64, false), texture32 = Surface(32, 32, false);
    // Screen surfaces are 0 by 0 here, so mixing them with a texture also breaks the size rule.
    // The mixing cases expect the mixing message, which pins that check ahead of the size check.
    RenderSurfaceBase screenColor = Surface(0, 0, true), screenDepth = Surface(0, 0, true);
    const ResolvedRenderBuffer none;
    const struct
    {
        const char* what;
        // Slots past count must not be looked at: the one-colour cases leave the second empty, and
        // reading it would refuse the accepted screen case as stale.
        ResolvedRenderBuffer colors[2];
        int32_t count;
        ResolvedRenderBuffer depth;
        // Null means the buffers are accepted; otherwise the message has to match word for word.
        const char* refusal;
    } cases[] = {
        {"two texture colours and a depth of one size", {{&texture64, nullptr}, {&otherTexture64, nullptr}}, 2, {&texture64, nullptr}, nullptr},
        {"the screen's own buffers", {{&screenColor, nullptr}, {}}, 1, {&screenDepth, nullptr}, nullptr},
        {"a stale colour", {none, {}}, 1, {&texture64, nullptr},
         "Camera.SetTargetBuffers called with a color RenderBuffer that is empty or whose RenderTexture was released or destroyed."},
        {"a stale depth", {{&texture64, nullptr}, {}}, 1, none,
         "Camera.SetTargetBuffers called with a depth RenderBuffer that is empty or whose RenderTexture was released or destroyed."},
        {"colours from both sides", {{&texture64, nullptr}, {&screenColor, nullptr}}, 2, {&texture64, nullptr},
         "You're trying to mix color buffers from RenderTexture and from screen."},
        {"a screen depth under texture colours", {{&texture64, nullptr}, {}}, 1, {&screenDepth, nullptr},
         "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {"colours of two sizes", {{&texture64, nullptr}, {&texture32, nullptr}}, 2, {&texture64, nullptr},
         "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
        {"a depth of another size", {{&texture64, nullptr}, {}}, 1, {&texture32, nullptr},
         "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
    };
    for (const auto& c : cases)
    {
        const char* refusal = CheckCameraTargetBuffers(c.colors, c.count, c.depth);
        // Null is swapped for a readable word on both sides, so a failure shows either the message
        // or the acceptance.
        EXPECT_STREQ(refusal != nullptr ? refusal : "(accepted)", c.refusal != nullptr ? c.refusal : "(accepted)") << c.what;
    }
}
}
