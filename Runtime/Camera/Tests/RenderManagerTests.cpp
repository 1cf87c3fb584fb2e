// The render manager's camera registry and frame passes, with cameras whose culls and renders are
// recorded (the pre-cull message and the before-render callback) and whose render loops draw
// nothing.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Settings/DisplayActivation.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// The recorders below are plain functions without a context argument, so they reach the running
// test's log through s_Log. Each list keeps call order, which lets a test compare sequences and
// not just membership.
struct FrameLog
{
    std::vector<InstanceID> rendered;
    std::vector<InstanceID> culled;
    std::vector<InstanceID> pipeline;
    bool display1Active = false;
    // Run on the first render of the frame.
    void (*onRender)(Camera& camera) = nullptr;
};
// Set from SetUp to TearDown and null outside. The recorders dereference it without a check, so
// they may be registered only while it is set.
FrameLog* s_Log = nullptr;

// The observer receives messages by name and counts only the pre-cull one, so a camera adds one
// entry for each cull.
void RecordCameraMessage(const char* method, Camera& camera)
{
    if (std::strcmp(method, "OnPreCull") == 0)
        s_Log->culled.push_back(camera.GetInstanceID());
}

void RecordRender(Camera& camera)
{
    // The manager must have made the camera current before the before-render callback runs. This
    // is checked on each recorded render.
    EXPECT_EQ(RenderManagerGetCurrentCamera(), &camera);
    s_Log->rendered.push_back(camera.GetInstanceID());
    if (s_Log->onRender != nullptr)
    {
        // The hook is cleared before it is called, so a render started from inside it, or the next
        // camera's render, does not run it again. A test that wants it a second time has to set it
        // again.
        void (*once)(Camera&) = s_Log->onRender;
        s_Log->onRender = nullptr;
        once(camera);
    }
}

// Stands in for a script pipeline: it notes the cameras it is handed, in the order given, and
// renders none of them. A hand-off therefore shows up in the pipeline list and not in the rendered
// one.
void RecordPipeline(Camera* const* cameras, uint32_t count, ScriptableRenderContext&)
{
    for (uint32_t i = 0; i < count; ++i)
        s_Log->pipeline.push_back(cameras[i]->GetInstanceID());
}

bool DisplayActive(int32_t display)
{
    // Display 0 is always active, display 1 only when the test says so, and other displays never
    // are.
    return display == 0 || (display == 1 && s_Log->display1Active);
}

class RenderManagerTest : public cameratest::RenderingCameraTest
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        RenderingCameraTest::SetUp();
        // The log has to be in place before the observer and callback are registered, since either
        // may write to it from then on.
        s_Log = &log;
        cameratest::SetCameraMessageObserver(&RecordCameraMessage);
        GetGlobalCallbacks().beforeCameraRender.Register(&RecordRender);
        SetDisplayActivationHooks({nullptr, &DisplayActive});
    }
    // The hooks come out before the base teardown and s_Log is cleared last, so a message sent
    // while the base fixture takes its objects down finds neither a recorder nor a null log.
    void TearDown() override
    {
        SetDisplayActivationHooks({});
        SetNativeRenderPipelineForTests(nullptr);
        // Only tests that called SetPipelineAsset have one. The native pipeline is uninstalled
        // first, so no pipeline is in place when its asset goes.
        if (pipelineAsset != nullptr)
            DestroySingleObject(pipelineAsset);
        GetGlobalCallbacks().beforeCameraRender.Unregister(&RecordRender);
        cameratest::SetCameraMessageObserver(nullptr);
        RenderingCameraTest::TearDown();
        s_Log = nullptr;
    }
    // One frame runs the off-screen pass first, then displays 0 and 1. The order matters: camera
    // changes made during the off-screen pass are applied at its end, so a camera enabled there
    // still renders in the same frame. Display 1 is requested each time, and DisplayActive decides
    // whether anything comes of it.
    void RenderFrame()
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0);
        GetRenderManager().RenderCameras(1);
    }
    // The camera is created inactive because activation is what puts it into the manager's lists.
    // With the depth set beforehand, it enters at its final place. The recorder is what makes its
    // pre-cull message reach RecordCameraMessage.
    Camera* NewCameraAtDepth(float depth)
    {
        Camera* camera = NewCamera(false);
        cameratest::AddCameraMessageRecorder(*camera);
        camera->SetDepth(depth);
        camera->GetGameObject().Activate();
        return camera;
    }
    // TearDown does not destroy these textures: a test that makes some takes them off its cameras
    // and then destroys the list itself.
    RenderTexture* NewTexture()
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(64);
        texture->SetHeight(64);
        textures.push_back(texture);
        return texture;
    }

    // Names a pipeline asset in the graphics settings, so that a script runtime (or the native
    // pipeline standing in for it) makes the pipeline active.
    void SetPipelineAsset()
    {
        pipelineAsset = Material::CreateMaterial(nullptr, 0);
        graphicsSettings->SetCustomRenderPipeline(pipelineAsset->GetInstanceID());
    }

    FrameLog log;
    std::vector<RenderTexture*> textures;
    Material* pipelineAsset = nullptr;
};

