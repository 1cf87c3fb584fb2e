// Command buffers replaying compute commands on the recording device: recorded values, buffers and
// dispatches reach the compute shader, and a buffer or shader that is gone by execution time
// skips its command.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Only the address matters: the device hook hands it out as the program object, so that a created
// handle is not null.
int s_Program = 0;

FastPropertyName N(const char* text) { return FastPropertyName::FromName(text); }

class CommandBufferComputeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before MakeShader and the other helpers create objects.
        // Clearing the once set as well as creating it lets a message already logged by an earlier
        // test in this process be logged again here.
        shaderruntimetests::EnsureShaderObjectModel();
        CreateLogMessageOnceSet();
        ClearLogMessageOnceSet();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // The capabilities are process-wide, so the copy is taken before the compute bit is added
        // and TearDown writes it back whole.
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
        // This must match the targetRenderer of the variant that MakeShader builds.
        device.SetRenderer(kGfxRendererVulkan);
        device.answers.CreateComputeProgram = [](const ComputeProgramCode&) {
            ComputeProgramHandle handle;
            handle.object = &s_Program;
            return handle;
        };
        CreateDefaultPassContext();
        shader = MakeShader();
        scriptBuffer = AdoptScriptComputeBuffer(ComputeBuffer::Create(4, 4, 0));
        ScriptHandleStatus status;
        // Commands take the buffer's ID and not the script handle. It is read while the handle
        // still resolves, and a test can go on using the number after the buffer is destroyed.
        bufferId = ResolveScriptComputeBuffer(scriptBuffer, status)->GetBufferID();
        commands = RenderingCommandBuffer::Create(kMemRenderer);
        commands->SetName("Compute");
    }
    // Objects go before the context, and the device pointers are cleared last, because the objects
    // were made with the device installed and the device is a member that dies with the fixture.
    void TearDown() override
    {
        commands->Release();
        DestroyScriptComputeBuffer(scriptBuffer);
        // Null when the test destroyed the shader itself.
        if (shader != nullptr)
            DestroySingleObject(shader);
        DestroyDefaultPassContext();
        GetGraphicsCaps() = savedCaps;
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // One kernel "Main" with a constant buffer holding "scale" at offset 0 and an out buffer "buf".
    ComputeShader* MakeShader()
    {
        ComputeShaderKernel kernel;
        kernel.name = N("Main");
        kernel.cbs.push_back(ComputeShaderResource{N("Globals"), N("Globals"), 0, ComputeBufferCounter()});
        kernel.outBuffers.push_back(ComputeShaderResource{N("buf"), N("buf"), 1, ComputeBufferCounter()});
        const char* code = "void main() {}";
        // The text is copied without its terminating zero. The device hook ignores the code it is
        // given, so this text never has to compile.
        kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + strlen(code));
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
        ComputeShaderCB globals;
        globals.name = N("Globals");
        // The buffer has 16 bytes and "scale" takes the first 4, which is why the first test reads
        // its float from the start of the constant buffer data.
        globals.byteSize = 16;
        globals.params.push_back(ComputeShaderParam{N("scale"), 0, 0, 0, 1, 1});
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererVulkan;
        variant.resourcesResolved = true;
        variant.kernels.push_back(kernel);
        variant.constantBuffers.push_back(globals);
        ComputeShader* made = NewObject<ComputeShader>();
        made->SetName("Test/Compute");
        // The variant is added by hand in place of loaded data, so it has to be there before
        // AwakeFromLoad runs.
        made->GetVariants().push_back(variant);
        made->AwakeFromLoad(kDidLoadFromDisk);
        return made;
    }
    void Execute()
    {
        // Calls recorded during set-up and recording are dropped, so later counts cover this
        // execution alone.
        device.ClearCalls();
        RenderNodeQueue queue(kMemTempAlloc);
        commands->Execute(GetDefaultPassContext(), queue, 0, nullptr);
    }

    RecordingGfxDevice device;
    GraphicsCaps savedCaps;
    ComputeShader* shader = nullptr;
    ScriptHandle scriptBuffer = kNullScriptHandle;
    ComputeBufferID bufferId = 0;
    RenderingCommandBuffer* commands = nullptr;
};
}

