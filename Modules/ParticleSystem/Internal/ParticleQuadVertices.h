#pragma once
// A group's finished quads written out as vertex bytes: the default 36-byte vertex, or a custom
// layout's position, normal, colour, per-particle block row and tangent. Used only by the quad
// generator.
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Internal/ParticleQuadRecords.h"

namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
{
inline float* Put3(float* out, const float (*values)[4], int lane)
{
    out[0] = values[0][lane];
    out[1] = values[1][lane];
    out[2] = values[2][lane];
    return out + 3;
}

// The 144 bytes of one particle's four default vertices as nine 16-byte pieces, from each
// corner's (x, y, z, nx) and (ny, nz, colour, u) and its v.
QUAD_INLINE void PackDefaultQuad(const __m128 a[4], const __m128 b[4], const float v[4], __m128 out[9])
{
    const __m128 a1 = _mm_shuffle_ps(a[1], a[1], _MM_SHUFFLE(2, 1, 0, 3));  // (a1.w, a1.x, a1.y, a1.z)
    const __m128 b1 = _mm_shuffle_ps(b[1], b[1], _MM_SHUFFLE(2, 1, 0, 3));
    out[0] = a[0];
    out[1] = b[0];
    out[2] = _mm_move_ss(a1, _mm_set_ss(v[0]));
    out[3] = _mm_move_ss(b1, a1);
    out[4] = _mm_movelh_ps(_mm_unpacklo_ps(b1, _mm_set_ss(v[1])), a[2]);
    out[5] = _mm_shuffle_ps(a[2], b[2], _MM_SHUFFLE(1, 0, 3, 2));
    out[6] = _mm_shuffle_ps(b[2], _mm_unpacklo_ps(_mm_set_ss(v[2]), a[3]), _MM_SHUFFLE(1, 0, 3, 2));
    out[7] = _mm_shuffle_ps(a[3], _mm_shuffle_ps(a[3], b[3], _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1));
    out[8] = _mm_shuffle_ps(b[3], _mm_shuffle_ps(b[3], _mm_set_ss(v[3]), _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1));
}

// Writes the group's first `laneCount` quads in the default layout straight from the corner
// lanes. Each quad leaves in 16-byte stores that bypass the cache when the region allows: the
// region is written once and read only by the graphics device.
QUAD_INLINE float* WriteDefaultVertices(const QuadSetup& s, const QuadCorners& q, const QuadLanes& lanes, const QuadBlock& block, int laneCount, float* out)
{
    const __m128 colors = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.color)));
    __m128 a[4][4], b[4][4];  // [lane][corner]
    for (int k = 0; k < 4; ++k)
    {
        // Two 4 x 4 transposes turn [axis][lane] into each lane's (x, y, z, nx) and (ny, nz, colour, u).
        const V3 normal = s.flatNormal + q.direction[k] * s.normalBend;
        __m128 a0 = q.corner[k].x.v, a1 = q.corner[k].y.v, a2 = q.corner[k].z.v, a3 = normal.x.v;
        __m128 b0 = normal.y.v, b1 = normal.z.v, b2 = colors, b3 = _mm_load_ps(block.drawnU[k]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        a[0][k] = a0, a[1][k] = a1, a[2][k] = a2, a[3][k] = a3;
        b[0][k] = b0, b[1][k] = b1, b[2][k] = b2, b[3][k] = b3;
    }
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 15u) == 0;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const float v[4] = {block.drawnV[0][lane], block.drawnV[1][lane], block.drawnV[2][lane], block.drawnV[3][lane]};
        __m128 pieces[9];
        PackDefaultQuad(a[lane], b[lane], v, pieces);
        for (int i = 0; i < 9; ++i)
        {
            if (aligned)
                _mm_stream_ps(out + 4 * i, pieces[i]);
            else
                _mm_storeu_ps(out + 4 * i, pieces[i]);
        }
        out += 36;
    }
    return out;
}

// The custom layout's view of the slot table: where each value the generator writes sits in a
// block row, or -1 when the list does not hold it.
struct CustomLayout
{
    uint8_t* block;
    uint32_t stride;
    bool normal, color, tangent;
    int32_t uv;
    int32_t uv2;
    int32_t cornerIndex;
    int32_t center;
    int32_t velocity;
    int32_t speed;
    // When set, full groups take their rows from these floats, [float of the row][lane], which
    // hold the group's shared values too, instead of from the block.
    const float (*rowFloats)[4] = nullptr;

    uint32_t VertexBytes() const { return 12u + (normal ? 12u : 0u) + (color ? 4u : 0u) + stride + (tangent ? 16u : 0u); }
};

// The place of a slot of row 0 inside a row.
inline int32_t RowOffset(const uint8_t* block, const uint8_t* slot)
{
    return slot != nullptr ? int32_t(slot - block) : -1;
}

