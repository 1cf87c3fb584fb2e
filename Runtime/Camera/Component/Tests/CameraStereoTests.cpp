// The camera's stereo side with a fake VR device: field of view override, eye matrices, eye
// separation and the single-cull test, target eyes.
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

using cameratest::CameraTest;
using cameratest::Translation;

TEST_F(CameraTest, VRDeviceOverridesTheFieldOfViewUntilItStops)
{
    Camera* camera = NewCamera();
    camera->SetFov(70.0f);
    // From here the fake device supplies a field of view of 100. The camera's own 70 is put aside
    // as the saved value rather than lost.
    UseVRDevice();
    EXPECT_TRUE(camera->GetStereoEnabled());
    EXPECT_FLOAT_EQ(camera->GetFov(), 100.0f);
    EXPECT_FLOAT_EQ(camera->GetSavedFieldOfView(), 70.0f);

    LogCapture log;
    // While the device drives the camera, a set is refused with one message. It must not reach the
    // saved value either: the restore below yields 70, not 30.
    camera->SetFov(30.0f);
    EXPECT_EQ(log.Count("Cannot set field of view on this camera while VR is enabled."), 1u);
    EXPECT_FLOAT_EQ(camera->GetFov(), 100.0f);

    // The device has to stop before the restore, because restoring is itself a set and would
    // otherwise be refused. The message count staying at 1 shows that it went through, and a saved
    // value of 0 means nothing is put aside any more.
    vr.active = false;
    camera->RestoreSavedFieldOfView();
    EXPECT_FLOAT_EQ(camera->GetFov(), 70.0f);
    EXPECT_FLOAT_EQ(camera->GetSavedFieldOfView(), 0.0f);
    EXPECT_EQ(log.Count("Cannot set field of view on this camera while VR is enabled."), 1u);
}

TEST_F(CameraTest, RestoringWhileTheDeviceStillDrivesDropsTheSavedValue)
{
    Camera* camera = NewCamera();
    UseVRDevice();
    (void)camera->GetFov();
    LogCapture log;
    // The device is still active, so this restore is refused with the usual message. The saved
    // value is cleared all the same, so a later restore has nothing to bring back.
    camera->RestoreSavedFieldOfView();
    EXPECT_EQ(log.Count("Cannot set field of view on this camera while VR is enabled."), 1u);
    EXPECT_FLOAT_EQ(camera->GetSavedFieldOfView(), 0.0f);
    EXPECT_FLOAT_EQ(camera->GetFov(), 100.0f);
}

TEST_F(CameraTest, StereoNeedsTheDeviceAndAnEye)
{
    Camera* camera = NewCamera();
    EXPECT_FALSE(camera->GetStereoEnabled());
    UseVRDevice();
    EXPECT_TRUE(camera->GetStereoEnabled());
    EXPECT_TRUE(camera->IsStereoDeviceCamera());
    EXPECT_FALSE(camera->IsSinglePassStereo());
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->Reset();
    // Single-pass stereo is read from the player settings in the manager context. Without any
    // settings the answer above was false, and path 1 turns it on.
    player->m_StereoRenderingPath = 1;
    SetManagerInContext(kPlayerSettingsSlot, player);
    EXPECT_TRUE(camera->IsSinglePassStereo());
    // The slot is cleared before the settings are destroyed, so the context never holds a dead
    // pointer.
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(player);
    // The eye texture gives the target size.
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 1024, 512));

    // With no target eye the camera leaves stereo although the device is still active. The device
    // is told once, by the instance id of the camera's transform.
    camera->SetStereoTargetEye(0);
    EXPECT_FALSE(camera->GetStereoEnabled());
    ASSERT_EQ(vr.unregistered.size(), 1u);
    EXPECT_EQ(vr.unregistered[0], camera->GetGameObject().QueryTransform()->GetInstanceID());
    camera->SetStereoTargetEye(2);
    EXPECT_EQ(vr.registered.size(), 1u);
    // Only the change from no eye to an eye registers the camera. Setting the same value again
    // must not register it twice.
    camera->SetStereoTargetEye(2);
    EXPECT_EQ(vr.registered.size(), 1u);
}

