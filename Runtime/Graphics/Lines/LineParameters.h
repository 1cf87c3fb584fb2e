#pragma once
// The drawing settings of a line or trail renderer: width along the line, colour along it, the
// extra vertices that round its corners and ends, which way it faces, how the texture coordinate
// runs and whether lit vertices are written.
//
// Sharing: the block is reference-counted. A holder (the renderer) keeps one reference and each
// geometry job that reads the block keeps one more for its duration. The main thread writes only
// a block it holds alone: every writer first calls MakeUniqueLineParameters, which clones a shared
// block, so a block a job reads never changes under it. Whoever drops the last reference frees it,
// on any thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryLabels.h"

// The most extra vertex pairs a corner or an end may ask for.
const int32_t kMaxLineExtraVertices = 90;

enum LineTextureMode : int32_t
{
    kLineTextureStretch = 0,
    kLineTextureTile = 1,
    kLineTextureDistributePerSegment = 2,
    kLineTextureRepeatPerSegment = 3,
};

struct LineParameters
{
    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    // 0: faces the viewer of the pass; any other value: faces along the renderer's Z axis.
    int32_t alignment;
    int32_t textureMode;
    uint8_t generateLightingData;

    // Reset values, wrap modes clamp on both sides, rotation order 4, blended gradient; count 1.
    static LineParameters* Create(MemLabelIdentifier label);
    // One more reference for the caller (a geometry job).
    LineParameters* Retain();
    // Drops one reference; the last one frees the block.
    void Release();
    // A copy with count 1 under the source's label; drops one reference on the source.
    static LineParameters* Clone(LineParameters* source);

    // Width 1 over the whole line, white and opaque, no extra vertices, facing the viewer,
    // stretched texture, no lighting data. Wrap modes, rotation order and gradient mode stay.
    void Reset();
    // Corner and cap counts into 0..90, the multiplier not below 0 (NaN becomes 0).
    void ApplyConsistencyRule();

    DECLARE_SERIALIZE_NO_PPTR(LineParameters)

    // The older form held a start and an end width and colour; turns them into the curve,
    // multiplier and gradient of the current form.
    void ConvertStartEndForm(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor);

private:
    explicit LineParameters(MemLabelIdentifier label);
};

// The holder's block made writable: a shared block is replaced by a copy with count 1 (and the
// holder's reference on the old one dropped).
LineParameters& MakeUniqueLineParameters(LineParameters*& block);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(widthMultiplier);
    TRANSFER(widthCurve);
    TRANSFER(colorGradient);
    TRANSFER(numCornerVertices);
    TRANSFER(numCapVertices);
    TRANSFER(alignment);
    TRANSFER(textureMode);
    bool lighting = generateLightingData != 0;
    transfer.Transfer(lighting, "generateLightingData");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        generateLightingData = lighting ? 1 : 0;
        if constexpr (requires { transfer.IsOldVersion(1); })
        {
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // Absent parts of the old form read as a width of 1 and white.
                float startWidth = 1.0f;
                float endWidth = 1.0f;
                ColorRGBA32 startColor(255, 255, 255, 255);
                ColorRGBA32 endColor(255, 255, 255, 255);
                transfer.Transfer(startWidth, "startWidth");
                transfer.Transfer(endWidth, "endWidth");
                transfer.Transfer(startColor, "m_StartColor");
                transfer.Transfer(endColor, "m_EndColor");
                ConvertStartEndForm(startWidth, endWidth, startColor, endColor);
            }
        }
    }
}
