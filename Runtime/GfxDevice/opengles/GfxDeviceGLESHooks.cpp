/*
 * Settles which GL level a new device asks for and gives the GL code its way to the capabilities
 * record. A requested level other than kGLLevelNone is used whatever the renderer; otherwise the
 * renderer's own level applies, and a renderer outside the three cases gets kGLLevelNone.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/Shaders/GraphicsCaps.h"

int32_t GetDefaultGLLevelForRenderer(int32_t renderer)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLES20: return kGLLevelES2;
        case kGfxRendererOpenGLES3x: return kGLLevelES31AEP;
        case kGfxRendererOpenGLCore: return kGLLevelCore45;
        default: return kGLLevelNone;
    }
}

int32_t GetGLLevelForNewDevice(int32_t renderer)
{
    const int32_t forced = int32_t(GetRequestedGLLevel());
    return forced != kGLLevelNone ? forced : GetDefaultGLLevelForRenderer(renderer);
}

core::string GetCurrentDeviceDisplaySuffix()
{
    // The process has one GL device, so the capabilities it filled hold the calling thread's
    // device level whichever thread asks.
    return GetGLLevelDisplaySuffix(GetGraphicsCaps().gl.level);
}

GraphicsCaps& GetGraphicsCapsForGLES(const void*)
{
    return GetGraphicsCaps();
}
