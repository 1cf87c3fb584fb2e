/*
 * Allocates and frees the records needed to sample a clip, and does the sampling. EvaluateClip
 * fills one float array in three adjoining runs, streamed, dense and constant, and SampleClipCurve
 * resolves a single curve number by the same order. The clip is only read while sampling; the
 * changing state sits in the ClipMemory, whose constant count also decides how long the last run
 * is. Memory and output must therefore be sized for the same clip and the same number of curves.
 */
#include "Runtime/Animation/ClipMemory.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

Clip* CreateClip(AnimationAllocator& allocator)
{
    return AnimationNew<Clip>(allocator);
}

// The clip owns these arrays. They go first because their pointers are read from the clip itself.
void DestroyClip(Clip* clip, AnimationAllocator& allocator)
{
    if (clip == nullptr)
        return;
    allocator.Deallocate(clip->m_StreamedClip.data.Get());
    DenseClipFreeSamples(clip->m_DenseClip, allocator);
    allocator.Deallocate(clip->m_ConstantClip.data.Get());
    AnimationDelete(allocator, clip);
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}

namespace
{
// A non-null `stream` wins and builds a cache for that clip; otherwise `source` is dereferenced
// and must not be null.
ClipMemory* NewClipMemory(const StreamedClip* stream, const StreamedClipCache* source, int32_t constantCount, AnimationAllocator& allocator)
{
    ClipMemory* memory = AnimationNew<ClipMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    bool cached = stream != nullptr ? CreateStreamedClipCache(*stream, memory->m_StreamedCache, allocator)
                                    : CopyStreamedClipCache(*source, memory->m_StreamedCache, allocator);
    // Only the record is given back here, since no usable cache came out of the call.
    if (!cached)
    {
        AnimationDelete(allocator, memory);
        return nullptr;
    }
    memory->m_ConstantCount = constantCount;
    return memory;
}
}

ClipMemory* CreateClipMemory(const Clip& clip, AnimationAllocator& allocator)
{
    return NewClipMemory(&clip.m_StreamedClip, nullptr, int32_t(clip.m_ConstantClip.dataSize), allocator);
}

ClipMemory* CreateClipMemoryForCount(const Clip& clip, int32_t n, AnimationAllocator& allocator)
{
    // Summed in 64 bits so that large counts cannot wrap and slip past the check. With 10
    // streamed, 5 dense and 4 constant curves, n may be 15 to 19, and 17 leaves 2 constants to
    // copy.
    const int64_t keyed = int64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    // Fewer would let the samplers write past an output sized n; more would copy constants the
    // clip does not have.
    FAIL_RETURN_VALUE_IF(n < keyed || n > keyed + clip.m_ConstantClip.dataSize, nullptr,
        "A clip memory for %d curves was asked of a clip with %lld keyed and %u constant curves.",
        n, (long long)keyed, clip.m_ConstantClip.dataSize);
    return NewClipMemory(&clip.m_StreamedClip, nullptr, int32_t(n - keyed), allocator);
}

ClipMemory* CopyClipMemory(const ClipMemory& memory, AnimationAllocator& allocator)
{
    return NewClipMemory(nullptr, &memory.m_StreamedCache, memory.m_ConstantCount, allocator);
}

void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyStreamedClipCache(memory->m_StreamedCache, allocator);
    AnimationDelete(allocator, memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator)
{
    return CreateClipOutputForCount(GetClipCurveCount(clip), allocator);
}

// For n of 0 the record comes back with null m_Values, which is a success; a null record is the
// failure.
ClipOutput* CreateClipOutputForCount(uint32_t n, AnimationAllocator& allocator)
{
    ClipOutput* output = AnimationNew<ClipOutput>(allocator);
    if (output == nullptr || n == 0)
        return output;
    void* values = allocator.Allocate(sizeof(float) * size_t(n), alignof(float));
    if (values == nullptr)
    {
        AnimationDelete(allocator, output);
        return nullptr;
    }
    // Values read before the first evaluation are 0 rather than leftover memory.
    std::memset(values, 0, sizeof(float) * size_t(n));
    output->m_Values = static_cast<float*>(values);
    return output;
}

void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    AnimationDelete(allocator, output);
}

// The output must hold streamed + dense + m_ConstantCount floats, as no size is stored to check
// against.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* values = output.m_Values;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (streamed != 0)
        StreamedClipSampleAll(clip.m_StreamedClip, memory.m_StreamedCache, values, time);
    // With 10 streamed and 5 dense curves, the dense run starts at 10 and the constants at 15.
    if (dense != 0)
        DenseClipSampleAll(clip.m_DenseClip, values + streamed, time);
    // The length comes from the memory and not from the clip, so a memory made for fewer curves
    // stops within its shorter output.
    if (memory.m_ConstantCount > 0)
        std::memcpy(values + streamed + dense, clip.m_ConstantClip.data.Get(), sizeof(float) * size_t(memory.m_ConstantCount));
}

// The caller keeps `curve` between 0 and the curve count. With 10 streamed and 5 dense curves,
// curve 12 is dense curve 2 and curve 16 is constant 1, read straight from the clip whatever the
// memory's constant count.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curve)
{
    const int32_t streamed = int32_t(clip.m_StreamedClip.curveCount);
    const int32_t dense = int32_t(clip.m_DenseClip.m_CurveCount);
    if (curve < streamed)
        return StreamedClipSampleCurve(clip.m_StreamedClip, memory.m_StreamedCache, curve, time);
    if (curve - streamed < dense)
        return DenseClipSampleCurve(clip.m_DenseClip, curve - streamed, time);
    return clip.m_ConstantClip.data[size_t(curve - streamed - dense)];
}
