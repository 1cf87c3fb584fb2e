/*
 * Turns animation curves into cubic segments and packs them into one stream of 32-bit words. A
 * caller creates a builder, adds curves in whatever order suits it, builds the clip and then
 * destroys the builder. The add functions only append to the builder's shared key list; sorting by
 * time and grouping into frames wait until BuildStreamedClip. The packed words live in memory from
 * the caller's allocator, so the clip does not depend on the builder once it is built.
 */
#include "Runtime/Animation/StreamedClipBuilder.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Finite on purpose: a constant segment multiplies its zero coefficients by t - time, and with a
// start of -infinity that would be 0 * infinity, which is NaN.
constexpr float kBeforeFirstKey = -std::numeric_limits<float>::max();

inline int ChannelCountOfValue(float) { return 1; }
inline int ChannelCountOfValue(const Vector3f&) { return 3; }
inline int ChannelCountOfValue(const Quaternionf&) { return 4; }
inline float Channel(float v, int) { return v; }
// Indexing from x relies on the components lying next to each other as floats in channel order.
inline float Channel(const Vector3f& v, int i) { return (&v.x)[i]; }
inline float Channel(const Quaternionf& q, int i) { return (&q.x)[i]; }

void AppendConstant(StreamedClipBuilder& builder, float time, int32_t curve, float value)
{
    builder.keys.push_back(StreamedSegmentKey{time, curve, 0.0f, 0.0f, 0.0f, value});
}

// The curve's keys without those at a NaN time (one warning for the curve when it had any).
template<class T>
AnimationCurveTpl<T> WithoutNaNTimes(const AnimationCurveTpl<T>& curve, int32_t firstCurveIndex)
{
    // Works on a copy, so the caller's curve stays as it was. Valid keys move down in order: times
    // 0, NaN, 1 become 0, 1 and out ends at 2.
    AnimationCurveTpl<T> kept(curve);
    typename AnimationCurveTpl<T>::Keyframes& keys = kept.GetKeys();
    size_t out = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (!std::isnan(keys[i].time))
            keys[out++] = keys[i];
    if (out != keys.size())
    {
        WarningStringFormat("Curve %d of a streamed clip has %zu keys without a valid time; they are left out.", firstCurveIndex,
            keys.size() - out);
        keys.resize_initialized(out);
        kept.InvalidateCache();
    }
    return kept;
}

// With k channels and n usable keys this appends k * (n + 1) segments, or k * n when the first key
// sits at the lowest float. A three-channel curve with 2 keys gives 9. Channel c goes to curve
// index first + c, so the caller must keep that index range free for this curve.
template<class T>
void AddCurve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveTpl<T>& source)
{
    const AnimationCurveTpl<T> curve = WithoutNaNTimes(source, first);
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    const int channels = ChannelCountOfValue(curve.GetKey(0).value);
    // A second segment with the same time and curve index would tie in the sort, which leaves the
    // order of ties open.
    if (curve.GetKey(0).time != kBeforeFirstKey)
        for (int c = 0; c < channels; ++c)
            AppendConstant(builder, kBeforeFirstKey, first + c, Channel(curve.GetKey(0).value, c));
    for (int j = 0; j + 1 < count; ++j)
    {
        typename AnimationCurveTpl<T>::Cache cache;
        curve.CalculateCacheData(cache, j, j + 1, 0.0f);
        for (int c = 0; c < channels; ++c)
            builder.keys.push_back(StreamedSegmentKey{cache.startTime, first + c, Channel(cache.coefficients[0], c),
                Channel(cache.coefficients[1], c), Channel(cache.coefficients[2], c), Channel(cache.coefficients[3], c)});
    }
    // Without this segment the last cubic would go on being evaluated past the last key instead of
    // holding its value.
    const auto& last = curve.GetKey(count - 1);
    for (int c = 0; c < channels; ++c)
        AppendConstant(builder, last.time, first + c, Channel(last.value, c));
}

