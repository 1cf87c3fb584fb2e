// A compute shader on the GL device over Mesa's software renderer: packed from the project's
// kernel source, written and read back through the engine's transfer, awoken (the linked program describes its uniform and storage buffer),
// given a value and a buffer, dispatched, and its output read back. Runs in a child process.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/Runtime/ComputeBuffer.h"
#include "Runtime/Shaders/Runtime/ComputeShader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
ComputeShader* ReadPackedShader()
{
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    ComputeShader* written = NewObject<ComputeShader>();
    const std::string description = R"({"name": "Test/ScaledIndex", "kernels": [{"name": "CSMain", "program": "ScaledIndex.glsl"}]})";
    const bool packed = shaderpack::PackComputeShaderDescription(description, folder, *written);
    dynamic_array<uint8_t> bytes;
    if (packed)
        WriteObjectToByteArray(*written, bytes);
    DestroySingleObject(written);
    if (!packed)
        return nullptr;
    ComputeShader* shader = NewObject<ComputeShader>();
    if (!ReadObjectFromByteArray(*shader, bytes))
    {
        DestroySingleObject(shader);
        return nullptr;
    }
    return shader;
}

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 20 + n the n-th check failed.
int RunScaledIndex()
{
    shaderruntimetests::EnsureShaderObjectModel();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);
    if (!run->Ready())
        return 10;
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    if (!run->device->Init(12))
        return 11;
    SetRealGfxDevice(run->device);
    SetGfxDevice(run->device);
    SetThreadGfxDevice(run->device);

    ComputeShader* shader = ReadPackedShader();
    GLES_CHILD_CHECK(shader != nullptr, 20);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    const int32_t kernel = shader->FindKernel(FastPropertyName::FromName("CSMain"));
    GLES_CHILD_CHECK(kernel == 0, 21);
    uint32_t x = 0, y = 0, z = 0;
    GLES_CHILD_CHECK(shader->GetKernelThreadGroupSizes(kernel, x, y, z) && x == 64 && y == 1 && z == 1, 22);

    ComputeBuffer* buffer = ComputeBuffer::Create(64, 4, 0);
    GLES_CHILD_CHECK(buffer != nullptr && buffer->GetBufferID() == 1, 23);
    const float two = 2.0f;
    shader->SetValueParam(FastPropertyName::FromName("scale"), 4, &two);
    GLES_CHILD_CHECK(shader->SetBufferParam(kernel, FastPropertyName::FromName("buf"), buffer->GetBufferID()), 24);
    GLES_CHILD_CHECK(shader->DispatchComputeShader(kernel, 1, 1, 1), 25);
    float values[64] = {};
    buffer->GetData(values, sizeof(values), 0);
    for (int i = 0; i < 64; ++i)
        GLES_CHILD_CHECK(values[i] == float(2 * i), 26);

    TOVAN_DELETE(buffer, kMemGfxDevice);
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete run;
    return 0;
}
}

TEST(ComputeShaderGLES, KernelWritesScaledIndicesIntoABuffer)
{
    ChildResult result = RunInChild([]() { return RunScaledIndex(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