// Writes over the copied row in the vertex: the row itself stays as the writer left it, so the
// next copy never reads bytes that were just stored in smaller pieces.
inline void PutFloats(uint8_t* rowInVertex, int32_t offset, const float* values, int count)
{
    if (offset >= 0)
        std::memcpy(rowInVertex + offset, values, size_t(count) * 4);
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

// CopyRow with the common row sizes written out whole: a row of up to 128 bytes is copied in
// straight-line 16-byte pieces and its last words, without a loop per vertex.
QUAD_INLINE void CopyRowOf(uint8_t* out, const uint8_t* row, uint32_t bytes)
{
    const auto piece = [out, row](uint32_t at) {
        _mm_storeu_ps(reinterpret_cast<float*>(out + at), _mm_loadu_ps(reinterpret_cast<const float*>(row + at)));
    };
    if (bytes > 128)
        return CopyRow(out, row, bytes);
    const uint32_t whole = bytes & ~15u;
    switch (whole >> 4)
    {
        case 8: piece(112); [[fallthrough]];
        case 7: piece(96); [[fallthrough]];
        case 6: piece(80); [[fallthrough]];
        case 5: piece(64); [[fallthrough]];
        case 4: piece(48); [[fallthrough]];
        case 3: piece(32); [[fallthrough]];
        case 2: piece(16); [[fallthrough]];
        case 1: piece(0); [[fallthrough]];
        default: break;
    }
    for (uint32_t i = whole; i < bytes; i += 4)
        std::memcpy(out + i, row + i, 4);
}

// Each lane's (x, y, z, w) from a record kept [axis][lane].
QUAD_INLINE void LaneVectors(const float (*axes)[4], __m128 w, __m128 out[4])
{
    __m128 x = _mm_load_ps(axes[0]), y = _mm_load_ps(axes[1]), z = _mm_load_ps(axes[2]);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// Three floats of `v` at `out`: in one 16-byte store when the vertex goes on after them (its next
// field overwrites the fourth float), else in pieces.
QUAD_INLINE void PutThree(uint8_t* out, __m128 v, bool spill)
{
    if (spill)
        return _mm_storeu_ps(reinterpret_cast<float*>(out), v);
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    std::memcpy(out, values, 12);
}

// The low (second = 0) or high pair of floats of `pairs` at `out`.
QUAD_INLINE void PutPair(uint8_t* out, __m128 pairs, int second)
{
    if (second != 0)
        _mm_storeh_pi(reinterpret_cast<__m64*>(out), pairs);
    else
        _mm_storel_pi(reinterpret_cast<__m64*>(out), pairs);
}

// The longest block row a list can make: every stream at most four floats.
inline constexpr uint32_t kMaxCustomRowBytes = 16u * uint32_t(kMaxParticleVertexStreams);

// Each lane's block row with the values all four of its vertices share (centre, velocity, speed)
// written in, so that a vertex only copies it and adds its corner's own values.
QUAD_INLINE void PrepareSharedRows(const CustomLayout& layout, uint32_t stride, const QuadBlock& block, int laneCount, size_t firstRow,
                                   uint8_t (*shared)[kMaxCustomRowBytes])
{
    const int32_t centerAt = layout.center, velocityAt = layout.velocity, speedAt = layout.speed;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const uint32_t p = uint32_t(block.index[lane] - firstRow);
        CopyRow(shared[lane], layout.block + size_t(p) * stride, stride);
        const float center[3] = {block.center[0][lane], block.center[1][lane], block.center[2][lane]};
        const float velocity[3] = {block.worldVelocity[0][lane], block.worldVelocity[1][lane], block.worldVelocity[2][lane]};
        PutFloats(shared[lane], centerAt, center, 3);
        PutFloats(shared[lane], velocityAt, velocity, 3);
        if (speedAt >= 0)
        {
            const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
            PutFloats(shared[lane], speedAt, &speed, 1);
        }
    }
}

// Row r of the block holds particle firstRow + r. Writes the group's quads to `out` and answers
// their byte count. Made for one set of the streams outside the block (normal, colour, tangent),
// so that a vertex tests only what the block's row holds.
template<bool Normal, bool Color, bool Tangent>
uint32_t WriteCustomVerticesOf(const CustomLayout& layout, const QuadBlock& block, int laneCount, size_t firstRow, uint8_t* out)
{
    const uint32_t vertexBytes = layout.VertexBytes();
    // Held in locals: the vertex stores go through byte pointers and would otherwise make every
    // field be read again after each of them. No list makes a longer row than the shared rows hold.
    const uint32_t stride = layout.stride < kMaxCustomRowBytes ? layout.stride : kMaxCustomRowBytes;
    const int32_t uvAt = layout.uv, uv2At = layout.uv2, cornerAt = layout.cornerIndex;
    // Three floats go out in one 16-byte store when the vertex goes on after them.
    const bool positionSpills = Normal || Color || Tangent || stride != 0;
    const bool normalSpills = Color || Tangent || stride != 0;
    const bool perCorner = uvAt >= 0 || uv2At >= 0 || cornerAt >= 0;
    __m128 positions[4][4], normals[4][4], tangents[4];  // [corner][lane]
    for (int k = 0; k < 4; ++k)
    {
        LaneVectors(block.corner[k], _mm_setzero_ps(), positions[k]);
        if (Normal)
            LaneVectors(block.normal[k], _mm_setzero_ps(), normals[k]);
    }
    if (Tangent)
        LaneVectors(block.tangent, _mm_set1_ps(-1.0f), tangents);
    // All four lanes' rows are made before the first vertex copies one, so that its stores have
    // reached the cache by then and the copy does not wait on them.
    alignas(16) uint8_t shared[4][kMaxCustomRowBytes];
    if (stride != 0)
        PrepareSharedRows(layout, stride, block, laneCount, firstRow, shared);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        // Corners 0 and 1, then 2 and 3, as (u, v) pairs.
        const __m128 u = _mm_loadu_ps(block.u[lane]), v = _mm_loadu_ps(block.v[lane]);
        const __m128 u2 = _mm_loadu_ps(block.u2[lane]), v2 = _mm_loadu_ps(block.v2[lane]);
        const __m128 uvPairs[2] = {_mm_unpacklo_ps(u, v), _mm_unpackhi_ps(u, v)};
        const __m128 uv2Pairs[2] = {_mm_unpacklo_ps(u2, v2), _mm_unpackhi_ps(u2, v2)};
        // Unrolled, so that each corner's pair and index are known where they are stored.
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            PutThree(out, positions[k][lane], positionSpills);
            out += 12;
            if (Normal)
            {
                PutThree(out, normals[k][lane], normalSpills);
                out += 12;
            }
            if (Color)
            {
                std::memcpy(out, &block.color[lane], 4);
                out += 4;
            }
            if (stride != 0)
            {
                CopyRowOf(out, shared[lane], stride);
                if (perCorner)
                {
                    // The custom layout keeps each corner's own coordinates: flips apply to the default one.
                    if (uvAt >= 0)
                        PutPair(out + uvAt, uvPairs[k >> 1], k & 1);
                    if (uv2At >= 0)
                        PutPair(out + uv2At, uv2Pairs[k >> 1], k & 1);
                    if (cornerAt >= 0)
                    {
                        const float corner = float(k);
                        std::memcpy(out + cornerAt, &corner, 4);
                    }
                }
                out += stride;
            }
            if (Tangent)
            {
                _mm_storeu_ps(reinterpret_cast<float*>(out), tangents[lane]);
                out += 16;
            }
        }
    }
    return vertexBytes * 4u * uint32_t(laneCount);
}

