// The camera render road on the recording device, with the camera events (the forward loop's
// among them) and the managed camera callbacks recorded: the order of a forward camera's steps, renders refused from
// inside a render, a camera made invalid by its pre-render callback, the depth-buffer values of
// both depth directions, the clear bits and colours, the shadow cache emptied after a render, and
// the render manager rendering through the road.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderTimeParams.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Graphics/SkyboxTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Function-local static, so the plain function pointers used as callbacks can reach it without a
// fixture pointer. It lives for the whole process, and SetUp empties it before each test.
std::vector<std::string>& RoadLog()
{
    static std::vector<std::string> log;
    return log;
}

// Work a test wants done inside the camera's OnPreRender message. An empty function means nothing
// extra happens. RecordCameraMessage calls it in the middle of the render, so it can change the
// camera between two steps.
std::function<void(Camera&)>& PreRenderAction()
{
    static std::function<void(Camera&)> action;
    return action;
}

std::function<void(Camera&)>& PostRenderAction()
{
    static std::function<void(Camera&)> action;
    return action;
}

void RecordEvent(int32_t event)
{
    RoadLog().push_back("event " + std::to_string(event));
}

// The message goes into the log before its action runs, so whatever a nested action logs comes
// after the message that caused it.
void RecordCameraMessage(const char* method, Camera& camera)
{
    RoadLog().push_back(method);
    if (std::string(method) == "OnPreRender" && PreRenderAction())
        PreRenderAction()(camera);
    if (std::string(method) == "OnPostRender" && PostRenderAction())
        PostRenderAction()(camera);
}

// The forward loop shows that it ran by its first event, before the opaque image effects.
const std::string kLoopRan = "event " + std::to_string(kCameraEventBeforeImageEffectsOpaque);

// Fixture that merges camera messages and camera events into one ordered log. SetUp builds the
// pass context, surface map, texture pool and render manager that a render needs, then hooks both
// recorders to a new camera. Tests call Render and compare the log, or read the values the
// recording device kept.
class CameraRenderRoadTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
        CreateDefaultPassContext();
        CreateRenderSurfaceMap();
        CreateTempRenderTexturePool();
        GetGraphicsCaps().hasDepthTextures = true;
        // An existing render manager is reused and left alone, and TearDown destroys only one that
        // was created here.
        madeRenderManager = GetRenderManagerPtr() == nullptr;
        if (madeRenderManager)
            RenderManager::Create();
        cameratest::SetCameraMessageObserver(&RecordCameraMessage);
        // Cleared after the observer is set and before the camera exists, so each test starts with
        // an empty log. The actions are dropped as well, because one may hold the previous test's
        // this pointer.
        RoadLog().clear();
        PreRenderAction() = nullptr;
        PostRenderAction() = nullptr;
        results = CreateCullResults();
        // Marks the results as culled by hand, since Render does no culling and a render with
        // unculled results is skipped. The forward path is set directly for the same reason.
        results->isCulled = true;
        results->camera.renderingPath = kRenderingPathForward;
        camera = NewCamera();
        cameratest::AddCameraMessageRecorder(*camera);
        events = std::make_unique<cameratest::CameraEventRecorder>(*camera, *device, &RecordEvent);
    }
    void TearDown() override
    {
        // The event recorder was built on the camera and the device, so it goes first, while both
        // still exist.
        events.reset();
        DestroyCullResults(results);
        cameratest::SetCameraMessageObserver(nullptr);
        // A test may have made its camera the current one, and the manager can outlive the
        // fixture, so the pointer is cleared before the base class tears down.
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        if (madeRenderManager)
            RenderManager::Destroy();
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        DestroyRenderSurfaceMap();
        DestroyDefaultPassContext();
        // The depth direction is a global capability. The depth value test ends with it set to
        // true, which would otherwise leak into later tests.
        GetGraphicsCaps().usesReversedZBuffer = false;
        CameraTest::TearDown();
    }
    void Render(uint32_t flags = kCameraRenderSetupViewport)
    {
        GuardedRenderCamera(*camera, *results, GetDefaultPassContext(), flags);
    }
    // The recorded steps without the camera's messages.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        // Messages are told apart by their prefix: rfind with position 0 matches only at the
        // start, so "OnPreRender" is dropped while "event 10" and "pipeline" stay.
        for (const std::string& entry : RoadLog())
            if (entry.rfind("On", 0) != 0)
                steps.push_back(entry);
        return steps;
    }
    bool Logged(const std::string& entry) const
    {
        for (const std::string& e : RoadLog())
            if (e == entry)
                return true;
        return false;
    }
    // Reads back what the last set-up wrote to the device. A failed lookup is reported with EXPECT
    // because gtest's fatal assertions can't be used in a function that returns a value.
    Vector4f BuiltinVector(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        const float* v = device->GetBuiltinParamValues().GetVector(index);
        return Vector4f(v[0], v[1], v[2], v[3]);
    }

    bool madeRenderManager = false;
    CullResults* results = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<cameratest::CameraEventRecorder> events;
};

