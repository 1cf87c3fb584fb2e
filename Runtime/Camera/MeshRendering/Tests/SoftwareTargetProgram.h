#pragma once
// A GLSL test program on the GL device over a square target: the viewport, no culling, the
// program compiled (Ready) and bound for drawing (Bind, after the caller's matrices), a black
// clear and a read-back of the target.
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace meshnodetest
{
struct SoftwareTargetProgram
{
    SoftwareTargetProgram(GfxDeviceGLES& target, const char* text, const char* name, int size) : device(target), targetSize(size)
    {
        output.shaderName = name;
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
    bool Ready() const { return program != nullptr && output.createdParameters != nullptr; }
    void Bind()
    {
        if (!Ready())
            return;
        entry = PassStageEntry{program, output.createdParameters};
        GpuProgramShaderPass pass;
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
    }
    void ClearToBlack()
    {
        const float black[4] = {0, 0, 0, 1};
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    }
    // RGBA rows from the bottom; empty when the target cannot be read.
    std::vector<uint8_t> Capture()
    {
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
