// The GL device's render states and plug-in brackets on Mesa's software renderer, with the
// call-counting wrapper between the device and GL. Each case runs in a child.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestConstants.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Every target gets the same factors, so a check that needs a different blend state starts from
// this one and changes a field or two.
GfxBlendStateDesc AlphaBlendDesc()
{
    GfxBlendStateDesc desc = DefaultBlendStateDesc();
    for (GfxBlendTargetDesc& target : desc.targets)
    {
        target.sourceColor = 5;       // source alpha
        target.destinationColor = 10; // one minus source alpha
    }
    return desc;
}

// Plain pointers to states the device hands out. An equal description can yield the same pointer
// again, as the first check below shows for depth, and nothing in this struct frees them.
struct DeviceStates
{
    DeviceBlendState* blend;
    DeviceDepthState* depth;
    DeviceStencilState* stencil;
    DeviceRasterState* raster;
};

// The depth values, write 1 and compare function 4, are repeated in
// CheckRedundantStatesMakeNoCalls, which expects the same pointer back. Change both places
// together.
DeviceStates MakeStates(GfxDeviceGLES& device)
{
    GfxDepthStateDesc depth = GfxDepthStateDesc();
    depth.write = 1;
    depth.compareFunction = 4;
    GfxStencilStateDesc stencil = DefaultStencilStateDesc();
    stencil.enabled = 1;
    stencil.front.compareFunction = 3;
    GfxRasterStateDesc raster = DefaultRasterStateDesc();
    raster.cullMode = 1;
    return DeviceStates{device.CreateBlendState(AlphaBlendDesc()), device.CreateDepthState(depth),
                        device.CreateStencilState(stencil), device.CreateRasterState(raster)};
}

// Ends with the step that precedes a draw, so a call count taken around this function covers both
// what the setters send and what BeforeDrawCall adds.
void SetAll(GfxDeviceGLES& device, const DeviceStates& states, const GfxTextureBinding& texture)
{
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetStencilState(states.stencil, 3);
    device.SetRasterState(states.raster);
    RectInt viewport;
    viewport.width = 32;
    viewport.height = 16;
    device.SetViewport(viewport);
    device.SetTextures(0, 1, &texture);
    device.BeforeDrawCall();
}

// The return value becomes the child's exit code: 0 is a pass, 10 means no usable context, 11 a
// failed Init, and numbers from 20 up name the check that failed. Keep them distinct within a
// function, since the parent test sees only the code and the output.
int CheckRedundantStatesMakeNoCalls()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    const DeviceStates states = MakeStates(device);
    GfxDepthStateDesc depth = GfxDepthStateDesc();
    depth.write = 1;
    depth.compareFunction = 4;
    // A description built afresh with equal values must give the same pointer, not merely an equal
    // state.
    GLES_CHILD_CHECK(device.CreateDepthState(depth) == states.depth, 20);

    // No texture with this id is created here, so the repeat below also covers binding an unknown
    // id twice.
    const GfxTextureBinding texture = {0, 0, 12345};
    // The wrapper goes in after MakeStates, so calls made while creating the states are not
    // counted.
    CountingGL counting(device.GetApi());
    SetAll(device, states, texture);
    GLES_CHILD_CHECK(counting.Total() > 0, 21);
    GLES_CHILD_CHECK(counting.CountOf("glViewport") == 1, 22);
    counting.Reset();
    SetAll(device, states, texture);
    GLES_CHILD_CHECK(counting.Total() == 0, 23);

    // Blending off to on sends the factors even when they equal the old ones.
    GfxBlendStateDesc replacing = AlphaBlendDesc();
    for (GfxBlendTargetDesc& target : replacing.targets)
    {
        // Factors 1 and 0 pass the source colour through unchanged, and the device turns blending
        // off for them. The single glEnable expected below depends on that.
        target.sourceColor = 1;
        target.destinationColor = 0;
    }
    device.SetBlendState(device.CreateBlendState(replacing));
    // Drops the calls of the replacing state, leaving only the step from blending off to on in the
    // count.
    counting.Reset();
    device.SetBlendState(states.blend);
    GLES_CHILD_CHECK(counting.CountOf("glBlendFuncSeparate") == 1 && counting.CountOf("glEnable") == 1, 24);
    return 0;
}

