// Stereo renders under a fake VR device on the recording device: the eye range, when one culling
// pass serves both eyes, the camera put back afterwards, a camera already culling, and the
// plug-in events around each eye.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStereoRender.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace stereorendertest
{
// Every observer in these tests appends a line to one shared list, so the order of device calls,
// camera messages and plug-in events can be read from a single sequence. The fixture installs the
// fake device and the message observer, empties the list and creates a camera; a test then renders
// and compares counts or a filtered copy of the list. The list is static and outlives each test,
// so it must be emptied before a recording. TearDown removes the hooks before the fixture's device
// object goes away.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Notes each call from the stereo render instead of driving hardware. Eye views, projections and
// separation are plain fields the tests set beforehand.
class StereoDevice : public cameratest::FakeVRDevice
{
public:
    void BeginStereoRender(Camera&, bool singleCull) override { Calls().push_back(singleCull ? "begin single" : "begin per-eye"); }
    float SetupStereoEyes(const Rectf&, bool firstEyeIsRight) override
    {
        Calls().push_back(firstEyeIsRight ? "setup right first" : "setup left first");
        return 1.0f;
    }
    void BeginEye(Camera&, int eye) override { Calls().push_back("begin eye " + std::to_string(eye)); }
    void EndEye(Camera&, int eye, const StereoEyeResult&) override { Calls().push_back("end eye " + std::to_string(eye)); }
};

// Messages are stored under their method names, such as OnPreCull. DeviceCalls relies on their
// "On" prefix to tell them from device calls.
void RecordCameraCallback(const char* method, Camera&)
{
    Calls().push_back(method);
}

void RecordRenderingExtEvent(int32_t eventId, void* data)
{
    // The event ID must be checked before the cast, since data is read as StereoEyeEventData for
    // this one event.
    if (eventId != kRenderingExtEventStereoEye)
        return;
    const StereoEyeEventData& event = *static_cast<const StereoEyeEventData*>(data);
    Calls().push_back("plug-in " + std::to_string(event.argument) + " eye " + std::to_string(event.eye));
}

class CameraStereoRenderTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Remembers whether a manager existed already, so that TearDown destroys only one that
        // this fixture created.
        madeRenderManager = GetRenderManagerPtr() == nullptr;
        if (madeRenderManager)
            RenderManager::Create();
        cameratest::SetCameraMessageObserver(&RecordCameraCallback);
        SetCameraVRInterface(&stereo);
        stereo.suppliesSeparation = true;
        // The separation matches eyes placed at 0.032 to either side. With identity matrices both
        // eyes start at the same spot, and tests move them apart as needed.
        stereo.separation = 0.064f;
        stereo.cullingView.SetIdentity();
        for (int eye = 0; eye < 2; ++eye)
        {
            stereo.eyeViews[eye].SetIdentity();
            stereo.eyeProjections[eye].SetIdentity();
        }
        Calls().clear();
        camera = NewCamera();
        cameratest::AddCameraMessageRecorder(*camera);
    }
    void TearDown() override
    {
        // The device pointer refers to a member of this fixture and must be withdrawn before the
        // fixture is destroyed.
        SetCameraVRInterface(nullptr);
        cameratest::SetCameraMessageObserver(nullptr);
        // The render may leave its camera as the current one, so the manager is made to forget it
        // before the base class cleans up.
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        if (madeRenderManager)
            RenderManager::Destroy();
        CameraRenderTest::TearDown();
    }
    void Render() { RenderStereoCameraForManager(*camera, kRenderManagerRenderFlags); }
    int Count(const std::string& call) const { return int(std::count(Calls().begin(), Calls().end(), call)); }
    // Returns the device's own calls in their recorded order. Searching backwards from position 0
    // can match only at the start of the string, so rfind serves as a prefix test.
    std::vector<std::string> DeviceCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& call : Calls())
        {
            if (call.rfind("On", 0) != 0 && call.rfind("plug-in", 0) != 0)
                out.push_back(call);
        }
        return out;
    }

    StereoDevice stereo;
    Camera* camera = nullptr;
    bool madeRenderManager = false;
};

TEST_F(CameraStereoRenderTest, RightEyeOnlyBeginsAndEndsThatEye)
{
    // The target eye is a bit mask: 1 is eye 0, 2 is eye 1 and 0 is neither. With the right eye
    // alone, setup is told to start there, and eye 0 is neither begun nor ended.
    camera->SetStereoTargetEye(2);
    Render();
    EXPECT_EQ((std::vector<std::string>{"setup right first", "begin per-eye", "begin eye 1", "end eye 1"}), DeviceCalls());
    EXPECT_EQ(1, Count("OnPreCull"));
    EXPECT_EQ(1, Count("OnPreRender"));
}

TEST_F(CameraStereoRenderTest, ExplicitEyeViewsShareOneCullOnlyWhenCloseTogether)
{
    const struct
    {
        float offset;
        int32_t mode;
        // Offsets of 0.032 put the eyes 0.064 apart, the device's separation, and one cull serves
        // both. Offsets of 1 put them 2 apart, which needs a cull for each eye. Both eyes are
        // rendered either way, so OnPreRender comes twice in both cases.
        int culls;
    } cases[] = {{0.032f, 2, 1}, {1.0f, 1, 2}};
    for (const auto& c : cases)
    {
        Calls().clear();
        // Mode 1 is passed in both cases; after the render it reads back as 2 for the close pair
        // and stays 1 for the distant one.
        camera->SetStereoViewMatrices(cameratest::Translation(c.offset, 0, 0), cameratest::Translation(-c.offset, 0, 0), 1);
        Render();
        EXPECT_EQ(c.mode, camera->GetStereoViewMatrixMode()) << c.offset;
        EXPECT_EQ(c.culls, Count("OnPreCull")) << c.offset;
        EXPECT_EQ(2, Count("OnPreRender")) << c.offset;
    }
}