using CustomVertexWriter = uint32_t (*)(const CustomLayout&, const QuadBlock&, int, size_t, uint8_t*);

// Rows the whole-group writer takes: up to this many 16-byte pieces, at least one.
inline constexpr int kMaxRowPieces = 6;

// Whether full groups of rows of `stride` bytes take the whole-group writer.
inline bool TakesWholeGroupWriter(uint32_t stride)
{
    return stride >= 16u && stride <= 16u * uint32_t(kMaxRowPieces);
}

// A row of `stride` bytes (16 to 16 x Pieces) as Pieces 16-byte pieces: the first ones in order,
// the last ending on the row's end, so that it overlaps its neighbour when the row is not a
// multiple of 16 bytes and no piece reaches past the row.
template<int Pieces>
QUAD_INLINE uint32_t RowPieceAt(int i, uint32_t stride)
{
    return i == Pieces - 1 ? stride - 16u : 16u * uint32_t(i);
}

// Three floats of each lane's (x, y, z, -) at `offset` of its row, when the row holds them.
QUAD_INLINE void PutLaneThrees(uint8_t* const rows[4], int32_t offset, const __m128 lanes[4])
{
    if (offset < 0)
        return;
    for (int lane = 0; lane < 4; ++lane)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(rows[lane] + offset), lanes[lane]);
        _mm_store_ss(reinterpret_cast<float*>(rows[lane] + offset + 8), _mm_movehl_ps(lanes[lane], lanes[lane]));
    }
}

// Each lane's block row with the values all four of its vertices share written into it, in
// place: a full group's vertices then copy the rows straight from the block. The rows are the
// call's own scratch and each belongs to one particle, so a row written twice (a padding lane
// repeating a particle) gets the same values again.
QUAD_INLINE void PrepareBlockRowsOfGroup(const CustomLayout& layout, const QuadBlock& block, uint8_t* const rows[4])
{
    __m128 center[4], velocity[4];
    LaneVectors(block.center, _mm_setzero_ps(), center);
    LaneVectors(block.worldVelocity, _mm_setzero_ps(), velocity);
    PutLaneThrees(rows, layout.center, center);
    PutLaneThrees(rows, layout.velocity, velocity);
    if (layout.speed >= 0)
    {
        // The same sums in the same order as one lane at a time: square roots round exactly.
        const __m128 x = _mm_load_ps(block.worldVelocity[0]), y = _mm_load_ps(block.worldVelocity[1]), z = _mm_load_ps(block.worldVelocity[2]);
        alignas(16) float speed[4];
        _mm_store_ps(speed, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z))));
        for (int lane = 0; lane < 4; ++lane)
            std::memcpy(rows[lane] + layout.speed, &speed[lane], 4);
    }
}

