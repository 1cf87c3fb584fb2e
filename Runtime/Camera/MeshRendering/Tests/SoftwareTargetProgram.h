/*
 * Lets a test draw into a square target and compare the pixels it gets back. The constructor sets
 * state on the caller's device and builds the program, Bind hands that program to the device, and
 * ClearToBlack and Capture bracket each image. One bound object can serve several images, as long
 * as each starts with its own clear.
 */
#pragma once
// A GLSL test program on the GL device over a square target: the viewport, no culling, the
// program compiled (Ready) and bound for drawing (Bind, after the caller's matrices), a black
// clear and a read-back of the target.
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace meshnodetest
{
// World position through the built-in matrices, colour from the world normal.
inline constexpr char kWorldNormalColourProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "out vec3 normal;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y\n"
    "               + hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y\n"
    "               + hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "    normal = (hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y\n"
    "            + hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec3 normal;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(normal * 0.5 + 0.5, 1.0); }\n"
    "#endif\n";

// Holds the device by reference and uses it again in the destructor, so the device must outlive
// this object.
struct SoftwareTargetProgram
{
    SoftwareTargetProgram(GfxDeviceGLES& target, const char* text, const char* name, int size) : device(target), targetSize(size)
    {
        output.shaderName = name;
        // strlen sets the length, so the text must be null-terminated; the terminator is not
        // counted.
        program = CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text)), output);
        RectInt viewport;
        viewport.width = size;
        viewport.height = size;
        device.SetViewport(viewport);
        GfxRasterStateDesc noCull = DefaultRasterStateDesc();
        noCull.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCull));
    }
    ~SoftwareTargetProgram()
    {
        if (program != nullptr)
            device.DestroyGpuProgram(program);
    }
    // Bind needs both the program and its parameters, so a program without parameters counts as
    // not ready.
    bool Ready() const { return program != nullptr && output.createdParameters != nullptr; }
    void Bind()
    {
        // Returns without a message and leaves the device's shaders as they were, so callers check
        // Ready() themselves.
        if (!Ready())
            return;
        entry = PassStageEntry{program, output.createdParameters};
        GpuProgramShaderPass pass;
        // The pass is a local, but the entry it points to is a member and stays valid after Bind
        // returns.
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
    }
    void ClearToBlack()
    {
        const float black[4] = {0, 0, 0, 1};
        // Depth is reset to 1 with the colour, so a second image does not meet depth values left
        // by the first.
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    }
    // RGBA rows from the bottom; empty when the target cannot be read.
    std::vector<uint8_t> Capture()
    {
        // Four bytes per pixel: a size of 64 gives 64 * 64 * 4 = 16384 bytes. The casts make the
        // product size_t rather than int.
        std::vector<uint8_t> pixels(size_t(targetSize) * size_t(targetSize) * 4);
        if (!device.CaptureScreenshot(0, 0, targetSize, targetSize, pixels.data()))
            pixels.clear();
        return pixels;
    }

    GfxDeviceGLES& device;
    int targetSize;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    PassStageEntry entry = {nullptr, nullptr};
};
}
