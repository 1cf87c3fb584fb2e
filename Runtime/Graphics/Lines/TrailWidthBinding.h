#pragma once
// Animation of a trail renderer's width multiplier: the float property
// "m_Parameters.widthMultiplier", whose setter makes the trail's parameters unshared first so
// that a geometry job's block, or another trail's, is never changed.
#include <cstdint>

const int32_t kTrailWidthMultiplierBindingIndex = 30;

// Without the animation module there is nothing to register with, and nothing is done.
void RegisterTrailWidthMultiplierBinding();
void UnregisterTrailWidthMultiplierBinding();
// The binding's two accessors, as the animation system calls them.
float GetTrailWidthMultiplierForCurve(class Object& trail);
void SetTrailWidthMultiplierFromCurve(class Object& trail, float value);