// Lanes 2 x pair and 2 x pair + 1 of (a, b, c, d) as (a, b, c, d) per lane: half a transpose.
template<int Pair>
QUAD_INLINE void PairVectors(__m128 a, __m128 b, __m128 c, __m128 d, __m128 out[2])
{
    const __m128 ab = Pair == 0 ? _mm_unpacklo_ps(a, b) : _mm_unpackhi_ps(a, b);
    const __m128 cd = Pair == 0 ? _mm_unpacklo_ps(c, d) : _mm_unpackhi_ps(c, d);
    out[0] = _mm_movelh_ps(ab, cd);
    out[1] = _mm_movehl_ps(cd, ab);
}

// The fixed head of a vertex (position, then the normal and colour when listed) of a pair of
// lanes at corner k, as one or two 16-byte pieces per lane. The second piece, and the first without
// a normal or colour, carries filler past the head that the row's copy overwrites. Made a pair at
// a time, so that a pair's four corners stay in registers while its vertices are written.
template<bool Normal, bool Color, int Pair>
QUAD_INLINE void CornerHeads(const QuadBlock& block, int k, __m128 first[2], __m128 second[2])
{
    const __m128 colors = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(block.color)));
    const __m128 w = Normal ? _mm_load_ps(block.normal[k][0]) : (Color ? colors : _mm_setzero_ps());
    PairVectors<Pair>(_mm_load_ps(block.corner[k][0]), _mm_load_ps(block.corner[k][1]), _mm_load_ps(block.corner[k][2]), w, first);
    if constexpr (Normal)
        PairVectors<Pair>(_mm_load_ps(block.normal[k][1]), _mm_load_ps(block.normal[k][2]), Color ? colors : _mm_setzero_ps(), _mm_setzero_ps(), second);
}

// Where a group's vertices go and what each one holds besides its head and row.
struct GroupVertexPlaces
{
    uint32_t vertexBytes;
    uint32_t stride;
    int32_t uvAt, uv2At, cornerAt;
};

// What a vertex holds of its corner's own in the row: any of the values, the first texture
// coordinates alone, or those alone as the row's first 8 bytes, where no later piece covers them:
// they then go into the first piece in registers rather than in a store of their own.
enum CornerValues
{
    kAnyCornerValues,
    kTexCoordsOnly,
    kLeadingTexCoords,
};

// Whether a row of `stride` bytes in Pieces pieces can take its texture coordinates into its first
// piece: they are its first 8 bytes and the piece after does not reach back over them.
template<int Pieces>
inline bool TakesLeadingTexCoords(uint32_t stride, int32_t uvAt)
{
    return uvAt == 0 && (Pieces == 1 || RowPieceAt<Pieces>(1, stride) >= 8u);
}

// Two neighbouring 16-byte pieces, in one store where the build has 32-byte ones: fewer stores
// for each output line to wait behind.
QUAD_INLINE void StorePiecePair(uint8_t* out, __m128 low, __m128 high)
{
#if defined(PARTICLE_QUAD_AVX2) || defined(__AVX__)
    _mm256_storeu_ps(reinterpret_cast<float*>(out), _mm256_set_m128(high, low));
#else
    _mm_storeu_ps(reinterpret_cast<float*>(out), low);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 16), high);
#endif
}

// A row's Pieces pieces, in order: every piece but the last follows the one before it, so those
// go out in pairs; the last ends on the row's end.
template<int Pieces>
QUAD_INLINE void StoreRowPieces(uint8_t* out, const __m128* pieces, uint32_t stride)
{
    int i = 0;
    for (; i + 2 < Pieces; i += 2)
        StorePiecePair(out + 16 * i, pieces[i], pieces[i + 1]);
    for (; i < Pieces; ++i)
        _mm_storeu_ps(reinterpret_cast<float*>(out + RowPieceAt<Pieces>(i, stride)), pieces[i]);
}

