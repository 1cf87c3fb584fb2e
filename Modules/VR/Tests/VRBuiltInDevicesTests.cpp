/*
 * Checks the mock headset and the "stereo" and "split" devices. The first tests call the mock's
 * functions directly on a callback record, and the later ones start a device through the device
 * manager and look at the result. The mock keeps state between calls: initialising makes it and
 * the shutdown event frees it, so a test that initialises the mock directly also sends that event
 * at its end.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRBuiltInDevices.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Projection.h"

using namespace vrtests;

namespace
{
class VRBuiltInDevices : public VRTest
{
protected:
    // Runs the startup path for a build that lists one device. The list is set first because
    // definitions are kept or dropped by it. The result can be null, so callers check it before
    // use.
    VRDevice* StartWith(const char* name)
    {
        SetBuildList({name});
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        return GetVRDevice();
    }
};
} // namespace

TEST_F(VRBuiltInDevices, TheMockOpticsGiveItsFieldOfViewAndAspect)
{
    VRDeviceCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof(callbacks));
    ASSERT_TRUE(InitializeMockHMD(&callbacks, true));
    EXPECT_NEAR(callbacks.fieldOfView, 111.9605f, 1e-3f);
    // The aspect is not the ratio of the eye texture: 1512 / 1680 would be 0.9.
    EXPECT_NEAR(callbacks.aspectRatio, 0.9436f, 1e-4f);
    EXPECT_EQ(callbacks.eyeTextureDescription.supportedLayouts, 3u);
    EXPECT_EQ(callbacks.eyeTextureDescription.textureCount, 1u);
    EXPECT_EQ(callbacks.frameSyncMode, 2u);
    // The texture size and the view rectangle are checked only after this refresh, while the
    // optics above are already there after initialisation.
    RefreshMockHMDInfo(&callbacks);
    EXPECT_EQ(callbacks.eyeTextureDescription.width, 1512u);
    EXPECT_EQ(callbacks.eyeTextureDescription.height, 1680u);
    EXPECT_EQ(callbacks.deviceViewRect[2], 0.7f);
    // Frees the mock's state so that it does not carry over into another test.
    OnMockHMDEvent(kVREventShutdown, 0);
}

TEST_F(VRBuiltInDevices, TheCentreEyeProjectionTakesTheOuterTangents)
{
    VRDeviceCallbacks callbacks{};
    ASSERT_TRUE(InitializeMockHMD(&callbacks, true));
    const float zNear = 0.3f, zFar = 1000.0f;
    Matrix4x4f projection, expected;
    ASSERT_TRUE(GetMockHMDProjection(2, projection.m_Data, zNear, zFar));
    // The numbers are tangents, so multiplying by the near distance gives the planes: the left one
    // lies at -1.391102 * 0.3, about -0.417.
    expected.SetFrustum(-1.391102f * zNear, 1.40482f * zNear, -1.463631f * zNear, 1.462205f * zNear, zNear, zFar);
    EXPECT_TRUE(CompareApproximatelyMatrix(projection, expected, 1e-6f));
    // Index 2 asks for the centre eye, and 3 is refused.
    EXPECT_FALSE(GetMockHMDProjection(3, projection.m_Data, zNear, zFar));
    OnMockHMDEvent(kVREventShutdown, 0);
}

// The shutdown event frees the state while the record still names the mock's functions.
TEST_F(VRBuiltInDevices, TheMockAnswersEmptyAfterItsShutdownEvent)
{
    VRDeviceCallbacks callbacks{};
    ASSERT_TRUE(InitializeMockHMD(&callbacks, true));
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    uint32_t count = 0;
    callbacks.getOcclusionMesh(1, &vertices, &indices, &count);
    ASSERT_EQ(count, 78u);
    EXPECT_FLOAT_EQ(vertices[0], 0.0f);
    EXPECT_FLOAT_EQ(vertices[1], 0.497f);
    // The last of the 78 indices names vertex 77.
    EXPECT_EQ(indices[77], 77u);
    callbacks.onEvent(kVREventShutdown, 0);
    EXPECT_FALSE(HasMockHMDState());
    // Cleared so that results of the first call cannot pass for an answer of the second.
    vertices = nullptr;
    count = 0;
    callbacks.getOcclusionMesh(0, &vertices, &indices, &count);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(count, 0u);
    Matrix4x4f projection;
    EXPECT_FALSE(callbacks.getProjection(0, projection.m_Data, 0.3f, 100.0f));
    // These two calls have no expectation of their own. The check is that refreshing and a
    // repeated shutdown return normally with the state gone.
    callbacks.refreshDeviceInfo(&callbacks);
    callbacks.onEvent(kVREventShutdown, 0);
    // A new initialisation makes a fresh state.
    ASSERT_TRUE(InitializeMockHMD(&callbacks, true));
    EXPECT_TRUE(HasMockHMDState());
    OnMockHMDEvent(kVREventShutdown, 0);
}

TEST_F(VRBuiltInDevices, TheStereoDisplayRendersIntoTheWindowsEyeBuffers)
{
    VRDevice* vr = StartWith("stereo");
    ASSERT_NE(vr, nullptr);
    EXPECT_STREQ(vr->GetDeviceName().c_str(), "stereo");
    EXPECT_EQ(vr->GetCallbacks().notHeadMounted, 1);
    EXPECT_EQ(vr->GetCallbacks().swapEyeOffset, 1);
    // With no eye texture of its own, the device draws to the window's stereo back buffers; the
    // mock asks for one texture instead.
    EXPECT_EQ(vr->GetCallbacks().eyeTextureDescription.textureCount, 0u);
    EXPECT_TRUE(vr->UsesStereoBackBuffers());
    EXPECT_FALSE(vr->IsHeadMounted());
    EXPECT_TRUE(vr->IsActive());
    // Each eye renders over the whole window into its own back buffer.
    Camera* camera = NewCamera();
    // Drops the calls made while starting up, so the count below covers BeginEyeRender alone.
    device->ClearCalls();
    vr->BeginEyeRender(*camera, 1, false);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(device->Count("SetStereoTarget"), 1u);
    vr->EndEyeRender(*camera, 1);
}

TEST_F(VRBuiltInDevices, TheSplitDeviceRunsTheMockAndFreesItAtUnload)
{
    VRDevice* vr = StartWith("split");
    ASSERT_NE(vr, nullptr);
    EXPECT_TRUE(vr->IsHeadMounted());
    EXPECT_TRUE(vr->ProvidesFieldOfView());
    EXPECT_NEAR(vr->GetFieldOfView(), 111.9605f, 1e-3f);
    EXPECT_EQ(vr->GetEyeTextureWidth(), 1512);
    EXPECT_TRUE(HasMockHMDState());
    Camera* camera = NewCamera();
    camera->SetNear(0.5f);
    // The provider's projection is still zoomed.
    vr->SetFieldOfViewZoom(2.0f);
    Matrix4x4f projection;
    vr->GetStereoProjectionMatrix(projection, *camera, 2);
    const FrustumExtents f = DecomposeProjection(projection);
    // A zoom of 2 halves the angle, not the tangent: atan(1.462205) is about 55.6 degrees, and the
    // tangent of half of that is about 0.528, not 0.731. Dividing by zNear removes the camera's
    // near distance of 0.5.
    EXPECT_NEAR(f.top / f.zNear, std::tan(std::atan(1.462205f) / 2.0f), 1e-5f);
    // No shutdown event is sent by hand here, so unloading must itself lead to the state being
    // freed.
    GetVRDeviceManager()->UnloadCurrentDevice();
    EXPECT_FALSE(HasMockHMDState());
}

// The split device does start when the build lists it, so its absence here comes from the list
// naming only "stereo".
TEST_F(VRBuiltInDevices, ABuildWithoutTheNameDropsTheBuiltInDefinition)
{
    ASSERT_NE(StartWith("stereo"), nullptr);
    EXPECT_EQ(FindVRDeviceDefinition(core::string("split")), nullptr);
    EXPECT_NE(FindVRDeviceDefinition(core::string("stereo")), nullptr);
}
