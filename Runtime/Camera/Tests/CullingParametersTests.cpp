// A camera's culling parameters and the shadow culling input built from them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Fills a culling record from a camera and checks its fields, then does the same for the variant
// built around a given core and for the shadow functions that read such a record. The camera tests
// share a fixture that installs fresh quality settings and a camera with near 0.3 and far 1000. A
// test changes the camera or the settings, fills `parameters` again and reads the result. Whole
// records are compared byte by byte, so their memory is set to a known pattern first. Tests of
// plain structs and functions run without the fixture.
class CullingParametersTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so the objects made here live
        // inside the base fixture's lifetime.
        CameraTest::SetUp();
        quality = NewObject<QualitySettings>();
        quality->Reset();
        // The culling code is given only the camera and finds the quality settings through this
        // context slot, so they must be installed before a record is filled.
        SetManagerInContext(kQualitySettingsSlot, quality);
        camera = NewCamera();
        camera->SetNear(0.3f);
        camera->SetFar(1000.0f);
        // Zeroing the raw bytes also gives the padding a known value, which the later memcmp
        // against another zeroed record depends on. The cast to void* is there because the struct
        // is handled as plain memory.
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context never holds a
        // dangling pointer.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        DestroySingleObject(quality);
        CameraTest::TearDown();
    }
    // Looks the component up on each call and dereferences it unchecked, so the camera's object
    // must have a Transform.
    Transform& CameraTransform() { return *camera->GetGameObject().QueryComponent<Transform>(); }

    QualitySettings* quality = nullptr;
    Camera* camera = nullptr;
    // Has no initializer: SetUp clears it, and each camera test then fills it.
    ScriptableCullingParameters parameters;
};

// Compares element by element with an absolute tolerance, so large and small entries are held to
// the same error. A tolerance of 0 asks for equal values.
bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a[i] - b[i]) > tolerance)
            return false;
    }
    return true;
}
}

// A camera that cannot render must give false and write nothing, so a caller can keep its earlier
// record when the call fails.
TEST_F(CullingParametersTest, CamerasThatCannotRenderLeaveTheRecordUntouched)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        float nearClip;
        float farClip;
    };
    // Each row breaks one condition and leaves the others valid. The "near at far" row shows that
    // near must be strictly less than far: 10 and 10 is already refused.
    const Case cases[] = {
        {"zero-height viewport", Rectf(0, 0, 1, 0), 0.3f, 1000.0f},
        {"viewport beside the screen", Rectf(1.5f, 0, 1, 1), 0.3f, 1000.0f},
        {"near at far", Rectf(0, 0, 1, 1), 10.0f, 10.0f},
        {"near beyond far", Rectf(0, 0, 1, 1), 20.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row sets the viewport and both clip distances, so nothing carries over from the
        // row before.
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        // A non-zero pattern makes even a stray write of zero show up in the comparison.
        std::memset(static_cast<void*>(&parameters), 0xAB, sizeof(parameters));
        ScriptableCullingParameters before;
        // Copied as bytes, not by assignment, so the padding is equal too and memcmp sees only
        // what the call changed.
        std::memcpy(static_cast<void*>(&before), &parameters, sizeof(parameters));
        EXPECT_FALSE(GetCullingParameters(*camera, parameters));
        EXPECT_EQ(std::memcmp(&before, &parameters, sizeof(parameters)), 0);
    }
}

// The quality setting moves the far culling plane but not the reported `shadowDistance`, which
// stays at the camera's far clip of 1000.
TEST_F(CullingParametersTest, QualityShadowDistanceCapsTheShadowFarPlaneOnly)
{
    quality->SetShadowDistance(50.0f);
    CameraTransform().SetPosition(Vector3f(0, 0, 10));
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    EXPECT_FLOAT_EQ(parameters.shadowDistance, 1000.0f);
    // Index 5 is the far plane. The unrotated camera stands at z = 10 and looks along +z, so a
    // distance of 50 puts the plane at z = 60.
    const Plane& shadowFar = parameters.cameraProperties.shadowCullPlanes[5];
    EXPECT_NEAR(shadowFar.GetDistanceToPoint(Vector3f(0, 0, 60)), 0.0f, 1e-3f);
    EXPECT_GT(shadowFar.GetDistanceToPoint(Vector3f(0, 0, 59)), 0.0f) << "the kept side is towards the camera";
    EXPECT_NEAR(parameters.cameraProperties.baseFarDistance, 10.0f, 1e-4f);
    // Both plane arrays hold the same six planes here, so the shortened far plane is in the
    // camera's array as well.
    EXPECT_EQ(std::memcmp(parameters.cameraProperties.cameraCullPlanes, parameters.cameraProperties.shadowCullPlanes, sizeof(Plane) * 6), 0);
    EXPECT_EQ(parameters.cullingParameters.cullingPlaneCount, 6);
    EXPECT_EQ(parameters.cameraProperties.coreCameraValues.instanceID, camera->GetInstanceID());
    EXPECT_EQ(parameters.cullingParameters.sceneMask, kDefaultSceneCullingMask);
}