TEST_F(CameraRenderRoadTest, ForwardCameraWithADepthTextureFiresItsEventsInOrder)
{
    camera->SetDepthTextureMode(kDepthTextureModeDepth);
    // The depth texture takes the current camera's size from the pool.
    GetRenderManager().SetCurrentCameraOnly(camera);
    Render();
    // 10 and 11 around the opaque list, 16 and 17 around the transparent one.
    const std::vector<std::string> expected = {"event 0",  "event 1",  "event 10", "event 11", "event 12", "event 13", "event 16",
                                               "event 17", "event 23", "event 24", "event 18", "event 19", "event 20"};
    // Comparing the whole vector fixes the order as well as the set. The order isn't numeric: 23
    // and 24 come before 18, 19 and 20.
    EXPECT_EQ(Steps(), expected);
    EXPECT_TRUE(Logged("OnPreRender"));
    EXPECT_TRUE(Logged("OnPostRender"));
    // The flag that refuses nested renders must be down again, or the camera's next render would
    // be refused.
    EXPECT_FALSE(camera->GetIsRendering());
}

TEST_F(CameraRenderRoadTest, RenderingTheCameraFromItsOwnPostRenderIsRefused)
{
    LogCapture log;
    // Reuses the outer render's cull results, which are still marked as culled, so the refusal
    // comes from the camera's rendering state and not from missing culling.
    PostRenderAction() = [this](Camera& self) { GuardedRenderCamera(self, *results, GetDefaultPassContext(), kCameraRenderSetupViewport); };
    Render();
    EXPECT_TRUE(log.Contains("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
                             "you wish to do this."));
    // The loop's first event is logged once per loop run: the outer render gives 1, and a nested
    // render that got through would make it 2.
    size_t loops = 0;
    for (const std::string& step : Steps())
        loops += step == kLoopRan ? 1 : 0;
    EXPECT_EQ(loops, 1u);
}

TEST_F(CameraRenderRoadTest, CameraMadeInvalidByItsPreRenderEndsTheRenderAndALaterRenderWorks)
{
    LogCapture log;
    // A field of view of zero makes the camera invalid after the render has already begun, so the
    // second validity check, the one after the callback, is what ends it.
    PreRenderAction() = [](Camera& self) { self.SetFov(0.0f); };
    Render();
    EXPECT_TRUE(log.Contains("After executing OnPreRender callback Camera is no longer valid to render."));
    // Steps leaves out the messages, so it is empty even though OnPreRender itself was logged.
    EXPECT_TRUE(Steps().empty()) << "no depth textures, loop or events";
    EXPECT_FALSE(camera->GetIsRendering());

    PreRenderAction() = nullptr;
    // The second half shows that the early exit left nothing behind that blocks a render once the
    // camera is valid again.
    camera->SetFov(60.0f);
    RoadLog().clear();
    Render();
    EXPECT_TRUE(Logged(kLoopRan));
    EXPECT_TRUE(Logged("event 20"));
}

