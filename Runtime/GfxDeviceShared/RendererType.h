#pragma once
// The renderer type of the calling thread's graphics device. The device layer installs the
// query when it creates a device; without one every caller sees the null device.
#include <cstdint>

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererVulkan = 21,
};

typedef int32_t (*RendererTypeQuery)();

// nullptr restores the default (the null device).
void SetRendererTypeQuery(RendererTypeQuery query);
int32_t GetCurrentRendererType();
