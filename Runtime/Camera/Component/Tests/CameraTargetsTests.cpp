// The camera's textures, targets and buffer warnings.
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/CameraRenderOldState.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using cameratest::CameraTest;

namespace
{
const char* const kNoMSAAInQuality = "MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA buffers. If you want MSAA enable it in the quality settings.";
const char* const kNoDeferredMSAA = "Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA buffers. Disable Deferred if you want to use MSAA.";
const char* const kNoHDR = "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";

// Puts a QualitySettings object of its own into the manager context, so a test can change
// anti-aliasing without touching other settings. Warnings hands the camera's messages back in
// order, which lets a test compare the whole list at once.
class CameraTargetsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        quality = NewObject<QualitySettings>();
        quality->Reset();
        SetManagerInContext(kQualitySettingsSlot, quality);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context never points at
        // destroyed settings.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        DestroySingleObject(quality);
        GetGraphicsCaps().supportsDeferredShadingPath = false;
        CameraTest::TearDown();
    }
    std::vector<std::string> Warnings(Camera& camera)
    {
        dynamic_array<core::string> list;
        camera.GetCameraBufferWarnings(list);
        std::vector<std::string> out;
        for (const core::string& w : list)
            out.push_back(w.c_str());
        return out;
    }
    QualitySettings* quality = nullptr;
};
}

TEST_F(CameraTest, MotionVectorsBringTheDepthTexture)
{
    // Bit 4 asks for motion vectors and bit 1 is the depth texture they need: 4 is stored as 5 and
    // 6 as 7, each with one warning. 5 already holds both bits and 2 asks for no motion vectors,
    // so both are stored unchanged and silently.
    struct Case { uint32_t requested, stored; bool warns; };
    Camera* camera = NewCamera();
    for (const Case& c : {Case{4, 5, true}, Case{5, 5, false}, Case{6, 7, true}, Case{2, 2, false}})
    {
        LogCapture log;
        camera->SetDepthTextureMode(c.requested);
        EXPECT_EQ(camera->GetDepthTextureMode(), c.stored) << c.requested;
        EXPECT_EQ(log.Count("Motion vectors require depth texture. Adding this flag to depthTexureMode"), c.warns ? 1u : 0u) << c.requested;
    }
}

TEST_F(CameraTargetsTest, MSAAWarningsFollowQualityAndPath)
{
    quality->SetAntiAliasing(0);
    GetGraphicsCaps().supportsDeferredShadingPath = true;
    // With every format supported the HDR warning cannot join the lists, which are compared
    // exactly.
    std::fill(std::begin(GetGraphicsCaps().renderTextureFormatSupport), std::end(GetGraphicsCaps().renderTextureFormatSupport), true);
    Camera* camera = NewCamera();
    // Path 3 draws the deferred warning and path 1 does not. The test has not switched MSAA on
    // before this point, so the first list also relies on a new camera allowing it.
    camera->SetRenderingPath(3);
    EXPECT_EQ(Warnings(*camera), (std::vector<std::string>{kNoMSAAInQuality, kNoDeferredMSAA}));
    camera->SetAllowMSAA(false);
    EXPECT_TRUE(Warnings(*camera).empty());
    camera->SetAllowMSAA(true);
    camera->SetRenderingPath(1);
    EXPECT_EQ(Warnings(*camera), (std::vector<std::string>{kNoMSAAInQuality}));
    quality->SetAntiAliasing(4);
    camera->SetRenderingPath(3);
    EXPECT_EQ(Warnings(*camera), (std::vector<std::string>{kNoDeferredMSAA}));

    // Without any supported format the HDR message is expected even though the camera disallows
    // HDR. Only the last entry is compared, as the MSAA state set above still applies and can put
    // messages before it.
    std::fill(std::begin(GetGraphicsCaps().renderTextureFormatSupport), std::end(GetGraphicsCaps().renderTextureFormatSupport), false);
    camera->SetAllowHDR(false);
    EXPECT_EQ(Warnings(*camera).back(), kNoHDR);
}

