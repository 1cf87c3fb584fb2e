// Overlay canvases drawn by the GL device on Mesa's software renderer with the packed "UI/Default"
// shader: two canvases in sorting order, one quad each, the upper one clipped. Runs in a child
// (process-wide device records), on a 128 x 128 surface.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace uipixels
{
const int kSize = 128;
const float kHalf = kSize * 0.5f;

class PixelScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};
ScreenManager* CreatePixelScreen() { return new PixelScreen(); }
void DestroyPixelScreen(ScreenManager* screen) { delete screen; }

// A quad of the screen rect (x, y, w, h), in the space of an overlay canvas whose origin is the
// screen's centre.
Mesh* QuadMesh(float x, float y, float w, float h)
{
    Mesh* mesh = meshtest::NewMesh("Quad");
    const Vector3f corners[4] = {Vector3f(x - kHalf, y - kHalf, 0), Vector3f(x + w - kHalf, y - kHalf, 0), Vector3f(x + w - kHalf, y + h - kHalf, 0),
                                 Vector3f(x - kHalf, y + h - kHalf, 0)};
    mesh->SetVertices(corners, 4);
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetUVs(0, uvs, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

Canvas& OverlayWithQuad(int32_t order, Mesh& mesh, Material& material, const ColorRGBAf& color, CanvasRenderer*& renderer)
{
    GameObject* root = CreateGameObject("Canvas", "RectTransform", nullptr);
    Canvas& canvas = *static_cast<Canvas*>(AddComponentWithRequirements(*root, Canvas::GetTypeStatic(), nullptr));
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.SetSortingOrder(order);
    GameObject* child = CreateGameObject("Quad", "RectTransform", nullptr);
    child->QueryTransform()->SetParent(root->QueryTransform());
    renderer = static_cast<CanvasRenderer*>(AddComponentWithRequirements(*child, CanvasRenderer::GetTypeStatic(), nullptr));
    renderer->SetMesh(&mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(&material, 0);
    renderer->SetColor(color);
    return canvas;
}

void Frame()
{
    GetCanvasManager()->WillRenderCanvases();
    for (Canvas* canvas : GetCanvasManager()->GetCanvases())
        SyncJobFence(canvas->GetBuildFence());
}

bool Near(const uint8_t rgba[4], int r, int g, int b)
{
    const int expected[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(rgba[i]) - expected[i]) > 1)
        {
            fprintf(stderr, "pixel %d %d %d, expected %d %d %d\n", rgba[0], rgba[1], rgba[2], r, g, b);
            return false;
        }
    return true;
}

bool PixelIs(GfxDevice& device, int x, int y, int r, int g, int b)
{
    uint8_t rgba[4] = {};
    if (!device.CaptureScreenshot(x, y, 1, 1, rgba))
        return false;
    if (!Near(rgba, r, g, b))
    {
        fprintf(stderr, "at (%d, %d)\n", x, y);
        return false;
    }
    return true;
}

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 13 the shader, 20 and above
// the checks.
int RunOnEgl()
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    if (!JobSystemExists())
        CreateJobSystem(2);
    static const bool keywords = (InitShaderKeywords(), true);
    (void)keywords;
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    SetScreenManagerFactory({&CreatePixelScreen, &DestroyPixelScreen});
    if (!CreateScreenManager())
        return 10;
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45, true, kSize);  // left to the child's exit
    if (!run->Ready() || !run->egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    if (!run->device->Init(12))
        return 11;
    GfxDevice& device = *run->device;
    SetRealGfxDevice(&device);
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    CreateDefaultPassContext();
    Shader* shader = glpixeltest::LoadPackedShader("UI-Default.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 13);
    Material* material = Material::CreateMaterial(shader, 0);
    const TextureID white = glpixeltest::UploadWhiteTexel(device);

    // Red under green: the canvas of order 0 draws first. The green quad clips to the middle.
    Mesh* red = QuadMesh(16, 16, 64, 64);
    Mesh* green = QuadMesh(48, 48, 64, 64);
    CanvasRenderer* redRenderer = nullptr;
    CanvasRenderer* greenRenderer = nullptr;
    OverlayWithQuad(1, *green, *material, ColorRGBAf(0, 1, 0, 1), greenRenderer);
    OverlayWithQuad(0, *red, *material, ColorRGBAf(1, 0, 0, 1), redRenderer);
    greenRenderer->EnableRectClipping(Rectf(48 - kHalf, 48 - kHalf, 32, 32));
    // Made in code as world canvases and switched to overlay, they are put in order as a loaded
    // scene's are by their consistency check.
    GetCanvasManager()->SortCanvases();
    Frame();
    // The quads sample a white texel, as an image's default sprite does; the renderers take device
    // textures from texture objects, which this test has none of.
    for (Canvas* canvas : GetCanvasManager()->GetCanvases())
    {
        for (CanvasRenderItem& item : canvas->GetRenderData().items)
            item.texture = uint32_t(white);
        canvas->GetRenderData().SetFlags(kCanvasRebatch);
    }
    Frame();

    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth | kClearStencil, blue, 1.0f, 0);
    GetCanvasManager()->DrawOverlayCanvases(0);
    GLES_CHILD_CHECK(PixelIs(device, 64, 64, 0, 255, 0), 20);   // inside the clip rect: green
    GLES_CHILD_CHECK(PixelIs(device, 49, 79, 0, 255, 0), 21);
    GLES_CHILD_CHECK(PixelIs(device, 24, 24, 255, 0, 0), 22);   // red only
    GLES_CHILD_CHECK(PixelIs(device, 72, 24, 255, 0, 0), 23);
    GLES_CHILD_CHECK(PixelIs(device, 24, 72, 255, 0, 0), 24);
    GLES_CHILD_CHECK(PixelIs(device, 100, 100, 0, 0, 255), 25); // the green quad outside the clip: the clear colour
    GLES_CHILD_CHECK(PixelIs(device, 88, 60, 0, 0, 255), 26);
    GLES_CHILD_CHECK(PixelIs(device, 60, 100, 0, 0, 255), 28);
    GLES_CHILD_CHECK(PixelIs(device, 120, 8, 0, 0, 255), 27);   // nothing drawn
    fflush(stderr);
    _exit(0);
}
} // namespace uipixels

TEST(CanvasPixels, OverlayCanvasesDrawInOrderAndTheUpperOneClips)
{
    ChildResult result = RunInChild([]() { return uipixels::RunOnEgl(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