TEST_F(CameraTest, TargetEyesGiveTheEyeRange)
{
    struct Case { int mask, first, end; };
    Camera* camera = NewCamera();
    // Bit 0 of the mask is eye 0 and bit 1 is eye 1, and the end is exclusive. Mask 2 gives 1 to
    // 2, so only eye 1. Mask 0 gives 1 to 1, an empty range, so a loop over the eyes runs zero
    // times.
    for (const Case& c : {Case{3, 0, 2}, Case{1, 0, 1}, Case{2, 1, 2}, Case{0, 1, 1}})
    {
        camera->SetStereoTargetEye(c.mask);
        EXPECT_EQ(camera->GetFirstTargetEye(), c.first) << c.mask;
        EXPECT_EQ(camera->GetEndTargetEye(), c.end) << c.mask;
    }
}

TEST_F(CameraTest, EyeMatricesFollowTheDeviceUntilSetExplicitly)
{
    Camera* camera = NewCamera();
    UseVRDevice();
    vr.eyeViews[1] = Translation(0.5f, 0, 0);
    EXPECT_FLOAT_EQ(camera->GetStereoViewMatrix(1).Get(0, 3), 0.5f);
    // One explicit eye makes both explicit: the other keeps what it held.
    camera->SetStereoViewMatrix(0, Translation(-2, 0, 0));
    // The device moves its eye after the views became explicit. Eye 1 must keep 0.5 although only
    // eye 0 was set, and the 9 shows up only after the reset.
    vr.eyeViews[1] = Translation(9, 0, 0);
    EXPECT_EQ(camera->GetStereoViewMatrixMode(), 1);
    EXPECT_FLOAT_EQ(camera->GetStereoViewMatrix(0).Get(0, 3), -2.0f);
    EXPECT_FLOAT_EQ(camera->GetStereoViewMatrix(1).Get(0, 3), 0.5f);
    camera->ResetStereoViewMatrices();
    EXPECT_FLOAT_EQ(camera->GetStereoViewMatrix(1).Get(0, 3), 9.0f);

    Matrix4x4f projection;
    projection.SetPerspective(90, 1, 0.1f, 100);
    camera->SetStereoProjectionMatrix(1, projection);
    // A tolerance of 0 demands the matrix back unchanged. After the reset the fake device's own
    // projection is returned, which is the identity.
    EXPECT_TRUE(CompareApproximatelyMatrix(camera->GetStereoProjectionMatrix(1), projection, 0.0f));
    camera->ResetStereoProjectionMatrices();
    EXPECT_TRUE(camera->GetStereoProjectionMatrix(1).IsIdentity(0.0f));
    // Mono answers the device's current eye only while rendering in stereo.
    EXPECT_EQ(camera->GetStereoActiveEye(), kCameraEyeMono);
}

TEST_F(CameraTest, SeparationComesFromTheDeviceUnlessTheViewsAreExplicit)
{
    Camera* camera = NewCamera();
    // Without a device the camera answers its own separation, 0.022.
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    UseVRDevice();
    vr.suppliesSeparation = true;
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.064f);
    // Explicit views no longer match what the device reports, so the camera returns to its own
    // 0.022. The variant that ignores the mode still gives the device's 0.064.
    camera->SetStereoViewMatrix(0, Translation(0, 0, 0));
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_FLOAT_EQ(camera->GetStereoSeparationIgnoringMode(), 0.064f);
    // In mode 2 the views are explicit too, but the device's separation stays in use, unlike in
    // mode 1.
    camera->SetStereoViewMatrices(Translation(0, 0, 0), Translation(0, 0, 0), 2);
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.064f);
}

