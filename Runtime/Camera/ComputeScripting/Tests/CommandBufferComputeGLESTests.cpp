// A command buffer that sets a value and a script-owned buffer on a compute shader and dispatches
// it, executed on the GL device over Mesa's software renderer: the kernel's output read back from
// the buffer. Runs in a child process.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// The project's kernel: buf[i] = float(i) * scale, 64 threads a group.
ComputeShader* PackScaledIndex()
{
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    const std::string description = R"({"name": "Test/ScaledIndex", "kernels": [{"name": "CSMain", "program": "ScaledIndex.glsl"}]})";
    ComputeShader* shader = NewObject<ComputeShader>();
    // A failed pack destroys the half-built object here, and the caller sees only the null, which
    // it reports as exit code 20.
    if (!shaderpack::PackComputeShaderDescription(description, folder, *shader))
    {
        DestroySingleObject(shader);
        return nullptr;
    }
    return shader;
}

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 20 + n the n-th check failed.
int RunRecordedDispatch()
{
    shaderruntimetests::EnsureShaderObjectModel();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);
    if (!run->Ready())
        return 10;
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    if (!run->device->Init(12))
        return 11;
    // The device is published in three places, real, current and per thread; the teardown clears
    // the same three in reverse before the device is deleted.
    SetRealGfxDevice(run->device);
    SetGfxDevice(run->device);
    SetThreadGfxDevice(run->device);
    InstallComputeScriptingWiring();
    CreateDefaultPassContext();

    ComputeShader* shader = PackScaledIndex();
    GLES_CHILD_CHECK(shader != nullptr, 20);
    // The shader was built in memory, so the step that follows a load from disk is made by hand.
    shader->AwakeFromLoad(kDidLoadFromDisk);
    // 64 elements of 4 bytes make 256 bytes, one float for each thread of the single group
    // dispatched below. From here on the buffer is reached and destroyed through its handle.
    const ScriptHandle handle = AdoptScriptComputeBuffer(ComputeBuffer::Create(64, 4, 0));
    ScriptHandleStatus status;
    ComputeBuffer* buffer = ResolveScriptComputeBuffer(handle, status);
    // An id of 0 would mean that there is no GPU buffer to bind, so the test stops before
    // recording anything.
    GLES_CHILD_CHECK(buffer != nullptr && buffer->GetBufferID() != 0, 21);

    RenderingCommandBuffer* commands = RenderingCommandBuffer::Create(kMemRenderer);
    const float two = 2.0f;
    // Recording stores ids rather than pointers: the shader by instance id, the buffer by device
    // id. The buffer is looked up from that id when the commands run, which is why the wiring was
    // installed earlier and the buffer must still be alive at Execute.
    commands->SetComputeValueParam(shader->GetInstanceID(), FastPropertyName::FromName("scale").index, &two, sizeof(two));
    commands->SetComputeBufferParam(shader->GetInstanceID(), 0, FastPropertyName::FromName("buf").index, uint32_t(buffer->GetBufferID()));
    commands->DispatchCompute(shader->GetInstanceID(), 0, 1, 1, 1);
    // Execute takes a node queue, but a dispatch draws no nodes, so an empty one will do.
    RenderNodeQueue queue(kMemTempAlloc);
    commands->Execute(GetDefaultPassContext(), queue, 0, nullptr);
    commands->ReleaseAfterExecution();

    // Zeroed so that a read-back that delivers nothing is caught: element 0 would still match, but
    // element 1 must be 2.
    float values[64] = {};
    buffer->GetData(values, sizeof(values), 0);
    // With a scale of 2, element 5 must be 10 and the last one 126. These whole numbers are exact
    // in a float, so plain equality is enough.
    for (int i = 0; i < 64; ++i)
        GLES_CHILD_CHECK(values[i] == float(2 * i), 22);

    // The command buffer, the script buffer and the shader go while the device is still set; the
    // context, the wiring and the device follow.
    commands->Release();
    DestroyScriptComputeBuffer(handle);
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    DestroyDefaultPassContext();
    RemoveComputeScriptingWiring();
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete run;
    return 0;
}
}

TEST(CommandBufferComputeGLES, ARecordedDispatchFillsAScriptBuffer)
{
    ChildResult result = RunInChild([]() { return RunRecordedDispatch(); });
    // The exit code tells which step failed, and the child's output is attached to the message.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
