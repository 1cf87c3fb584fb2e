// The per-camera parameters of the particle geometry: on-screen size limits, the quad axes of
// the vertical billboard, the normal bend, and the sort order filled at the start of the job.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Runtime/Math/Quaternionf.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// A camera at `position` turned by `yawDegrees` about the world's y axis.
ParticleGeometryCamera YawedCamera(float yawDegrees, const Vector3f& position = Vector3f())
{
    // A turn by an angle about y is the quaternion (0, sin(angle / 2), 0, cos(angle / 2)), so the
    // angle is halved as it goes to radians: 45 degrees gives 0.3927.
    const float half = yawDegrees * 0.5f * 0.017453292f;
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(position, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    ParticleGeometryCamera camera;
    // The camera is placed in the world and then inverted, because the job wants world to view.
    // EXPECT_TRUE is used since ASSERT_TRUE does not compile in a function that returns a value.
    EXPECT_TRUE(cameraToWorld.InvertAffine(camera.worldToView));
    camera.farPlane = 100.0f;
    camera.viewSize = 10.0f;
    return camera;
}

ParticleGeometryJobParams Prepare(const ParticleGeometryCamera& camera, uint16_t renderMode, float normalDirection = 1.0f)
{
    ParticleRendererSettings settings;
    settings.renderMode = renderMode;
    settings.normalDirection = normalDirection;
    ParticleGeometryJobParams params;
    // The order matters: the axes and the normal are computed from `params` alone, so the camera
    // and the settings have to be in it first.
    PrepareGeometryJob(camera, ParticleGeometrySystem(), settings, params);
    ComputeBillboardAxesAndNormal(params);
    return params;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
} // namespace

TEST(ParticleGeometryParams, SizeLimits)
{
    struct Case
    {
        const char* label;
        bool orthographic;
        float farPlane;
        ParticleSizeLimits expected;
    };
    // With sizes 0.1 and 0.5 and a view size of 10, the perspective scales are -0.1 x 10 / 100 =
    // -0.01 and -0.5 x 10 / 100 = -0.05, to be multiplied by a negative depth. The orthographic
    // limits do not depend on depth, so they are offsets: 0.1 x 10 = 1 and 0.5 x 10 = 5.
    const Case cases[] = {
        {"perspective", false, 100.0f, {-0.01f, -0.05f, 0.0f, 0.0f}},
        {"orthographic", true, 100.0f, {0.0f, 0.0f, 1.0f, 5.0f}},
        {"far plane 0: no limit", false, 0.0f, {0.0f, 0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const ParticleSizeLimits limits = ComputeParticleSizeLimits(0.1f, 0.5f, c.orthographic, 10.0f, c.farPlane);
        EXPECT_FLOAT_EQ(limits.minScale, c.expected.minScale);
        EXPECT_FLOAT_EQ(limits.maxScale, c.expected.maxScale);
        EXPECT_FLOAT_EQ(limits.minOffset, c.expected.minOffset);
        EXPECT_FLOAT_EQ(limits.maxOffset, c.expected.maxOffset);
    }
    // "No maximum" stays so at every depth in front of the camera (depths are negative there).
    const ParticleSizeLimits none = ComputeParticleSizeLimits(0.1f, 0.5f, false, 10.0f, 0.0f);
    // The comparison can be exact: a scale of 0 adds nothing at these depths, so the maximum stays
    // at the marker value -1. Any other scale would move it off the marker as the depth changes.
    for (float depth : {-0.5f, -10.0f, -1000.0f})
        EXPECT_EQ(none.maxScale * depth + none.maxOffset, -1.0f) << depth;
}

TEST(ParticleGeometryParams, VerticalBillboardFacesAYawedCamera)
{
    // At 135 degrees the cosine is negative, so a wrong sign or a lost z component shows there
    // even if it passes at 0 and 45.
    for (float yaw : {0.0f, 45.0f, 135.0f})
    {
        SCOPED_TRACE(yaw);
        // The camera stands off the origin on purpose: axes are directions, and a translation
        // leaking into them would fail the checks below.
        const ParticleGeometryJobParams params = Prepare(YawedCamera(yaw, Vector3f(3, 1, -2)), kParticleRenderModeVerticalBillboard);
        // In view space the quad's first axis lies across the view, the second is world up.
        EXPECT_NEAR(params.billboardAxisA.z, 0.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(params.billboardAxisA), 1.0f, 1e-5f);
        ExpectNear(params.billboardAxisB, params.worldToView.MultiplyVector3(Vector3f(0, 1, 0)));
        // Fully bent, the normal is the camera's horizontal backward direction in world space.
        const float r = yaw * 0.017453292f;
        // For example, 45 degrees gives (0.707, 0, 0.707) and 135 degrees gives (0.707, 0,
        // -0.707).
        ExpectNear(params.flatNormal, Vector3f(std::sin(r), 0.0f, std::cos(r)));
    }
}

TEST(ParticleGeometryParams, NormalBendOfAnUnturnedCamera)
{
    // With no turn, view and world axes coincide, so the expected vectors can be written as plain
    // axes. The normal direction defaults to 1, which leaves a bend scale of 0.
    const ParticleGeometryJobParams billboard = Prepare(YawedCamera(0.0f), kParticleRenderModeBillboard);
    EXPECT_NEAR(billboard.normalBendScale, 0.0f, 1e-6f);
    ExpectNear(billboard.flatNormal, Vector3f(0, 0, 1));
    ExpectNear(billboard.billboardAxisA, Vector3f(-1, 0, 0));

    // A normal direction of 0 is the opposite end: the scale is 1 and the flat normal vanishes. At
    // 1, below, the flat normal of a horizontal quad points up.
    const ParticleGeometryJobParams horizontal = Prepare(YawedCamera(0.0f), kParticleRenderModeHorizontalBillboard, 0.0f);
    EXPECT_FLOAT_EQ(horizontal.normalBendScale, 1.0f);
    ExpectNear(horizontal.flatNormal, Vector3f());
    const ParticleGeometryJobParams bent = Prepare(YawedCamera(0.0f), kParticleRenderModeHorizontalBillboard, 1.0f);
    ExpectNear(bent.flatNormal, Vector3f(0, 1, 0));
}

TEST(ParticleGeometryParams, JobStartSortsOnlyForKnownModes)
{
    ParticleSystemParticles particles;
    particles.Reserve(3);
    particles.Resize(3);
    // The camera looks down negative z from the origin, so the distances are 5, 20 and 10.
    // Farthest first is 1, 2, 0, which neither the stored order nor its reverse would give by
    // accident.
    const float z[3] = {-5.0f, -20.0f, -10.0f};
    for (int i = 0; i < 3; ++i)
    {
        particles.Channel(kParticlePositionX)[i] = 0.0f;
        particles.Channel(kParticlePositionY)[i] = 0.0f;
        particles.Channel(kParticlePositionZ)[i] = z[i];
        particles.Channel(kParticleAge)[i] = 0.0f;
    }
    ParticleRendererSettings settings;
    settings.sortMode = kParticleSortModeByDistance;
    ParticleGeometryJobParams params;
    PrepareGeometryJob(YawedCamera(0.0f), ParticleGeometrySystem(), settings, params);
    // Three particles are rounded up to a group of four, so the array needs a fourth entry. The
    // padding entry must still name an existing particle, here index 0.
    std::vector<ParticleSortEntry> order(4);
    ParticleGeometryJobArrays arrays;
    arrays.sortOrder = order.data();
    PrepareParticleGeometryParameters(ParticleTextureSheetInfo(), arrays, particles, params);
    ASSERT_EQ(arrays.sortCount, 4u);
    EXPECT_EQ(order[0].index, 1u);
    EXPECT_EQ(order[1].index, 2u);
    EXPECT_EQ(order[2].index, 0u);
    EXPECT_EQ(order[3].index, 0u);

    // A stored sort mode of 9 reaches the job as 0.
    settings.sortMode = 9;
    PrepareGeometryJob(YawedCamera(0.0f), ParticleGeometrySystem(), settings, params);
    EXPECT_EQ(params.settings.sortMode, kParticleSortModeNone);
    // `arrays` still holds the count of 4 from the first run, so the 0 below proves that the call
    // resets it when nothing is sorted.
    PrepareParticleGeometryParameters(ParticleTextureSheetInfo(), arrays, particles, params);
    EXPECT_EQ(arrays.sortCount, 0u);
}
