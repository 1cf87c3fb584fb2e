// Filling a dense clip from curves: the frame count of a time range, and one column per curve
// component sampled at every frame.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The frame count of (end - begin) x rate: rounded up for non-negative products, one more for
// the frame at the end. 0 when the product is not finite or no int can hold the count.
int64_t DenseFrameCount(float begin, float end, float sampleRate)
{
    const float product = (end - begin) * sampleRate;
    if (!std::isfinite(product))
        return 0;
    // The added constant is the largest float below 1, so the truncating cast further down rounds
    // up: a product of 2.5 becomes 3.5, is cut to 3, and the extra end frame makes 4.
    const float rounded = product >= 0.0f ? product + 0.99999994f : product;
    // Tested before the cast because converting a float that int64_t cannot hold is undefined. The
    // result is one past the limit, which Init rejects even when there are no curves.
    if (std::fabs(rounded) >= float(DenseClip::kMaxSampleCount))
        return int64_t(DenseClip::kMaxSampleCount) + 1;
    const int64_t frames = int64_t(rounded) + 1;
    // A zero or negative product still gives two frames: -3.5 is cut to -3, plus one is -2, raised
    // to 2.
    return frames < 2 ? 2 : frames;
}

template<class T, class Store>
void SampleColumn(DenseClip& clip, AnimationCurveTpl<T>& curve, Store&& store)
{
    float* samples = clip.m_SampleArray.Get();
    if (samples == nullptr)
        return;
    for (int32_t i = 0; i < clip.m_FrameCount; ++i)
    {
        // The time comes from the frame index, so rounding errors do not add up; from 1 s at 30
        // samples per second, frame 15 is at 1.5 s.
        const T value = curve.EvaluateClamp(clip.m_BeginTime + float(i) / clip.m_SampleRate);
        // Frames lie one after another, so with 3 curves frame 2 starts at sample 6.
        store(samples + size_t(i) * clip.m_CurveCount, value);
    }
}
}

bool DenseClip::Init(int32_t curveCount, AnimationAllocator& allocator, float begin, float end, float sampleRate)
{
    m_CurveCount = curveCount > 0 ? uint32_t(curveCount) : 0;
    m_SampleRate = sampleRate;
    m_BeginTime = begin;
    // These values remain when a check or the allocation below fails: two frames and a null array,
    // on which SampleColumn returns at once.
    m_FrameCount = 2;
    m_SampleArraySize = 0;
    m_SampleArray.Set(nullptr);
    const int64_t frames = DenseFrameCount(begin, end, sampleRate);
    const uint64_t samples = uint64_t(frames) * m_CurveCount;
    if (frames == 0 || frames > int64_t(kMaxSampleCount) || samples > kMaxSampleCount)
    {
        ErrorStringFormat("A dense clip of %u curves from %g to %g s at %g samples per second cannot be sampled: its frame count is not a "
                          "usable number.",
            m_CurveCount, begin, end, sampleRate);
        return false;
    }
    if (samples == 0)
    {
        m_FrameCount = int32_t(frames);
        return true;
    }
    float* block = static_cast<float*>(allocator.Allocate(size_t(samples) * sizeof(float), alignof(float)));
    if (block == nullptr)
        return false;
    // Columns that no curve is sampled into read as zero.
    std::memset(block, 0, size_t(samples) * sizeof(float));
    m_FrameCount = int32_t(frames);
    m_SampleArray.Set(block);
    m_SampleArraySize = uint32_t(samples);
    return true;
}

void DenseClip::SampleFloatCurve(int32_t column, AnimationCurve& curve)
{
    SampleColumn(*this, curve, [column](float* frame, float value) { frame[column] = value; });
}

// Writes three neighbouring columns without a range check, so column + 2 must be below
// m_CurveCount.
void DenseClip::SampleVectorCurve(int32_t column, AnimationCurveVec3& curve)
{
    SampleColumn(*this, curve, [column](float* frame, const Vector3f& value) {
        frame[column] = value.x;
        frame[column + 1] = value.y;
        frame[column + 2] = value.z;
    });
}

void DenseClip::SampleQuaternionCurve(int32_t column, AnimationCurveQuat& curve)
{
    SampleColumn(*this, curve, [column](float* frame, const Quaternionf& value) {
        frame[column] = value.x;
        frame[column + 1] = value.y;
        frame[column + 2] = value.z;
        frame[column + 3] = value.w;
    });
}
