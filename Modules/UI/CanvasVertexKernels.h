#pragma once
// The canvas vertex writer's wide kernels: the same bytes as the general per-channel writer, for
// meshes in the formats UI meshes use (float positions, normals, uvs and tangents, byte colours;
// any of them missing), with the transform, the tint and the stores done four lanes at a time.
// The AVX2 kernel writes two 24-byte vertices per step, and the 76-byte layout (every extra
// channel) with its offsets fixed; quads, the common piece, go through loops that call nothing.
// The other wider layouts take the SSE2 kernel on every processor.
#include <cstdint>
#include <emmintrin.h>
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasGeometry.h"

// Where one mesh's channels live. A missing channel points at its default value with stride 0, so
// the kernels read every channel the same way.
struct CanvasVertexSource
{
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;  // byte colours in the device's order; null writes the record's tint alone
    const uint8_t* uv[4] = {};
    const uint8_t* tangent = nullptr;
    uint32_t positionStride = 0, normalStride = 0, colorStride = 0, tangentStride = 0;
    uint32_t uvStride[4] = {};
};

// What the kernels take of a layout, worked out once per write.
struct CanvasKernelLayout
{
    uint32_t stride = 0;
    uint32_t uv0Offset = 0;
    uint32_t tangentOffset = 0;
    uint32_t extraUVOffsets[3] = {};
    int extraUVSets[3] = {};
    int extraUVCount = 0;
    bool uvQuad = false;  // uv0 to uv3 back to back: written as two 16-byte pairs
    bool normal = false;
    bool tangent = false;
    bool extras = false;  // anything past position, colour and uv0
    bool fits = false;    // the layout keeps the stream order the kernels store in
    bool full = false;    // every extra channel: 76 bytes, uv0 at 28 and the tangent at 60
};
CanvasKernelLayout MakeCanvasKernelLayout(const CanvasVertexLayout& layout);

// Where the writer stands in the canvas's buffers.
struct CanvasGeometryCursor
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    uint32_t vertexCursor = 0;
    uint32_t indexCursor = 0;
    bool full = false;  // a record did not fit: it and every record after it stay unwritten
    // The last quad whose colours the wide 24-byte kernel worked out, kept from run to run: its
    // tint's and source colours' bits, the values its sources stand for before the tint (which
    // the kernel keeps here, not in registers) and its two registers of written colours.
    struct QuadColors
    {
        uint32_t tint[4] = {};
        uint32_t sources[4] = {};
        float values[16] = {};
        float written[16] = {};
        bool valid = false;
    } lastQuadColors;
};

// What the kernels read to turn a colour byte into its value in linear space: the sRGB curve, alpha's
// byte / 255, and the byte a white tint writes for each source byte (a white tint keeps a
// gamma-space byte as it is).
struct CanvasLinearColorTable
{
    float values[256];
    float units[256];             // byte / 255, for alpha
    uint32_t whiteWords[3][256];  // red, green and blue, each at its place in the colour word
};

// Writes the drawn records from `begin` on while they are pieces of begin's mesh, with the mesh's
// channels in `source`: each record's vertices from its first vertex, tinted, and its indices;
// returns the first record it did not look at. `srgb` is read in linear space.
typedef int32_t (*CanvasVertexKernelFunction)(const CanvasVertexSource& source, const UI::ElementDrawRecord* records, int32_t begin, int32_t count,
                                              const CanvasKernelLayout& layout, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor);

// The kernel for the layout and colour mode: with avx2 and the 24-byte or the 76-byte layout the
// AVX2 one, else the SSE2 one.
CanvasVertexKernelFunction SelectCanvasVertexKernel(bool avx2, const CanvasKernelLayout& layout, const CanvasVertexColorMode& mode);

// out[k] = (source[k] - first, or 0 when that is not below vertexCount) + base, in 16 bits.
// Inline: records are short, and the call would cost as much as their indices.
inline __attribute__((always_inline)) __m128i RebaseIndexLanes(__m128i source, __m128i first, __m128i lastOffset, __m128i base)
{
    const __m128i offset = _mm_sub_epi16(source, first);
    const __m128i inside = _mm_cmpeq_epi16(_mm_subs_epu16(offset, lastOffset), _mm_setzero_si128());
    return _mm_add_epi16(_mm_and_si128(offset, inside), base);
}

