// Explicit target buffers: the checks that refuse a request and leave the old target, the
// camera target format, and which depth textures a camera draws.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace camerarendertest
{
namespace
{

// Tests here hand a camera explicit colour and depth surfaces and check what is accepted, what
// gets bound, and which depth textures a camera draws. ColorOf and DepthOf build the requests by
// pairing a surface with the ID of its texture. Accepted buffers stay on the camera until
// replaced, and later calls for binding, viewport setup and release reports read them from there.
// Depth texture tests make their camera the current one first and release its textures afterwards.
// Capabilities, quality levels and tier settings are edited in place just before the call that
// reads them.
CameraTargetBuffer ColorOf(RenderTexture* texture)
{
    return CameraTargetBuffer{texture->GetColorSurface(), texture->GetInstanceID()};
}

// A null surface with kInstanceIDNone stands for the screen in the same structure, which is how
// the refusal test mixes screen and texture.
CameraTargetBuffer DepthOf(RenderTexture* texture)
{
    return CameraTargetBuffer{texture->GetDepthSurface(), texture->GetInstanceID()};
}

// The recorder takes a plain function pointer, which cannot carry a test object, so the events go
// into a variable outside the tests. It keeps its contents between uses and has to be cleared
// before each recording.
std::vector<int32_t> s_Events;
void RecordEvent(int32_t event)
{
    s_Events.push_back(event);
}
}

class CameraTargetBufferTest : public CameraRenderTest
{
};

TEST_F(CameraTargetBufferTest, RefusedRequestsLeaveThePreviousTarget)
{
    Camera* camera = NewCamera();
    RenderTexture* a = NewRenderTexture(512, 512, kFormatARGB32);
    RenderTexture* b = NewRenderTexture(512, 512, kFormatARGB32);
    RenderTexture* small = NewRenderTexture(256, 256, kFormatARGB32);
    const CameraTargetBuffer first[1] = {ColorOf(a)};
    // A valid target is set first; every refusal below must leave exactly this one in place.
    ASSERT_EQ(SetCameraTargetBuffers(*camera, 1, first, DepthOf(a)), TargetBuffersResult::kSet);

    const CameraTargetBuffer sizes[2] = {ColorOf(a), ColorOf(small)};
    const CameraTargetBuffer screen[1] = {CameraTargetBuffer{nullptr, kInstanceIDNone}};
    CameraTargetBuffer nine[9];
    for (CameraTargetBuffer& buffer : nine)
        buffer = ColorOf(b);
    struct Case
    {
        const char* what;
        int count;
        const CameraTargetBuffer* colors;
        CameraTargetBuffer depth;
        TargetBuffersResult result;
        const char* message;
    };
    // Each row breaks one rule: 512 against 256 among the colours, the same between colour and
    // depth, a screen colour with a texture's depth, and counts above and below the allowed range.
    const Case cases[] = {
        {"sizes", 2, sizes, DepthOf(a), TargetBuffersResult::kSizeMismatch, "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
        {"depth size", 1, first, DepthOf(small), TargetBuffersResult::kSizeMismatch,
         "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
        {"mix", 1, screen, DepthOf(b), TargetBuffersResult::kMixedColorAndDepth,
         "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {"nine", 9, nine, DepthOf(b), TargetBuffersResult::kBadCount, "Camera.SetTargetBuffers: 9 color buffers given"},
        {"none", 0, nine, DepthOf(b), TargetBuffersResult::kBadCount, "Camera.SetTargetBuffers: 0 color buffers given"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(SetCameraTargetBuffers(*camera, c.count, c.colors, c.depth), c.result) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.All();
        // Colour, depth and count are checked separately, because a request applied halfway could
        // change one and leave the others. The last three rows offer buffers of b, so a leak from
        // them would be visible.
        EXPECT_EQ(camera->GetTargetColorBuffer(0), a->GetColorSurface()) << c.what;
        EXPECT_EQ(camera->GetTargetDepthBuffer(), a->GetDepthSurface()) << c.what;
        EXPECT_EQ(camera->GetTargetColorBufferCount(), 1) << c.what;
    }
}

TEST_F(CameraTargetBufferTest, CountIsLimitedByTheDeviceRenderTargets)
{
    Camera* camera = NewCamera();
    RenderTexture* a = NewRenderTexture(64, 64, kFormatARGB32);
    RenderTexture* b = NewRenderTexture(64, 64, kFormatARGB32);
    RenderTexture* c = NewRenderTexture(64, 64, kFormatARGB32);
    const CameraTargetBuffer three[3] = {ColorOf(a), ColorOf(b), ColorOf(c)};
    // The device limit applies as well as the fixed one: three buffers are refused at a limit of 2
    // and accepted at 4, with nothing else changed.
    GetGraphicsCaps().maxRenderTargets = 2;
    LogCapture log;
    EXPECT_EQ(SetCameraTargetBuffers(*camera, 3, three, DepthOf(a)), TargetBuffersResult::kBadCount);
    GetGraphicsCaps().maxRenderTargets = 4;
    EXPECT_EQ(SetCameraTargetBuffers(*camera, 3, three, DepthOf(a)), TargetBuffersResult::kSet);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 3);
    // Index 2 is the last of the three buffers, so finding c there shows that none was dropped and
    // the order was kept.
    EXPECT_EQ(camera->GetTargetBufferTexture(2), c);
}

TEST_F(CameraTargetBufferTest, TargetFormatFollowsTheTierAndTheDevice)
{
    TierGraphicsSettings& tier = graphicsSettings->GetActiveTierSettings();
    tier.useHDR = true;
    // With the tier's HDR on, hdrMode picks the format: 22 for mode 2 and 2 for mode 1, with the
    // same arguments.
    tier.hdrMode = 2;
    EXPECT_EQ(ChooseCameraTargetFormat(true, false, true), 22);
    tier.hdrMode = 1;
    EXPECT_EQ(ChooseCameraTargetFormat(true, false, true), 2);
    // hdrMode is still 1 here but no longer counts once useHDR is off. The third argument then
    // decides, giving 8 for false and 7 for true.
    tier.useHDR = false;
    EXPECT_EQ(ChooseCameraTargetFormat(true, false, false), 8);
    EXPECT_EQ(ChooseCameraTargetFormat(true, false, true), 7);
}

TEST_F(CameraTargetBufferTest, ForwardCameraWithDepthNormalsModeDrawsOnlyThatTexture)
{
    // The depth-normals pass takes its shader from the graphics settings, so one must be assigned
    // before the texture can be drawn.
    graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = PPtr<Shader>(NewShader("Hidden/DepthNormals", 1, false));
    s_Events.clear();
    Camera* camera = NewCamera();
    cameratest::CameraEventRecorder events(*camera, *device, &RecordEvent);
    camera->SetDepthTextureMode(kDepthTextureModeDepthNormals);
    // The depth textures take the rendering camera's pixel size.
    RenderManagerSetCurrentCamera(camera);
    CullResults cull;
    EXPECT_EQ(RenderCameraDepthTextures(*camera, cull, nullptr, 0), uint32_t(kDrewDepthNormalsTexture));
    // Events 2 and 3 enclose the depth-normals texture; the plain depth texture below raises 0 and
    // 1. Seeing one pair alone confirms that the other texture was not drawn.
    EXPECT_EQ(s_Events, (std::vector<int32_t>{2, 3}));
    ASSERT_NE(camera->GetBuiltinRenderTexture(kCameraDepthNormalsTexture), nullptr);
    EXPECT_STREQ(camera->GetBuiltinRenderTexture(kCameraDepthNormalsTexture)->GetName(), "Camera DepthNormalsTexture");
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kCameraDepthTexture), nullptr);

    // The old events are dropped so that the second render is judged on its own pair.
    s_Events.clear();
    camera->SetDepthTextureMode(kDepthTextureModeDepth);
    EXPECT_EQ(RenderCameraDepthTextures(*camera, cull, nullptr, 0), uint32_t(kDrewDepthTexture));
    EXPECT_EQ(s_Events, (std::vector<int32_t>{0, 1}));
    camera->ReleaseDepthTextures();
    RenderManagerSetCurrentCamera(nullptr);
}
}

namespace camerarendertest
{
TEST_F(CameraTargetBufferTest, BindingTellsWhetherTheBackBufferIsTheTarget)
{
    Camera* camera = NewCamera();
    // True means the camera draws to the back buffer, and then no render texture is active.
    EXPECT_TRUE(BindCameraTargetSurfaces(*camera));
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);

    RenderTexture* a = NewRenderTexture(64, 64, kFormatARGB32);
    RenderTexture* b = NewRenderTexture(64, 64, kFormatARGB32);
    const CameraTargetBuffer two[2] = {ColorOf(a), ColorOf(b)};
    ASSERT_EQ(SetCameraTargetBuffers(*camera, 2, two, DepthOf(a)), TargetBuffersResult::kSet);
    EXPECT_FALSE(BindCameraTargetSurfaces(*camera));
    // Both colour slots are checked, since binding only the first would still look right for a
    // single target.
    EXPECT_EQ(RenderTexture::GetActive(0), a);
    EXPECT_EQ(RenderTexture::GetActive(1), b);
    EXPECT_EQ(camera->GetCurrentTargetTexture(), nullptr) << "explicit buffers do not make a current target texture";

    // A current target texture takes precedence over explicit buffers: slot 0 changes from a to b
    // although the buffers are still set on the camera.
    camera->SetCurrentTargetTexture(b);
    EXPECT_FALSE(BindCameraTargetSurfaces(*camera));
    EXPECT_EQ(RenderTexture::GetActive(0), b);
    // The active target is global state, so it is reset before the textures are cleaned up.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CameraTargetBufferTest, ViewportSetupBindsTheCameraSurfacesWithoutACubeFace)
{
    // A face on the back buffer would ask the device for a framebuffer the window does not have.
    Camera* camera = NewCamera();
    SetupCameraViewport(*camera);
    EXPECT_EQ(GetGfxDevice().GetActiveRenderColorSurface(0), GetGfxDevice().GetBackBufferColorSurface());
    // A face of -1 means that no cube face is selected.
    EXPECT_EQ(GetGfxDevice().GetActiveCubeFace(), -1);

    RenderTexture* a = NewRenderTexture(64, 64, kFormatARGB32);
    RenderTexture* b = NewRenderTexture(64, 64, kFormatARGB32);
    const CameraTargetBuffer two[2] = {ColorOf(a), ColorOf(b)};
    ASSERT_EQ(SetCameraTargetBuffers(*camera, 2, two, DepthOf(a)), TargetBuffersResult::kSet);
    // The second setup repeats the check with two explicit buffers; slot 1 shows that the whole
    // set is bound and not just the first surface.
    SetupCameraViewport(*camera);
    EXPECT_EQ(RenderTexture::GetActive(1), b) << "explicit target buffers are bound";
    EXPECT_EQ(GetGfxDevice().GetActiveCubeFace(), -1);
    RenderTexture::SetActive(nullptr);
}

TEST_F(CameraTargetBufferTest, ReleasingATargetStillInUseIsReportedForEnabledCameras)
{
    Camera* enabled = NewCamera();
    Camera* disabled = NewCamera();
    disabled->SetEnabled(false);
    RenderTexture* target = NewRenderTexture(32, 32, kFormatARGB32);
    RenderTexture* buffers = NewRenderTexture(32, 32, kFormatARGB32);
    enabled->SetTargetTexture(target);
    disabled->SetTargetTexture(target);
    LogCapture log;
    ReportReleasedCameraTargetTexture(*target);
    // Two cameras use the texture but one is disabled, so a count of exactly one shows that the
    // disabled camera is passed over.
    EXPECT_EQ(log.Count("Releasing render texture that is set as Camera.targetTexture!"), 1u) << log.All();

    const CameraTargetBuffer color[1] = {ColorOf(buffers)};
    ASSERT_EQ(SetCameraTargetBuffers(*enabled, 1, color, DepthOf(buffers)), TargetBuffersResult::kSet);
    log.Clear();
    // The depth surface is reported here, so a match on depth alone is enough for the warning.
    ReportReleasedCameraTargetSurface(buffers->GetDepthSurface());
    EXPECT_TRUE(log.Contains("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!")) << log.All();
    log.Clear();
    // This surface belongs to the texture used as a plain target texture and is in no camera's
    // explicit buffers, so the surface check stays silent. The log was cleared just before, so an
    // empty list refers to this call alone.
    ReportReleasedCameraTargetSurface(target->GetColorSurface());
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}
}

namespace camerarendertest
{
TEST_F(CameraTargetBufferTest, ScreenSpaceShadowsOfAForwardCameraNeedTheDepthTexture)
{
    // Cascaded shadow maps, a quality level with shadows and a non-zero distance are all in place,
    // leaving the light and the replacement shader as the conditions that vary.
    graphicsSettings->GetActiveTierSettings().useCascadedShadowMaps = true;
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].shadows = 2;
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].shadowDistance = 50.0f;
    // No depth texture mode is set on this camera, so a depth texture drawn below comes from the
    // shadows' need for it.
    Camera* camera = NewCamera();
    RenderManagerSetCurrentCamera(camera);
    Shader* unlit = NewShader("Test/ReplacementWithoutLighting", 1, false);
    struct Case
    {
        const char* what;
        bool directionalShadows;
        Shader* replacement;
        uint32_t drawn;
    };
    // The first row meets every condition. Each of the others takes one away, the light or the
    // shader lighting, and the result drops to 0.
    const Case cases[] = {
        {"a shadow-casting directional light", true, nullptr, kDrewDepthTexture},
        {"no such light", false, nullptr, 0},
        {"a replacement shader that draws no lighting", true, unlit, 0},
    };
    for (const Case& c : cases)
    {
        // The cull's light culling found a shadow-casting directional light or none.
        CullResults cull;
        // No culling runs in this test, so the shared data that carries the light flag is
        // allocated by hand.
        cull.sharedData = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        cull.sharedData->lights.hasDirShadowLights = c.directionalShadows;
        cull.camera.replacementShader = c.replacement;
        EXPECT_EQ(RenderCameraDepthTextures(*camera, cull, nullptr, 0), c.drawn) << c.what;
        // Released after each case so that the next one does not start with a depth texture from
        // the last.
        camera->ReleaseDepthTextures();
    }
    RenderManagerSetCurrentCamera(nullptr);
}
}