// Keeps the order of the arguments, so comparing against a log checks the sequence too.
std::vector<InstanceID> Ids(std::initializer_list<Camera*> cameras)
{
    std::vector<InstanceID> ids;
    for (Camera* c : cameras)
        ids.push_back(c->GetInstanceID());
    return ids;
}
}

TEST_F(RenderManagerTest, CamerasRenderInDepthOrderEqualDepthsInAddingOrder)
{
    Camera* first = NewCameraAtDepth(0);
    Camera* back = NewCameraAtDepth(-1);
    Camera* second = NewCameraAtDepth(0);
    Camera* front = NewCameraAtDepth(2);
    RenderFrame();
    // Depths 0, -1, 0, 2 were added in that order. The -1 camera moves to the front, and the two
    // at 0 keep their adding order because neither sorts before the other.
    EXPECT_EQ(log.rendered, Ids({back, first, second, front}));
    // Each camera is culled exactly once, in the same sequence as the renders.
    EXPECT_EQ(log.culled, log.rendered);
    EXPECT_EQ(RenderManagerGetCurrentCamera(), front) << "the current camera stays the last rendered one";

    // Activation already registered this camera, so the explicit add meets an existing entry.
    GetRenderManager().AddCamera(*first);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 4u) << "adding twice leaves one entry";
}

// Each camera begins by bringing the renderer scene up to date, which rebuilds the occlusion
// binding a scene's settings flagged (without baked data the binding stays empty).
TEST_F(RenderManagerTest, ACameraRebuildsTheRendererScenesFlaggedOcclusionBindingFirst)
{
    // The renderer scene is shared by the process. The test creates one only if there is none and
    // destroys only what it created, so later tests find things as they were.
    const bool ownsScene = GetRendererScenePtr() == nullptr;
    if (ownsScene)
        CreateRendererScene();
    NewCameraAtDepth(0);
    GetRendererScene().FlagOcclusionDataChanged();
    // Without this precondition the check after the frame would also pass if flagging had done
    // nothing.
    ASSERT_TRUE(GetRendererScene().NeedsOcclusionRebind());
    RenderFrame();
    EXPECT_FALSE(GetRendererScene().NeedsOcclusionRebind());
    EXPECT_FALSE(GetRendererScene().HasOcclusionData());
    if (ownsScene)
        DestroyRendererScene();
}