TEST_F(CameraTest, SetRenderTargetTextureKeepsTheSliceOnlyForLayeredTextures)
{
    RenderTexture* flat = NewObject<RenderTexture>();
    flat->SetWidth(64);
    flat->SetHeight(64);
    std::vector<int> slices;
    std::vector<bool> backBuffers;
    // Notes each setup and then passes it on to NullGfxDevice. The qualified call bypasses virtual
    // dispatch, so the device still goes through its normal handling of the targets.
    device->answers.SetRenderTargetsImpl = [&slices, &backBuffers, this](const RenderSurfaceSetup& setup) {
        slices.push_back(setup.depthSlice);
        backBuffers.push_back(setup.color[0]->backBuffer);
        device->NullGfxDevice::SetRenderTargetsImpl(setup);
    };
    // The texture is given a size but no layers, so whatever the call asks for, the last setup
    // must carry slice 0 and a colour surface that is not the back buffer.
    EXPECT_TRUE(SetRenderTargetTexture(flat, 3, 0, -1));
    ASSERT_FALSE(slices.empty());
    EXPECT_EQ(slices.back(), 0);
    EXPECT_FALSE(backBuffers.back());
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(flat);
}

TEST_F(CameraTest, BuiltinTexturesAndDepthTextureRelease)
{
    Camera* camera = NewCamera();
    RenderTexture* current = NewObject<RenderTexture>();
    camera->SetCurrentTargetTexture(current);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kCameraTargetTexture), current);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kCameraDepthTexture), nullptr);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(15), nullptr);
    {
        // The other kinds are the temporaries of the stack being rendered.
        const bool madeManager = GetRenderManagerPtr() == nullptr;
        // A manager is created only when none exists, and only that one is destroyed below; an
        // existing manager is left in place.
        if (madeManager)
            RenderManager::Create();
        CameraStackRenderingState stack;
        stack.Init();
        stack.temporaries[kBuiltinRTMotionVectors] = current;
        GetRenderManager().SetCurrentCamera(camera, &stack);
        EXPECT_EQ(camera->GetBuiltinRenderTexture(kBuiltinRTMotionVectors), current);
        EXPECT_EQ(camera->GetBuiltinRenderTexture(kBuiltinRTGBuffer0), nullptr);
        // The manager was given the address of a local stack, so it is cleared before the stack
        // goes out of scope.
        GetRenderManager().SetCurrentCamera(nullptr, nullptr);
        // The texture belongs to the test, which destroys it at the end, so the stack must not
        // still hold it when it goes away.
        stack.temporaries[kBuiltinRTMotionVectors] = nullptr;
        if (madeManager)
            RenderManager::Destroy();
    }
    camera->ReleaseDepthTextures();
    camera->ReleaseDepthTextures();
    EXPECT_EQ(camera->GetBuiltinRenderTexture(kCameraDepthNormalsTexture), nullptr);
    camera->SetCurrentTargetTexture(nullptr);
    DestroySingleObject(current);
}

TEST_F(CameraTest, ReleasedSurfacesAreDroppedFromExplicitTargets)
{
    Camera* camera = NewCamera();
    RenderSurfaceBase surface;
    memset(&surface, 0, sizeof(surface));
    surface.width = 320;
    surface.height = 160;
    RenderSurfaceHandle colors[1] = {&surface};
    camera->SetTargetBuffers(1, colors, nullptr, nullptr);
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 320, 160));
    // The hook is called directly, as if the surface had been released. The camera must then lose
    // the target and fall back from 320 by 160 to the 800 by 600 screen.
    GetRenderTextureCameraHooks().dropSurfaceReferences(&surface);
    EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 800, 600));
}