// Lanes 2 x Pair and 2 x Pair + 1 of a group, lane by lane and corner by corner, so that the region
// fills in order. `pairRows` holds the pair's rows as their Pieces pieces.
template<bool Normal, bool Color, bool Tangent, int Pieces, int Corners, int Pair>
QUAD_INLINE uint8_t* WriteLanePair(const GroupVertexPlaces& places, const QuadBlock& block, const __m128 (*pairRows)[Pieces], const __m128* tangents, uint8_t* out)
{
    const uint32_t headBytes = 12u + (Normal ? 12u : 0u) + (Color ? 4u : 0u);
    const uint32_t stride = places.stride;
    __m128 first[4][2], second[4][2];  // [corner][lane of the pair]
    for (int k = 0; k < 4; ++k)
        CornerHeads<Normal, Color, Pair>(block, k, first[k], second[k]);
    for (int half = 0; half < 2; ++half)
    {
        const int lane = 2 * Pair + half;
        const __m128* row = pairRows[half];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            if (Normal)
                StorePiecePair(out, first[k][half], second[k][half]);
            else
                _mm_storeu_ps(reinterpret_cast<float*>(out), first[k][half]);
            uint8_t* rowInVertex = out + headBytes;
            // The custom layout keeps each corner's own coordinates: flips apply to the default one.
            if constexpr (Corners == kLeadingTexCoords)
            {
                __m128 pieces[Pieces];
                for (int i = 0; i < Pieces; ++i)
                    pieces[i] = row[i];
                pieces[0] = _mm_loadl_pi(pieces[0], reinterpret_cast<const __m64*>(block.uvPairs[lane][k]));
                StoreRowPieces<Pieces>(rowInVertex, pieces, stride);
            }
            else
                StoreRowPieces<Pieces>(rowInVertex, row, stride);
            if (Corners == kTexCoordsOnly || (Corners == kAnyCornerValues && places.uvAt >= 0))
                std::memcpy(rowInVertex + places.uvAt, block.uvPairs[lane][k], 8);
            if (Corners == kAnyCornerValues && places.uv2At >= 0)
                std::memcpy(rowInVertex + places.uv2At, block.uv2Pairs[lane][k], 8);
            if (Corners == kAnyCornerValues && places.cornerAt >= 0)
            {
                const float corner = float(k);
                std::memcpy(rowInVertex + places.cornerAt, &corner, 4);
            }
            if (Tangent)
                _mm_storeu_ps(reinterpret_cast<float*>(rowInVertex + stride), tangents[lane]);
            out += places.vertexBytes;
        }
    }
    return out;
}

// The rows of lanes 2 x Pair and 2 x Pair + 1 as their pieces, from the block rows.
template<int Pieces, int Pair>
QUAD_INLINE void LoadPairRows(uint8_t* const rows[4], uint32_t stride, __m128 pairRows[2][Pieces])
{
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < Pieces; ++i)
            pairRows[half][i] = _mm_loadu_ps(reinterpret_cast<const float*>(rows[2 * Pair + half] + RowPieceAt<Pieces>(i, stride)));
}

template<bool Normal, bool Color, bool Tangent, int Pieces, int Corners>
QUAD_INLINE void WriteGroupLanes(const GroupVertexPlaces& places, const QuadBlock& block, uint8_t* const rows[4], const __m128* tangents, uint8_t* out)
{
    __m128 pairRows[2][Pieces];
    LoadPairRows<Pieces, 0>(rows, places.stride, pairRows);
    out = WriteLanePair<Normal, Color, Tangent, Pieces, Corners, 0>(places, block, pairRows, tangents, out);
    LoadPairRows<Pieces, 1>(rows, places.stride, pairRows);
    WriteLanePair<Normal, Color, Tangent, Pieces, Corners, 1>(places, block, pairRows, tangents, out);
}

