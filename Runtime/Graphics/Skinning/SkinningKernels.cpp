/*
 * Skins vertices on the CPU with SSE, using a separate kernel for each pairing of bone count and
 * channel set. The entry point switches on the bone count, SkinForChannels on the channels, and
 * Skin then runs the chosen kernel. Skin first carries over interleaved data, then skins all but
 * the last vertex in place, and sends the last one through a scratch buffer. That order matters:
 * the carried-over copy also covers the skinned channels, and the kernel must overwrite them
 * afterwards.
 */
#include "Runtime/Graphics/Skinning/SkinningKernels.h"
#include <emmintrin.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Every channel is read and written as 16 bytes, so the last vertex would touch four bytes past
// its stream; it goes through a scratch copy instead. Up to this stride the scratch is on the stack.
const int32_t kStackScratchStride = 64;
// The width of one SSE load or store, added to each scratch as room for the overhang.
const int32_t kChannelBytes = 16;

// Maps a bone count to its per-vertex influence record. The general template has no body, so
// another count does not compile.
template<int Bones> struct Influence;
template<> struct Influence<1> { typedef int32_t Type; };
template<> struct Influence<2> { typedef BoneWeights2 Type; };
template<> struct Influence<4> { typedef BoneWeights4 Type; };

inline void LoadColumns(const Matrix4x4f& m, __m128 c[4])
{
    // Each run of four floats is one matrix column, and the fourth holds the translation. The
    // unaligned load asks nothing of the matrix address.
    c[0] = _mm_loadu_ps(m.m_Data + 0);
    c[1] = _mm_loadu_ps(m.m_Data + 4);
    c[2] = _mm_loadu_ps(m.m_Data + 8);
    c[3] = _mm_loadu_ps(m.m_Data + 12);
}

// Adds to what c already holds, so callers clear it first.
inline void AddWeightedColumns(const Matrix4x4f& m, float weight, __m128 c[4])
{
    const __m128 w = _mm_set1_ps(weight);
    c[0] = _mm_add_ps(c[0], _mm_mul_ps(w, _mm_loadu_ps(m.m_Data + 0)));
    c[1] = _mm_add_ps(c[1], _mm_mul_ps(w, _mm_loadu_ps(m.m_Data + 4)));
    c[2] = _mm_add_ps(c[2], _mm_mul_ps(w, _mm_loadu_ps(m.m_Data + 8)));
    c[3] = _mm_add_ps(c[3], _mm_mul_ps(w, _mm_loadu_ps(m.m_Data + 12)));
}

inline void BlendMatrix(const Matrix4x4f* bones, const int32_t& bone, __m128 c[4])
{
    LoadColumns(bones[bone], c);
}

inline void BlendMatrix(const Matrix4x4f* bones, const BoneWeights2& w, __m128 c[4])
{
    // The sum is not divided by the total weight. Weights 0.75 and 0.25 on x translations 4 and 8
    // give 3 + 2 = 5; weights that add up to less than 1 shrink the whole matrix.
    c[0] = c[1] = c[2] = c[3] = _mm_setzero_ps();
    AddWeightedColumns(bones[w.boneIndex[0]], w.weight[0], c);
    AddWeightedColumns(bones[w.boneIndex[1]], w.weight[1], c);
}

inline void BlendMatrix(const Matrix4x4f* bones, const BoneWeights4& w, __m128 c[4])
{
    c[0] = c[1] = c[2] = c[3] = _mm_setzero_ps();
    // All four matrices are read even where a weight is zero, so unused slots still need a valid
    // bone index.
    for (int k = 0; k < 4; ++k)
        AddWeightedColumns(bones[w.boneIndex[k]], w.weight[k], c);
}

template<int Lane> inline __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// Leaves out the translation column, as directions need; SkinRun adds c[3] itself for positions.
inline __m128 Rotate(const __m128 c[4], __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], Splat<0>(v)), _mm_mul_ps(c[1], Splat<1>(v))),
                      _mm_mul_ps(c[2], Splat<2>(v)));
}

// The transformed xyz with the source's fourth word.
inline void StoreKeepingW(uint8_t* out, __m128 transformed, __m128 source)
{
    // _mm_set_epi32 takes the highest lane first, so the zero lands in the fourth lane: x, y and z
    // come from the result and the last word from the source.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_ps(reinterpret_cast<float*>(out),
                  _mm_or_ps(_mm_and_ps(xyz, transformed), _mm_andnot_ps(xyz, source)));
}

template<int Bones, int Channels>
void SkinRun(const Matrix4x4f* bones, const typename Influence<Bones>::Type* influence, const uint8_t* src,
             uint8_t* dst, const SkinStreamLayout& layout, int32_t count)
{
    for (int32_t v = 0; v < count; ++v)
    {
        __m128 c[4];
        BlendMatrix(bones, influence[v], c);
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(src));
        // Each store writes 16 bytes. With a normal at offset 12, this one puts the source's
        // unturned normal x into bytes 12 to 15, and the normal's store below replaces it.
        // Positions must therefore be written first in such a layout.
        StoreKeepingW(dst, _mm_add_ps(Rotate(c, p), c[3]), p);
        // Channels is a template constant, so this test has a fixed result in each kernel.
        if (Channels >= kSkinPositionNormal)
        {
            const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(src + layout.normalOffset));
            StoreKeepingW(dst + layout.normalOffset, Rotate(c, n), n);
        }
        if (Channels >= kSkinPositionNormalTangent)
        {
            const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(src + layout.tangentOffset));
            StoreKeepingW(dst + layout.tangentOffset, Rotate(c, t), t);
        }
        src += layout.sourceStride;
        dst += layout.outputStride;
    }
}

