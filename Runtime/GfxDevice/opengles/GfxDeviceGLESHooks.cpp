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
    GLLevelQuery forcedLevel;
    GLLevelQuery currentDeviceLevel;
};
GfxDeviceGLESHooks s_GfxDeviceGLESHooks = {};
// The level queries may stay empty: the requested level and the capabilities answer then.
const HookSlotName kGfxDeviceGLESHooksSlots[] = {
    HOOK_SLOT(GfxDeviceGLESHooks, factory),
    HOOK_SLOT_MAY_STAY_EMPTY(GfxDeviceGLESHooks, forcedLevel),
    HOOK_SLOT_MAY_STAY_EMPTY(GfxDeviceGLESHooks, currentDeviceLevel)
};
RegisterHookTable s_GfxDeviceGLESHooksRegistration("GfxDeviceGLESHooks", s_GfxDeviceGLESHooks, kGfxDeviceGLESHooksSlots);
}

void SetGfxDeviceGLESFactory(const GfxDeviceGLESFactory* factory) { InstallOrClearHook(s_GfxDeviceGLESHooks.factory, factory); }
void SetForcedGLLevelQuery(GLLevelQuery query) { InstallOrClearHook(s_GfxDeviceGLESHooks.forcedLevel, query); }
void SetCurrentDeviceGLLevelQuery(GLLevelQuery query) { InstallOrClearHook(s_GfxDeviceGLESHooks.currentDeviceLevel, query); }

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
    const int32_t forced = s_GfxDeviceGLESHooks.forcedLevel != nullptr ? s_GfxDeviceGLESHooks.forcedLevel() : int32_t(GetRequestedGLLevel());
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
    const int32_t level = s_GfxDeviceGLESHooks.currentDeviceLevel != nullptr ? s_GfxDeviceGLESHooks.currentDeviceLevel() : GetGraphicsCaps().gl.level;
    return GetGLLevelDisplaySuffix(level);
}

GraphicsCaps& GetGraphicsCapsForGLES(const void*)
{
    return GetGraphicsCaps();
}
