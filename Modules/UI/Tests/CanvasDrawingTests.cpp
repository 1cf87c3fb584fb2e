// Canvas drawing on the recording device: overlay canvases after a display's cameras, camera and
// world canvases handed to cameras as per-frame renderers.
#include "Modules/UI/Tests/UITestScene.h"

#include "Modules/UI/CanvasDrawing.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace uitests
{
namespace
{
class CanvasDrawing : public UIScene
{
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        if (GetGraphicsCapsPtr() == nullptr)
            CreateGraphicsCapsInstance();
        // The engine's shader start-up makes the keyword registry the clip keyword lives in.
        static const bool s_Keywords = (InitShaderKeywords(), true);
        (void)s_Keywords;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        UIScene::TearDown();
        RenderManagerClearCameras();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    Canvas& MakeDrawnCanvas(const char* name, int32_t mode)
    {
        Canvas& canvas = MakeCanvas(name);
        canvas.SetRenderMode(mode);
        MakeDrawingRenderer(ObjectOf(canvas), MakeMesh("Quad", 1));
        return canvas;
    }
    RecordingGfxDevice device;
};

TEST_F(CanvasDrawing, OverlayCanvasesOfADisplayShareOneStencilClear)
{
    MakeDrawnCanvas("First", kRenderModeOverlay).SetSortingOrder(1);
    MakeDrawnCanvas("Second", kRenderModeOverlay);
    RunCanvasFrame();
    for (Canvas* canvas : Manager().GetCanvases())
        ASSERT_EQ(canvas->GetBatchData().batches.size(), 1u);
    const size_t clears = device.Count("Clear");
    Manager().DrawOverlayCanvases(0);
    EXPECT_EQ(device.Count("Clear"), clears + 1);
    EXPECT_EQ(device.Count("SetProjectionMatrix") >= 2, true);
    // No overlay canvas targets display 1: no clear there.
    Manager().DrawOverlayCanvases(1);
    EXPECT_EQ(device.Count("Clear"), clears + 1);
}

TEST_F(CanvasDrawing, AWorldCanvasGoesToEveryActiveCameraAndToAnExplicitRender)
{
    Canvas& world = MakeDrawnCanvas("World", kRenderModeWorld);
    Camera& first = Add<Camera>(MakeObject("First"));
    Add<Camera>(MakeObject("Second"));
    Camera& disabled = Add<Camera>(MakeObject("Disabled"));
    disabled.SetEnabled(false);
    RunCanvasFrame();
    ASSERT_EQ(world.GetBatchData().batches.size(), 1u);
    const int32_t before = GetCanvasBatchIntermediateRendererCount();
    Manager().EmitToCameras(kEmitOffscreenCameras);
    Manager().EmitToCameras(kEmitOnscreenCameras);
    const int32_t emitted = GetCanvasBatchIntermediateRendererCount() - before;
    EXPECT_EQ(emitted, int32_t(RenderManagerGetCameraCount(kOnscreenCameras) + RenderManagerGetCameraCount(kOffscreenCameras)));
    EXPECT_GE(emitted, 2);
    // The disabled camera gets it only when rendered explicitly, and once.
    Manager().EmitForCamera(disabled);
    EXPECT_EQ(GetCanvasBatchIntermediateRendererCount() - before, emitted + 1);
    (void)first;
    // Dropping the batches tells every renderer made from them.
    world.DropBatches();
}

TEST_F(CanvasDrawing, ACanvasThatDrawsNothingEmitsNoRenderer)
{
    Canvas& empty = MakeCanvas("Empty");
    Add<Camera>(MakeObject("Camera"));
    RunCanvasFrame();
    const int32_t before = GetCanvasBatchIntermediateRendererCount();
    Manager().EmitToCameras(kEmitOffscreenCameras | kEmitOnscreenCameras);
    EXPECT_EQ(GetCanvasBatchIntermediateRendererCount(), before);
    EXPECT_TRUE(empty.GetBatchData().batches.empty());
}
} // namespace
} // namespace uitests