TEST_F(RenderManagerTest, TargetTextureMovesTheCameraOffscreenAtItsDepth)
{
    Camera* offscreenLow = NewCameraAtDepth(-5);
    offscreenLow->SetTargetTexture(NewTexture());
    Camera* offscreenHigh = NewCameraAtDepth(5);
    offscreenHigh->SetTargetTexture(NewTexture());
    Camera* moved = NewCameraAtDepth(1);
    // Two of the three cameras already have a target texture, which leaves only the last one on
    // screen.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    // Depth 1 lies between -5 and 5, so the camera must be inserted in the middle of the
    // off-screen list; appending it would give a different order.
    moved->SetTargetTexture(NewTexture());
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
    const dynamic_array<InstanceID>& offscreen = GetRenderManager().GetOffscreenCameras();
    EXPECT_EQ(std::vector<InstanceID>(offscreen.begin(), offscreen.end()), Ids({offscreenLow, moved, offscreenHigh}));
    // The cameras let go of their textures before these are destroyed, so none is left with a
    // target that is gone.
    for (Camera* c : {offscreenLow, offscreenHigh, moved})
        c->SetTargetTexture(nullptr);
    for (RenderTexture* t : textures)
        DestroySingleObject(t);
}

TEST_F(RenderManagerTest, DisablingTheCurrentCameraPicksTheFirstOnscreenOne)
{
    Camera* a = NewCameraAtDepth(0);
    Camera* b = NewCameraAtDepth(1);
    // Makes the camera current without rendering anything, so the changes seen below come from the
    // disabling alone.
    GetRenderManager().SetCurrentCameraOnly(b);
    // No pass is running, so the removal takes effect at once and the current camera is already
    // the remaining one on the next line.
    b->SetEnabled(false);
    EXPECT_EQ(RenderManagerGetCurrentCamera(), a);
    // With no on-screen camera left to pick, the current camera becomes null.
    a->SetEnabled(false);
    EXPECT_EQ(RenderManagerGetCurrentCamera(), nullptr);
}

// Cameras destroyed during a pass are removed by their own ids when it ends: the current camera
// moves on only when it was one of them.
TEST_F(RenderManagerTest, CamerasDestroyedDuringAPassMoveOnlyTheirOwnCurrentCamera)
{
    struct Case
    {
        bool destroyedIsCurrent;
        bool firstIsCurrent;  // else none is current when the pass ends
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases)
    {
        // The hook is a plain function pointer, so its lambda can capture nothing and takes its
        // input from statics. Both are assigned anew for each case.
        static Camera* s_Destroyed;
        static bool s_DestroyedIsCurrent;
        // This camera gives the off-screen pass something to render, which is what triggers the
        // hook.
        Camera* offscreen = NewCameraAtDepth(0);
        offscreen->SetTargetTexture(NewTexture());
        Camera* onscreen = NewCameraAtDepth(0);
        s_Destroyed = NewCameraAtDepth(1);
        s_DestroyedIsCurrent = c.destroyedIsCurrent;
        log.onRender = [](Camera&) {
            GameObject* go = &s_Destroyed->GetGameObject();
            // Replaces the current camera set by the running pass, either with the one about to be
            // destroyed or with none.
            GetRenderManager().SetCurrentCameraOnly(s_DestroyedIsCurrent ? s_Destroyed : nullptr);
            // Disabling during the pass only queues the removal. The object is gone by the time
            // the queue is applied, so the manager has nothing but the id to work with.
            s_Destroyed->SetEnabled(false);
            DestroyGameObjectHierarchy(*go);
        };
        // The hook destroys this game object, so it must leave the fixture's list first, or the
        // list would still hold a pointer to it afterwards.
        objects.erase(std::find(objects.begin(), objects.end(), &s_Destroyed->GetGameObject()));
        GetRenderManager().RenderOffscreenCameras();
        // In the first case nothing was current, and removing some other camera must not pick a
        // new one. In the second the current camera itself is removed, so the choice falls to the
        // one remaining on screen.
        EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), c.firstIsCurrent ? onscreen->GetInstanceID() : kInstanceIDNone)
            << "destroyed camera current: " << c.destroyedIsCurrent;
        EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
        // The surviving cameras leave the manager's lists, so that the next case again counts one
        // on-screen camera.
        offscreen->SetTargetTexture(nullptr);
        offscreen->SetEnabled(false);
        onscreen->SetEnabled(false);
    }
    for (RenderTexture* t : textures)
        DestroySingleObject(t);
}

