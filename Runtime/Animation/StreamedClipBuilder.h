#pragma once
// Collects the cubic segments of a clip's curves and packs them into one streamed clip: frames in
// ascending time, each holding every segment that starts at exactly its time in ascending curve
// order, ended by a frame at +infinity (the layout ClipSampling.h reads). Main thread or any one
// thread at a time.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class AnimationAllocator;
template<class T> class AnimationCurveTpl;
struct Quaternionf;
struct StreamedClip;
struct Vector3f;

// One segment of one scalar curve: value(t) = ((c0 d + c1) d + c2) d + c3, d = t - time.
struct StreamedSegmentKey
{
    float time;
    int32_t curveIndex;
    float c0, c1, c2, c3;
};
static_assert(sizeof(StreamedSegmentKey) == 24, "24 bytes a key");

struct StreamedClipBuilder
{
    dynamic_array<StreamedSegmentKey> keys;
    int32_t curveCount = 0;
};

StreamedClipBuilder* CreateStreamedClipBuilder(int32_t curveCount, size_t expectedKeyCount);
void DestroyStreamedClipBuilder(StreamedClipBuilder* builder);

// A leading constant segment (unless the first key already starts at the lowest float), one per
// pair of neighbouring keys, a trailing constant one at the last key. Keys whose time is NaN can
// be neither ordered nor grouped: they are left out, with one warning per curve.
void AddFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurveTpl<float>& curve);
void AddVector3Curve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveTpl<Vector3f>& curve);
void AddQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveTpl<Quaternionf>& curve);
// Constant segments that jump to each value at its time; the first value holds from the lowest
// float on.
void AddSteppedCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const int32_t* values, size_t count);

// Sorts and packs the keys into words from the allocator and fills the record (no words when the
// allocator gives nothing). The record's curve count is the builder's.
void BuildStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, AnimationAllocator& allocator);
