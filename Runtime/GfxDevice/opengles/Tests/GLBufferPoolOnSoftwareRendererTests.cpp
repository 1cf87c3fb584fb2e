// The buffer pool's fences and constant-buffer swaps on Mesa's software renderer through EGL.
// Each case runs in a child so that the pool, the capabilities and the renderer start clean.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"

namespace
{
// Exit codes: 0 passed, 10 no context, 11 init failed, 20 + n the n-th check failed.
template<class Check>
int WithWrapperOnEgl(Check check)
{
    // Declared first so that it is destroyed last: the pool and the wrapper are torn down below
    // while the context still exists.
    EglContext context(EglContextApi::DesktopCore45);
    // Having no context is a failure here, not a skip: both tests expect exit code 0.
    if (!context.IsCurrent())
        return 10;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    CreateGraphicsCapsInstance();
    StubDeviceCore core;
    GLFunctionsGLES wrapper;
    wrapper.Construct();
    int32_t level = kGLLevelCore45;
    ConsoleCapture console;
    if (wrapper.Init(core, level) != kGLInitSucceeded)
        return 11;
    wrapper.Reset(core);
    const int result = check(wrapper);
    // The pool goes before the wrapper, on the early check failures too, because a check returns
    // its code instead of exiting.
    DestroyBufferManagerGLES();
    wrapper.Destroy();
    return result;
}

// Follows one buffer through use, release, fence and reuse; missing sync objects already fail it
// with 20.
int FenceCompletesAfterFinish(GLFunctionsGLES& wrapper)
{
    if (!GetGraphicsCaps().gl.syncObjects)
        return 20;
    BufferManagerGLES& pool = *GetBufferManagerGLES();
    DataBufferGLES* buffer = pool.AcquireBuffer(256, 8, false);
    const uint8_t bytes[256] = {};
    buffer->Upload(0, 256, bytes);
    buffer->RecordRender();
    // Read before the first advance, so it names the frame the buffer was used in.
    const uint32_t usedFrame = pool.GetCurrentFrame();
    buffer->Release();
    pool.AdvanceFrame();  // the fence of the used frame
    // Makes the GPU work issued so far complete, so the next advance can find the fence signalled;
    // without it the completed frame could still lag behind.
    wrapper.gl.glFinish();
    pool.AdvanceFrame();
    if (pool.GetCompletedFrame() != usedFrame)
        return 21;
    // The same request must return the same object, which shows that the released buffer became
    // available again.
    if (pool.AcquireBuffer(256, 8, false) != buffer)
        return 22;
    buffer->Release();
    return 0;
}

// Writes one constant buffer in two successive frames with no glFinish between them, so the first
// buffer still counts as in use at the second upload.
int InFlightConstantBufferIsSwapped(GLFunctionsGLES& wrapper)
{
    ConstantBuffersGLES buffers;
    const int32_t index = buffers.FindOrCreate(12, 16, nullptr);
    buffers.Bind(12, 0, 16);
    const float red[4] = {1, 0, 0, 1};
    buffers.Write(index, 0, red, sizeof(red));
    buffers.Upload();
    buffers.RecordRender();
    const uint32_t first = buffers.GetEntry(index).buffer->GetName();
    AdvanceBufferManagerGLESFrame();
    const float green[4] = {0, 1, 0, 1};
    buffers.Write(index, 0, green, sizeof(green));
    buffers.Upload();
    const uint32_t second = buffers.GetEntry(index).buffer->GetName();
    // Equal names would mean green was written into the buffer that the recorded render uses.
    if (first == 0 || second == 0 || first == second)
        return 20;
    // A new buffer is not enough: slot 0, bound above, must follow it, or later draws would still
    // read red.
    if (wrapper.state.uniformBufferBindings[0] != second)
        return 21;
    return 0;
}
}

TEST(GLBufferPoolOnSoftwareRenderer, AFenceSignalsAfterFinish)
{
    ChildResult result = RunInChild([]() { return WithWrapperOnEgl(&FenceCompletesAfterFinish); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLBufferPoolOnSoftwareRenderer, AConstantBufferInFlightIsSwappedForAnother)
{
    ChildResult result = RunInChild([]() { return WithWrapperOnEgl(&InFlightConstantBufferIsSwapped); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