// The steps share one device, so each override is put back before the next step where it would
// disturb it. Checks read the device's own record, GL's value, or both.
int CheckStateSubstitutions()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    GLFunctionsGLES& api = device.GetApi();

    // A blend state whose first target writes no colour binds the device's no-colour state.
    GfxBlendStateDesc masked = AlphaBlendDesc();
    // Only the first target is masked; the other targets keep their write masks, and the whole
    // state is still replaced.
    masked.targets[0].writeMask = 0;
    device.SetBlendState(device.CreateBlendState(masked));
    GLES_CHILD_CHECK(device.GetState().blendState == device.GetState().noColorBlendState, 20);

    // A global depth bias of 0.5 and a state bias of 1 send int(1.5) = 1.
    device.SetDepthBias(0.5f, 0.0f);
    GfxRasterStateDesc biased = DefaultRasterStateDesc();
    biased.depthBias = 1;
    CountingGL counting(api);
    device.SetRasterState(device.CreateRasterState(biased));
    GLES_CHILD_CHECK(device.GetState().rasterState->desc.depthBias == 1, 21);
    GLES_CHILD_CHECK(counting.CountOf("glPolygonOffset") == 1, 22);
    // Pins truncation: rounding 1.5 would give 2 here.
    GLES_CHILD_CHECK(api.GetInteger(GL_POLYGON_OFFSET_UNITS) == 1, 23);
    device.SetDepthBias(0.0f, 0.0f);

    // A forced cull mode of 0 turns culling off for every raster state until it is -1 again.
    device.SetForceCullMode(0);
    // No raster state is bound between the call and this check, so the override has to act on the
    // state already in use.
    GLES_CHILD_CHECK(device.GetState().rasterState->desc.cullMode == 0, 24);
    device.SetForceCullMode(-1);

    // Invert culling without odd negative scale turns the front face to counter-clockwise.
    device.SetInvertCulling(true);
    GLES_CHILD_CHECK(api.GetInteger(GL_FRONT_FACE) == 0x0901, 25);
    // The two flips cancel out: inverted culling alone gave counter-clockwise, and adding the odd
    // negative scale brings back clockwise.
    device.SetOddNegativeScale(true);
    GLES_CHILD_CHECK(api.GetInteger(GL_FRONT_FACE) == int32_t(GL_CW), 26);

    // An unknown texture id binds texture name 0 to GL_TEXTURE_2D, even over a real texture.
    GLuint name = 0;
    api.gl.glGenTextures(1, &name);
    device.SetTexture(name, GL_TEXTURE_2D, 2, -1);
    // GL answers this query for the active texture unit, so the check also relies on SetTexture
    // having left unit 2 active.
    GLES_CHILD_CHECK(api.GetInteger(GL_TEXTURE_BINDING_2D) == int32_t(name), 27);
    const GfxTextureBinding unknown = {2, 0, 777};
    device.SetTextures(0, 1, &unknown);
    GLES_CHILD_CHECK(api.GetInteger(GL_TEXTURE_BINDING_2D) == 0, 28);
    GLES_CHILD_CHECK(device.GetState().textureUnits[2].name == 0 && device.GetState().textureUnits[2].target == GL_TEXTURE_2D, 29);
    // The count runs up to the highest unit bound: unit 2 gives 3, although this check put nothing
    // on units 0 and 1.
    GLES_CHILD_CHECK(device.GetState().unitsInUse == 3, 30);
    return 0;
}

// Keeps the source file of every log entry, which LogCapture does not.
struct PluginLogSites
{
    std::string message;
    std::string file;
    int32_t mode = 0;
    // The self pointer is the one given to Register. Casting away const is valid because the
    // registered object is not const. Each record overwrites the one before, so only the last
    // message stays.
    static void Observe(const void* self, const LogRecord& record, int32_t, bool)
    {
        PluginLogSites& sites = *const_cast<PluginLogSites*>(static_cast<const PluginLogSites*>(self));
        sites.message = record.message;
        // Assigning a null pointer to a std::string is undefined, so a record without a file is
        // stored as an empty string.
        sites.file = record.file != nullptr ? record.file : "";
        sites.mode = record.mode;
    }
};

