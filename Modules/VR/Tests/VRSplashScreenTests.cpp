#include <gtest/gtest.h>
#include <cmath>
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Settings/PlayerSettings.h"

using namespace vrtests;

namespace
{
// A first-scene load whose progress the test sets.
class ScriptedLoad : public PreloadManagerOperation
{
public:
    ScriptedLoad() : PreloadManagerOperation(kMemTempAlloc) {}
    void Perform() override {}
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool allowActivation = true;
};

double s_Now = 0.0;
double SplashTestClock(void*)
{
    return s_Now;
}

ScriptedLoad* s_Load = nullptr;
std::vector<bool> s_LoadCalls;
PreloadManagerOperation* ScriptedFirstSceneLoad(bool asynchronous)
{
    s_LoadCalls.push_back(asynchronous);
    if (!asynchronous)
        return nullptr;
    s_Load->Retain();
    return s_Load;
}

int32_t s_HookAnswer = 0;
int s_HookCalls = 0;
float s_HookSize[3] = {};
int32_t RecordSplashHook(void*, const float*, const float* size)
{
    ++s_HookCalls;
    std::copy(size, size + 3, s_HookSize);
    return s_HookAnswer;
}

int s_Finished = 0;
void RecordSplashFinished()
{
    ++s_Finished;
}

// How often the splash reported the first scene it loaded as active.
int s_FirstSceneStarts = 0;
void RecordFirstSceneStarted()
{
    ++s_FirstSceneStarts;
}

class VRSplash : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        input = NewObject<InputManager>();
        SetManagerInContext(kInputManagerSlot, input);
        s_Now = 0.0;
        SetVRSplashClock(&SplashTestClock, nullptr);
        s_Load = TOVAN_NEW(ScriptedLoad, kMemTempAlloc)();
        s_LoadCalls.clear();
        s_HookAnswer = 0;
        s_HookCalls = 0;
        s_Finished = 0;
        s_FirstSceneStarts = 0;
        ASSERT_TRUE(InstallHook(GetVRSplashHooks().loadFirstScene, &ScriptedFirstSceneLoad));
        ASSERT_TRUE(InstallHook(GetVRSplashHooks().firstSceneStarted, &RecordFirstSceneStarted));
    }
    void TearDown() override
    {
        ClearHook(GetVRSplashHooks().loadFirstScene);
        ClearHook(GetVRSplashHooks().firstSceneStarted);
        SetVRSplashClock(nullptr, nullptr);
        GetVRDeviceManager()->UnloadCurrentDevice();
        for (InstanceID id : made)
            if (GameObject* go = PPtr<GameObject>::FromInstanceID(id).Get())
                DestroyObjectChecked(go);
        if (image != nullptr)
            DestroySingleObject(image);
        // The test's own reference.
        s_Load->Release();
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroySingleObject(input);
        VRTest::TearDown();
    }
    VRDevice* StartSplitDevice()
    {
        SetBuildList({"split"});
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        VRDevice* vr = GetVRDevice();
        if (vr == nullptr || !vr->IsActive())
            return nullptr;
        vr->GetCallbacks().splashHook = &RecordSplashHook;
        vr->GetCallbacks().splashFinished = &RecordSplashFinished;
        return vr;
    }
    // The game's own VR splash image.
    void UseImage(int width, int height)
    {
        image = NewObject<Texture2D>();
        ASSERT_TRUE(image->InitTexture(width, height, TextureFormat::RGBA32, 0, 1, 1, 0));
        player->GetSplashScreenSettings().m_VirtualRealitySplashScreen.SetInstanceID(image->GetInstanceID());
    }
    // One frame of the device manager's splash step at a time on the splash clock.
    void FrameAt(VRDevice& vr, double seconds)
    {
        s_Now = seconds;
        vr.ReleaseSplashWhenDone();
        input->InputEndFrame();
    }
    GameObject* Track(InstanceID id)
    {
        made.push_back(id);
        return PPtr<GameObject>::FromInstanceID(id).Get();
    }
    // The splash's objects, noted before it forgets them.
    void NoteObjects(VRDevice& vr)
    {
        cameraObject = Track(vr.GetSplash()->GetCameraObject());
        root = Track(vr.GetSplash()->GetRootObject());
    }
    Transform* QuadTransform() const
    {
        Transform* rootTransform = root->QueryComponent<Transform>();
        return rootTransform->GetChildrenCount() == 1 ? &rootTransform->GetChild(0) : nullptr;
    }

    InputManager* input = nullptr;
    Texture2D* image = nullptr;
    GameObject* cameraObject = nullptr;
    GameObject* root = nullptr;
    // By id: a test may destroy some of them itself.
    std::vector<InstanceID> made;
};
} // namespace

