#pragma once
// Builds the curve data of run-time clips for tests and benchmarks: streamed keys packed into
// frames, Hermite curves cut into their cubic segments, and whole clips whose arrays live in the
// allocator they are destroyed with (DestroyClip).
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// One cubic segment: value(t) = ((c0 d + c1) d + c2) d + c3 with d = t - time.
struct StreamedKey
{
    float time;
    int32_t curve;
    float c0, c1, c2, c3;
};

// Frames in time order, the keys of one time in one frame in the order given, then an end frame
// at +infinity (without keys, unless `endFrameTime` says otherwise).
dynamic_array<uint32_t> PackStreamedKeys(const dynamic_array<StreamedKey>& keys,
    float endFrameTime = std::numeric_limits<float>::infinity());

// The segments of `curve` as the curve itself evaluates them, one per key; the last key holds its
// value (clamped after the end).
void AppendCurveSegments(AnimationCurve& curve, int32_t curveIndex, dynamic_array<StreamedKey>& keys);

struct TestClipDefinition
{
    const uint32_t* streamWords = nullptr;
    uint32_t streamWordCount = 0;
    uint32_t streamCurveCount = 0;
    // denseFrameCount frames of denseCurveCount values.
    const float* denseSamples = nullptr;
    int32_t denseFrameCount = 0;
    uint32_t denseCurveCount = 0;
    uint32_t denseSampleCount = 0;
    float denseSampleRate = 30.0f;
    float denseBeginTime = 0.0f;
    const float* constants = nullptr;
    uint32_t constantCount = 0;
};

// A clip with copies of the definition's arrays; null when a block cannot be had.
Clip* CreateTestClip(const TestClipDefinition& definition, AnimationAllocator& allocator);