// The bytes of a vertex that the written channels cover.
int32_t SkinnedBytes(SkinChannels channels, const SkinStreamLayout& layout)
{
    // Positions and normals cover 12 bytes, a tangent 16 with its w. With the normal at 12 and the
    // tangent at 24, the end goes from 12 to 24 to 40.
    int32_t end = 12;
    if (channels >= kSkinPositionNormal)
        end = std::max(end, layout.normalOffset + 12);
    if (channels >= kSkinPositionNormalTangent)
        end = std::max(end, layout.tangentOffset + 16);
    return end;
}

// A stream that interleaves other channels (colour, UVs) with the skinned ones replaces the
// mesh's whole first stream when drawn, so those channels are carried over unchanged.
void CopyOtherChannels(SkinChannels channels, const SkinStreamLayout& layout, int32_t count)
{
    // With those 40 bytes, a stride of 40 has nothing left to carry over, while a stride of 48 has
    // 8 more bytes to copy.
    if (layout.outputStride <= SkinnedBytes(channels, layout))
        return;
    if (layout.sourceStride == layout.outputStride)
    {
        std::memcpy(layout.output, layout.source, size_t(count) * size_t(layout.sourceStride));
        return;
    }
    // The smaller stride bounds each copy, so it neither reads nor writes past its own vertex.
    const size_t bytes = size_t(std::min(layout.sourceStride, layout.outputStride));
    for (int32_t v = 0; v < count; ++v)
        std::memcpy(layout.output + size_t(v) * size_t(layout.outputStride), layout.source + size_t(v) * size_t(layout.sourceStride), bytes);
}

template<int Bones, int Channels>
void Skin(const Matrix4x4f* bones, const void* influences, const SkinStreamLayout& layout, int32_t count)
{
    // An empty run must stop here, because the code below would otherwise address a last vertex at
    // index -1.
    if (count <= 0)
        return;
    CopyOtherChannels(SkinChannels(Channels), layout, count);
    typedef typename Influence<Bones>::Type InfluenceType;
    const InfluenceType* influence = static_cast<const InfluenceType*>(influences);
    // These vertices can work directly on the streams: a 16-byte access at the end of one runs at
    // most into its successor, which exists and is written afterwards.
    SkinRun<Bones, Channels>(bones, influence, layout.source, layout.output, layout, count - 1);

    // The last vertex: copied whole into a scratch with room for the 16-byte group read at its
    // last channel, skinned into a second one, and its output-stride bytes copied back. The
    // scratch follows the stride, so interleaved streams of any width stay inside it.
    const int32_t last = count - 1;
    // A stride of 40 needs 56 bytes per scratch and stays on the stack. A stride of 72 needs 88,
    // more than the 80 available for each, and goes to the heap.
    const int32_t scratchBytes = std::max(layout.sourceStride, layout.outputStride) + kChannelBytes;
    alignas(16) uint8_t stackScratch[2 * (kStackScratchStride + kChannelBytes)];
    uint8_t* scratch = stackScratch;
    if (scratchBytes > kStackScratchStride + kChannelBytes)
        scratch = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, size_t(2) * size_t(scratchBytes)));
    uint8_t* scratchIn = scratch;
    uint8_t* scratchOut = scratch + scratchBytes;
    // The load at the last channel may read past the copied vertex, so those bytes are given a
    // defined value.
    std::memset(scratch, 0, size_t(2) * size_t(scratchBytes));
    std::memcpy(scratchIn, layout.source + size_t(last) * size_t(layout.sourceStride), size_t(layout.sourceStride));
    // Starts the output as a copy of the source, so bytes the kernel does not write keep their
    // values.
    std::memcpy(scratchOut, scratchIn, size_t(layout.sourceStride));
    // SkinRun takes its data pointers as arguments and uses the layout only for offsets and
    // strides, so the scratch can stand in for the streams.
    SkinRun<Bones, Channels>(bones, influence + last, scratchIn, scratchOut, layout, 1);
    // Copies exactly one output vertex, which leaves the overhang of the last store behind in the
    // scratch.
    std::memcpy(layout.output + size_t(last) * size_t(layout.outputStride), scratchOut, size_t(layout.outputStride));
    if (scratch != stackScratch)
        TOVAN_FREE(kMemTempAlloc, scratch);
}

template<int Bones>
void SkinForChannels(SkinChannels channels, const Matrix4x4f* bones, const void* influences,
                  const SkinStreamLayout& layout, int32_t count)
{
    // Turns the run-time channel set into a template argument; a value outside the three matches
    // no case and writes nothing.
    switch (channels)
    {
        case kSkinPosition: Skin<Bones, kSkinPosition>(bones, influences, layout, count); break;
        case kSkinPositionNormal: Skin<Bones, kSkinPositionNormal>(bones, influences, layout, count); break;
        case kSkinPositionNormalTangent: Skin<Bones, kSkinPositionNormalTangent>(bones, influences, layout, count); break;
    }
}
}

bool SkinVerticesOnCpu(SkinChannels channels, int32_t bonesPerVertex, const Matrix4x4f* bones,
                       const void* influences, const SkinStreamLayout& layout, int32_t count)
{
    // Three bone counts times three channel sets make nine kernels. True means only that the bone
    // count has a kernel: a vertex count of zero also returns true, with nothing written.
    switch (bonesPerVertex)
    {
        case 1: SkinForChannels<1>(channels, bones, influences, layout, count); return true;
        case 2: SkinForChannels<2>(channels, bones, influences, layout, count); return true;
        case 4: SkinForChannels<4>(channels, bones, influences, layout, count); return true;
        default: return false;
    }
}