TEST_F(VRSplash, ShowsWhenTheStartupSplashIsOnOrTheGameHasAVRImage)
{
    VRDevice* vr = StartSplitDevice();
    ASSERT_NE(vr, nullptr);
    player->GetSplashScreenSettings().m_ShowTovanSplashScreen = false;
    EXPECT_FALSE(vr->ShouldShowSplash());
    player->GetSplashScreenSettings().m_ShowTovanSplashScreen = true;
    EXPECT_TRUE(vr->ShouldShowSplash());
    player->GetSplashScreenSettings().m_ShowTovanSplashScreen = false;
    UseImage(8, 8);
    EXPECT_TRUE(vr->ShouldShowSplash());
    // A reference to an object that is gone resolves to nothing.
    player->GetSplashScreenSettings().m_VirtualRealitySplashScreen.SetInstanceID(-123456);
    EXPECT_FALSE(vr->ShouldShowSplash());
}

// The quad takes the image's aspect; a device that shows the image itself halves its width and
// takes the splash camera out of the headset.
TEST_F(VRSplash, TheQuadTakesTheImageAspectUnderTheRoot)
{
    struct Case
    {
        int width, height;
        int32_t hookAnswer;
        Vector3f scale;
        bool cameraLeavesHeadset;
    };
    const Case cases[] = {
        {64, 32, 0, Vector3f(1.0f, 0.5f, 1.0f), false},
        {64, 32, 1, Vector3f(0.5f, 0.5f, 1.0f), true},
        {32, 64, 0, Vector3f(0.5f, 1.0f, 1.0f), false},
    };
    VRDevice* vr = StartSplitDevice();
    ASSERT_NE(vr, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " hook " << c.hookAnswer);
        UseImage(c.width, c.height);
        s_HookAnswer = c.hookAnswer;
        vr->ShowSplash();
        ASSERT_NE(vr->GetSplash(), nullptr);
        NoteObjects(*vr);
        ASSERT_NE(cameraObject, nullptr);
        ASSERT_NE(root, nullptr);
        Camera* camera = cameraObject->QueryComponent<Camera>();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetClearFlags(), 2u);
        // The game's image fills the view: no grey around it.
        EXPECT_EQ(camera->GetBackgroundColor(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        const int32_t eyeBefore = camera->GetTargetEye();
        FrameAt(*vr, 0.0);
        EXPECT_STREQ(root->GetName(), "SplashRootObject");
        Transform* quad = QuadTransform();
        ASSERT_NE(quad, nullptr);
        EXPECT_STREQ(quad->GetGameObjectPtr()->GetName(), "Quad");
        EXPECT_TRUE(cameratest::Near(quad->GetLocalScale(), c.scale, 1e-6f));
        EXPECT_TRUE(cameratest::Near(quad->GetLocalPosition(), Vector3f(0.0f, 0.0f, 1.0f), 1e-6f));
        EXPECT_EQ(s_HookSize[0], c.hookAnswer != 0 ? c.scale.x * 2.0f : c.scale.x);
        EXPECT_EQ(camera->GetTargetEye(), c.cameraLeavesHeadset ? 0 : eyeBefore);
        // Ended at once for the next case (escape is not asked for by the device's splash).
        cameraObject->SetActive(false);
        DestroyObjectChecked(cameraObject);
        FrameAt(*vr, 0.1);
        EXPECT_EQ(vr->GetSplash(), nullptr);
        DestroySingleObject(image);
        image = nullptr;
        s_Load->Release();
        s_Load = TOVAN_NEW(ScriptedLoad, kMemTempAlloc)();
    }
}

// The root stays up for the whole duration and until the first scene has loaded; the splash ends
// once the scene has been activated, telling the provider once.
TEST_F(VRSplash, TheRootWaitsForTheDurationAndTheLoad)
{
    struct Case
    {
        double loadedAt;
        double hiddenAt;
        bool activationTakesTheObjects;  // the activated scene replaced the one the splash's objects were in
    };
    const Case cases[] = {{1.0, 4.5, false}, {6.0, 6.0, false}, {1.0, 4.5, true}};
    VRDevice* vr = StartSplitDevice();
    ASSERT_NE(vr, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loaded at " << c.loadedAt << (c.activationTakesTheObjects ? ", objects taken" : ""));
        s_Load->Release();
        s_Load = TOVAN_NEW(ScriptedLoad, kMemTempAlloc)();
        s_LoadCalls.clear();
        s_Finished = 0;
        s_FirstSceneStarts = 0;
        vr->ShowSplash();
        NoteObjects(*vr);
        FrameAt(*vr, 0.0);
        ASSERT_EQ(s_LoadCalls, std::vector<bool>{true});
        EXPECT_FALSE(s_Load->GetAllowSceneActivation());
        for (double t = 0.25; t < c.hiddenAt - 1e-9; t += 0.25)
        {
            if (t >= c.loadedAt)
                s_Load->SetStatus(PreloadOperationStatus::Performed);
            FrameAt(*vr, t);
            ASSERT_TRUE(root->IsActive()) << t;
        }
        s_Load->SetStatus(PreloadOperationStatus::Performed);
        FrameAt(*vr, c.hiddenAt);
        EXPECT_FALSE(root->IsActive());
        EXPECT_FALSE(s_Load->GetAllowSceneActivation());
        // Activation is allowed; the splash waits for the scene to become active.
        FrameAt(*vr, c.hiddenAt + 0.1);
        EXPECT_TRUE(s_Load->GetAllowSceneActivation());
        EXPECT_NE(vr->GetSplash(), nullptr);
        EXPECT_EQ(s_Finished, 0);
        EXPECT_EQ(s_FirstSceneStarts, 0) << "the scene is not active yet";
        s_Load->SetStatus(PreloadOperationStatus::Integrated);
        if (c.activationTakesTheObjects)
            DestroyObjectChecked(cameraObject);
        FrameAt(*vr, c.hiddenAt + 0.2);
        EXPECT_EQ(vr->GetSplash(), nullptr);
        EXPECT_EQ(s_Finished, 1);
        EXPECT_EQ(s_FirstSceneStarts, 1) << "once the first scene is active";
        EXPECT_EQ(s_Load->GetReferenceCount(), 1);
        FrameAt(*vr, c.hiddenAt + 0.3);
        EXPECT_EQ(s_Finished, 1);
        EXPECT_EQ(s_FirstSceneStarts, 1);
        EXPECT_EQ(s_LoadCalls.size(), 1u);
    }
}