// Four to eight indices: the first four and the last four, overlapping; both write the same
// values where they meet.
inline __attribute__((always_inline)) void RebaseShortCanvasIndices(const uint16_t* source, uint32_t count, __m128i first, __m128i lastOffset, __m128i base,
                                                                    uint16_t* out)
{
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + count - 4));
    const __m128i both = RebaseIndexLanes(_mm_unpacklo_epi64(head, tail), first, lastOffset, base);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count - 4), _mm_unpackhi_epi64(both, both));
}

inline __attribute__((always_inline)) void RebaseCanvasIndices(const uint16_t* source, uint32_t count, uint32_t first, uint32_t vertexCount, uint16_t base, uint16_t* out)
{
    // In 16 bits, s - first wraps to at least vertexCount for every s below first exactly when
    // the record's vertices end within the 16-bit range.
    if (vertexCount != 0 && uint64_t(first) + vertexCount <= 65536 && count >= 4)
    {
        const __m128i firstLanes = _mm_set1_epi16(int16_t(uint16_t(first)));
        const __m128i lastOffset = _mm_set1_epi16(int16_t(uint16_t(vertexCount - 1)));
        const __m128i baseLanes = _mm_set1_epi16(int16_t(base));
        if (count < 8)
        {
            RebaseShortCanvasIndices(source, count, firstLanes, lastOffset, baseLanes, out);
            return;
        }
        uint32_t k = 0;
        for (; k + 8 <= count; k += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                             RebaseIndexLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k)), firstLanes, lastOffset, baseLanes));
        if (k < count)
        {
            // The last eight again, overlapping the ones written.
            k = count - 8;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                             RebaseIndexLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k)), firstLanes, lastOffset, baseLanes));
        }
        return;
    }
    if (uint64_t(first) + vertexCount <= UINT32_MAX)
    {
        // Below first, s - first wraps past every offset of the record.
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t offset = uint32_t(source[k]) - first;
            out[k] = uint16_t((offset < vertexCount ? offset : 0u) + base);
        }
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t s = source[k];
        out[k] = uint16_t((s < first || s >= first + vertexCount ? 0u : s - first) + base);
    }
}

// The totals sized the buffers; a record that would pass them is not written.
inline bool CanvasRecordFits(uint32_t vertexCursor, uint32_t indexCursor, const CanvasGeometryCursor& cursor, const UI::ElementDrawRecord& r)
{
    return uint64_t(vertexCursor) + r.vertexCount <= cursor.vertexCapacity && uint64_t(indexCursor) + r.indexCount <= cursor.indexCapacity;
}

// The record's indices relative to its sub-batch's first vertex, for vertices written at
// vertexCursor. An index outside the record's own vertices would reach another piece or past the
// buffer: it is drawn as the record's first vertex, and so is one past the index data.
// `source` and `available` are the record's mesh's indices and their count.
inline __attribute__((always_inline)) void WriteCanvasRecordIndicesFrom(const uint16_t* source, uint64_t available, const UI::ElementDrawRecord& r,
                                                                        uint32_t vertexCursor, uint16_t* out)
{
    const uint64_t firstSource = r.firstIndexByte / 2;
    const uint16_t base = uint16_t(vertexCursor - r.subBatchFirstVertex);
    if (firstSource + r.indexCount <= available)
    {
        RebaseCanvasIndices(source + firstSource, r.indexCount, r.firstVertex, r.vertexCount, base, out);
        return;
    }
    for (uint32_t k = 0; k < r.indexCount; ++k)
    {
        uint32_t s = firstSource + k < available ? source[firstSource + k] : r.firstVertex;
        if (s < r.firstVertex || s >= r.firstVertex + r.vertexCount)
            s = r.firstVertex;
        out[k] = uint16_t(s - r.firstVertex + base);
    }
}

inline __attribute__((always_inline)) void WriteCanvasRecordIndices(const UI::ElementDrawRecord& r, uint32_t vertexCursor, uint16_t* out)
{
    WriteCanvasRecordIndicesFrom(r.meshData->GetIndices(), r.meshData->GetIndexCount(), r, vertexCursor, out);
}