void PutWord(dynamic_array<uint8_t>& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize_uninitialized(at + 4);
    std::memcpy(bytes.data() + at, &word, 4);
}
}

StreamedClipBuilder* CreateStreamedClipBuilder(int32_t curveCount, size_t expectedKeyCount)
{
    StreamedClipBuilder* builder = TOVAN_NEW_ALIGNED(StreamedClipBuilder, kMemTempAlloc, 16)();
    // The label is set before reserving, so that the key storage comes from temporary memory too.
    builder->keys.set_memory_label(kMemTempAlloc);
    (void)builder->keys.reserve(expectedKeyCount);
    builder->curveCount = curveCount;
    return builder;
}

void DestroyStreamedClipBuilder(StreamedClipBuilder* builder)
{
    if (builder != nullptr)
        TOVAN_DELETE(builder, kMemTempAlloc);
}

void AddFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve& curve)
{
    AddCurve(builder, curveIndex, curve);
}

void AddVector3Curve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveVec3& curve)
{
    AddCurve(builder, firstCurveIndex, curve);
}

void AddQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveQuat& curve)
{
    AddCurve(builder, firstCurveIndex, curve);
}

void AddSteppedCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const int32_t* values, size_t count)
{
    bool dropped = false;
    // The first time is never read, so a NaN there does no harm. Times 0, 1, NaN with values 5, 7,
    // 9 give 5 from the lowest float and 7 from time 1; the 9 is dropped.
    for (size_t j = 0; j < count; ++j)
    {
        if (j != 0 && std::isnan(times[j]))
        {
            dropped = true;
            continue;
        }
        AppendConstant(builder, j == 0 ? kBeforeFirstKey : times[j], curveIndex, float(values[j]));
    }
    if (dropped)
        WarningStringFormat("Curve %d of a streamed clip has keys without a valid time; they are left out.", curveIndex);
}

void BuildStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, AnimationAllocator& allocator)
{
    dynamic_array<StreamedSegmentKey>& keys = builder.keys;
    // Every key added has an ordered time, so this is a strict weak order.
    std::sort(keys.begin(), keys.end(), [](const StreamedSegmentKey& a, const StreamedSegmentKey& b) {
        // The curve index breaks ties, which puts the segments inside a frame in ascending curve
        // order.
        return a.time != b.time ? a.time < b.time : a.curveIndex < b.curveIndex;
    });
    // The reservation covers the worst case, every key in a frame of its own: 8 bytes of frame
    // header plus 20 bytes of segment.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    (void)bytes.reserve(keys.size() * 28 + 28);
    for (size_t i = 0; i < keys.size();)
    {
        // Sorting has made equal times neighbours, so one forward scan finds the whole frame. Two
        // scalar curves starting at the lowest float share a frame of 2 + 2 * 5 = 12 words.
        size_t end = i;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        PutWord(bytes, std::bit_cast<uint32_t>(keys[i].time));
        PutWord(bytes, uint32_t(end - i));
        for (; i < end; ++i)
        {
            const StreamedSegmentKey& k = keys[i];
            PutWord(bytes, uint32_t(k.curveIndex));
            for (float c : {k.c0, k.c1, k.c2, k.c3})
                PutWord(bytes, std::bit_cast<uint32_t>(c));
        }
    }
    // Written even when there are no keys, so the smallest stream is these two words.
    PutWord(bytes, std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()));
    PutWord(bytes, 0);

    const size_t words = bytes.size() / 4;
    uint32_t* data = static_cast<uint32_t*>(allocator.Allocate(words * 4, 4));
    if (data != nullptr)
        std::memcpy(data, bytes.data(), bytes.size());
    // If the allocation failed, the clip gets a null pointer and size 0 but still its curve count.
    // The size counts words, not bytes.
    clip.data.Set(data);
    clip.dataSize = data != nullptr ? uint32_t(words) : 0;
    clip.curveCount = uint32_t(builder.curveCount);
}