TEST_F(RenderManagerTest, ProjectorsByRenderQueueThenAddingOrder)
{
    // The made-up addresses only serve to tell the projectors apart and are never read, so no real
    // ones are needed.
    Projector* p1 = reinterpret_cast<Projector*>(uintptr_t(0x10));
    Projector* p2 = reinterpret_cast<Projector*>(uintptr_t(0x20));
    Projector* p3 = reinterpret_cast<Projector*>(uintptr_t(0x30));
    RenderManager& manager = GetRenderManager();
    // Queue 2450 sorts before 2501 although it is added second. The two at 2501 stay in adding
    // order, giving p2, p1, p3.
    manager.AddProjector(p1, 2501);
    manager.AddProjector(p2, 2450);
    manager.AddProjector(p3, 2501);
    ASSERT_EQ(manager.GetProjectors().size(), 3u);
    EXPECT_EQ(manager.GetProjectors()[0].projector, p2);
    EXPECT_EQ(manager.GetProjectors()[1].projector, p1);
    EXPECT_EQ(manager.GetProjectors()[2].projector, p3);
    manager.RemoveProjector(p1);
    EXPECT_EQ(manager.GetProjectors().size(), 2u);
}

TEST_F(RenderManagerTest, ChangesDuringTheOffscreenPassApplyWhenItEnds)
{
    static Camera* s_Disabled;
    static Camera* s_Enabled;
    Camera* first = NewCameraAtDepth(0);
    first->SetTargetTexture(NewTexture());
    // At depth 1 this camera comes after the first, so it has not rendered yet when the hook
    // disables it.
    s_Disabled = NewCameraAtDepth(1);
    s_Disabled->SetTargetTexture(NewTexture());
    // Stays inactive, and so in none of the manager's lists, until the hook activates it.
    s_Enabled = NewCamera(false);
    log.onRender = [](Camera&) {
        s_Disabled->SetEnabled(false);
        EXPECT_EQ(GetRenderManager().GetOffscreenCameras().size(), 2u) << "still listed during the pass";
        s_Enabled->GetGameObject().Activate();
        EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
    };
    RenderFrame();
    // The activated camera is registered when the off-screen pass ends, just in time for the pass
    // of display 0 that follows within the same RenderFrame.
    EXPECT_EQ(log.rendered, Ids({first, s_Enabled})) << "the disabled camera is skipped; the enabled one renders on screen";
    EXPECT_EQ(GetRenderManager().GetOffscreenCameras().size(), 1u);
    for (Camera* c : {first, s_Disabled})
        c->SetTargetTexture(nullptr);
    for (RenderTexture* t : textures)
        DestroySingleObject(t);
}

TEST_F(RenderManagerTest, SecondDisplayCamerasRenderOnlyInTheirActiveDisplayPass)
{
    Camera* main = NewCameraAtDepth(0);
    Camera* other = NewCameraAtDepth(0);
    other->SetTargetDisplay(1);
    // The frame also asks for display 1, but that display is inactive here, so the second camera
    // is left out.
    RenderFrame();
    EXPECT_EQ(log.rendered, Ids({main}));
    // Emptied so that the next comparison sees the renders of the display 1 pass alone.
    log.rendered.clear();
    log.display1Active = true;
    GetRenderManager().RenderCameras(1);
    EXPECT_EQ(log.rendered, Ids({other}));
}

TEST_F(RenderManagerTest, ReflectionProbesUpdateOncePerFrameWithoutOffscreenCameras)
{
    NewCameraAtDepth(0);
    const uint32_t before = GetReflectionProbeUpdateCount();
    RenderFrame();
    RenderFrame();
    // Each frame makes three passes, so an update per pass would add 6 here where one per frame
    // adds 2.
    EXPECT_EQ(GetReflectionProbeUpdateCount(), before + 2);
}

