#pragma once
// Blend shapes added to vertices before skinning: every channel whose weight is above 1e-4 applies
// the one or two frames around its weight, each at a strength in (1e-4, 1].
#include <cstdint>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"

struct SkinningInfo;

const float kBlendShapeWeightEpsilon = 1e-4f;

// Calls applyFrame(frameIndex, strength) for the frames that `weights` select. A channel weight
// below the first frame's full weight (or a single frame) scales that frame; otherwise the two
// frames whose full weights enclose it share it linearly. Two frames of the same full weight are
// a step: the upper one applies at full strength, so damaged data never divides by zero.
template<class ApplyFrame>
void ForEachWeightedBlendShapeFrame(const BlendShapeData& data, const float* weights, int32_t channelCount, ApplyFrame&& applyFrame)
{
    const int32_t channels = channelCount < int32_t(data.channels.size()) ? channelCount : int32_t(data.channels.size());
    for (int32_t i = 0; i < channels; ++i)
    {
        const float w = weights[i];
        const MeshBlendShapeChannel& channel = data.channels[i];
        if (!(w > kBlendShapeWeightEpsilon) || channel.frameCount <= 0)
            continue;
        const int32_t f = channel.frameIndex;
        const int32_t n = channel.frameCount;
        const float* full = data.fullWeights.data() + f;
        if (full[0] > w || n == 1)
        {
            applyFrame(f, w / full[0]);
            continue;
        }
        int32_t j = 0;
        while (j < n - 2 && w > full[j + 1])
            ++j;
        const float span = full[j + 1] - full[j];
        const float t = span > 0.0f ? (w - full[j]) / span : 1.0f;
        applyFrame(f + j, 1.0f - t);
        applyFrame(f + j + 1, t);
    }
}

// The strength a frame is applied with, or 0 when it adds nothing (NaN included).
inline float BlendShapeFrameStrength(float strength)
{
    if (!(strength > kBlendShapeWeightEpsilon))
        return 0.0f;
    return strength < 1.0f ? strength : 1.0f;
}

// Copies the record's source vertices into `scratch` (source stride x vertex count bytes) and adds
// its active blend-shape channels there.
void ApplyBlendShapes(const SkinningInfo& info, uint8_t* scratch);
// Adds one frame at `strength` to the vertices in `scratch`.
void ApplyBlendShapeFrame(const SkinningInfo& info, int32_t frameIndex, float strength, uint8_t* scratch);

// Adds the record's active blend shapes to four sampled vertices held component-wise (x[4], y[4],
// z[4]); normals only when the record has normals. A vertex sampled twice gets each delta twice.
void ApplyBlendShapesToSampledVertices(const SkinningInfo& info, const uint32_t vertices[4], float positions[12], float normals[12]);
void ApplyBlendShapeFrameToSampledVertices(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningInfo& info,
                                           const uint32_t vertices[4], float positions[12], float normals[12], float strength);
