// The GL device's start on Mesa's software renderer: the start line, the renderer and level, the
// state after Init, and the refusal without a master context. Each case runs in a child so that
// the process-wide device records start clean.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Exit codes: 0 passed, 10 no EGL context, 11 Init failed, 20 + n the n-th check failed.
int CheckInitOnCore()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    // The text stops before the handle's value, which differs from run to run.
    const std::string expected = "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle ";
    if (console.Text().find(expected) == std::string::npos)
        return 20;
    if (run.device->GetRenderer() != 17 || run.device->GetDeviceLevel() != 12)
        return 21;
    const DeviceStateGLES& state = run.device->GetState();
    // These are the values of a device that has not drawn yet: nothing pending, and -1 for no
    // random-write target in use.
    if (state.barrierClock != 1 || state.pendingBarriers != 0 || state.randomWriteMaxIndex != -1)
        return 22;
    for (const TextureUnitGLES& unit : state.textureUnits)
    {
        // The name and key must be -1, not 0. In GL 0 means that nothing is bound, so -1 keeps a
        // unit that was never set apart from one that was unbound.
        if (unit.name != -1 || unit.samplerKey != -1 || unit.target != 0)
            return 23;
    }
    // Init adds one entry to the table, for the context it started on.
    if (run.device->GetContextStateTable() == nullptr || run.device->GetContextStateTable()->Count() != 1)
        return 24;
    // After Init the global state pointer must refer to this device's own state, and the master
    // context must be the current one.
    if (CurrentDeviceStateGLES != &run.device->GetState() || GetCurrentGraphicsContext() != GetMasterGraphicsContext())
        return 25;
    if (run.device->GetBackBufferColorSurface() == nullptr || !run.device->GetBackBufferColorSurface()->backBuffer)
        return 26;
    return 0;
}

int CheckInitOnES()
{
    DeviceOnEgl run(EglContextApi::ES32);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    // The level asked for is 4, but the log line names the version of the context, 3.2.
    if (!run.device->Init(4))
        return 11;
    if (console.Text().find("OPENGL LOG: Creating OpenGL ES 3.2 graphics device") == std::string::npos)
        return 20;
    if (run.device->GetRenderer() != 11)
        return 21;
    return 0;
}

int CheckInitWithoutMaster()
{
    // The false leaves out the master context while EGL itself still works, so the refusal must
    // come from Init.
    DeviceOnEgl run(EglContextApi::DesktopCore45, false);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    // Here success is the failure: Init has to answer false.
    if (run.device->Init(12))
        return 20;
    // The refusal must come before anything is made or logged, so there is neither a table nor a
    // start line.
    if (run.device->GetContextStateTable() != nullptr)
        return 21;
    if (console.Text().find("Creating OpenGL") != std::string::npos)
        return 22;
    return 0;
}
// Goes through the creation function instead of calling Init, once with a master context and once
// without.
int CheckCreationMakesTheDevice()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    // Installed before the creation call, which is made by renderer number; 17 must lead to level
    // 12 as in the direct start.
    InstallGfxDeviceGLESFactory();
    GfxDeviceGLESCore* core = CreateGfxDeviceGLES(17);
    GLES_CHILD_CHECK(core != nullptr, 20);
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(core);
    GLES_CHILD_CHECK(device->GetRenderer() == 17 && device->GetDeviceLevel() == 12, 21);
    // The caller owns the created device and frees it. The master context goes with it, and the
    // second half of the check builds on that.
    TOVAN_DELETE(device, kMemGfxDevice);
    // Without a master context the creation frees the device it made and answers null.
    GLES_CHILD_CHECK(!HasMasterGraphicsContext(), 22);
    GLES_CHILD_CHECK(CreateGfxDeviceGLES(17) == nullptr, 23);
    return 0;
}
} // namespace

TEST(GfxDeviceGLESInit, CreationMakesAndInitialisesTheDevice)
{
    ChildResult result = RunInChild(&CheckCreationMakesTheDevice);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESInit, CoreContextLogsItsStartAndResetsItsState)
{
    ChildResult result = RunInChild(&CheckInitOnCore);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESInit, ESContextAtLevel4IsRendererES3)
{
    ChildResult result = RunInChild(&CheckInitOnES);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESInit, WithoutMasterContextFailsAndMakesNoTable)
{
    ChildResult result = RunInChild(&CheckInitWithoutMaster);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