TEST_F(CameraTest, DestroyedTexturesAreForgottenByEveryCamera)
{
    Camera* camera = NewCamera();
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    camera->SetTargetTexture(texture);
    camera->SetCurrentTargetTexture(texture);
    EXPECT_EQ(GetCameraOrScreenPixelRect(camera), Rectf(0, 0, 64, 32));
    // Neither reference is cleared by hand: destroying the texture has to clear both, after which
    // the rectangle goes from 64 by 32 back to the screen's 800 by 600, the same answer as for no
    // camera.
    DestroySingleObject(texture);
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    EXPECT_EQ(camera->GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(GetCameraOrScreenPixelRect(camera), Rectf(0, 0, 800, 600));
    EXPECT_EQ(GetCameraOrScreenPixelRect(nullptr), Rectf(0, 0, 800, 600));
}

TEST_F(CameraTest, GrabbingPixelsStaysInsideTheTexture)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(300);
    texture->SetHeight(200);
    GrabCameraPixelsIntoTexture(*texture);
    std::vector<RecordedCall> grabs = device->CallsNamed("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_NE(grabs[0].arguments.find("0, 0, 300, 200"), std::string::npos) << grabs[0].arguments;

    Camera* camera = NewCamera();
    // On the 800 by 600 screen this viewport is 400 by 300 at 200, 150. The texture ends at 300,
    // 200, so the grab keeps its origin and shrinks to 300 - 200 = 100 by 200 - 150 = 50.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    RenderManagerSetCurrentCamera(camera);
    GrabCameraPixelsIntoTexture(*texture);
    grabs = device->CallsNamed("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 2u);
    EXPECT_NE(grabs[1].arguments.find("200, 150, 100, 50"), std::string::npos) << grabs[1].arguments;
    RenderManagerSetCurrentCamera(nullptr);
    DestroySingleObject(texture);
}

TEST_F(CameraTest, ScriptRenderStateComesBackAsSaved)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetTextureId(FastPropertyName::FromName("_CameraDepthTexture"), 7, 2, 0);
    Camera* camera = NewCamera();
    RenderManagerSetCurrentCamera(camera);
    device->SetViewport(RectInt{1, 2, 30, 40});
    device->SetScissorRect(RectInt{3, 4, 5, 6});
    device->answers.IsScissorEnabled = [] { return true; };
    device->answers.GetScissorRect = [] { return RectInt{3, 4, 5, 6}; };
    device->SetViewMatrix(cameratest::Translation(0, 0, -4));

    CameraRenderOldState saved;
    CameraRenderOldState::SaveOldState(saved, sheet);
    EXPECT_TRUE(saved.hasDepthTexture);
    EXPECT_FALSE(saved.hasDepthNormalsTexture);
    EXPECT_EQ(saved.currentCamera, camera->GetInstanceID());

    // The state is now changed throughout, so a restore that skipped a part of it would show up
    // below.
    device->SetViewport(RectInt{0, 0, 8, 8});
    device->DisableScissor();
    device->SetViewMatrix(cameratest::Translation(0, 0, 0));
    RenderManagerSetCurrentCamera(nullptr);
    sheet.SetTextureId(FastPropertyName::FromName("_CameraDepthTexture"), 9, 2, 0);

    saved.RestoreOldState(sheet);
    EXPECT_EQ(device->GetViewport().width, 30);
    // The recording device keeps no scissor: the restore sets it again.
    const std::vector<RecordedCall> scissors = device->CallsNamed("SetScissorRect");
    // One call comes from the setup above and one from the restore; equal arguments show that 3,
    // 4, 5, 6 came back.
    ASSERT_EQ(scissors.size(), 2u);
    EXPECT_EQ(scissors[1].arguments, scissors[0].arguments);
    EXPECT_FLOAT_EQ(device->GetViewMatrix().Get(2, 3), -4.0f);
    EXPECT_EQ(RenderManagerGetCurrentCamera(), camera);
    const int32_t index = sheet.Find(FastPropertyName::FromName("_CameraDepthTexture"), kShaderPropTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index))))->textureId, 7);
    // A texture that was absent at the save must stay absent: the restore may not add an empty
    // property for it.
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName::FromName("_CameraDepthNormalsTexture")));
    RenderManagerSetCurrentCamera(nullptr);
}