TEST_F(CameraRenderRoadTest, InvalidOrUnculledCamerasAreSkippedSilently)
{
    LogCapture log;
    results->isCulled = false;
    Render();
    results->isCulled = true;
    // The rectangle starts at x = 1, the right edge of the screen, so none of its width of 0.5 is
    // visible.
    camera->SetNormalizedViewportRect(Rectf(1.0f, 0.0f, 0.5f, 1.0f));
    Render();
    // Checks the raw log and not Steps: a skipped camera doesn't even get its OnPreRender message.
    EXPECT_TRUE(RoadLog().empty());
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 0u);
}

TEST_F(CameraRenderRoadTest, DisabledCameraRunsThePostStepsOnlyForStandaloneRenders)
{
    // The camera is disabled from inside the render. The loop still runs, but the steps after it
    // look at the enabled state again, and events 18 and 20 don't fire.
    PreRenderAction() = [](Camera& self) { self.SetEnabled(false); };
    Render();
    EXPECT_TRUE(Logged(kLoopRan)) << "validity is about the viewport and clip values";
    EXPECT_FALSE(Logged("event 20"));
    EXPECT_FALSE(Logged("event 18"));

    RoadLog().clear();
    // The camera is still disabled here, so the standalone flag alone brings event 20 back.
    Render(kCameraRenderSetupViewport | kCameraRenderStandalone);
    EXPECT_TRUE(Logged("event 20"));
}

TEST_F(CameraRenderRoadTest, DepthBufferValuesFollowTheDepthDirection)
{
    camera->SetNear(0.3f);
    camera->SetFar(1000.0f);
    const float n = 0.3f, f = 1000.0f;
    // With near 0.3 and far 1000, x is about -3332.33 and y about 3333.33. In the normal direction
    // 1 / (x * depth + y) gives 0.0003, which is near / far, at depth 0, and 1 at depth 1. The
    // reversed values give the same two results with the depths swapped.
    const float x = 1.0f - f / n, y = f / n;
    struct Case
    {
        bool reversed;
        Vector4f expected;
    };
    for (const Case& c : {Case{false, Vector4f(x, y, x / f, y / f)}, Case{true, Vector4f(-x, 1.0f, -x / f, 1.0f / f)}})
    {
        GetGraphicsCaps().usesReversedZBuffer = c.reversed;
        Render();
        const Vector4f value = BuiltinVector("_ZBufferParams");
        // The tolerance is relative because the components run from about 3333 down to 0.001: it
        // is about 0.033 for the first and 1e-8 for the last.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(value[i], c.expected[i], std::fabs(c.expected[i]) * 1e-5f) << "reversed " << c.reversed << " component " << i;
    }
    const Vector4f projection = BuiltinVector("_ProjectionParams");
    EXPECT_FLOAT_EQ(projection.y, n);
    EXPECT_FLOAT_EQ(projection.z, f);
    EXPECT_FLOAT_EQ(projection.w, 1.0f / f);
}

// The camera keeps the last projection's inverse between set-ups: each set-up's inverse must be
// that of its own projection, and the identity for a singular one.
TEST_F(CameraRenderRoadTest, InverseProjectionValueFollowsEachSetUpsProjection)
{
    int slot = -1;
    ASSERT_TRUE(FindBuiltinMatrix("tovan_CameraInvProjection", &slot));
    Matrix4x4f wide, ortho, singular;
    wide.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    ortho.SetOrtho(-2, 2, -1, 1, 0.1f, 20);
    singular.SetZero();
    CameraRenderingParams params;
    camera->GetCameraRenderingParams(params);
    // The order exercises the kept inverse: a first set-up, the same projection again, a changed
    // one, a singular one, a regular one right after the identity, and a return to the first. The
    // array holds copies, so overwriting params.matProj in the loop doesn't alter later entries.
    const Matrix4x4f projections[] = {params.matProj, params.matProj, wide, singular, ortho, params.matProj};
    for (size_t i = 0; i < sizeof(projections) / sizeof(projections[0]); ++i)
    {
        Matrix4x4f expected;
        if (!projections[i].InvertGeneral(expected))
            expected.SetIdentity();
        params.matProj = projections[i];
        SetCameraShaderProps(*camera, GetDefaultPassContext(), params);
        // A bitwise comparison, so the kept inverse must equal a fresh InvertGeneral result
        // exactly, not just closely.
        EXPECT_EQ(0, std::memcmp(expected.m_Data, device->GetBuiltinParamValues().GetMatrix(slot).m_Data, sizeof(expected.m_Data))) << "set-up " << i;
    }
}

