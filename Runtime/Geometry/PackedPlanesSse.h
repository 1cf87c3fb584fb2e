#pragma once
// The four-wide box test behind IntersectAABBPlanes, for loops that test many boxes against the
// same blocks: the blocks and their absolute normals are loaded once, into registers, instead of
// for every box. Both give the same answer for every box, NaNs included: they are one formula.
#include <xmmintrin.h>
#include "Runtime/Geometry/PackedPlanes.h"

struct LoadedPlaneBlock
{
    __m128 normalX, normalY, normalZ, distance;
    __m128 absNormalX, absNormalY, absNormalZ;
};

inline LoadedPlaneBlock LoadPlaneBlock(const PackedPlanes4& block)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    LoadedPlaneBlock loaded;
    loaded.normalX = _mm_load_ps(block.normalX);
    loaded.normalY = _mm_load_ps(block.normalY);
    loaded.normalZ = _mm_load_ps(block.normalZ);
    loaded.distance = _mm_load_ps(block.distance);
    loaded.absNormalX = _mm_andnot_ps(sign, loaded.normalX);
    loaded.absNormalY = _mm_andnot_ps(sign, loaded.normalY);
    loaded.absNormalZ = _mm_andnot_ps(sign, loaded.normalZ);
    return loaded;
}

// A box's centre and extent, each coordinate in every lane.
struct SplatBox
{
    __m128 centerX, centerY, centerZ, extentX, extentY, extentZ;
};

inline SplatBox SplatAABB(const AABB& box)
{
    return SplatBox{_mm_set1_ps(box.m_Center.x), _mm_set1_ps(box.m_Center.y), _mm_set1_ps(box.m_Center.z),
                    _mm_set1_ps(box.m_Extent.x), _mm_set1_ps(box.m_Extent.y), _mm_set1_ps(box.m_Extent.z)};
}

// True when the box lies wholly behind one of the block's planes: the signed distance of its
// centre, nx cx + d + ny cy + nz cz, plus its projected radius |nx| ex + |ny| ey + |nz| ez, is
// below zero.
inline bool IsBoxBehindPlaneBlock(const LoadedPlaneBlock& b, const SplatBox& box)
{
    __m128 r = _mm_mul_ps(b.absNormalX, box.extentX);
    r = _mm_add_ps(r, _mm_mul_ps(b.absNormalY, box.extentY));
    r = _mm_add_ps(r, _mm_mul_ps(b.absNormalZ, box.extentZ));
    __m128 s = _mm_add_ps(_mm_mul_ps(b.normalX, box.centerX), b.distance);
    s = _mm_add_ps(s, _mm_mul_ps(b.normalY, box.centerY));
    s = _mm_add_ps(s, _mm_mul_ps(b.normalZ, box.centerZ));
    return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(s, r), _mm_setzero_ps())) != 0;
}
