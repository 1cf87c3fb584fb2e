#pragma once
// The run-time records around sampling a Clip: an empty clip, the per-evaluation ClipMemory (the
// streamed cache and the number of constant values to copy) and the ClipOutput array of one float
// per curve. Curves are numbered streamed first, then dense, then constant.
//
// Every record comes from an AnimationAllocator and goes back to the same one; destroying accepts
// null. A creation that cannot have all of its blocks gives back what it had and answers null, so
// no half-made record ever reaches an evaluation.
#include <cstdint>
#include "Runtime/Animation/ClipSampling.h"

struct ClipMemory
{
    StreamedClipCache m_StreamedCache;
    int32_t m_ConstantCount = 0;
};

struct ClipOutput
{
    // Null when the clip has no curves.
    float* m_Values = nullptr;
};

// Every count 0, every pointer null.
Clip* CreateClip(AnimationAllocator& allocator);
// Frees the streamed data, the dense samples and the constant values, then the clip.
void DestroyClip(Clip* clip, AnimationAllocator& allocator);

// streamed + dense + constant.
uint32_t GetClipCurveCount(const Clip& clip);

ClipMemory* CreateClipMemory(const Clip& clip, AnimationAllocator& allocator);
// Produces only the first n curves: every streamed and dense curve and n - streamed - dense
// constants. n outside [streamed + dense, curve count] is refused with an error (null).
ClipMemory* CreateClipMemoryForCount(const Clip& clip, int32_t n, AnimationAllocator& allocator);
// Same shape, empty cache.
ClipMemory* CopyClipMemory(const ClipMemory& memory, AnimationAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator);

// GetClipCurveCount zeroed floats.
ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator);
ClipOutput* CreateClipOutputForCount(uint32_t n, AnimationAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator);

// Every curve at clip time `time` (seconds) into the output; memory and output made for this clip.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve; a streamed one moves the memory's cache.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curve);
