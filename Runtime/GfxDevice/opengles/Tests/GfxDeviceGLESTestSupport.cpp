/*
 * Builds a GL device on an EGL context for tests. The constructor points the loader at the
 * context, rebuilds the graphics caps and installs the platform callbacks before allocating the
 * device, and stops early if the context is not current. The device still needs its Init call from
 * the test. Swaps are only counted, in a counter shared by the whole process.
 */
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
uint32_t s_SwapCount;

bool EglMakeCurrent(void* window, void* context)
{
    (void)window;
    // Never switches context: it succeeds only for the one already current.
    return context != nullptr && context == EglContext::LoaderCurrentContext();
}

void CountSwap(void*)
{
    ++s_SwapCount;
}

}

void InstallEglGraphicsContextPlatform()
{
    GraphicsContextPlatform platform = GraphicsContextPlatform();
    platform.makeCurrent = &EglMakeCurrent;
    platform.swapWindow = &CountSwap;
    platform.currentContext = &EglContext::LoaderCurrentContext;
    SetGraphicsContextPlatform(&platform);
}

uint32_t EglPlatformSwapCount()
{
    return s_SwapCount;
}

DeviceOnEgl::DeviceOnEgl(EglContextApi api, bool withMaster) : egl(api)
{
    if (!egl.IsCurrent())
        return;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    DestroyGraphicsCapsInstance();
    CreateGraphicsCapsInstance();
    if (!TextureIdMap::Exists())
        TextureIdMap::Initialize();
    InstallEglGraphicsContextPlatform();
    if (withMaster)
    {
        GraphicsContextHandle master = new GraphicsContextRecord;
        master->context = EglContext::LoaderCurrentContext();
        SetMasterGraphicsContext(master);
    }
    device = TOVAN_NEW(GfxDeviceGLES, kMemGfxDevice)(kMemGfxDevice);
}

DeviceOnEgl::~DeviceOnEgl()
{
    // The device goes first, while the platform callbacks are still installed.
    if (device != nullptr)
        TOVAN_DELETE(device, kMemGfxDevice);
    SetGraphicsContextPlatform(nullptr);
}
