/*
 * Adds weighted blend-shape deltas along two paths that share one frame selection and one strength
 * rule. The whole-mesh path copies the source vertices into scratch and walks each selected
 * frame's sparse entries, writing at byte offsets taken from the record. The sampled path works
 * the other way round: for four given vertex indices it searches each selected frame for a
 * matching entry. Both accumulate, so the frames of several channels sum on the same vertex.
 */
#include "Runtime/Graphics/Skinning/BlendShapeApply.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Skinning/SkinningInfo.h"

namespace
{
inline void AddScaled(uint8_t* at, const Vector3f& delta, float s)
{
    float* v = reinterpret_cast<float*>(at);
    v[0] += s * delta.x;
    v[1] += s * delta.y;
    v[2] += s * delta.z;
}
}

void ApplyBlendShapeFrame(const SkinningInfo& info, int32_t frameIndex, float strength, uint8_t* scratch)
{
    // A weight of 150 on a single frame with full weight 100 arrives as 1.5 and is applied as 1.
    const float s = BlendShapeFrameStrength(strength);
    if (s == 0.0f)
        return;
    const BlendShapeData& data = *info.blendShapes;
    const MeshBlendShape& frame = data.shapes[frameIndex];
    const BlendShapeVertex* entry = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* end = entry + frame.vertexCount;
    const size_t stride = size_t(info.sourceStride);
    // Tangent deltas need normals as well as tangents, in both the record and the frame.
    const bool tangents = info.hasNormals && info.hasTangents && frame.hasNormals && frame.hasTangents;
    const bool normals = info.hasNormals && frame.hasNormals;
    for (; entry != end; ++entry)
    {
        uint8_t* vertex = scratch + size_t(entry->index) * stride;
        // The position is at offset 0 of the vertex. Three floats are changed per attribute, so a
        // fourth tangent component would keep its value.
        AddScaled(vertex, entry->vertex, s);
        if (normals)
            AddScaled(vertex + info.normalOffset, entry->normal, s);
        if (tangents)
            AddScaled(vertex + info.tangentOffset, entry->tangent, s);
    }
}

void ApplyBlendShapes(const SkinningInfo& info, uint8_t* scratch)
{
    // Starting from the source on each call keeps deltas of an earlier call from piling up.
    std::memcpy(scratch, info.source, size_t(info.sourceStride) * size_t(info.vertexCount));
    ForEachWeightedBlendShapeFrame(*info.blendShapes, info.blendShapeWeights, info.blendShapeCount,
        [&](int32_t frame, float strength) { ApplyBlendShapeFrame(info, frame, strength, scratch); });
}

void ApplyBlendShapeFrameToSampledVertices(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningInfo& info,
                                           const uint32_t vertices[4], float positions[12], float normals[12], float strength)
{
    const float s = BlendShapeFrameStrength(strength);
    if (s == 0.0f)
        return;
    const BlendShapeVertex* first = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* end = first + frame.vertexCount;
    const bool withNormals = info.hasNormals && frame.hasNormals;
    for (int k = 0; k < 4; ++k)
    {
        // The binary search relies on a frame's entries being sorted by ascending vertex index;
        // the whole-mesh path does not need that order.
        const BlendShapeVertex* found = std::lower_bound(first, end, vertices[k],
            [](const BlendShapeVertex& entry, uint32_t index) { return entry.index < index; });
        if (found == end || found->index != vertices[k])
            continue;
        positions[k] += s * found->vertex.x;
        positions[4 + k] += s * found->vertex.y;
        positions[8 + k] += s * found->vertex.z;
        if (withNormals)
        {
            normals[k] += s * found->normal.x;
            normals[4 + k] += s * found->normal.y;
            normals[8 + k] += s * found->normal.z;
        }
    }
}

void ApplyBlendShapesToSampledVertices(const SkinningInfo& info, const uint32_t vertices[4], float positions[12], float normals[12])
{
    const BlendShapeData& data = *info.blendShapes;
    ForEachWeightedBlendShapeFrame(data, info.blendShapeWeights, info.blendShapeCount,
        [&](int32_t frame, float strength) {
            ApplyBlendShapeFrameToSampledVertices(data.shapes[frame], data, info, vertices, positions, normals, strength);
        });
}
