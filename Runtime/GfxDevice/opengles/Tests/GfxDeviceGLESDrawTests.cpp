// Procedural draws of the GL device onto the software renderer's back buffer: a triangle made
// from the vertex index reaches the centre and leaves the cleared corners. Each case runs in a
// child.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Needs no vertex buffer: gl_VertexID picks the corner. Only 0, 1 and 2 are valid, as the array
// has three entries.
const char kIndexTriangleVertex[] =
    "#version 150\n"
    "void main()\n"
    "{\n"
    "    vec2 corners[3] = vec2[3](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.0, 0.5));\n"
    "    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);\n"
    "}\n";
const char kRedFragment[] =
    "#version 150\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";

bool PixelIs(GfxDeviceGLES& device, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t pixel[4] = {};
    return device.CaptureScreenshot(x, y, 1, 1, pixel) && pixel[0] == r && pixel[1] == g && pixel[2] == b && pixel[3] == 255;
}

// Returns 0 on success, 11 when Init fails, 20 when the program doesn't link, and 21 to 23 for the
// pixel checks. The flag chooses only the draw call; the expected picture is the same.
int CheckProceduralTriangle(bool indexed)
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready() || !run.egl.HasSurface())
        return 0;  // nothing to read back without a pbuffer
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    RectInt viewport;
    viewport.width = EglContext::kSurfaceSize;
    viewport.height = EglContext::kSurfaceSize;
    device.SetViewport(viewport);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);

    const uint32_t program = LinkTestProgram(device.GetApi(), kIndexTriangleVertex, kRedFragment);
    GLES_CHILD_CHECK(program != 0, 20);
    // The program is linked by hand and set directly, so these draws don't depend on the program
    // factory or on SetShaders.
    device.SetProgramState(program, false, 0, 0);
    GfxRasterStateDesc noCull = DefaultRasterStateDesc();
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    if (indexed)
    {
        // The leading 7 must be skipped. Starting at index 1 reads 0, 1, 2; starting at 0 would
        // read 7, 0, 1, and 7 lies outside the shader's three corners.
        const uint16_t indices[4] = {7, 0, 1, 2};
        GfxBufferDesc desc;
        desc.size = sizeof(indices);
        desc.kind = 1;
        GfxBuffer* indexBuffer = device.CreateGpuBuffer(desc, indices, 0);
        device.DrawProceduralIndexed(0, indexBuffer, 3, 1, 1);
        // Can go before the pixels are read, because GL carries out commands in order and the draw
        // was issued first.
        device.DeleteGpuBuffer(indexBuffer);
    }
    else
        device.DrawProcedural(0, 3, 1);

    // The centre must be red and two opposite corners still blue, so neither a missing draw nor
    // one that fills the target passes.
    GLES_CHILD_CHECK(PixelIs(device, 32, 32, 255, 0, 0), 21);
    GLES_CHILD_CHECK(PixelIs(device, 0, 0, 0, 0, 255), 22);
    GLES_CHILD_CHECK(PixelIs(device, 63, 63, 0, 0, 255), 23);
    return 0;
}
} // namespace

TEST(GfxDeviceGLESDraws, ProceduralTriangleReachesTheBackBuffer)
{
    ChildResult result = RunInChild([]() { return CheckProceduralTriangle(false); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESDraws, IndexedProceduralTriangleStartsAtItsFirstIndex)
{
    ChildResult result = RunInChild([]() { return CheckProceduralTriangle(true); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