int CheckPluginBracketsAndOwnership()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxDeviceGLES& device = *run.device;
    GLFunctionsGLES& api = device.GetApi();
    const DeviceStates states = MakeStates(device);
    const GfxTextureBinding texture = {0, 0, 5};
    SetAll(device, states, texture);

    PluginLogSites sites;
    // The observer list holds a pointer to this local, so Unregister gets the same function and
    // pointer once the bracket is done.
    GetGlobalCallbacks().logMessageObservers.Register(&PluginLogSites::Observe, &sites);
    device.BeforePluginEvent();
    // With no GL error pending, opening the bracket must log nothing; otherwise the message
    // checked later could come from the wrong side.
    GLES_CHILD_CHECK(sites.message.empty(), 20);
    api.gl.glEnable(0x1234);  // what a careless plug-in leaves behind: GL_INVALID_ENUM
    device.AfterPluginEvent();
    GetGlobalCallbacks().logMessageObservers.Unregister(&PluginLogSites::Observe, &sites);
    GLES_CHILD_CHECK(sites.message == "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range", 21);
    GLES_CHILD_CHECK(sites.file == "Runtime/GfxDevice/opengles/GfxDeviceGLES" && sites.mode == int32_t(kLogAssert), 22);

    // The plug-in may have changed anything: the same states reach GL again.
    CountingGL counting(api);
    // The rejected glEnable changed no GL state, so the resend comes from the bracket itself and
    // not from a difference the device noticed.
    SetAll(device, states, texture);
    GLES_CHILD_CHECK(counting.CountOf("glBlendFuncSeparate") == 1 && counting.CountOf("glDepthFunc") == 1, 23);

    counting.Reset();
    device.ReleaseThreadOwnership();
    GLES_CHILD_CHECK(counting.CountOf("glFlush") == 1, 24);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    SetMasterGraphicsContext(nullptr);
    counting.Reset();
    // The flush depends on a master context: one glFlush with it, none once it is null. The saved
    // handle is put back afterwards.
    device.ReleaseThreadOwnership();
    GLES_CHILD_CHECK(counting.CountOf("glFlush") == 0, 25);
    SetMasterGraphicsContext(master);
    return 0;
}

// Covers the edges of a 64-byte buffer. Each write that begins is closed by EndBufferWrite; the
// refused ones return null and are not.
int CheckBufferWriteRange()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    ConsoleCapture console;
    if (!run.device->Init(12))
        return 11;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = run.device->CreateGpuBuffer(desc, nullptr, 0);
    LogCapture log;
    GLES_CHILD_CHECK(run.device->BeginBufferWrite(buffer, 0, 64) != nullptr, 20);
    run.device->EndBufferWrite(buffer, 64);
    // Offset 60 plus 4 bytes ends exactly at 64, which is still inside.
    GLES_CHILD_CHECK(run.device->BeginBufferWrite(buffer, 60, 4) != nullptr, 21);
    run.device->EndBufferWrite(buffer, 4);
    GLES_CHILD_CHECK(log.Entries().empty(), 22);
    GLES_CHILD_CHECK(run.device->BeginBufferWrite(buffer, 60, 8) == nullptr, 23);
    // An offset past the end is refused even for zero bytes.
    GLES_CHILD_CHECK(run.device->BeginBufferWrite(buffer, 65, 0) == nullptr, 24);
    // The size wraps to a huge unsigned value, and 8 plus it overflows to 4. A plain test of the
    // sum against 64 would let it through.
    GLES_CHILD_CHECK(run.device->BeginBufferWrite(buffer, 8, size_t(-4)) == nullptr, 25);
    GLES_CHILD_CHECK(log.Count("Illegal offset/size in BeginBufferWrite()") == 3, 26);
    run.device->DeleteGpuBuffer(buffer);
    return 0;
}

int CheckClearReachesTheBackBuffer()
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
    uint8_t pixel[4] = {};
    // The viewport covers the whole surface and the clear fills it with one colour, so the choice
    // of pixel does not matter.
    GLES_CHILD_CHECK(device.CaptureScreenshot(32, 32, 1, 1, pixel), 20);
    GLES_CHILD_CHECK(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255, 21);
    // The clear left the masks it needed; a write-protected depth state was switched for one
    // that writes.
    GLES_CHILD_CHECK(device.GetState().depthState->write == 1, 22);
    return 0;
}
} // namespace

// The child keeps the context, loader, graphics caps and callbacks that a check installs out of
// the test process.
TEST(GfxDeviceGLESStates, RepeatedStatesMakeNoGLCalls)
{
    ChildResult result = RunInChild(&CheckRedundantStatesMakeNoCalls);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESStates, SubstitutedAndDerivedStates)
{
    ChildResult result = RunInChild(&CheckStateSubstitutions);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESStates, PluginErrorsAreReportedAndStateIsResent)
{
    ChildResult result = RunInChild(&CheckPluginBracketsAndOwnership);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESStates, BufferWriteOutsideTheBufferIsRefused)
{
    ChildResult result = RunInChild(&CheckBufferWriteRange);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Also passes without a usable context or surface, because the check then returns 0.
TEST(GfxDeviceGLESStates, ClearReachesTheBackBuffer)
{
    ChildResult result = RunInChild(&CheckClearReachesTheBackBuffer);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
