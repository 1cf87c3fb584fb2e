/*
 * Creates, resets, converts, copies and frees the shared block of line settings. A new block
 * carries one reference for its creator, and the last Release deletes it under the label it was
 * made with. The constructor sets the curve and gradient modes once and leaves the other settings
 * to Reset. Before any write, the holder goes through MakeUniqueLineParameters, which clones a
 * block that others still read.
 */
#include "Runtime/Graphics/Lines/LineParameters.h"
#include <algorithm>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
int32_t ClampExtraVertices(int32_t count)
{
    return std::clamp(count, int32_t(0), kMaxLineExtraVertices);
}

void SetSingleWidthKey(AnimationCurve& curve, float value)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
    AnimationCurve::KeyframeType key;
    key.time = 0.0f;
    key.value = value;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    curve.AddKey(key);
}

void SetTwoColorGradient(Gradient& gradient, const ColorRGBAf& start, const ColorRGBAf& end)
{
    const GradientColorKey colors[2] = {{start, 0.0f}, {end, 1.0f}};
    const GradientAlphaKey alphas[2] = {{start.a, 0.0f}, {end.a, 1.0f}};
    gradient.SetColorKeys(colors, 2);
    gradient.SetAlphaKeys(alphas, 2);
}
}

LineParameters::LineParameters(MemLabelIdentifier label)
    : memLabel(label)
    , refCount(1)
{
    widthCurve.SetInfinityCodes(AnimationCurve::kWrapClamp, AnimationCurve::kWrapClamp);
    widthCurve.SetRotationOrder(AnimationCurve::kDefaultRotationOrder);
    colorGradient.SetMode(kGradientModeBlend);
    Reset();
}

LineParameters* LineParameters::Create(MemLabelIdentifier label)
{
    return TOVAN_NEW_ALIGNED(LineParameters, label, 16)(label);
}

LineParameters* LineParameters::Retain()
{
    // Relaxed order is enough, since the caller already holds a reference and the block cannot be
    // freed meanwhile.
    refCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void LineParameters::Release()
{
    // The release orders this holder's reads before the freeing thread's destruction.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, memLabel);
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    SetSingleWidthKey(widthCurve, 1.0f);
    SetTwoColorGradient(colorGradient, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1));
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = kLineTextureStretch;
    generateLightingData = 0;
}

void LineParameters::ApplyConsistencyRule()
{
    numCornerVertices = ClampExtraVertices(numCornerVertices);
    numCapVertices = ClampExtraVertices(numCapVertices);
    // NaN fails this comparison and becomes 0, whereas std::max with the multiplier first would
    // return the NaN.
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
}

void LineParameters::ConvertStartEndForm(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor)
{
    const float larger = startWidth == endWidth ? startWidth : std::max(startWidth, endWidth);
    // The multiplier is the larger width but at least 1, so the divisions below never meet zero.
    // Widths 4 and 2 give multiplier 4 with keys 1 and 0.5; widths 0.5 and 0.2 give multiplier 1
    // and are stored unchanged.
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve.RemoveKeys(0, widthCurve.GetKeyCount());
    AnimationCurve::KeyframeType key;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    key.time = 0.0f;
    key.value = startWidth / widthMultiplier;
    widthCurve.AddKey(key);
    key.time = 1.0f;
    key.value = endWidth / widthMultiplier;
    widthCurve.AddKey(key);
    SetTwoColorGradient(colorGradient, ColorRGBAf(startColor), ColorRGBAf(endColor));
}

LineParameters* LineParameters::Clone(LineParameters* source)
{
    LineParameters* copy = TOVAN_NEW_ALIGNED(LineParameters, source->memLabel, 16)(source->memLabel);
    // Copied field by field because the count must start at 1 in the copy; a setting added to the
    // struct has to be added here as well.
    copy->widthMultiplier = source->widthMultiplier;
    copy->widthCurve = source->widthCurve;
    copy->colorGradient = source->colorGradient;
    copy->numCornerVertices = source->numCornerVertices;
    copy->numCapVertices = source->numCapVertices;
    copy->alignment = source->alignment;
    copy->textureMode = source->textureMode;
    copy->generateLightingData = source->generateLightingData;
    // Comes last, since the jobs may have finished by now and this release may free the source.
    source->Release();
    return copy;
}

LineParameters& MakeUniqueLineParameters(LineParameters*& block)
{
    // The acquire pairs with the decrement in Release: seeing 1 means the reads of finished jobs
    // are over before the holder writes.
    if (block->refCount.load(std::memory_order_acquire) != 1)
        block = LineParameters::Clone(block);
    return *block;
}
