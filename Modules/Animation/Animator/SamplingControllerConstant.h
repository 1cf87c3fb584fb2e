#pragma once
// The controller an Animator samples a single clip through: one layer, one state machine, one
// state playing the motion, with the value layout and defaults of the Animator's own controller
// so that the sampled pose lands where the bound curves expect it.
#include <cstdint>

class AnimationAllocator;
class Motion;
struct ControllerConstant;

// The state's name, path and full path hashes are the CRC-32 of the motion's name. Null (nothing
// left allocated) when a piece cannot be had.
ControllerConstant* BuildSamplingControllerConstant(const Motion& motion, const ControllerConstant& source, AnimationAllocator& allocator);
// Frees every piece the builder made; null does nothing.
void DestroySamplingControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator);
