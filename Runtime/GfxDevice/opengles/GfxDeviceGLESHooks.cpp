#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct GfxDeviceGLESHooks
{
    const GfxDeviceGLESFactory* factory;
};
GfxDeviceGLESHooks s_GfxDeviceGLESHooks = {};
const HookSlotName kGfxDeviceGLESHooksSlots[] = {
    HOOK_SLOT(GfxDeviceGLESHooks, factory),
};
RegisterHookTable s_GfxDeviceGLESHooksRegistration("GfxDeviceGLESHooks", s_GfxDeviceGLESHooks, kGfxDeviceGLESHooksSlots);
}

void SetGfxDeviceGLESFactory(const GfxDeviceGLESFactory* factory) { InstallOrClearHook(s_GfxDeviceGLESHooks.factory, factory); }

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

GfxDeviceGLESCore* CreateGfxDeviceGLES(int32_t renderer)
{
    int32_t level = GetDefaultGLLevelForRenderer(renderer);
    const int32_t forced = int32_t(GetRequestedGLLevel());
    if (forced != kGLLevelNone)
        level = forced;
    if (s_GfxDeviceGLESHooks.factory == nullptr)
        return nullptr;
    GfxDeviceGLESCore* device = s_GfxDeviceGLESHooks.factory->Create();
    if (device == nullptr)
        return nullptr;
    if (device->Init(level))
        return device;
    s_GfxDeviceGLESHooks.factory->Destroy(device);
    return nullptr;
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
