#pragma once
// What the GL wrapper and the device creation ask of the GL device core. The core derives from
// this small interface (and from the graphics device interface); tests use a stub.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GLHandles.h"

class GfxDeviceGLESCore
{
public:
    virtual ~GfxDeviceGLESCore() = default;
    // Initialises the device at a GL level: context, wrapper, capabilities. False on failure; the
    // device logs its reasons.
    [[nodiscard]] virtual bool Init(int32_t level) = 0;
    // The context's default framebuffer {name, context}.
    virtual FramebufferHandleGLES GetDefaultFramebuffer() = 0;
    // The context's default vertex array {name, context}.
    virtual VertexArrayHandleGLES GetDefaultVertexArray() = 0;
};
