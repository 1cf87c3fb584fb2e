#pragma once
// Sampling the two keyed forms of a clip's curves at one time.
//
// A StreamedClip is a word stream of frames: time (float), key count n (int32), then n keys of
// five words (curve index, c0, c1, c2, c3). A key is the cubic segment of its curve that starts at
// the frame's time: value(t) = ((c0 d + c1) d + c2) d + c3 with d = t - frame time. Playback moves
// forward in small steps, so a cache keeps the current segment of every curve and reads the
// stream only forward from a cursor; going back in time restarts it.
//
// A DenseClip holds m_FrameCount frames of m_CurveCount values sampled at m_SampleRate from
// m_BeginTime; a time between frames interpolates linearly, a time beyond the ends clamps (less
// than one frame before the start extrapolates from the first two frames).
//
// The samplers check nothing per call: a loaded clip is checked once (ClipIsValid) before
// anything samples it.
#include <cstdint>
#include <limits>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/String.h"

// The segment of one curve in use: its start time and its cubic.
struct StreamedClipCacheEntry
{
    float time;
    float c0, c1, c2, c3;
};

struct StreamedClipCache
{
    StreamedClipCacheEntry* m_Entries = nullptr;
    int32_t m_EntryCount = 0;
    // -infinity: nothing read yet, so the first sampling always fills the cache.
    float m_CachedTime = -std::numeric_limits<float>::infinity();
    // Byte offset of the next unread frame.
    int32_t m_Cursor = 0;
};

// One zeroed entry per curve of the stream, cache empty. False when the entries cannot be had
// (the cache then has none).
[[nodiscard]] bool CreateStreamedClipCache(const StreamedClip& clip, StreamedClipCache& cache, AnimationAllocator& allocator);
// An empty cache with as many entries as `source`.
[[nodiscard]] bool CopyStreamedClipCache(const StreamedClipCache& source, StreamedClipCache& cache, AnimationAllocator& allocator);
void DestroyStreamedClipCache(StreamedClipCache& cache, AnimationAllocator& allocator);

// Brings the cache to time t: nothing is read when t is the cached time.
void StreamedClipSeek(const StreamedClip& clip, StreamedClipCache& cache, float t);
// One value per curve into output[0 .. curveCount).
void StreamedClipSampleAll(const StreamedClip& clip, StreamedClipCache& cache, float* output, float t);
float StreamedClipSampleCurve(const StreamedClip& clip, StreamedClipCache& cache, int32_t curve, float t);

// The frames around t and the fraction between them (negative less than a frame before the
// start). A NaN time gives frame 0 twice and a NaN fraction.
void DenseClipFrames(const DenseClip& clip, float t, int32_t& frameA, int32_t& frameB, float& fraction);
void DenseClipSampleAll(const DenseClip& clip, float* output, float t);
float DenseClipSampleCurve(const DenseClip& clip, int32_t curve, float t);
// Frees the sample array of a clip built at run time and leaves it empty.
void DenseClipFreeSamples(DenseClip& clip, AnimationAllocator& allocator);

// Whether the samplers can read the clip without leaving its data: every stream frame inside the
// stream, every key's curve below the stream's curve count, a final frame at +infinity; a dense
// sample array of at least frames x curves (and a frame when there are curves); a curve count
// that an int32 index can address. On failure `problem` (when given) says what is wrong.
bool ClipIsValid(const Clip& clip, core::string* problem);