TEST_F(CameraTest, SingleCullToleranceScalesWithTheTransform)
{
    Camera* camera = NewCamera();
    EXPECT_FALSE(camera->AreStereoViewMatricesWithinSingleCullTolerance());
    UseVRDevice();
    vr.suppliesSeparation = true;
    vr.separation = 0.064f;
    // The eyes are 0.032 to either side, a gap of 0.064 that just matches the device's separation.
    camera->SetStereoViewMatrices(Translation(-0.032f, 0, 0), Translation(0.032f, 0, 0), 1);
    EXPECT_TRUE(camera->AreStereoViewMatricesWithinSingleCullTolerance());
    // Halving the scale halves the separation that is allowed, while the explicit matrices keep
    // their gap of 0.064, so the pair no longer fits.
    camera->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(camera->AreStereoViewMatricesWithinSingleCullTolerance());

    // The scale goes back to 1 so that only the rotation part can fail the next check. The gap is
    // still 0.064, but the 0.01 in one eye's matrix means the two eyes no longer share the same
    // axes.
    camera->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(1, 1, 1));
    Matrix4x4f turned = Translation(-0.032f, 0, 0);
    turned.Get(0, 1) = 0.01f;
    camera->SetStereoViewMatrices(turned, Translation(0.032f, 0, 0), 1);
    EXPECT_FALSE(camera->AreStereoViewMatricesWithinSingleCullTolerance());
}

TEST_F(CameraTest, AnEyeDrawsIntoItsHalfOfADoubleWideEyeTexture)
{
    // The device's eye texture is 1024 x 512 (one eye); the double-wide one holds both side by side.
    Camera* camera = NewCamera();
    UseVRDevice();
    camera->SetStereoPassActive(true);
    RenderTexture* doubleWide = NewObject<RenderTexture>();
    doubleWide->SetWidth(2048);
    doubleWide->SetHeight(512);
    doubleWide->SetEyeTexture(true);
    // In these cases usage 2 marks a texture that holds both eyes side by side, and usage 1 one
    // that holds a single eye.
    doubleWide->SetVRUsage(2);
    RenderTexture* oneEye = NewObject<RenderTexture>();
    oneEye->SetWidth(1024);
    oneEye->SetHeight(512);
    oneEye->SetEyeTexture(true);
    oneEye->SetVRUsage(1);
    struct Case
    {
        RenderTexture* target;
        Rectf eyeRect, pixels;
    };
    // The fractions apply to the whole texture. On the 2048 wide one, an x of 0.5 is pixel 1024
    // and a width of 0.4 is 819.2; a height of 0.8 of 512 is 409.6. The result is not rounded to
    // whole pixels.
    for (const Case& c : {Case{doubleWide, Rectf(0, 0, 0.5f, 1), Rectf(0, 0, 1024, 512)}, Case{doubleWide, Rectf(0.5f, 0, 0.5f, 1), Rectf(1024, 0, 1024, 512)},
                          Case{doubleWide, Rectf(0.5f, 0, 0.4f, 0.8f), Rectf(1024, 0, 819.2f, 409.6f)},
                          // One eye per texture: the rectangle stays the eye's own.
                          Case{oneEye, Rectf(0, 0, 1, 1), Rectf(0, 0, 1024, 512)}})
    {
        camera->SetCurrentTargetTexture(c.target);
        camera->SetNormalizedViewportRect(c.eyeRect);
        const Rectf r = camera->GetRenderRectangle();
        EXPECT_FLOAT_EQ(r.x, c.pixels.x) << c.eyeRect.x << " " << c.eyeRect.width;
        EXPECT_FLOAT_EQ(r.width, c.pixels.width) << c.eyeRect.x << " " << c.eyeRect.width;
        EXPECT_FLOAT_EQ(r.y, c.pixels.y);
        EXPECT_FLOAT_EQ(r.height, c.pixels.height);
    }
    // The camera lets go of the texture before both are destroyed, because its current target
    // would otherwise dangle.
    camera->SetCurrentTargetTexture(nullptr);
    camera->SetStereoPassActive(false);
    DestroySingleObject(doubleWide);
    DestroySingleObject(oneEye);
}

TEST_F(CameraTest, AwakeHandsAStereoCameraToTheDevice)
{
    // The device must be active before the camera is created, since the camera is handed over as
    // it wakes.
    UseVRDevice();
    Camera* camera = NewCamera();
    // This check stops the test on failure, because calling back() on an empty list is undefined.
    ASSERT_FALSE(vr.given.empty());
    EXPECT_EQ(vr.given.back(), camera->GetGameObject().QueryTransform()->GetInstanceID());
}
