#include "Player/PlayerGraphicsSelection.h"

namespace
{
int32_t s_ForcedRenderer = -1;
}

void SelectStartupRenderer(bool noGraphics)
{
    // DEVICE SELECTION PENDING: the graphics device layer's command-line selection goes here.
    s_ForcedRenderer = noGraphics ? kNullDeviceRenderer : -1;
}

int32_t GetForcedRenderer()
{
    return s_ForcedRenderer;
}

int32_t GetSelectedRenderer()
{
    return s_ForcedRenderer >= 0 ? s_ForcedRenderer : kOpenGLCoreRenderer;
}

int32_t GetRequestedGLLevel()
{
    return 0;
}

GraphicsContextResult CreateGraphicsContextForStartupRenderer()
{
    // DEVICE SELECTION PENDING: the graphics device layer prepares the forced renderer's context
    // or tries the build settings' list here. The null device stand-in needs no context.
    return kGraphicsContextReady;
}

bool PrepareWindowForStartupDevice()
{
    // DEVICE SELECTION PENDING: by the device's kind, the OpenGL context is attached and made
    // current with "Default vsync count %d" printed, or a Vulkan device checks for X11. The null
    // device stand-in has neither.
    return true;
}
