#pragma once
// A clear that the device cannot make itself (a clear ignoring the viewport, or a device that
// clears only with a quad) draws a quad with a pass of the built-in clear shader: pass n clears
// the targets of clear flags n (colour 1, depth 2, stencil 4).
// Threads: main thread (the material is an object).
#include <cstdint>

// Applies the pass with the engine's default pass context; false, applying nothing, when the clear
// shader is missing or its active sub-shader has not exactly eight passes. channelMask receives
// the channels its vertex program reads.
bool ApplyInternalClearPass(int pass, uint32_t* channelMask);
void InstallInternalClearPass();
