#pragma once
// The Vulkan headers as the device uses them: no prototypes (every command goes through the
// function table of VKFunctions.h), and the Xlib surface types without the X11 headers, whose
// macros (None, Bool, Status, ...) would leak into every unit. These three are exactly the types
// Xlib itself declares for them.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

typedef struct _XDisplay Display;
typedef unsigned long Window;
typedef unsigned long VisualID;
#include <vulkan/vulkan_xlib.h>
