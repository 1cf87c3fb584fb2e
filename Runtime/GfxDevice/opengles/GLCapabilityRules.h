#pragma once
// The flag and limit rules of the capability detection, applied in order; the device information
// is printed among them, where later rules may ask GL for more.
#include <cstdint>

struct GraphicsCaps;
class GLFunctionsGLES;

void ApplyGLCapabilityRules(GraphicsCaps& caps, int32_t level, GLFunctionsGLES& wrapper);
// "Renderer: ...", "Vendor: ...", "Version: ...", "GLES: ..." and the extension list.
void PrintDeviceInformation(const GraphicsCaps& caps, GLFunctionsGLES& wrapper);
