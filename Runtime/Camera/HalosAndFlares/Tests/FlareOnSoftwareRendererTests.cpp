// A lens flare drawn through the packed flare shader on the GL device and Mesa's software
// renderer: over a black clear, the pixel at the element's centre shows its atlas cell's texel
// times the flare's brightness. Runs in a child process (the device and the managers are
// process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace flaregl
{
// One edge length serves the screen, the viewport, the render target and the readback, so the
// pixel at (kTarget / 2, kTarget / 2), here (32, 32), is the one just past the exact middle of all
// of them.
const int kTarget = 64;

// Reports the render target's size as the screen size, so code that asks the screen manager works
// with the same 64 x 64 as the viewport set in the scenario.
class TargetSizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kTarget; }
    int GetHeight() const override { return kTarget; }
};
ScreenManager* CreateScreen() { return new TargetSizedScreen(); }
void DestroyScreen(ScreenManager* screen) { delete screen; }

// The 2 x 2 atlas of layout 3: one texel per cell, row 0 at the bottom of the texture.
const ColorRGBA32 kTexels[4] = {ColorRGBA32(200, 40, 40, 255), ColorRGBA32(40, 200, 40, 255), ColorRGBA32(40, 40, 200, 255), ColorRGBA32(180, 160, 20, 255)};

// Builds a camera, a flare and a source by hand, renders the flares once and reads the target
// back. Each check has its own number from 20 to 26, which tells the failing step; 0 at the end is
// the exit code the test expects.
int FlareElementShowsItsCell(GfxDeviceGLES& device)
{
    if (!JobSystemExists())
        CreateJobSystem(2);
    // The factory has to be in place before CreateScreenManager, which would otherwise not build
    // the 64 x 64 screen.
    SetScreenManagerFactory({&CreateScreen, &DestroyScreen});
    GLES_CHILD_CHECK(CreateScreenManager(), 20);
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-Flare.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 21);
    // The flare pass takes its shader from this settings slot, so the packed shader has to be
    // stored here before anything is rendered.
    graphics->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = PPtr<Shader>(shader);
    RenderManager::Create();

    Texture2D* atlas = NewObject<Texture2D>();
    GLES_CHILD_CHECK(atlas->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1), 22);
    atlas->SetAllPixels32(0, kTexels, 4);
    // Each cell is a single texel, so a filter that blends neighbours would mix colours of other
    // cells into the centre pixel. Nearest keeps the cell flat.
    atlas->SetFilterMode(kTexFilterNearest);
    atlas->Apply(false, false);
    Flare* flare = NewObject<Flare>();
    flare->Reset();
    flare->SetTexture(PPtr<Texture>(atlas));
    flare->SetTextureLayout(3);
    FlareElement& element = flare->GetElements()[0];
    element.m_ImageIndex = 3;
    element.m_Size = 20.0f;
    // With the light's colour left out and the element's own colour white, the brightness is the
    // one factor left between the texel and the pixel once the fade is full.
    element.m_UseLightColor = false;
    element.m_Zoom = false;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);

    GameObject* cameraObject = NewObject<GameObject>();
    cameraObject->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    cameraObject->AppendComponent(camera);
    cameraObject->AppendComponent(NewObject<FlareLayer>());
    // Activated after the camera and the flare layer are both attached, so the layer can register
    // its fade list under this camera.
    cameraObject->Activate();
    GetRenderManager().SetCurrentCameraOnly(camera);

    GameObject* sourceObject = NewObject<GameObject>();
    Transform* sourceTransform = NewObject<Transform>();
    sourceObject->AppendComponent(sourceTransform);
    // Straight ahead of a camera at the origin, the source projects to the middle of the viewport.
    // The line from the source through the screen centre shrinks to a point there, so the element
    // is centred on the pixel read below.
    sourceTransform->SetPosition(Vector3f(0, 0, 10));
    LensFlare* source = NewObject<LensFlare>();
    source->Reset();
    sourceObject->AppendComponent(source);
    sourceObject->Activate();
    source->SetFlare(flare->GetInstanceID());
    // Half brightness makes the expected colour differ from the bare texel, so a pass that ignored
    // the brightness would fail.
    source->SetBrightness(0.5f);

    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kTarget);
    target->SetHeight(kTarget);
    GLES_CHILD_CHECK(target->Create() && RenderTexture::SetActive(target), 23);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    device.SetViewport(RectInt{0, 0, kTarget, kTarget});
    // No camera render runs here to set up the device, so its projection and view are set by hand
    // from the same camera whose view matrix goes to RenderFlares.
    device.SetProjectionMatrix(camera->GetProjectionMatrix());
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());

    // The world is stopped: the visibility pass counts one second and the fade reaches 1.
    FlareManager::Get().RenderFlares(camera->GetWorldToCameraMatrix());
    // Four bytes a pixel, 16384 in all. The image only refers to this memory, in rows of 256
    // bytes, so the vector has to outlive the readback.
    std::vector<uint8_t> pixels(size_t(kTarget * kTarget * 4), 0);
    ImageReference image(kTarget, kTarget, kTarget * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kTarget, kTarget, 0, 0), 24);

    // Image 3 of layout 3 is the bottom-right cell: texel (1, 0).
    const float b = FlareLinearToGamma(0.5f);
    const ColorRGBA32 texel = kTexels[1];
    // The brightness is first rounded to a byte, as in a vertex colour, and then multiplies the
    // texel. For b = 0.735 the byte is 187, so 200 becomes 147 and 40 becomes 29.
    const int expected[3] = {int(texel.r * (int(b * 255.0f + 0.5f) / 255.0f) + 0.5f), int(texel.g * (int(b * 255.0f + 0.5f) / 255.0f) + 0.5f),
                             int(texel.b * (int(b * 255.0f + 0.5f) / 255.0f) + 0.5f)};
    // Byte offset (32 * 64 + 32) * 4 = 8320.
    const uint8_t* centre = &pixels[size_t(((kTarget / 2) * kTarget + kTarget / 2) * 4)];
    int off = 0;
    // Counts the colour channels that differ by more than 3 steps, which leaves room for rounding
    // in the shader and the blend. Alpha is not compared.
    for (int c = 0; c < 3; ++c)
        off += std::abs(int(centre[c]) - expected[c]) > 3 ? 1 : 0;
    if (off != 0)
        fprintf(stderr, "centre %d %d %d, expected %d %d %d\n", centre[0], centre[1], centre[2], expected[0], expected[1], expected[2]);
    GLES_CHILD_CHECK(off == 0, 25);
    // The corner must still hold the clear colour; otherwise a pass that filled the whole target
    // would also satisfy the centre check.
    const uint8_t* corner = &pixels[0];
    GLES_CHILD_CHECK(corner[0] == 0 && corner[1] == 0 && corner[2] == 0, 26);
    RenderTexture::SetActive(nullptr);
    return 0;
}

// Prepares the object model and the shader drawing before the GL run starts, since the scenario
// creates objects and loads a shader right away. Render textures are switched on because the
// scenario draws into one.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(FlareOnSoftwareRenderer, AnElementShowsItsAtlasCellTimesTheBrightness)
{
    ChildResult result = RunInChild([]() { return flaregl::RunOnEgl(flaregl::FlareElementShowsItsCell); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