TEST_F(CommandBufferComputeTest, RecordedValuesBuffersAndDispatchesReachTheShader)
{
    const float scale = 2.0f;
    // The command names the shader by instance ID and the property by name index, so both are
    // looked up when the buffer executes, not when it is recorded.
    commands->SetComputeValueParam(shader->GetInstanceID(), N("scale").index, &scale, sizeof(scale));
    commands->SetComputeBufferParam(shader->GetInstanceID(), 0, N("buf").index, uint32_t(bufferId));
    commands->DispatchCompute(shader->GetInstanceID(), 0, 1, 1, 1);
    Execute();

    float stored = 0.0f;
    memcpy(&stored, shader->GetConstantBufferData(), sizeof(stored));
    EXPECT_EQ(stored, 2.0f);
    // Slot 0 belongs to "buf", the kernel's first and only out buffer.
    EXPECT_EQ(shader->GetKernelState(0).outBufferIds[0], bufferId);
    EXPECT_EQ(device.Count("DispatchComputeProgram"), 1u);
    EXPECT_EQ(shader->GetDirtyMask(), 0u) << "the dispatch uploaded the value";
}

TEST_F(CommandBufferComputeTest, AReleasedBufferSkipsItsCommandsWithOneError)
{
    commands->SetComputeBufferParam(shader->GetInstanceID(), 0, N("buf").index, uint32_t(bufferId));
    commands->DispatchComputeIndirect(shader->GetInstanceID(), 0, uint32_t(bufferId), 0);
    // Destroyed after recording and before execution: both commands now hold an ID that resolves
    // to nothing.
    DestroyScriptComputeBuffer(scriptBuffer);
    LogCapture log;
    Execute();
    // The slot keeps 0, so the stale ID was not stored in the kernel.
    EXPECT_EQ(shader->GetKernelState(0).outBufferIds[0], 0);
    EXPECT_EQ(device.Count("DispatchComputeProgramIndirect"), 0u);
    EXPECT_TRUE(log.Contains("SetComputeBufferParam names a compute buffer that no longer exists"));
    // The indirect form reports itself under the name DispatchCompute.
    EXPECT_TRUE(log.Contains("DispatchCompute names a compute buffer that no longer exists"));
}

TEST_F(CommandBufferComputeTest, AnIndirectDispatchNeedsAnArgumentsBuffer)
{
    // The script's buffer is a plain structured one: the shader refuses it as arguments.
    commands->DispatchComputeIndirect(shader->GetInstanceID(), 0, uint32_t(bufferId), 0);
    LogCapture log;
    Execute();
    // The buffer still exists here, so the lookup succeeds and the refusal comes from its type.
    EXPECT_EQ(device.Count("DispatchComputeProgramIndirect"), 0u);
    EXPECT_TRUE(log.Contains("Indirect dispatch needs a buffer of the indirect-arguments type"));
}

TEST_F(CommandBufferComputeTest, ADestroyedShaderSkipsItsCommandsSilently)
{
    const float scale = 2.0f;
    commands->SetComputeValueParam(shader->GetInstanceID(), N("scale").index, &scale, sizeof(scale));
    commands->DispatchCompute(shader->GetInstanceID(), 0, 1, 1, 1);
    DestroySingleObject(shader);
    // TearDown destroys a shader that is not null, so leaving the pointer set would destroy the
    // object twice.
    shader = nullptr;
    LogCapture log;
    Execute();
    EXPECT_EQ(device.Count("DispatchComputeProgram"), 0u);
    // A missing shader is skipped without a word, unlike a missing buffer, which logs an error for
    // its command.
    EXPECT_TRUE(log.Entries().empty());
}