// The same with every lane's row made from the group's row floats, kept [float][lane]: each
// piece of the four rows is one transpose, and no row goes through memory.
template<bool Normal, bool Color, bool Tangent, int Pieces, int Corners>
QUAD_INLINE void WriteGroupLanesFromFloats(const GroupVertexPlaces& places, const QuadBlock& block, const float (*rowFloats)[4], const __m128* tangents,
                                           uint8_t* out)
{
    __m128 laneRows[4][Pieces];
    for (int i = 0; i < Pieces; ++i)
    {
        const float(*piece)[4] = rowFloats + RowPieceAt<Pieces>(i, places.stride) / 4u;
        __m128 a = _mm_load_ps(piece[0]), b = _mm_load_ps(piece[1]), c = _mm_load_ps(piece[2]), d = _mm_load_ps(piece[3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        laneRows[0][i] = a, laneRows[1][i] = b, laneRows[2][i] = c, laneRows[3][i] = d;
    }
    out = WriteLanePair<Normal, Color, Tangent, Pieces, Corners, 0>(places, block, laneRows, tangents, out);
    WriteLanePair<Normal, Color, Tangent, Pieces, Corners, 1>(places, block, laneRows + 2, tangents, out);
}

// The group's lanes from the row floats when there are any, else from the block rows.
template<bool Normal, bool Color, bool Tangent, int Pieces, int Corners>
QUAD_INLINE void WriteGroupLanesOf(const CustomLayout& layout, const GroupVertexPlaces& places, const QuadBlock& block, uint8_t* const rows[4],
                                   const __m128* tangents, uint8_t* out)
{
    if (layout.rowFloats != nullptr)
        WriteGroupLanesFromFloats<Normal, Color, Tangent, Pieces, Corners>(places, block, layout.rowFloats, tangents, out);
    else
        WriteGroupLanes<Normal, Color, Tangent, Pieces, Corners>(places, block, rows, tangents, out);
}

// WriteCustomVerticesOf for a whole group whose row is 16 to 16 x Pieces bytes: a vertex is its
// head, the row's Pieces 16-byte pieces from the lane's row (neighbouring pieces in one store
// where the build has 32-byte stores), the corner's own values and the tangent, with no size
// tests or copy loops per vertex. A group of fewer lanes goes to the general writer.
template<bool Normal, bool Color, bool Tangent, int Pieces>
uint32_t WriteCustomGroupOf(const CustomLayout& layout, const QuadBlock& block, int laneCount, size_t firstRow, uint8_t* out)
{
    if (laneCount != 4)
        return WriteCustomVerticesOf<Normal, Color, Tangent>(layout, block, laneCount, firstRow, out);
    const uint32_t vertexBytes = layout.VertexBytes();
    const uint32_t stride = layout.stride;
    const int32_t uvAt = layout.uv, uv2At = layout.uv2, cornerAt = layout.cornerIndex;
    __m128 tangents[4];
    if (Tangent)
        LaneVectors(block.tangent, _mm_set1_ps(-1.0f), tangents);
    const GroupVertexPlaces places{vertexBytes, stride, uvAt, uv2At, cornerAt};
    uint8_t* rows[4] = {};
    if (layout.rowFloats == nullptr)
    {
        for (int lane = 0; lane < 4; ++lane)
            rows[lane] = layout.block + size_t(block.index[lane] - firstRow) * stride;
        PrepareBlockRowsOfGroup(layout, block, rows);
    }
    // Texture coordinates alone are the common case: their vertices test no other place.
    if (uvAt < 0 || uv2At >= 0 || cornerAt >= 0)
        WriteGroupLanesOf<Normal, Color, Tangent, Pieces, kAnyCornerValues>(layout, places, block, rows, tangents, out);
    else if (TakesLeadingTexCoords<Pieces>(stride, uvAt))
        WriteGroupLanesOf<Normal, Color, Tangent, Pieces, kLeadingTexCoords>(layout, places, block, rows, tangents, out);
    else
        WriteGroupLanesOf<Normal, Color, Tangent, Pieces, kTexCoordsOnly>(layout, places, block, rows, tangents, out);
    return vertexBytes * 16u;
}

// The lane values a streamed quad takes besides the block's and the row floats': each corner's own
// coordinates and index, and the tangent's w, every one as [corner][lane].
struct CornerLaneValues
{
    alignas(16) float u[2][4][4];  // [set][corner][lane]
    alignas(16) float v[2][4][4];
    alignas(16) float cornerIndex[4][4];
    alignas(16) float tangentW[4];
};

// The group's own coordinates, [lane][corner] in the block, as the lanes of each corner.
QUAD_INLINE void TransposeCornerTexCoords(const QuadBlock& block, CornerLaneValues& corners)
{
    const float(*sets[2][2])[4] = {{block.u, block.v}, {block.u2, block.v2}};
    float(*lanes[2][2])[4][4] = {{&corners.u[0], &corners.v[0]}, {&corners.u[1], &corners.v[1]}};
    for (int set = 0; set < 2; ++set)
        for (int axis = 0; axis < 2; ++axis)
        {
            const float(*from)[4] = sets[set][axis];
            __m128 a = _mm_loadu_ps(from[0]), b = _mm_loadu_ps(from[1]), c = _mm_loadu_ps(from[2]), d = _mm_loadu_ps(from[3]);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            float(*to)[4] = *lanes[set][axis];
            _mm_store_ps(to[0], a), _mm_store_ps(to[1], b), _mm_store_ps(to[2], c), _mm_store_ps(to[3], d);
        }
}

// The most 16-byte pieces of a quad the whole-group writer's rows make: four vertices of the longest
// head, row and tangent.
inline constexpr int kMaxStreamedQuadPieces = (12 + 12 + 4 + 16 * kMaxRowPieces + 16) / 4;

// Four vertices of a multiple of 4 bytes make a quad of whole 16-byte pieces, and every lane's quad
// has the same layout: piece i of the four lanes' quads is one transpose of the four lane vectors
// its floats come from. Made once per call, from the layout and the places the group's values are
// kept in for the whole call.
struct StreamedQuadPlan
{
    int pieces = 0;
    uint32_t quadFloats = 0;
    // One row past the last piece, for a pair of pieces that begins at the last one.
    const float* sources[kMaxStreamedQuadPieces + 1][4];
};

// Where float f of corner k's vertex comes from, four lanes at a time: the head, the row with the
// corner's own values over it, then the tangent. The corner's values are looked for in the reverse
// of the order the vertices written one at a time store them in, so that the same one wins.
inline const float* QuadFloatSource(const CustomLayout& layout, const QuadBlock& block, const CornerLaneValues& corners, int k, uint32_t f)
{
    if (f < 3u)
        return block.corner[k][f];
    f -= 3u;
    if (layout.normal)
    {
        if (f < 3u)
            return block.normal[k][f];
        f -= 3u;
    }
    if (layout.color)
    {
        if (f == 0u)
            return reinterpret_cast<const float*>(block.color);
        f -= 1u;
    }
    const uint32_t rowFloats = layout.stride / 4u;
    if (f < rowFloats)
    {
        const int32_t at = int32_t(4u * f);
        if (at == layout.cornerIndex)
            return corners.cornerIndex[k];
        if (layout.uv2 >= 0 && (at == layout.uv2 || at == layout.uv2 + 4))
            return at == layout.uv2 ? corners.u[1][k] : corners.v[1][k];
        if (layout.uv >= 0 && (at == layout.uv || at == layout.uv + 4))
            return at == layout.uv ? corners.u[0][k] : corners.v[0][k];
        return layout.rowFloats[f];
    }
    f -= rowFloats;
    return f < 3u ? block.tangent[f] : corners.tangentW;
}

// Whether a call's quads can be streamed: full groups with their rows (of at least one piece) in
// row floats, a quad short enough for the plan, and an output start on 16 bytes (every quad then
// starts on 16 bytes too).
inline bool TakesStreamedQuads(const CustomLayout& layout, const uint8_t* out)
{
    return layout.rowFloats != nullptr && layout.stride >= 16u && layout.VertexBytes() <= 4u * uint32_t(kMaxStreamedQuadPieces) &&
           (reinterpret_cast<uintptr_t>(out) & 15u) == 0;
}

inline void InitStreamedQuadPlan(StreamedQuadPlan& plan, const CustomLayout& layout, const QuadBlock& block, CornerLaneValues& corners)
{
    for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 4; ++lane)
            corners.cornerIndex[k][lane] = float(k);
    for (int lane = 0; lane < 4; ++lane)
        corners.tangentW[lane] = -1.0f;
    const uint32_t vertexFloats = layout.VertexBytes() / 4u;
    plan.quadFloats = 4u * vertexFloats;
    plan.pieces = int(vertexFloats);
    for (uint32_t j = 0; j < plan.quadFloats; ++j)
        plan.sources[j / 4u][j % 4u] = QuadFloatSource(layout, block, corners, int(j / vertexFloats), j % vertexFloats);
    for (int j = 0; j < 4; ++j)
        plan.sources[plan.pieces][j] = corners.tangentW;
}

// A full group's four quads, piece by piece: each piece of the four lanes is one transpose and
// leaves in 16-byte stores that bypass the cache, as the default layout's do. `out` is on 16 bytes.
QUAD_INLINE void StreamGroupQuads(const StreamedQuadPlan& plan, uint8_t* out)
{
    float* const first = reinterpret_cast<float*>(out);
    const uint32_t quadFloats = plan.quadFloats;
    for (int i = 0; i < plan.pieces; ++i)
    {
        const float* const* from = plan.sources[i];
        __m128 a = _mm_load_ps(from[0]), b = _mm_load_ps(from[1]), c = _mm_load_ps(from[2]), d = _mm_load_ps(from[3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        float* const at = first + 4 * i;
        _mm_stream_ps(at, a);
        _mm_stream_ps(at + quadFloats, b);
        _mm_stream_ps(at + 2u * quadFloats, c);
        _mm_stream_ps(at + 3u * quadFloats, d);
    }
}

// A group's writer is called through a pointer chosen once per call: one copy serves every
// generator instance, and the AVX2 build picks the copy made for the lanes' 32-byte phases.
using StreamedGroupWriter = void (*)(const StreamedQuadPlan&, uint8_t*);

inline void StreamGroupQuadsOutOfLine(const StreamedQuadPlan& plan, uint8_t* out)
{
    StreamGroupQuads(plan, out);
}

#if defined(PARTICLE_QUAD_AVX2)
// Pieces i and i + 1 of the four lanes' quads as each lane's 32 bytes: one transpose of lane vectors
// whose halves are the two pieces' sources.
QUAD_INLINE void TransposePiecePair(const float* const (*sources)[4], int i, __m256 out[4])
{
    __m256 r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(sources[i][j])), _mm_load_ps(sources[i + 1][j]), 1);
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    out[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Stores the pair of pieces i and i + 1 that TransposePiecePair made of each lane, `before` holding
// the pair ahead of it. Bit L of OddLanes says lane L's quad starts 16 bytes past a 32-byte
// boundary: such a lane joins the second half of the pair before with the first of this one, and
// leads with its first piece alone. With Last, piece i + 1 is past the quad when the count is odd.
template<int OddLanes, bool First, bool Last>
QUAD_INLINE void StorePiecePairs(float* first, uint32_t quadFloats, int i, int pieces, const __m256 lanes[4], const __m256 before[4])
{
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane)
    {
        float* const at = first + lane * quadFloats + 4 * i;
        if (((OddLanes >> lane) & 1) == 0)
        {
            if (Last && (pieces & 1) != 0)
                _mm_stream_ps(at, _mm256_castps256_ps128(lanes[lane]));
            else
                _mm256_stream_ps(at, lanes[lane]);
            continue;
        }
        if (First)
            _mm_stream_ps(at, _mm256_castps256_ps128(lanes[lane]));
        else
            _mm256_stream_ps(at - 4, _mm256_permute2f128_ps(before[lane], lanes[lane], 0x21));
        if (Last && (pieces & 1) == 0)
            _mm_stream_ps(at + 4, _mm256_extractf128_ps(lanes[lane], 1));
    }
}

// StreamGroupQuads in 32-byte stores, each on a 32-byte boundary, for the lanes' phases in
// OddLanes. A quad has at least 7 pieces (a position and a row of 16 bytes), so the first and the
// last pair are two.
template<int OddLanes>
void StreamGroupQuadPairs(const StreamedQuadPlan& plan, uint8_t* out)
{
    float* const first = reinterpret_cast<float*>(out);
    const uint32_t quadFloats = plan.quadFloats;
    const int pieces = plan.pieces;
    const int lastPair = (pieces - 1) & ~1;
    __m256 lanes[4], before[4];
    TransposePiecePair(plan.sources, 0, lanes);
    StorePiecePairs<OddLanes, true, false>(first, quadFloats, 0, pieces, lanes, lanes);
    int i = 2;
    for (; i < lastPair; i += 2)
    {
        std::memcpy(before, lanes, sizeof(lanes));
        TransposePiecePair(plan.sources, i, lanes);
        StorePiecePairs<OddLanes, false, false>(first, quadFloats, i, pieces, lanes, before);
    }
    std::memcpy(before, lanes, sizeof(lanes));
    TransposePiecePair(plan.sources, i, lanes);
    StorePiecePairs<OddLanes, false, true>(first, quadFloats, i, pieces, lanes, before);
}
#endif

// The group writer for quads streamed from `out` on: 32-byte stores where the build has them.
inline StreamedGroupWriter SelectStreamedGroupWriter([[maybe_unused]] const StreamedQuadPlan& plan, [[maybe_unused]] const uint8_t* out)
{
#if defined(PARTICLE_QUAD_AVX2)
    // Groups are a multiple of 32 bytes long, so every group has the first one's lane phases.
    const uintptr_t start = reinterpret_cast<uintptr_t>(out) >> 4;
    int oddLanes = 0;
    for (int lane = 0; lane < 4; ++lane)
        oddLanes |= int((start + uintptr_t(lane) * uintptr_t(plan.pieces)) & 1u) << lane;
    switch (oddLanes)
    {
        case 0: return &StreamGroupQuadPairs<0>;
        case 5: return &StreamGroupQuadPairs<5>;
        case 10: return &StreamGroupQuadPairs<10>;
        default: return &StreamGroupQuadPairs<15>;
    }
#else
    return &StreamGroupQuadsOutOfLine;
#endif
}

template<bool Normal, bool Color, bool Tangent>
CustomVertexWriter SelectCustomWriterOf(uint32_t stride)
{
    static constexpr CustomVertexWriter kGroupWriters[kMaxRowPieces] = {
        &WriteCustomGroupOf<Normal, Color, Tangent, 1>, &WriteCustomGroupOf<Normal, Color, Tangent, 2>, &WriteCustomGroupOf<Normal, Color, Tangent, 3>,
        &WriteCustomGroupOf<Normal, Color, Tangent, 4>, &WriteCustomGroupOf<Normal, Color, Tangent, 5>, &WriteCustomGroupOf<Normal, Color, Tangent, 6>,
    };
    // Rows shorter than one piece, or longer than the pieces kept, take the general writer.
    if (!TakesWholeGroupWriter(stride))
        return &WriteCustomVerticesOf<Normal, Color, Tangent>;
    return kGroupWriters[(stride + 15u) / 16u - 1u];
}

// The writer made for the layout's streams outside the block and its row size. Its writers are
// the same for every generator instance: they are compiled once per instruction set, in a unit of
// their own, rather than again with each half of the instances.
CustomVertexWriter SelectCustomVertexWriter(const CustomLayout& layout);

#if defined(PARTICLE_QUAD_WRITERS)
CustomVertexWriter SelectCustomVertexWriter(const CustomLayout& layout)
{
    using Selector = CustomVertexWriter (*)(uint32_t);
    static constexpr Selector kSelectors[8] = {
        &SelectCustomWriterOf<false, false, false>, &SelectCustomWriterOf<false, false, true>, &SelectCustomWriterOf<false, true, false>,
        &SelectCustomWriterOf<false, true, true>,   &SelectCustomWriterOf<true, false, false>, &SelectCustomWriterOf<true, false, true>,
        &SelectCustomWriterOf<true, true, false>,   &SelectCustomWriterOf<true, true, true>,
    };
    return kSelectors[(layout.normal ? 4 : 0) + (layout.color ? 2 : 0) + (layout.tangent ? 1 : 0)](layout.stride);
}
#endif
} // namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