TEST_F(CameraRenderRoadTest, ShadowCacheIsEmptiedAtTheEndOfARender)
{
    ShadowCache* cache = static_cast<ShadowCache*>(camera->GetShadowCache());
    ASSERT_NE(cache, nullptr);
    // One entry goes in before the render, so that a count of zero afterwards shows the cache was
    // emptied and not merely unused.
    CachedShadowRecord record = CachedShadowRecord();
    (void)cache->Insert(record, 9);
    Render();
    EXPECT_EQ(cache->GetCount(), 0u);
}

TEST_F(CameraRenderRoadTest, RenderManagerRendersItsCamerasThroughTheRoad)
{
    GetRenderManager().AddCamera(*camera);
    // The fixture's hand-marked cull results play no part here. OnPreCull in the log shows that
    // the manager did its own culling before the render.
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(Logged("OnPreCull")) << "the manager culls the camera";
    EXPECT_TRUE(Logged(kLoopRan));
    EXPECT_TRUE(Logged("event 20"));
    // The manager may not belong to this fixture, so it must not keep a pointer to a camera that
    // goes away with the test.
    GetRenderManager().RemoveCamera(*camera);
}

// ---- clear ------------------------------------------------------------------------------------------

TEST(CameraClearValues, SRGBCurveMatchesItsThresholdsAndKeepsOne)
{
    // 0.04 lies on the linear segment at the dark end of the sRGB curve, so it is only divided by
    // 12.92. 0.5 is on the power segment: ((0.5 + 0.055) / 1.055) ^ 2.4 is about 0.214. Above 1 a
    // plain 2.2 power takes over, so 2 gives about 4.59.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.04f), 0.04f / 12.92f);
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.214041f, 1e-5f);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_NEAR(GammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f), 1e-5f);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.0f), 0.0f);
}

TEST_F(CameraRenderRoadTest, ClearBitsAndColourFollowTheClearModeAndColourSpace)
{
    struct Case
    {
        uint32_t mode;
        bool skybox;
        uint32_t bits;
    };
    // Bit 1 is colour, and 6 is depth with stencil. Only the skybox mode reacts to the skybox
    // argument: with one present the colour bit is dropped, and without one the mode clears
    // everything, like a solid colour.
    const Case cases[] = {{kCameraClearSkybox, false, 7}, {kCameraClearSkybox, true, 6}, {kCameraClearSolidColor, false, 7},
                          {kCameraClearSolidColor, true, 7}, {kCameraClearDepth, false, 6}, {kCameraClearNothing, true, 0}};
    for (const Case& c : cases)
    {
        camera->SetClearFlags(c.mode);
        EXPECT_EQ(GetCameraClearBits(*camera, c.skybox), c.bits) << c.mode << " skybox " << c.skybox;
    }

    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    camera->SetClearFlags(kCameraClearSolidColor);
    // The colour space query is global, so it is reset to null once both colours have been read
    // and before the checks.
    SetActiveColorSpaceQuery([] { return int32_t(kLinearColorSpace); });
    const ColorRGBAf linear = GetCameraClearColor(*camera, false);
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    const ColorRGBAf gamma = GetCameraClearColor(*camera, false);
    SetActiveColorSpaceQuery(nullptr);
    // Only the colour channels go through the curve: red 0.5 becomes about 0.214, while alpha
    // stays 0.5. In gamma space red is passed on unchanged.
    EXPECT_NEAR(linear.r, 0.214f, 1e-3f);
    EXPECT_FLOAT_EQ(linear.a, 0.5f);
    EXPECT_FLOAT_EQ(gamma.r, 0.5f);
    camera->SetClearFlags(kCameraClearSkybox);
    // The background is still half grey, so a zero result shows that it is ignored when a skybox
    // will be drawn.
    const ColorRGBAf underSkybox = GetCameraClearColor(*camera, true);
    EXPECT_EQ(underSkybox.r + underSkybox.a, 0.0f);
}