TEST_F(CullingParametersTest, OcclusionSwitchSetsTheCullingFlags)
{
    // True comes first, so the second pass also shows that the occlusion bit is cleared from a
    // record that already had it.
    for (bool occlusion : {true, false})
    {
        camera->SetOcclusionCulling(occlusion);
        ASSERT_TRUE(GetCullingParameters(*camera, parameters));
        // 6 is 4 + 2: the switch controls the bit of value 2, while the bit of value 4 stays set
        // either way.
        EXPECT_EQ(parameters.cullingFlags, occlusion ? 6 : 4);
        EXPECT_EQ(parameters.reflectionProbeSortMode, 0);
    }
}

// With the view direction vertical, `up` and `right` come back as exact zero vectors, so code that
// reads them can't count on unit length. `forward` and `viewDir` stay usable.
TEST_F(CullingParametersTest, CameraLookingStraightDownHasNoUpOrRight)
{
    // The angles are in radians: 1.5707963 is a quarter turn about x, which swings the view from
    // +z down to -y.
    CameraTransform().SetRotation(EulerToQuaternion(Vector3f(1.5707963f, 0, 0), kOrderZXY));
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    EXPECT_EQ(parameters.cameraProperties.up, Vector3f(0, 0, 0));
    EXPECT_EQ(parameters.cameraProperties.right, Vector3f(0, 0, 0));
    EXPECT_NEAR(parameters.cameraProperties.forward.y, -1.0f, 1e-5f);
    EXPECT_NEAR(parameters.cameraProperties.viewDir.y, -1.0f, 1e-5f);
}

TEST_F(CullingParametersTest, LayerDistancesByCullMode)
{
    // A layer left at zero has no distance of its own. Only layer 3 gets one, so layer 0 shows how
    // the zero is treated in each mode.
    float distances[32] = {};
    distances[3] = 20.0f;
    camera->SetLayerCullDistances(distances);
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    EXPECT_EQ(parameters.cullingParameters.layerCull, kLayerCullPlanar);
    // In planar mode a zero is replaced by the camera's far clip, so layer 0 reads 1000 while
    // layer 3 keeps its 20.
    EXPECT_FLOAT_EQ(parameters.cullingParameters.layerFarCullDistances[0], 1000.0f);
    EXPECT_FLOAT_EQ(parameters.cullingParameters.layerFarCullDistances[3], 20.0f);

    // The distances stay on the camera and only the mode changes. In spherical mode the zero is
    // passed on as zero, so a reader of these distances has to look at `layerCull` first.
    camera->SetLayerCullSpherical(true);
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    EXPECT_EQ(parameters.cullingParameters.layerCull, kLayerCullSpherical);
    EXPECT_FLOAT_EQ(parameters.cullingParameters.layerFarCullDistances[0], 0.0f);
    EXPECT_FLOAT_EQ(parameters.cullingParameters.layerFarCullDistances[3], 20.0f);
    EXPECT_EQ(parameters.cameraProperties.layerCullSpherical, 1);
}

TEST_F(CullingParametersTest, ObliqueProjectionGetsARebuiltCullingMatrix)
{
    // A near plane tilted by the usual oblique-clip construction.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, camera->GetAspect(), 0.3f, 1000.0f);
    // The new near plane in camera space, as coefficients of x, y, z and 1: 0.5y - z - 2 = 0. The
    // y term tilts it, so it is no longer square to the view axis.
    const float clip[4] = {0.0f, 0.5f, -1.0f, -2.0f};
    // The camera-space point that the projection sends to clip position (0, 1, 1, 1), on the far
    // plane at the side the tilted plane leans towards.
    const float q[4] = {0.0f, (1.0f + projection.Get(1, 2)) / projection.Get(1, 1), -1.0f, (1.0f + projection.Get(2, 2)) / projection.Get(2, 3)};
    // This scale makes the new far plane pass through that point, which limits how much depth
    // range the tilt costs.
    const float scale = 2.0f / (clip[0] * q[0] + clip[1] * q[1] + clip[2] * q[2] + clip[3] * q[3]);
    // The near plane of a projection is row 2 plus row 3. Setting row 2 to the scaled plane minus
    // row 3 makes that sum the tilted plane and leaves x, y and w as they were.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = clip[column] * scale - projection.Get(3, column);
    camera->SetProjectionMatrix(projection);

    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    const CameraProperties& p = parameters.cameraProperties;
    // Culling must not use the tilted matrix, while `actualWorldToClip` still carries it for
    // rendering.
    EXPECT_FALSE(NearlyEqual(p.cameraWorldToClip, p.actualWorldToClip, 1e-3f));
    Matrix4x4f rebuilt, expected;
    // The expected culling matrix comes from the camera's field of view, aspect and clip distances
    // alone, multiplied by the unchanged view matrix.
    rebuilt.SetPerspective(camera->GetFov(), camera->GetAspect(), camera->GetNear(), camera->GetFar());
    MultiplyMatrices4x4(rebuilt, p.worldToCamera, expected);
    EXPECT_TRUE(NearlyEqual(p.cameraWorldToClip, expected, 1e-4f));

    camera->ResetProjectionMatrix();
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    // With the ordinary projection back, the two matrices must match exactly, so the tolerance is
    // 0.
    EXPECT_TRUE(NearlyEqual(parameters.cameraProperties.cameraWorldToClip, parameters.cameraProperties.actualWorldToClip, 0.0f));
}

