#pragma once
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/BlendTreeConstant.h"

// Fills the magnitudes (freeform directional), pair vectors, pair factors and neighbour lists of a
// freeform 2D node from its positions. The arrays must be allocated at their sizes; the neighbour
// arrays come from the allocator. Runs once per node when it is built.
void PrecomputeBlend2dData(uint32_t blendType, Blend2dDataConstant& data, AnimationAllocator& allocator);