TEST_F(CameraRenderRoadTest, ClearModeOneWithoutASkyboxClearsEverythingWithTheBackground)
{
    camera->SetClearFlags(kCameraClearSkybox);
    camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    device->ClearCalls();
    ClearCamera(*camera, false);
    const std::vector<RecordedCall> clears = device->CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // The clear bits are the first recorded argument. Including the comma keeps a longer number
    // that starts with 7 from matching.
    EXPECT_EQ(clears[0].arguments.substr(0, 2), "7,");
    RenderSkyboxWithEvents(*camera);
    EXPECT_FALSE(Logged("event 14")) << "no skybox material: nothing drawn";
}

TEST_F(CameraRenderRoadTest, SkyboxIsDrawnBetweenItsEventsOnlyWhenTheCameraClearsWithIt)
{
    // The camera's own Skybox component holds the material; its draw shows on the device as a
    // draw of the skybox sphere.
    Material* sky = skyboxtest::NewSkyboxMaterial("RoadTest/Skybox");
    Skybox* component = NewObject<Skybox>();
    camera->GetGameObject().AppendComponent(component);
    component->SetMaterial(sky);
    // The lambda captures nothing and logs through RoadLog, so the draw lands in the same sequence
    // as the events and its place between 14 and 15 can be checked.
    device->answers.DrawBuffers = [](GfxBuffer*, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange*, int, VertexDeclaration*) {
        RoadLog().push_back(skyboxtest::IsSkyboxSphereDraw(streams, streamCount) ? "sky" : "other");
    };
    // The material is already in place, so the empty log comes from the clear mode alone.
    camera->SetClearFlags(kCameraClearSolidColor);
    RenderSkyboxWithEvents(*camera);
    EXPECT_TRUE(RoadLog().empty());
    camera->SetClearFlags(kCameraClearSkybox);
    RenderSkyboxWithEvents(*camera);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"event 14", "sky", "event 15"}));
    device->ClearCalls();
    // The same call cleared with 7 in the test without a Skybox component. The component's
    // material is what turns it into 6.
    ClearCamera(*camera, false);
    const std::vector<RecordedCall> clears = device->CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].arguments.substr(0, 2), "6,") << "the skybox covers the colour";
    device->answers.DrawBuffers = nullptr;
    ReleaseSkyboxMeshes();
    skyboxtest::DestroySkyboxMaterial(sky);
}
}

namespace
{
// What the pipeline callback received. The zero and null defaults make a callback that never ran
// show up in the checks.
struct PipelineCall
{
    uint32_t count = 0;
    Camera* first = nullptr;
    void* userData = nullptr;
};

// Gets its result object through the user data pointer, which must therefore point to a live
// PipelineCall for the length of the render.
void RecordPipelineRender(Camera* const* cameras, uint32_t count, void* userData)
{
    PipelineCall& call = *static_cast<PipelineCall*>(userData);
    call.count = count;
    call.first = count > 0 ? cameras[0] : nullptr;
    call.userData = userData;
    RoadLog().push_back("pipeline");
}

TEST_F(CameraRenderRoadTest, PipelineRendersTheCameraAloneWithoutItsMessages)
{
    PipelineCall call;
    GuardedCustomRenderWithPipeline(*camera, GetDefaultPassContext(), kCameraRenderSetupViewport, &RecordPipelineRender, &call);
    EXPECT_EQ(call.count, 1u);
    EXPECT_EQ(call.first, camera);
    EXPECT_EQ(call.userData, &call);
    // The callback takes the place of the forward loop, so none of the loop's events appear, and
    // event 20 follows it as the closing step.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"pipeline", "event 20"}));
    EXPECT_FALSE(Logged("OnPreRender"));
    EXPECT_FALSE(camera->GetIsRendering());

    LogCapture log;
    // Setting the flag by hand stands for a call made during a render. It is lowered again before
    // the checks so the camera isn't left marked as rendering.
    camera->SetIsRendering(true);
    RoadLog().clear();
    GuardedCustomRenderWithPipeline(*camera, GetDefaultPassContext(), kCameraRenderSetupViewport, &RecordPipelineRender, &call);
    camera->SetIsRendering(false);
    EXPECT_TRUE(RoadLog().empty());
    EXPECT_TRUE(log.Contains("Attempting to render from a camera that is currently rendering."));
}

// Sets the size and sample count but doesn't create the surface: the caller calls Create, and must
// destroy the texture with DestroySingleObject.
RenderTexture* NewTargetTexture(int size, int antiAliasing)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetAntiAliasing(antiAliasing);
    return texture;
}

