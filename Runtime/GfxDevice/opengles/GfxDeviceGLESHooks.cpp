#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/RendererType.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const GfxDeviceGLESFactory* s_Factory;
GLLevelQuery s_ForcedLevelQuery;
GLLevelQuery s_CurrentDeviceLevelQuery;
}

void SetGfxDeviceGLESFactory(const GfxDeviceGLESFactory* factory) { s_Factory = factory; }
void SetForcedGLLevelQuery(GLLevelQuery query) { s_ForcedLevelQuery = query; }
void SetCurrentDeviceGLLevelQuery(GLLevelQuery query) { s_CurrentDeviceLevelQuery = query; }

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
    const int32_t forced = s_ForcedLevelQuery != nullptr ? s_ForcedLevelQuery() : int32_t(GetRequestedGLLevel());
    if (forced != kGLLevelNone)
        level = forced;
    if (s_Factory == nullptr)
        return nullptr;
    GfxDeviceGLESCore* device = s_Factory->Create();
    if (device == nullptr)
        return nullptr;
    if (device->Init(level))
        return device;
    s_Factory->Destroy(device);
    return nullptr;
}

core::string GetCurrentDeviceDisplaySuffix()
{
    const int32_t level = s_CurrentDeviceLevelQuery != nullptr ? s_CurrentDeviceLevelQuery() : GetGraphicsCaps().gl.level;
    return GetGLLevelDisplaySuffix(level);
}

GraphicsCaps& GetGraphicsCapsForGLES(const void*)
{
    return GetGraphicsCaps();
}
