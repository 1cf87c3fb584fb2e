// A camera rendering into a 64 x 64 non-sRGB render texture on the GL device and Mesa's software
// renderer, its render loop only clearing: the background colour read back in a gamma and in a
// linear project (alpha never converted), clear mode 1 without any skybox clearing with the
// background, and a viewport over the right half clearing only that half. Runs in a child: the
// device, the capabilities and the colour-space query are process-wide.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace cameraclearpixels
{
const int kSize = 64;

struct ClearCase
{
    int32_t colorSpace;
    uint32_t clearMode;
    Rectf viewport;
    // Expected bytes at the left and right quarter; -1: the red the texture had before.
    int left;
    int right;
    int alpha;
};

bool ChannelNear(int value, int expected, int tolerance)
{
    return std::abs(value - expected) <= tolerance;
}

bool PixelMatches(const uint8_t* rgba, int grey, int alpha)
{
    if (grey < 0)
        return rgba[0] == 255 && rgba[1] == 0 && rgba[2] == 0;
    // 0.5 lands between two bytes in a gamma project; the sRGB curve may differ by one step.
    const bool ok = ChannelNear(rgba[0], grey, 1) && ChannelNear(rgba[1], grey, 1) && ChannelNear(rgba[2], grey, 1) && ChannelNear(rgba[3], alpha, 1);
    if (!ok)
        fprintf(stderr, "pixel %d %d %d %d, expected grey %d alpha %d\n", rgba[0], rgba[1], rgba[2], rgba[3], grey, alpha);
    return ok;
}

int RunCase(GfxDeviceGLES& device, Camera& camera, RenderTexture& target, const ClearCase& c)
{
    SetActiveColorSpaceQuery(c.colorSpace == kLinearColorSpace ? +[] { return int32_t(kLinearColorSpace); } : +[] { return int32_t(kGammaColorSpace); });
    GLES_CHILD_CHECK(RenderTexture::SetActive(&target), 20);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth | kClearStencil, red, 1.0f, 0);

    camera.SetClearFlags(c.clearMode);
    camera.SetNormalizedViewportRect(c.viewport);
    CullResults* cull = CreateCullResults();
    cull->isCulled = true;
    cull->camera.renderingPath = kRenderingPathForward;
    GuardedRenderCamera(camera, *cull, GetDefaultPassContext(), kCameraRenderSetupViewport);
    DestroyCullResults(cull);

    GLES_CHILD_CHECK(RenderTexture::SetActive(&target), 21);
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
    ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0), 22);
    const int row = kSize / 2;
    GLES_CHILD_CHECK(PixelMatches(&pixels[(row * kSize + kSize / 4) * 4], c.left, c.alpha), 23);
    GLES_CHILD_CHECK(PixelMatches(&pixels[(row * kSize + 3 * kSize / 4) * 4], c.right, c.alpha), 24);
    RenderTexture::SetActive(nullptr);
    return 0;
}

int ClearCases(GfxDeviceGLES& device)
{
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    go->Activate();
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetSRGBReadWrite(false);
    GLES_CHILD_CHECK(target->Create(), 10);
    camera->SetTargetTexture(target);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));

    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    const ClearCase cases[] = {
        {kGammaColorSpace, kCameraClearSolidColor, whole, 128, 128, 128},
        {kLinearColorSpace, kCameraClearSolidColor, whole, 55, 55, 128},
        {kGammaColorSpace, kCameraClearSkybox, whole, 128, 128, 128},
        {kGammaColorSpace, kCameraClearSolidColor, Rectf(0.5f, 0.0f, 0.5f, 1.0f), -1, 128, 128},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        if (int failed = RunCase(device, *camera, *target, cases[i]); failed != 0)
        {
            fprintf(stderr, "case %zu\n", i);
            return failed;
        }
    }
    camera->SetTargetTexture(nullptr);
    DestroyGameObjectHierarchy(*go);
    DestroySingleObject(target);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to draw on), 11 device Init failed, the rest the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    texturetest::EnsureTextureEnvironment();
    rendertest::EnsureRendererEnvironment();
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, [scenario](GfxDeviceGLES& device) {
        return scenario(device);
    });
}
}

TEST(CameraClearOnSoftwareRenderer, BackgroundClearsFollowTheColourSpaceClearModeAndViewport)
{
    ChildResult result = RunInChild([]() { return cameraclearpixels::RunOnEgl(cameraclearpixels::ClearCases); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
