// What command buffers and indirect draws get for a recorded compute-buffer id: the live script
// buffer with that id, nothing once it is released or for an id no script buffer has.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

TEST(ComputeBufferHooks, OnlyLiveScriptBuffersResolve)
{
    shaderruntimetests::EnsureShaderObjectModel();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    // The caps are shared by the whole process, so they are copied here and put back at the end;
    // only the compute bit is added for this test.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;

    const ScriptHandle handle = AdoptScriptComputeBuffer(ComputeBuffer::Create(4, 16, ComputeBuffer::kTypeIndirectArguments));
    ScriptHandleStatus status;
    const ComputeBuffer* live = ResolveScriptComputeBuffer(handle, status);
    ASSERT_NE(live, nullptr);
    const ComputeBufferID id = live->GetBufferID();
    // Id 0 means no buffer and serves as the "none" case below, so a live buffer has to have
    // another one.
    ASSERT_NE(id, 0);

    // Both outputs start empty, so the checks after the call show that the lookup itself filled
    // them.
    ComputeBufferID resolved = 0;
    GfxBuffer* gpu = nullptr;
    EXPECT_TRUE(ResolveComputeBufferForCommands(uint32_t(id), resolved, gpu));
    EXPECT_EQ(resolved, id);
    EXPECT_EQ(gpu, live->GetGpuBuffer());
    EXPECT_EQ(ResolveComputeBufferForIndirectDraws(id), live->GetGpuBuffer());

    struct Case
    {
        const char* what;
        ComputeBufferID id;
    };
    DestroyScriptComputeBuffer(handle);
    EXPECT_EQ(ResolveScriptComputeBuffer(handle, status), nullptr);
    EXPECT_EQ(status, kScriptHandleInvalid);
    // On the first round, resolved and gpu still hold the live buffer's values from the successful
    // lookup. The checks therefore prove that a failed lookup clears both outputs instead of
    // leaving old ones behind.
    for (const Case& c : {Case{"released", id}, Case{"none", 0}, Case{"never given", id + 1000}})
    {
        EXPECT_FALSE(ResolveComputeBufferForCommands(uint32_t(c.id), resolved, gpu)) << c.what;
        EXPECT_EQ(resolved, 0) << c.what;
        EXPECT_EQ(gpu, nullptr) << c.what;
        EXPECT_EQ(ResolveComputeBufferForIndirectDraws(c.id), nullptr) << c.what;
    }
    // Releasing again, or a made-up handle, changes nothing.
    DestroyScriptComputeBuffer(handle);
    DestroyScriptComputeBuffer(handle + 1);
    // Zero shows that the first release emptied the table and that the two extra ones did not
    // disturb its count.
    EXPECT_EQ(GetScriptComputeBufferCount(), 0u);

    GetGraphicsCaps() = saved;
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
