#pragma once
// The device of batch mode and of renderer type 4: every operation accepts its arguments and does
// nothing, creation hands out inert objects and queries answer fixed values, so the engine runs
// without a GPU.
#include "Runtime/GfxDevice/Interface/GfxDeviceBackend.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/Interface/NullGfxDeviceOperations.inc"

class NullGfxDevice : public ThreadableGfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    // Every device operation with the list's answer, except those NullGfxDeviceOperations.inc
    // names: a few bodies of its own (NullGfxDevice.cpp) and the base bodies it keeps.
#define GFX_BACKEND_ROLE(name) GFX_ROLE(NullGfxDevice_##name, NEUTRAL)
#include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"

    void OnDeviceCreated() override;
    bool SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties) override;

private:
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
};

// Fills the graphics caps for the null device (and logs its identity), then creates it.
GfxDevice* CreateNullGfxDevice();
