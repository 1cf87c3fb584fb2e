#pragma once
// Animation of a line renderer's width multiplier: the float property
// "m_Parameters.widthMultiplier", whose setter makes the renderer's parameters unshared first so
// that a geometry job's block is never changed.
#include <cstdint>

const int32_t kLineWidthMultiplierBindingIndex = 29;

// Without the animation module there is nothing to register with, and nothing is done.
void RegisterLineWidthMultiplierBinding();
void UnregisterLineWidthMultiplierBinding();
