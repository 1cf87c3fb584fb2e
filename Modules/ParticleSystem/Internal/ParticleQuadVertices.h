#pragma once
// A group's finished quads written out as vertex bytes: the default 36-byte vertex, or a custom
// layout's position, normal, colour, per-particle block row and tangent. Used only by the quad
// generator.
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Internal/ParticleQuadRecords.h"

namespace ParticleQuadDetail
{
inline float* Put3(float* out, const float (*values)[4], int lane)
{
    out[0] = values[0][lane];
    out[1] = values[1][lane];
    out[2] = values[2][lane];
    return out + 3;
}

// Writes the first `laneCount` quads of the block in the default layout. The four quads are
// assembled in a small aligned buffer and leave it in 16-byte stores that bypass the cache when
// the region allows: the region is written once and read only by the graphics device.
QUAD_INLINE float* WriteDefaultVertices(const QuadBlock& block, const QuadLanes& lanes, int laneCount, float* out)
{
    alignas(16) float staged[4 * 4 * 9];
    const __m128 colors = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.color)));
    for (int k = 0; k < 4; ++k)
    {
        // Two 4 x 4 transposes turn [axis][lane] into each lane's (x, y, z, nx) and (ny, nz, colour, u).
        __m128 a0 = _mm_load_ps(block.corner[k][0]), a1 = _mm_load_ps(block.corner[k][1]);
        __m128 a2 = _mm_load_ps(block.corner[k][2]), a3 = _mm_load_ps(block.normal[k][0]);
        __m128 b0 = _mm_load_ps(block.normal[k][1]), b1 = _mm_load_ps(block.normal[k][2]);
        __m128 b2 = colors, b3 = _mm_load_ps(block.drawnU[k]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 first[4] = {a0, a1, a2, a3};
        const __m128 second[4] = {b0, b1, b2, b3};
        for (int lane = 0; lane < 4; ++lane)
        {
            float* vertex = staged + lane * 36 + k * 9;
            _mm_storeu_ps(vertex, first[lane]);
            _mm_storeu_ps(vertex + 4, second[lane]);
            vertex[8] = block.drawnV[k][lane];
        }
    }
    const size_t floats = size_t(laneCount) * 36;
    if ((reinterpret_cast<uintptr_t>(out) & 15u) == 0)
        for (size_t i = 0; i < floats; i += 4)
            _mm_stream_ps(out + i, _mm_load_ps(staged + i));
    else
        std::memcpy(out, staged, floats * 4);
    return out + floats;
}

// The custom layout's view of the slot table.
struct CustomLayout
{
    uint8_t* block;
    uint32_t stride;
    bool normal, color, tangent;
    uint8_t* uv;
    uint8_t* uv2;
    uint8_t* cornerIndex;
    uint8_t* center;
    uint8_t* velocity;
    uint8_t* speed;

    uint32_t VertexBytes() const { return 12u + (normal ? 12u : 0u) + (color ? 4u : 0u) + stride + (tangent ? 16u : 0u); }
};

inline void PutRowFloats(uint8_t* slot, uint32_t stride, uint32_t row, const float* values, int count)
{
    if (slot != nullptr)
        std::memcpy(slot + size_t(row) * stride, values, size_t(count) * 4);
}

// A row is a few dozen bytes, a multiple of 4: inline copies beat a library call per vertex.
QUAD_INLINE void CopyRow(uint8_t* out, const uint8_t* row, uint32_t bytes)
{
    uint32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_ps(reinterpret_cast<float*>(out + i), _mm_loadu_ps(reinterpret_cast<const float*>(row + i)));
    for (; i < bytes; i += 4)
        std::memcpy(out + i, row + i, 4);
}

// Row r of the block holds particle firstRow + r.
inline uint8_t* WriteCustomVertices(const CustomLayout& layout, const QuadBlock& block, const QuadLanes& lanes, int laneCount, size_t firstRow, uint8_t* out)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const uint32_t p = uint32_t(lanes.index[lane] - firstRow);
        const float center[3] = {block.center[0][lane], block.center[1][lane], block.center[2][lane]};
        const float velocity[3] = {block.worldVelocity[0][lane], block.worldVelocity[1][lane], block.worldVelocity[2][lane]};
        PutRowFloats(layout.center, layout.stride, p, center, 3);
        PutRowFloats(layout.velocity, layout.stride, p, velocity, 3);
        if (layout.speed != nullptr)
        {
            const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
            PutRowFloats(layout.speed, layout.stride, p, &speed, 1);
        }
        const uint8_t* row = layout.block + size_t(p) * layout.stride;
        for (int k = 0; k < 4; ++k)
        {
            float values[4];
            Put3(values, block.corner[k], lane);
            std::memcpy(out, values, 12);
            out += 12;
            if (layout.normal)
            {
                Put3(values, block.normal[k], lane);
                std::memcpy(out, values, 12);
                out += 12;
            }
            if (layout.color)
            {
                std::memcpy(out, &lanes.color[lane], 4);
                out += 4;
            }
            if (layout.stride != 0)
            {
                // The custom layout keeps each corner's own coordinates: flips apply to the default one.
                const float uv[2] = {block.u[lane][k], block.v[lane][k]};
                const float uv2[2] = {block.u2[lane][k], block.v2[lane][k]};
                const float corner = float(k);
                PutRowFloats(layout.uv, layout.stride, p, uv, 2);
                PutRowFloats(layout.uv2, layout.stride, p, uv2, 2);
                PutRowFloats(layout.cornerIndex, layout.stride, p, &corner, 1);
                CopyRow(out, row, layout.stride);
                out += layout.stride;
            }
            if (layout.tangent)
            {
                Put3(values, block.tangent, lane);
                values[3] = -1.0f;
                std::memcpy(out, values, 16);
                out += 16;
            }
        }
    }
    return out;
}
} // namespace ParticleQuadDetail
