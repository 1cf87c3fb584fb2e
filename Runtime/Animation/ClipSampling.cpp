/*
 * Evaluates the streamed and dense curves of a clip at one time, and checks a clip's data before
 * that. Streamed sampling works through a cache the caller owns: StreamedClipSeek decodes frames
 * up to the wanted time into one cubic per curve, and the samplers evaluate those cubics. Dense
 * sampling keeps no state: DenseClipFrames picks two frames and the samplers blend them. A
 * streamed cache has to be created with the clip's curve count before its first use.
 */
#include "Runtime/Animation/ClipSampling.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace
{
const uint32_t kFrameHeaderWords = 2;
const uint32_t kKeyWords = 5;

// Takes the bits as they are, with no numeric conversion: the word 0x3F800000 becomes 1.0.
float WordAsFloat(uint32_t word) { return std::bit_cast<float>(word); }

float Cubic(const StreamedClipCacheEntry& e, float t)
{
    // The cubic runs on the time since the segment began: c0 = c1 = 0, c2 = 2, c3 = 1 and d = 0.5
    // give 2.
    float d = t - e.time;
    return ((e.c0 * d + e.c1) * d + e.c2) * d + e.c3;
}

bool AllocateEntries(int32_t count, StreamedClipCache& cache, AnimationAllocator& allocator)
{
    // Resets without freeing, so a cache that still holds entries has to go through
    // DestroyStreamedClipCache first.
    cache = StreamedClipCache();
    if (count <= 0)
        return true;
    void* entries = allocator.Allocate(sizeof(StreamedClipCacheEntry) * size_t(count), alignof(StreamedClipCacheEntry));
    if (entries == nullptr)
        return false;
    // A zeroed entry evaluates to 0 until a key of its curve is read.
    std::memset(entries, 0, sizeof(StreamedClipCacheEntry) * size_t(count));
    cache.m_Entries = static_cast<StreamedClipCacheEntry*>(entries);
    cache.m_EntryCount = count;
    return true;
}
}

bool CreateStreamedClipCache(const StreamedClip& clip, StreamedClipCache& cache, AnimationAllocator& allocator)
{
    return AllocateEntries(int32_t(clip.curveCount), cache, allocator);
}

bool CopyStreamedClipCache(const StreamedClipCache& source, StreamedClipCache& cache, AnimationAllocator& allocator)
{
    return AllocateEntries(source.m_EntryCount, cache, allocator);
}

void DestroyStreamedClipCache(StreamedClipCache& cache, AnimationAllocator& allocator)
{
    allocator.Deallocate(cache.m_Entries);
    cache = StreamedClipCache();
}

void StreamedClipSeek(const StreamedClip& clip, StreamedClipCache& cache, float t)
{
    // A seek updates the entries of all curves, so sampling several curves one by one at the same
    // time reads the stream once.
    if (t == cache.m_CachedTime)
        return;
    if (t < cache.m_CachedTime)
    {
        // Frames hold no link backwards, so an earlier time replays the stream from its first
        // frame.
        cache.m_CachedTime = -std::numeric_limits<float>::infinity();
        cache.m_Cursor = 0;
    }
    const uint32_t* words = clip.data.Get();
    uint32_t at = uint32_t(cache.m_Cursor) / 4;
    // The final frame lies at +infinity, so only an infinite time reaches the end of the stream.
    while (at < clip.dataSize && t >= WordAsFloat(words[at]))
    {
        uint32_t keyCount = words[at + 1];
        const uint32_t* key = words + at + kFrameHeaderWords;
        float frameTime = WordAsFloat(words[at]);
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            // Later frames overwrite earlier ones, which leaves each curve with the last segment
            // that starts at or before t.
            StreamedClipCacheEntry& entry = cache.m_Entries[key[0]];
            entry.time = frameTime;
            std::memcpy(&entry.c0, key + 1, 4 * sizeof(float));
        }
        // A frame of 2 keys takes 2 + 5 x 2 = 12 words, which moves the byte cursor by 48.
        at += kFrameHeaderWords + kKeyWords * keyCount;
    }
    cache.m_Cursor = int32_t(at * 4);
    cache.m_CachedTime = t;
}

void StreamedClipSampleAll(const StreamedClip& clip, StreamedClipCache& cache, float* output, float t)
{
    StreamedClipSeek(clip, cache, t);
    const StreamedClipCacheEntry* entries = cache.m_Entries;
    const int32_t count = int32_t(clip.curveCount);
    for (int32_t i = 0; i < count; ++i)
        output[i] = Cubic(entries[i], t);
}

float StreamedClipSampleCurve(const StreamedClip& clip, StreamedClipCache& cache, int32_t curve, float t)
{
    StreamedClipSeek(clip, cache, t);
    return Cubic(cache.m_Entries[curve], t);
}