// Without a script runtime no pipeline is active, even with a pipeline asset set: the display's
// cameras render one by one. The player runs of a script pipeline show the hand-off itself.
TEST_F(RenderManagerTest, WithoutAScriptRuntimeTheDisplaysCamerasRenderOneByOne)
{
    Camera* a = NewCameraAtDepth(0);
    Camera* b = NewCameraAtDepth(1);
    SetPipelineAsset();
    // False tells the caller that no pipeline took the cameras. The call must then have rendered
    // nothing itself, or RenderCameras would draw them twice.
    EXPECT_FALSE(GetRenderManager().RenderCamerasWithScriptablePipeline(0));
    EXPECT_TRUE(log.rendered.empty());
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(log.rendered, Ids({a, b}));
}

TEST_F(RenderManagerTest, AnActivePipelineTakesTheDisplaysCamerasEnabledOrNot)
{
    Camera* a = NewCameraAtDepth(0);
    Camera* offscreen = NewCameraAtDepth(0);
    offscreen->SetTargetTexture(NewTexture());
    SetPipelineAsset();
    // Both halves are needed for an active pipeline: the asset named in the settings and a
    // pipeline to run. The end of the test takes the asset away again.
    SetNativeRenderPipelineForTests(&RecordPipeline);
    static Camera* s_Disabled;
    s_Disabled = a;
    // Disabled by the off-screen camera's render while listed: the hand-off tests no enabled state.
    log.onRender = [](Camera&) {
        s_Disabled->SetEnabled(false);
        EXPECT_TRUE(GetRenderManager().RenderCamerasWithScriptablePipeline(0));
        // Enabled again before the pass ends, so the camera is still listed for the hand-off made
        // after the pass.
        s_Disabled->SetEnabled(true);
    };
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(log.rendered, Ids({offscreen})) << "off-screen cameras keep their own pass";
    EXPECT_EQ(log.pipeline, Ids({a}));
    EXPECT_TRUE(GetRenderManager().RenderCamerasWithScriptablePipeline(0));
    // The log is not cleared in between: one entry is from the hand-off inside the hook, the other
    // from the call just made.
    EXPECT_EQ(log.pipeline, Ids({a, a}));
    // The native pipeline stays installed, so the missing asset alone accounts for the refusal.
    graphicsSettings->SetCustomRenderPipeline(kInstanceIDNone);
    EXPECT_FALSE(GetRenderManager().RenderCamerasWithScriptablePipeline(0)) << "no asset, no pipeline";
    offscreen->SetTargetTexture(nullptr);
    for (RenderTexture* t : textures)
        DestroySingleObject(t);
}

TEST_F(RenderManagerTest, MotionVectorsAskedByAnEnabledCamera)
{
    Camera* camera = NewCameraAtDepth(0);
    EXPECT_FALSE(GetRenderManager().AnyCameraNeedsMotionVectors());
    camera->SetDepthTextureMode(kDepthTextureModeMotionVectors);
    EXPECT_TRUE(GetRenderManager().AnyCameraNeedsMotionVectors());
    // The camera keeps its depth texture mode, but once disabled its request no longer counts.
    camera->SetEnabled(false);
    EXPECT_FALSE(GetRenderManager().AnyCameraNeedsMotionVectors());
}

// The mesh, line and trail renderers plug their job fills into the render manager's preparation
// when it is made, and take them out when it goes. Process-wide tables, hence the child, which
// starts without a manager and without fills.
TEST(RenderManagerNodeFills, TheManagerBringsTheRenderersNodeFillsAndTakesThemAway)
{
    ChildResult result = RunInChild([] {
        const int32_t kinds[] = {kRendererMesh, kRendererLine, kRendererTrail};
        // Starts from an empty table, so that a fill found after Create can only have come from
        // it.
        RenderManager::Destroy();
        ClearRenderNodeCallbacks();
        RenderManager::Create();
        // The codes differ by stage: 11 means a fill was missing after Create, 12 that one was
        // left behind after Destroy.
        for (int32_t kind : kinds)
            CHILD_CHECK_CODE(GetRenderNodeCallbacks(kind).jobFill != nullptr, 11);
        RenderManager::Destroy();
        for (int32_t kind : kinds)
            CHILD_CHECK_CODE(GetRenderNodeCallbacks(kind).jobFill == nullptr, 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