// Without the load behind it, the splash ends by loading the first scene synchronously after the
// scene objects (its own among them) are unloaded.
TEST_F(VRSplash, WithoutTheLoadBehindTheFirstSceneLoadsAfterIt)
{
    VRSplashSettings settings;
    settings.loadFirstSceneBehind = 0;
    settings.followHead = 0;
    VRSplashScreen splash(settings);
    const InstanceID rootId = splash.GetRootObject();
    GameObject* rootObject = PPtr<GameObject>::FromInstanceID(rootId).Get();
    ASSERT_NE(rootObject, nullptr);
    s_Now = 0.0;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(s_LoadCalls.empty());
    s_Now = 4.5;
    EXPECT_TRUE(splash.Update());
    EXPECT_FALSE(rootObject->IsActive());
    EXPECT_FALSE(splash.Update());
    EXPECT_EQ(s_LoadCalls, std::vector<bool>{false});
    EXPECT_EQ(s_FirstSceneStarts, 1) << "after the synchronous load";
    EXPECT_EQ(PPtr<GameObject>::FromInstanceID(rootId).Get(), nullptr);
}

TEST_F(VRSplash, EscapeEndsItTheSameFrameWhenAskedFor)
{
    for (uint8_t quitOnEscape : {uint8_t(0), uint8_t(1)})
    {
        VRSplashSettings settings;
        settings.quitOnEscape = quitOnEscape;
        VRSplashScreen splash(settings);
        Track(splash.GetCameraObject());
        Track(splash.GetRootObject());
        s_Now = 0.0;
        EXPECT_TRUE(splash.Update());
        input->SetKeyState(27, true);
        EXPECT_EQ(splash.Update(), quitOnEscape == 0);
        EXPECT_EQ(input->GetShouldQuit(), quitOnEscape != 0);
        input->InputEndFrame();
        input->SetKeyState(27, false);
        input->InputEndFrame();
        input->CancelQuit();
    }
}

// Following the head, the root moves out by the distance in the gaze direction (the quad sits the
// distance further inside it), without roll; a frame that takes no time leaves it where it is.
TEST_F(VRSplash, FollowingTheHeadPlacesTheRootInTheGaze)
{
    VRSplashSettings settings;
    settings.distance = 2.0f;
    VRSplashScreen splash(settings);
    GameObject* head = Track(splash.GetCameraObject());
    GameObject* rootObject = Track(splash.GetRootObject());
    Transform* headTransform = head->QueryComponent<Transform>();
    const float kHalfPi = 1.57079633f;
    headTransform->SetRotation(EulerToQuaternion(Vector3f(0.0f, kHalfPi, 0.3f), kOrderZXY));
    Transform* rootTransform = rootObject->QueryComponent<Transform>();
    s_Now = 1.0;
    EXPECT_TRUE(splash.Update());
    s_Now = 1.1;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(cameratest::Near(rootTransform->GetPosition(), Vector3f(2.0f, 0.0f, 0.0f), 1e-5f));
    const Vector3f up = RotateVectorByQuaternion(rootTransform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(cameratest::Near(up, Vector3f(0.0f, 1.0f, 0.0f), 1e-5f));
    // The head turns back; a frame of no time moves nothing, a later one moves a little.
    headTransform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(cameratest::Near(rootTransform->GetPosition(), Vector3f(2.0f, 0.0f, 0.0f), 1e-5f));
    s_Now = 1.6;
    EXPECT_TRUE(splash.Update());
    const Vector3f moved = rootTransform->GetPosition();
    EXPECT_LT(moved.x, 2.0f);
    EXPECT_GT(moved.x, 1.9f);
    EXPECT_NEAR(Magnitude(moved), 2.0f, 1e-4f);
}
