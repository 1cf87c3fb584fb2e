#pragma once
// The small pieces around the GL device's life: creating the device for a renderer through the
// factory the device core installs, naming the current device's GL level, and the capabilities
// record the GL code fills.
//
// Hook, set at start on the main thread: SetGfxDeviceGLESFactory, through which the GL device core
// installs how its device is made and freed.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class GfxDeviceGLESCore;
struct GraphicsCaps;

// Makes an uninitialised device (allocated under the graphics-device label); Destroy runs the
// destructor and frees it under the same label.
struct GfxDeviceGLESFactory
{
    GfxDeviceGLESCore* (*Create)();
    void (*Destroy)(GfxDeviceGLESCore* device);
};
void SetGfxDeviceGLESFactory(const GfxDeviceGLESFactory* factory);

// 1 for renderer 8 (ES 2.0), 4 for 11 (ES 3.x), 12 for 17 (core); 0 for any other.
int32_t GetDefaultGLLevelForRenderer(int32_t renderer);

// The device of that renderer initialised at its level (a level forced on the command line wins,
// as the device selection read it), or null when no factory is installed or the initialisation
// failed.
GfxDeviceGLESCore* CreateGfxDeviceGLES(int32_t renderer);

// The display suffix of the GL level in the capabilities record.
core::string GetCurrentDeviceDisplaySuffix();

// The process-wide capabilities record; the argument is ignored.
GraphicsCaps& GetGraphicsCapsForGLES(const void* ignored);