TEST_F(CameraRenderRoadTest, TargetCopyOfOtherAntiAliasingGoesThroughATemporary)
{
    // 8 samples against 1: the sample counts differ, which is what sends the copy through a
    // temporary texture.
    RenderTexture* target = NewTargetTexture(64, 8);
    RenderTexture* intermediate = NewTargetTexture(64, 1);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(intermediate->Create());
    camera->SetTargetTexture(target);
    // On a 64 pixel target this is 32 x 16 pixels at the origin. Counted from the other edge, the
    // first row is 64 - 16 - 0 = 48.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.25f));

    // The same texture on both sides: nothing to copy.
    camera->SetCurrentTargetTexture(target);
    device->ClearCalls();
    CopyTargetIntoIntermediate(*camera);
    EXPECT_EQ(device->Count("GrabIntoRenderTexture"), 0u);

    LogCapture log;   // no copy shader is loaded here: the blit reports that
    camera->SetCurrentTargetTexture(intermediate);
    // For this mode GetCameraClearBits gives 0, yet the copy still clears depth and stencil, since
    // only colour is carried over to the intermediate.
    camera->SetClearFlags(kCameraClearNothing);
    CopyTargetIntoIntermediate(*camera);
    const std::vector<RecordedCall> grabs = device->CallsNamed("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    // 32 x 16 pixels at the bottom of the screen rectangle, flipped for the texture's rows.
    EXPECT_NE(grabs[0].arguments.find(", 0, 48, 32, 16"), std::string::npos) << grabs[0].arguments;
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0) << "the temporary goes back";
    const std::vector<RecordedCall> clears = device->CallsNamed("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.back().arguments.substr(0, 2), "6,") << "clear mode 4 clears the intermediate's depth and stencil";

    // The camera and the active target let go of the textures before these are destroyed, so
    // neither is left with a dangling pointer.
    camera->SetTargetTexture(nullptr);
    camera->SetCurrentTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
    DestroySingleObject(intermediate);
}
}

TEST_F(CameraRenderRoadTest, EveryCameraRefreshesTheClocksShaderValues)
{
    // A second camera that hides the fixture's member of the same name. It has no event recorder
    // or message recorder.
    Camera* camera = NewCamera();
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    float* delta = builtins.GetVector(kShaderVecDeltaTime);
    // The pointer refers to the device's own storage, so the checks below see what the set-up
    // writes. Starting from zero, a set-up that wrote nothing would fail the lower bound of 0.005.
    delta[0] = delta[1] = delta[2] = delta[3] = 0.0f;
    ShaderPassContext context;
    SetupCameraRenderDefault(*camera, context, 0);
    // Whatever the clocks say, the delta is clamped to 0.005 .. 0.2 and written with its reciprocal.
    EXPECT_GE(delta[0], 0.005f);
    EXPECT_LE(delta[0], 0.2f);
    EXPECT_FLOAT_EQ(delta[1], 1.0f / delta[0]);
}