namespace camerarendertest
{
TEST_F(CameraTargetBufferTest, SoftParticlesKeywordFollowsTheDepthTextureOfPerspectiveCameras)
{
    const int kSoftParticles = 21;
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].softParticles = true;
    Camera* camera = NewCamera();
    RenderManagerSetCurrentCamera(camera);
    camera->SetDepthTextureMode(kDepthTextureModeDepth);
    struct Case
    {
        bool orthographic;
        bool keyword;
    };
    // Both cameras draw the depth texture, so the projection alone decides the keyword: it stays
    // on for perspective and goes off for orthographic.
    for (const Case& c : {Case{false, true}, Case{true, false}})
    {
        camera->SetOrthographic(c.orthographic);
        // The keyword is switched on before each render. For the orthographic camera the render
        // must therefore actively turn it off; leaving it untouched would fail.
        GetDefaultPassContext().keywords.Enable(kSoftParticles);
        CullResults cull;
        EXPECT_EQ(RenderCameraDepthTextures(*camera, cull, nullptr, 0), uint32_t(kDrewDepthTexture));
        EXPECT_EQ(GetDefaultPassContext().keywords.IsEnabled(kSoftParticles), c.keyword) << "orthographic " << c.orthographic;
        camera->ReleaseDepthTextures();
    }
    RenderManagerSetCurrentCamera(nullptr);
}
}
