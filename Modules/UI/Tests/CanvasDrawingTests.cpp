// Canvas drawing on the recording device: overlay canvases after a display's cameras, camera and
// world canvases handed to cameras as per-frame renderers.
#include "Modules/UI/Tests/UITestScene.h"

#include "Modules/UI/CanvasDrawing.h"
#include "Modules/UI/CanvasGeometry.h"
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace uitests
{
namespace
{
// Runs whole canvas frames against a recording device, then checks what drawing and emitting leave
// behind: counted device calls, the number of intermediate renderers, and the bytes written to
// mapped buffers. The fixture installs its own device once the base scene is up and removes it
// after the scene is gone. Tests build canvases, call RunCanvasFrame so that batches exist, and
// only then draw, emit or read the results. The device and renderer counts are running totals, so
// tests mostly compare them with a value taken beforehand.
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
        // Both device pointers lead to the same recorder, so calls made through either are counted
        // together.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        // The scene goes first, while a device is still installed for whatever its teardown
        // releases; the global pointers are cleared before the device member is destroyed.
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
    // Taken after the frame, so clears recorded earlier do not matter. Two canvases must add one
    // clear; a clear per canvas would give clears + 2.
    const size_t clears = device.Count("Clear");
    Manager().DrawOverlayCanvases(0);
    EXPECT_EQ(device.Count("Clear"), clears + 1);
    // This total covers the whole recording rather than this draw alone, hence a lower bound.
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
    // Without this, the equality above would also hold as 0 == 0 if no camera were registered.
    EXPECT_GE(emitted, 2);
    // The disabled camera gets it only when rendered explicitly, and once.
    Manager().EmitForCamera(disabled);
    EXPECT_EQ(GetCanvasBatchIntermediateRendererCount() - before, emitted + 1);
    (void)first;
    // Dropping the batches tells every renderer made from them.
    world.DropBatches();
}

TEST_F(CanvasDrawing, TheFramesGeometryJobWritesTheCanvasBuffers)
{
    // Buffers the device maps into host memory, as a real device maps GPU memory.
    std::map<GfxBuffer*, std::vector<uint8_t>> memory;
    // Each mapping refills the buffer's bytes with 0xCD, so bytes the job leaves unwritten stand
    // out. Map nodes do not move, so mapping another buffer keeps earlier pointers valid.
    device.answers.BeginBufferWrite = [&](GfxBuffer* buffer, size_t, size_t size) -> void* {
        std::vector<uint8_t>& bytes = memory[buffer];
        bytes.assign(size, 0xCD);
        return bytes.data();
    };
    Canvas& canvas = MakeDrawnCanvas("World", kRenderModeWorld);
    CanvasRenderer& renderer = *ObjectOf(canvas).QueryTransform()->GetChild(0).GetGameObject().QueryComponent<CanvasRenderer>();
    renderer.SetColor(ColorRGBAf(1.0f, 0.5f, 0.5f, 1.0f));
    RunCanvasFrame();
    UI::CanvasBatchData& data = canvas.GetBatchData();
    ASSERT_NE(data.geometryJobHandle, 0);
    // The bytes are read only after this call, since the job may be writing them until then.
    ReleaseCanvasGeometryJob(data);
    ASSERT_NE(data.vertexBuffer, nullptr);
    const std::vector<uint8_t>& vertices = memory[data.vertexBuffer->buffer];
    const std::vector<uint8_t>& indexBytes = memory[data.indexBuffer->buffer];
    // Four vertices of 24 bytes make 96; asserting it keeps the fixed offsets below in range, and
    // catches a buffer never mapped, whose lookup yields an empty vector.
    ASSERT_EQ(vertices.size(), 4u * 24u);
    ASSERT_EQ(indexBytes.size(), 12u);
    // Vertex 2 of the quad at (10, 10, 0), tinted (255, 128, 128, 255).
    float position[3];
    std::memcpy(position, vertices.data() + 2 * 24, 12);
    EXPECT_FLOAT_EQ(position[0], 10.0f);
    EXPECT_FLOAT_EQ(position[1], 10.0f);
    // Vertex 2 starts at byte 48 and its colour follows 12 bytes of position, at byte 60. A tint
    // of 0.5 gives 127.5, rounded to 128.
    const uint8_t* colour = vertices.data() + 2 * 24 + 12;
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[1], 128);
    EXPECT_EQ(colour[3], 255);
    uint16_t indices[6];
    std::memcpy(indices, indexBytes.data(), 12);
    EXPECT_EQ(indices[2], 2);
    EXPECT_EQ(indices[5], 3);
}

TEST_F(CanvasDrawing, ACanvasThatDrawsNothingEmitsNoRenderer)
{
    Canvas& empty = MakeCanvas("Empty");
    // With a camera present, the unchanged count comes from the empty canvas, not from a lack of
    // cameras.
    Add<Camera>(MakeObject("Camera"));
    RunCanvasFrame();
    const int32_t before = GetCanvasBatchIntermediateRendererCount();
    Manager().EmitToCameras(kEmitOffscreenCameras | kEmitOnscreenCameras);
    EXPECT_EQ(GetCanvasBatchIntermediateRendererCount(), before);
    EXPECT_TRUE(empty.GetBatchData().batches.empty());
}
} // namespace
} // namespace uitests