void DenseClipFrames(const DenseClip& clip, float t, int32_t& frameA, int32_t& frameB, float& fraction)
{
    // At 30 samples per second from time 0, t = 0.05 gives f = 1.5: frames 1 and 2 with fraction
    // 0.5.
    float f = (t - clip.m_BeginTime) * clip.m_SampleRate;
    float whole = std::trunc(f);
    fraction = f - whole;
    // Clamped while still a float: a time far outside the clip (or a NaN) must not reach the
    // integer conversion.
    const float last = float(std::max(clip.m_FrameCount - 1, 0));
    auto frameOf = [last](float v) { return v >= 0.0f ? int32_t(std::min(v, last)) : 0; };
    // With 10 frames, f = 12.3 gives frame 9 twice, so the fraction has no effect; f = -0.25
    // truncates to -0 and gives frames 0 and 1 with fraction -0.25.
    frameA = frameOf(whole);
    frameB = frameOf(whole + 1.0f);
}

void DenseClipSampleAll(const DenseClip& clip, float* output, float t)
{
    int32_t a, b;
    float r;
    DenseClipFrames(clip, t, a, b, r);
    const uint32_t count = clip.m_CurveCount;
    const float* frameA = clip.m_SampleArray.Get() + size_t(a) * count;
    const float* frameB = clip.m_SampleArray.Get() + size_t(b) * count;
    // Four curves at a time, the same arithmetic as the single-curve path below.
    const __m128 fraction = _mm_set1_ps(r);
    uint32_t c = 0;
    for (; c + 4 <= count; c += 4)
    {
        const __m128 va = _mm_loadu_ps(frameA + c);
        const __m128 vb = _mm_loadu_ps(frameB + c);
        _mm_storeu_ps(output + c, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), fraction)));
    }
    // Takes the curves left over from the groups of four: of 10 curves, 8 are done above and 2
    // here.
    for (; c < count; ++c)
        output[c] = frameA[c] + (frameB[c] - frameA[c]) * r;
}

float DenseClipSampleCurve(const DenseClip& clip, int32_t curve, float t)
{
    int32_t a, b;
    float r;
    DenseClipFrames(clip, t, a, b, r);
    const float* samples = clip.m_SampleArray.Get();
    float va = samples[size_t(a) * clip.m_CurveCount + size_t(curve)];
    float vb = samples[size_t(b) * clip.m_CurveCount + size_t(curve)];
    return va + (vb - va) * r;
}

void DenseClipFreeSamples(DenseClip& clip, AnimationAllocator& allocator)
{
    // Frame and curve counts keep their values, so the clip must not be sampled again until it has
    // a new array.
    allocator.Deallocate(clip.m_SampleArray.Get());
    clip.m_SampleArray.Set(nullptr);
    clip.m_SampleArraySize = 0;
}

namespace
{
bool RefuseClip(core::string* problem, const char* text)
{
    if (problem != nullptr)
        *problem = text;
    return false;
}

bool StreamIsValid(const StreamedClip& clip, core::string* problem)
{
    if (clip.dataSize == 0 && clip.curveCount == 0)
        return true;
    // The limit keeps four times the word index, the byte offset in the cache's cursor, within an
    // int32.
    if (clip.data.IsNull() || clip.dataSize > uint32_t(INT32_MAX) / 4)
        return RefuseClip(problem, "its streamed data is missing or too large");
    const uint32_t* words = clip.data.Get();
    uint64_t at = 0;
    float lastTime = 0.0f;
    while (at < clip.dataSize)
    {
        if (clip.dataSize - at < kFrameHeaderWords)
            return RefuseClip(problem, "a streamed frame is cut off");
        lastTime = WordAsFloat(words[at]);
        const uint64_t keyCount = words[at + 1];
        // Computed in 64 bits, so even the largest key count cannot wrap to a small frame size.
        const uint64_t frameWords = kFrameHeaderWords + kKeyWords * keyCount;
        if (frameWords > clip.dataSize - at)
            return RefuseClip(problem, "a streamed frame reaches beyond the streamed data");
        for (uint64_t k = 0; k < keyCount; ++k)
            if (words[at + kFrameHeaderWords + kKeyWords * k] >= clip.curveCount)
                return RefuseClip(problem, "a streamed key names a curve beyond the stream's curve count");
        at += frameWords;
    }
    // Only the last frame's time is tested; a stream with curves but no words fails as well.
    if (clip.dataSize == 0 || !(std::isinf(lastTime) && lastTime > 0.0f))
        return RefuseClip(problem, "the streamed data does not end with a frame at +infinity");
    return true;
}

bool DenseIsValid(const DenseClip& clip, core::string* problem)
{
    if (clip.m_CurveCount == 0)
        return true;
    if (clip.m_FrameCount <= 0)
        return RefuseClip(problem, "its dense curves have no frame");
    const uint64_t needed = uint64_t(clip.m_FrameCount) * clip.m_CurveCount;
    if (clip.m_SampleArraySize < needed || clip.m_SampleArray.IsNull())
        return RefuseClip(problem, "its dense sample array is shorter than frames x curves");
    return true;
}
}

bool ClipIsValid(const Clip& clip, core::string* problem)
{
    // Summed in 64 bits, since three 32-bit counts could wrap to a small total.
    const uint64_t curves = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
    if (curves > uint64_t(INT32_MAX))
        return RefuseClip(problem, "it has more curves than can be indexed");
    if (clip.m_ConstantClip.dataSize != 0 && clip.m_ConstantClip.data.IsNull())
        return RefuseClip(problem, "its constant values are missing");
    return StreamIsValid(clip.m_StreamedClip, problem) && DenseIsValid(clip.m_DenseClip, problem);
}