TEST_F(CullingParametersTest, RecordAroundGivenCoreMatchesTheWholeRecord)
{
    // An off-axis position and a rotation about all three axes keep the direction and angle fields
    // from being zero by chance, which would hide a field that was wrongly left out.
    CameraTransform().SetPosition(Vector3f(3, -2, 10));
    CameraTransform().SetRotation(EulerToQuaternion(Vector3f(0.3f, -0.7f, 0.2f), kOrderZXY));
    camera->SetLayerCullSpherical(true);
    ASSERT_TRUE(GetCullingParameters(*camera, parameters));
    ScriptableCullingParameters core;
    std::memset(static_cast<void*>(&core), 0, sizeof(core));
    // Only the nested `cullingParameters` are filled. They are also the only part of `core` handed
    // on, so the rest of the record has to be derived from the camera again.
    FillCoreCullingParameters(*camera, core.cullingParameters);

    for (bool withDescription : {true, false})
    {
        SCOPED_TRACE(withDescription ? "with the description" : "without it");
        ScriptableCullingParameters around;
        std::memset(static_cast<void*>(&around), 0, sizeof(around));
        ASSERT_TRUE(GetCullingParametersAround(*camera, core.cullingParameters, withDescription, around));
        ScriptableCullingParameters expected = parameters;
        if (!withDescription)
        {
            CameraProperties& p = expected.cameraProperties;
            // These vectors and the far plane length make up the description. Without it they must
            // stay zero and every other byte must match the full record.
            p.up = p.right = p.forward = p.eulerAngles = p.velocity = Vector3f(0, 0, 0);
            p.farPlaneWorldSpaceLength = 0.0f;
        }
        EXPECT_EQ(std::memcmp(&around, &expected, sizeof(around)), 0);
    }
    EXPECT_GT(parameters.cameraProperties.farPlaneWorldSpaceLength, 0.0f) << "the description was there to leave out";

    // Near 2000 lies beyond far 1000, so this variant must refuse the camera as well and leave the
    // 0xAB pattern alone.
    camera->SetNear(2000.0f);
    std::memset(static_cast<void*>(&parameters), 0xAB, sizeof(parameters));
    ScriptableCullingParameters before = parameters;
    EXPECT_FALSE(GetCullingParametersAround(*camera, core.cullingParameters, true, parameters));
    EXPECT_EQ(std::memcmp(&before, &parameters, sizeof(parameters)), 0);
}

TEST(CullingParameters, InitResetsSceneMaskAndLayerMode)
{
    CullingParameters parameters = CullingParameters();
    // Stale values are put in first, so the checks show that Init overwrites both fields and
    // doesn't rely on a fresh struct.
    parameters.sceneMask = 5;
    parameters.layerCull = kLayerCullSpherical;
    const Plane planes[2] = {Plane(1, 0, 0, 1), Plane(0, 1, 0, 2)};
    LodCameraParameters lod = LodCameraParameters();
    lod.fieldOfView = 45.0f;
    parameters.Init(lod, 0xFF, planes, 2);
    // Only bit 63 is set: the earlier 5 is replaced, not combined with it.
    EXPECT_EQ(parameters.sceneMask, 0x8000000000000000ull);
    EXPECT_EQ(parameters.layerCull, kLayerCullNone);
    EXPECT_EQ(parameters.cullingPlaneCount, 2);
    EXPECT_EQ(parameters.cullingMask, 0xFFu);
    EXPECT_FLOAT_EQ(parameters.lodParameters.fieldOfView, 45.0f);
    // The second plane's distance shows that the whole array was copied, not just its first
    // element.
    EXPECT_FLOAT_EQ(parameters.cullingPlanes[1].distance, 2.0f);
}

