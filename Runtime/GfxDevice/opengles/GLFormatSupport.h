#pragma once
// Which graphics formats the running GL can sample, render into and write from compute shaders:
// computed once, as the last step of the capability detection, into GraphicsCaps::formatSupport
// (every row not granted is 0).
#include <cstdint>

struct GraphicsCaps;

void DetectGLFormatSupport(GraphicsCaps& caps, int32_t level, bool clamped);
