#pragma once
// The base of every back end that can run behind the device client: it refuses the main-thread
// program binding and binds programs on the thread that owns the device instead.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

struct PassProgramValues;

class ThreadableGfxDevice : public GfxDevice
{
public:
    explicit ThreadableGfxDevice(MemLabelIdentifier label) : GfxDevice(label) { m_Threadable = this; }

    bool SetShadersMainThread(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties) override;
    // Called once the device is installed (the OpenGL device makes its context current).
    virtual void OnDeviceCreated() = 0;
    // Binds the programs of a pass with their parameters on the owning thread; false (with the
    // reason logged) when their values could not all be written and nothing was bound.
    virtual bool SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties) = 0;
    // Binds programs whose values were already gathered, on another thread (the device client
    // gathers them where the properties live). The default binds nothing.
    virtual void SetShadersPrepared(const PassProgramValues& values);
};
