#pragma once
// What surrounds the GL device's life: creating the device for a renderer at its level,
// naming the current device's GL level, and the capabilities record the GL code fills.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class GfxDeviceGLESCore;
struct GraphicsCaps;

// 1 for renderer 8 (ES 2.0), 4 for 11 (ES 3.x), 12 for 17 (core); 0 for any other.
int32_t GetDefaultGLLevelForRenderer(int32_t renderer);

// The level a new device of that renderer asks for: a level forced on the command line wins, as
// the device selection read it.
int32_t GetGLLevelForNewDevice(int32_t renderer);

// The device of that renderer initialised at that level (allocated under the graphics-device
// label), or null when the initialisation failed.
GfxDeviceGLESCore* CreateGfxDeviceGLES(int32_t renderer);

// The display suffix of the GL level in the capabilities record.
core::string GetCurrentDeviceDisplaySuffix();

// The process-wide capabilities record; the argument is ignored.
GraphicsCaps& GetGraphicsCapsForGLES(const void* ignored);