TEST_F(CameraStereoRenderTest, SingleCullNeedsBothEyesOrThePlainTextureSinglePassPath)
{
    camera->SetStereoTargetEye(1);
    Render();
    EXPECT_EQ(1, Count("begin per-eye"));
    Calls().clear();
    // The player settings' stereo rendering path 1 draws both eyes into one texture.
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->Reset();
    // The camera still targets one eye, so the change to a single cull comes from the rendering
    // path alone.
    player->m_StereoRenderingPath = 1;
    SetManagerInContext(kPlayerSettingsSlot, player);
    Render();
    EXPECT_EQ(1, Count("begin single"));
    // The slot is emptied before the settings object is destroyed, so the context never points at
    // a dead object.
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(player);
}

TEST_F(CameraStereoRenderTest, NoTargetEyeCullsAndRendersNothingButRestores)
{
    camera->SetStereoTargetEye(0);
    camera->SetAspect(3.0f);
    // Calling the lower-level function directly lets the test pass its own eye callback, which
    // would leave a line in the list if any eye were rendered.
    StereoRenderCamera(*camera, kRenderManagerRenderFlags, 0,
                       [](Camera&, CullResults&, uint32_t, void*) {
                           Calls().push_back("eye rendered");
                           return StereoEyeResult();
                       },
                       nullptr);
    EXPECT_EQ(0, Count("OnPreCull"));
    EXPECT_EQ(0, Count("eye rendered"));
    // The explicit aspect of 3 is gone although no eye was drawn, so the restoring step does not
    // depend on an eye having been rendered.
    EXPECT_TRUE(camera->IsAspectImplicit());
}

TEST_F(CameraStereoRenderTest, CameraEndsWithoutTargetWithImplicitAspectAndItsOwnMatrices)
{
    RenderTexture* target = NewRenderTexture(64, 64, camerarendertest::kFormatARGB32);
    camera->SetTargetTexture(target);
    camera->SetAspect(3.0f);
    const Matrix4x4f view = cameratest::Translation(0.0f, 0.0f, -5.0f);
    camera->SetWorldToCameraMatrix(view);
    // The eye views differ from the camera's own view, so an eye matrix left on the camera would
    // fail the byte comparison below.
    stereo.eyeViews[0] = cameratest::Translation(0.032f, 0, 0);
    stereo.eyeViews[1] = cameratest::Translation(-0.032f, 0, 0);
    // With a target texture the camera is in stereo only while the pass is active: in single-cull
    // mode, which both eyes give.
    camera->SetStereoPassActive(true);
    Render();
    EXPECT_EQ(nullptr, camera->GetTargetTexture());
    EXPECT_TRUE(camera->IsAspectImplicit());
    // Once the aspect is implicit it follows the pixel size again, not the 3 set before the
    // render.
    EXPECT_FLOAT_EQ(float(camera->GetPixelWidth()) / float(camera->GetPixelHeight()), camera->GetAspect());
    EXPECT_EQ(0, std::memcmp(&view, &camera->GetWorldToCameraMatrix(), sizeof(view)));
    EXPECT_TRUE(camera->IsImplicitProjectionMatrix());
    EXPECT_FALSE(camera->IsStereoPassActive());
}

TEST_F(CameraStereoRenderTest, CameraAlreadyCullingRendersNoEye)
{
    camera->SetStereoTargetEye(1);
    // Marks the camera as if this render had been started from within its own culling.
    camera->SetIsCulling(true);
    LogCapture log;
    Render();
    camera->SetIsCulling(false);
    EXPECT_TRUE(log.Contains("Recursive culling with the same camera is not possible."));
    EXPECT_EQ(0, Count("OnPreRender"));
    // The cull is refused and OnPreRender never comes, yet EndEye is still called, so the device's
    // begin and end calls stay paired.
    EXPECT_EQ(1, Count("end eye 0")) << "the device still ends the eye";
}

TEST_F(CameraStereoRenderTest, PlugInsHearTheStereoEyeEventAroundEachEyeBegin)
{
    AddRenderingExtension(nullptr, &RecordRenderingExtEvent, nullptr);
    Render();
    // The extension is removed before the checks, so the callback does not stay registered for
    // later tests.
    ResetPluginInterfacesForTests();
    std::vector<std::string> aroundEyes;
    for (const std::string& call : Calls())
    {
        // Culling, rendering and end-of-eye lines are dropped. What remains shows argument 1 just
        // ahead of each eye's begin and argument 0 after it.
        if (call.rfind("plug-in", 0) == 0 || call.rfind("begin eye", 0) == 0)
            aroundEyes.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"plug-in 1 eye 0", "begin eye 0", "plug-in 0 eye 0", "plug-in 1 eye 1", "begin eye 1",
                                        "plug-in 0 eye 1"}),
              aroundEyes);
}
}
