/*
 * Builds clips from plain test data. AppendCurveSegments turns a curve into polynomial keys,
 * PackStreamedKeys orders the keys of all curves into one word stream, and CreateTestClip copies
 * such a stream, dense samples and constants into memory from the allocator.
 */
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include <algorithm>
#include <bit>
#include <cstring>

// Each frame is its time, its key count and five words per key; a frame without keys at
// endFrameTime closes the stream. Two keys at time 0 and one at 1 take 12 + 7 + 2 = 21 words.
dynamic_array<uint32_t> PackStreamedKeys(const dynamic_array<StreamedKey>& keys, float endFrameTime)
{
    dynamic_array<StreamedKey> sorted(keys);
    // Stable, so keys of equal time keep the order the caller gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const StreamedKey& a, const StreamedKey& b) { return a.time < b.time; });
    dynamic_array<uint32_t> words;
    for (size_t i = 0; i < sorted.size();)
    {
        size_t end = i;
        // Grouping needs exactly equal times; keys that differ even slightly get separate frames.
        while (end < sorted.size() && sorted[end].time == sorted[i].time)
            ++end;
        words.push_back(std::bit_cast<uint32_t>(sorted[i].time));
        words.push_back(uint32_t(end - i));
        for (; i < end; ++i)
        {
            const StreamedKey& k = sorted[i];
            for (uint32_t w : {uint32_t(k.curve), std::bit_cast<uint32_t>(k.c0), std::bit_cast<uint32_t>(k.c1),
                     std::bit_cast<uint32_t>(k.c2), std::bit_cast<uint32_t>(k.c3)})
                words.push_back(w);
        }
    }
    words.push_back(std::bit_cast<uint32_t>(endFrameTime));
    words.push_back(0);
    return words;
}

void AppendCurveSegments(AnimationCurve& curve, int32_t curveIndex, dynamic_array<StreamedKey>& keys)
{
    const int count = curve.GetKeyCount();
    for (int i = 0; i + 1 < count; ++i)
    {
        AnimationCurve::Cache cache;
        // An invalidated cache makes Evaluate work out the segment that begins at this key, whose
        // coefficients are then read from the cache.
        cache.Invalidate();
        curve.Evaluate(curve.GetKey(i).time, &cache);
        const float* c = cache.coefficients;
        keys.push_back({cache.startTime, curveIndex, c[0], c[1], c[2], c[3]});
    }
    // The last key has no segment after it, so it holds its value: zero for the higher terms and
    // the value as the constant. A curve of one key yields just this entry, and an empty curve
    // none.
    if (count > 0)
        keys.push_back({curve.GetKey(count - 1).time, curveIndex, 0.0f, 0.0f, 0.0f, curve.GetKey(count - 1).value});
}

namespace
{
// Empty input gives null and leaves ok alone; a failed allocation clears ok. It is never set back
// to true, so one test after several copies is enough.
template<class T>
T* CopyBlock(const T* source, uint32_t count, AnimationAllocator& allocator, bool& ok)
{
    if (count == 0 || source == nullptr)
        return nullptr;
    T* block = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    ok = ok && block != nullptr;
    if (block != nullptr)
        std::memcpy(block, source, sizeof(T) * count);
    return block;
}
}

Clip* CreateTestClip(const TestClipDefinition& d, AnimationAllocator& allocator)
{
    Clip* clip = CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    bool ok = true;
    clip->m_StreamedClip.data.Set(CopyBlock(d.streamWords, d.streamWordCount, allocator, ok));
    clip->m_StreamedClip.dataSize = d.streamWordCount;
    clip->m_StreamedClip.curveCount = d.streamCurveCount;
    // An explicit sample count wins; otherwise 2 frames of 3 curves give 6 samples.
    const uint32_t samples = d.denseSampleCount != 0 ? d.denseSampleCount : uint32_t(d.denseFrameCount) * d.denseCurveCount;
    clip->m_DenseClip.m_SampleArray.Set(CopyBlock(d.denseSamples, samples, allocator, ok));
    clip->m_DenseClip.m_SampleArraySize = samples;
    clip->m_DenseClip.m_FrameCount = d.denseFrameCount;
    clip->m_DenseClip.m_CurveCount = d.denseCurveCount;
    clip->m_DenseClip.m_SampleRate = d.denseSampleRate;
    clip->m_DenseClip.m_BeginTime = d.denseBeginTime;
    clip->m_ConstantClip.data.Set(CopyBlock(d.constants, d.constantCount, allocator, ok));
    clip->m_ConstantClip.dataSize = d.constantCount;
    // One failed copy discards the whole clip, so the caller gets a complete clip or null.
    if (!ok)
    {
        DestroyClip(clip, allocator);
        return nullptr;
    }
    return clip;
}