TEST(ShadowCullingInput, SphereOffsetFactor)
{
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        float factor;
    };
    // The perspective rows fit 0.4 * (1 - angle / 180): 60 degrees gives 0.4 * 2/3, about 0.267,
    // and 180 gives 0. At 250 the formula would go negative, and the result is held at 0.
    // Orthographic cameras ignore the angle and get the full 0.4.
    const Case cases[] = {{false, 60.0f, 0.4f * (2.0f / 3.0f)}, {false, 180.0f, 0.0f}, {false, 250.0f, 0.0f}, {true, 60.0f, 0.4f}, {true, 180.0f, 0.4f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GetShadowSphereOffsetFactor(c.orthographic, c.fieldOfView), c.factor, 1e-6f) << c.fieldOfView;
}

TEST(ShadowCullingInput, SphereLiesAheadOfTheCamera)
{
    ScriptableCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    parameters.cameraProperties.cameraToWorld.SetIdentity();
    parameters.cameraProperties.projectionFar = 1000.0f;
    parameters.cullingParameters.lodParameters.fieldOfView = 60.0f;
    parameters.cullingParameters.position = Vector3f(1, 2, 3);
    ShadowCullingInput input;
    Matrix4x4f untouched;
    untouched.SetZero();
    // A marker value: if Fill wrote to the stereo matrices, the 7 would be gone.
    untouched[0] = 7.0f;
    input.stereoWorldToClip[0] = input.stereoWorldToClip[1] = untouched;
    ShadowCullingInput::Fill(parameters, nullptr, 0, nullptr, 1, false, input, 100.0f);
    // At 60 degrees the offset factor is 0.26667, so with a shadow distance of 100 the centre
    // moves 26.6667 ahead of the camera. The radius is the remaining 73.3333, so the sphere still
    // ends 100 ahead.
    EXPECT_NEAR(input.cullingSphereCenter.z, 3.0f - 26.6667f, 1e-3f) << "the view looks down the matrix's -z";
    EXPECT_NEAR(input.cullingSphereRadius, 73.3333f, 1e-3f);
    EXPECT_EQ(input.cullingSphereValid, 1);
    EXPECT_FLOAT_EQ(input.shadowDistanceOverFar, 0.1f);
    EXPECT_FLOAT_EQ(input.stereoWorldToClip[1][0], 7.0f) << "a mono cull leaves the stereo matrices alone";

    Vector4f centre;
    float distance = 0.0f, radius = 0.0f;
    input.GetShadowSphere(centre, distance, radius);
    EXPECT_FLOAT_EQ(centre.w, 1.0f);
    EXPECT_NEAR(radius, 73.3333f, 1e-3f);

    // The same input is filled again with only the fifth argument changed from 1 to 0. The sphere
    // must be marked invalid and its old radius replaced by a huge one.
    ShadowCullingInput::Fill(parameters, nullptr, 0, nullptr, 0, false, input, 100.0f);
    EXPECT_EQ(input.cullingSphereValid, 0);
    EXPECT_FLOAT_EQ(input.cullingSphereRadius, 1e15f);
    input.GetShadowSphere(centre, distance, radius);
    // A w of 0 tells the reader that there is no sphere. Distance and radius then both fall back
    // to the plain shadow distance, not to the 1e15 kept in the input.
    EXPECT_FLOAT_EQ(centre.w, 0.0f);
    EXPECT_FLOAT_EQ(distance, 100.0f);
    EXPECT_FLOAT_EQ(radius, 100.0f);
}

TEST(ShadowCullingInput, FadeParameters)
{
    Vector4f fade;
    // The expected numbers fit x = 1 - 1, y = 1000 / 100, z = 1 / (100 - 80) = 0.05 and w = 1 - 80
    // * 0.05 = -3. With these, z * d + w reaches 1 at a distance of 80.
    GetShadowFadeParameters(1000.0f, fade, 1.0f, 100.0f, 80.0f);
    EXPECT_FLOAT_EQ(fade.x, 0.0f);
    EXPECT_FLOAT_EQ(fade.y, 10.0f);
    EXPECT_NEAR(fade.z, 0.05f, 1e-6f);
    EXPECT_NEAR(fade.w, -3.0f, 1e-5f);
    // A last argument of zero gives fixed values: z = 0 and w = 1 make z * d + w equal 1 at any
    // finite distance. x still follows the third argument, 1 - 0.25.
    GetShadowFadeParameters(1000.0f, fade, 0.25f, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(fade.x, 0.75f);
    EXPECT_EQ(fade.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(fade.z, 0.0f);
    EXPECT_EQ(fade.w, 1.0f);
}
