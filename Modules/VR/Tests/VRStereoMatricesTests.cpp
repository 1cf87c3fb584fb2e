/*
 * Checks the view, projection, culling and viewport values that a VR device computes per eye, with
 * a recording provider in place of a headset. Tests that need provider data set its fill record
 * before calling Start, because the provider copies fill into the engine's callbacks when it is
 * initialized. Eye 0 is the left one, 1 the right one and 2 the centre. The tracked-eye test also
 * passes poses through a file-wide record list, which the provider's node callback copies out when
 * the tracked nodes are updated.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Projection.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
class VRStereoMatrices : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // The base SetUp has to run first, since it creates the build settings this list is
        // written to.
        SetBuildList({"Recorder"});
    }
    // Registers the recorder and loads it as the startup device. The result can be null when
    // loading fails, so tests that loop over cases assert on it before use.
    VRDevice* Start()
    {
        // This name has to equal the one SetUp puts in the build list.
        Register(RecordingDefinition("Recorder"));
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        return GetVRDevice();
    }
};

// The view's translation column: where the world origin lands in view space.
Vector3f ViewTranslation(const Matrix4x4f& view)
{
    // The sign is opposite to the eye's own movement: an eye shifted to x = -0.032 sees the world
    // origin at x = +0.032.
    return Vector3f(view.Get(0, 3), view.Get(1, 3), view.Get(2, 3));
}

// The node callback is a plain function pointer without a user argument, so the poses of the
// current case have to live at file scope.
std::vector<TovanVRTrackedObjectInfo> s_TrackedEyeRecords;

void ReportTrackedEyes(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    // Stops at the shorter of the two lengths; slots past the last record are left as the caller
    // passed them.
    for (uint32_t i = 0; i < capacity && i < s_TrackedEyeRecords.size(); ++i)
        nodes[i] = s_TrackedEyeRecords[i];
}

TovanVRTrackedObjectInfo TrackedEyeRecord(int32_t nodeType, const Vector3f& position, const Quaternionf& rotation)
{
    // The id is the node type plus one, so the left eye (type 0) gets id 1 and the three eyes have
    // distinct ids.
    return TrackedNodeRecord(uint64_t(nodeType) + 1, nodeType, true, position, rotation);
}
} // namespace

// With a separation of 0.064 each eye sits 0.032 from the centre. The swap flag only exchanges the
// signs of eyes 0 and 1; the centre eye stays at zero either way.
TEST_F(VRStereoMatrices, TheFallbackEyeOffsetIsHalfTheSeparationAlongTheCameraX)
{
    struct Case
    {
        uint8_t swap;
        int eye;
        float expectedX;
    };
    const Case cases[] = {{0, 0, 0.032f}, {0, 1, -0.032f}, {1, 0, -0.032f}, {1, 1, 0.032f}, {0, 2, 0.0f}, {1, 2, 0.0f}};
    for (const Case& c : cases)
    {
        Provider().fill.swapEyeOffset = c.swap;
        VRDevice* vr = Start();
        ASSERT_NE(vr, nullptr);
        Camera* camera = NewCamera();
        camera->SetStereoSeparation(0.064f);
        Matrix4x4f view;
        vr->GetStereoViewMatrix(view, *camera, c.eye);
        EXPECT_NEAR(ViewTranslation(view).x, c.expectedX, 1e-6f) << "swap " << int(c.swap) << " eye " << c.eye;
        EXPECT_NEAR(ViewTranslation(view).y, 0.0f, 1e-6f);
    }
}

// A turned camera keeps its eyes side by side across its own view direction.
TEST_F(VRStereoMatrices, ATurnedCameraOffsetsItsEyesAcrossItsOwnView)
{
    VRDevice* vr = Start();
    Camera* camera = NewCamera();
    camera->SetStereoSeparation(0.064f);
    // The sine and cosine of 45 degrees are both sqrt(0.5), which makes this quaternion a 90
    // degree turn about y.
    const float half = std::sqrt(0.5f);
    camera->GetGameObject().QueryTransform()->SetLocalRotation(Quaternionf(0.0f, half, 0.0f, half));
    Matrix4x4f centre, left;
    vr->GetStereoViewMatrix(centre, *camera, 2);
    vr->GetStereoViewMatrix(left, *camera, 0);
    // Subtracting the centre view leaves only the eye offset, in view space. An offset applied
    // along the world x axis would show up in z for this turned camera.
    const Vector3f difference = ViewTranslation(left) - ViewTranslation(centre);
    EXPECT_NEAR(difference.x, 0.032f, 1e-6f);
    EXPECT_NEAR(difference.z, 0.0f, 1e-6f);
}

TEST_F(VRStereoMatrices, AZoomOfTwoHalvesEachSideAngle)
{
    Provider().fill.providesAspectRatio = 1;
    // An aspect ratio of 1 makes the right extent equal to the top one, so both can be compared
    // with the same number.
    Provider().fill.aspectRatio = 1.0f;
    // Cameras keep their field of view while a device drives them: it is set before.
    Camera* camera = NewCamera();
    camera->SetFov(90.0f);
    camera->SetNear(0.3f);
    VRDevice* vr = Start();
    Matrix4x4f projection;
    vr->GetStereoProjectionMatrix(projection, *camera, 2);
    FrustumExtents before = DecomposeProjection(projection);
    EXPECT_NEAR(before.top / before.zNear, 1.0f, 1e-5f);
    vr->SetFieldOfViewZoom(2.0f);
    vr->GetStereoProjectionMatrix(projection, *camera, 2);
    FrustumExtents after = DecomposeProjection(projection);
    // Zoom divides the angle, not its tangent: 90 degrees becomes 45, and the half angle gives
    // tan(22.5) = 0.41421. Halving the tangent would give 0.5.
    EXPECT_NEAR(after.top / after.zNear, 0.41421f, 1e-5f);
    EXPECT_NEAR(after.right / after.zNear, 0.41421f, 1e-5f);
    EXPECT_NEAR(after.zNear, 0.3f, 1e-5f);
}

TEST_F(VRStereoMatrices, TheCullingFrustumStartsBehindTheCentreEye)
{
    Camera* camera = NewCamera();
    camera->SetNear(0.3f);
    camera->SetFov(60.0f);
    VRDevice* vr = Start();
    camera->SetStereoSeparation(0.064f);
    Matrix4x4f view, projection, centre;
    float separation = 0.0f;
    vr->GetStereoCullingMatrices(*camera, view, projection, separation);
    EXPECT_FLOAT_EQ(separation, 0.064f);
    // Moving the apex back by d = 0.032 / tan(30 degrees) = 0.055426 lets one frustum contain both
    // eyes. The near plane moves out by the same d, to 0.3 + 0.055426, so it stays where it was in
    // the scene.
    EXPECT_NEAR(DecomposeProjection(projection).zNear, 0.35543f, 1e-5f);
    // The culling eye sits d behind the centre eye, along the viewing axis.
    vr->GetStereoViewMatrix(centre, *camera, 2);
    // View space looks down negative z, so stepping back by d lowers the translation's z by d.
    EXPECT_NEAR(view.Get(2, 3) - centre.Get(2, 3), -0.055426f, 1e-5f);
}

TEST_F(VRStereoMatrices, AProviderFieldOfViewThatIsNotFiniteKeepsTheCamerasProjection)
{
    LogCapture log;
    Provider().fill.providesFieldOfView = 1;
    Provider().fill.fieldOfView = std::nanf("");
    VRDevice* vr = Start();
    Camera* camera = NewCamera();
    const Matrix4x4f own = camera->GetProjectionMatrix();
    Matrix4x4f projection;
    vr->GetStereoProjectionMatrix(projection, *camera, 0);
    vr->GetStereoProjectionMatrix(projection, *camera, 1);
    // A tolerance of zero asks for the camera's own matrix unchanged. The projection is requested
    // for two eyes, yet the message may be logged just once.
    EXPECT_TRUE(CompareApproximatelyMatrix(projection, own, 0.0f));
    EXPECT_EQ(log.Count("the stereo projection is not finite"), 1u) << log.All();
}

TEST_F(VRStereoMatrices, TheDoubleWideViewportIsTheEyesHalf)
{
    VRDevice* vr = Start();
    Rectf out;
    EXPECT_FALSE(vr->GetDoubleWideViewport(1, Rectf(0, 0, 1, 1), out));
    // The double-wide viewport exists only after this switch; before it the call answers false.
    player->m_StereoRenderingPath = 1;
    ASSERT_TRUE(vr->GetDoubleWideViewport(1, Rectf(0, 0, 1, 1), out));
    EXPECT_EQ(out, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(vr->GetDoubleWideViewport(0, Rectf(0.2f, 0.1f, 0.6f, 0.5f), out));
    // Position and width are both halved in x: 0.2 becomes 0.1 and 0.6 becomes 0.3. The right eye
    // would add 0.5 to x, and y and height are untouched.
    EXPECT_EQ(out, Rectf(0.1f, 0.1f, 0.3f, 0.5f));
}

TEST_F(VRStereoMatrices, EyeViewportsSplitTheTargetOnlyForDevicesWithoutEyeBuffers)
{
    VRDevice* vr = Start();
    // No eye textures and no stereo back buffers: both eyes share the target side by side.
    EXPECT_EQ(vr->GetEyeViewport(Rectf(0, 0, 1, 1), 1, false, 0), Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // With the third argument true, the eye gets the full rectangle instead of a half.
    EXPECT_EQ(vr->GetEyeViewport(Rectf(0, 0, 1, 1), 1, true, 0), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    vr->SetViewportScale(0.5f);
    // The scale applies on top of the split: the left half is 0.5 wide, and 0.5 of that is 0.25,
    // while the height goes from 1 to 0.5.
    EXPECT_EQ(vr->GetEyeViewport(Rectf(0, 0, 1, 1), 0, false, 0), Rectf(0.0f, 0.0f, 0.25f, 0.5f));
}

// Tracked eyes: an eye's view is its pose relative to the centre eye, carried by the camera's
// Transform (its scale included), whatever the head's own turn; without a centre eye the eyes sit
// half the camera's separation to each side. The culling pass takes the tracked separation.
TEST_F(VRStereoMatrices, TrackedEyesPlaceTheEyeViewsAroundTheCentreEye)
{
    const float half = std::sqrt(0.5f);
    const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternionf quarterTurn(0.0f, half, 0.0f, half);
    struct Case
    {
        const char* name;
        Quaternionf head;
        Quaternionf leftEyeTurn;
        float cameraScale;
        bool centreReported;
        float expectedX;
        float expectedForwardX;
    };
    // The eyes are reported 0.03 from the centre but the camera's separation is 0.064, so 0.03
    // proves the tracked pose was used and 0.032 the fallback. A scale of 2 doubles 0.03 to 0.06.
    // For the turned eye the offset falls along its own viewing axis, which leaves x at 0.
    const Case cases[] = {
        {"level head", none, none, 1.0f, true, 0.03f, 0.0f},
        {"turned head", quarterTurn, none, 1.0f, true, 0.03f, 0.0f},
        {"scaled camera", none, none, 2.0f, true, 0.06f, 0.0f},
        {"turned eye", none, quarterTurn, 1.0f, true, 0.0f, -1.0f},
        {"no centre eye", none, none, 1.0f, false, 0.032f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const Vector3f centre(0.0f, 1.7f, 0.0f);
        s_TrackedEyeRecords = {TrackedEyeRecord(0, centre + RotateVectorByQuaternion(c.head, Vector3f(-0.03f, 0.0f, 0.0f)), c.head * c.leftEyeTurn),
                               TrackedEyeRecord(1, centre + RotateVectorByQuaternion(c.head, Vector3f(0.03f, 0.0f, 0.0f)), c.head)};
        if (c.centreReported)
            s_TrackedEyeRecords.push_back(TrackedEyeRecord(2, centre, c.head));
        Provider().fill.hasTrackingNodes = 1;
        Provider().fill.getNodeStates = &ReportTrackedEyes;
        VRDevice* vr = Start();
        ASSERT_NE(vr, nullptr);
        ASSERT_NE(vr->GetTrackingNodes(), nullptr);
        vr->GetTrackingNodes()->UpdateTrackedNodes();
        Camera* camera = NewCamera();
        camera->SetStereoSeparation(0.064f);
        camera->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(c.cameraScale, c.cameraScale, c.cameraScale));
        Matrix4x4f left;
        vr->GetStereoViewMatrix(left, *camera, 0);
        EXPECT_NEAR(ViewTranslation(left).x, c.expectedX, 1e-5f) << c.name;
        // The head is 1.7 high, so a zero here shows that the centre eye's position was
        // subtracted.
        EXPECT_NEAR(ViewTranslation(left).y, 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(left.Get(2, 0), c.expectedForwardX, 1e-5f) << c.name;
        // Holds for the level and the turned head only; the remaining cases change the scale, the
        // eye's turn or the fallback and would need other numbers.
        if (c.centreReported && c.cameraScale == 1.0f && c.leftEyeTurn.w == 1.0f)
        {
            Matrix4x4f right, cullingView, cullingProjection;
            vr->GetStereoViewMatrix(right, *camera, 1);
            EXPECT_NEAR(ViewTranslation(right).x, -0.03f, 1e-5f) << c.name;
            float separation = 0.0f;
            vr->GetStereoCullingMatrices(*camera, cullingView, cullingProjection, separation);
            EXPECT_NEAR(separation, 0.06f, 1e-5f) << c.name;
        }
    }
    s_TrackedEyeRecords.clear();
}
