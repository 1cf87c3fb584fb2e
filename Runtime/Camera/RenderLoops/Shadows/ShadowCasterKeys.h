#pragma once
// The 64-bit draw order of shadow casters. From the low bits: a static batch's first sub-mesh,
// or else the caster's depth as the camera sees it (16 bits) and the item's sub-mesh (8 bits);
// the static batch (16 bits); the material (23 bits); two-sided casting in the top bit. Sorted
// as signed numbers, so two-sided casters come first, then casters grouped by material.
#include <cstdint>

struct Matrix4x4f;
struct RenderNode;
struct ShadowCasterItem;
struct Vector3f;

struct ShadowCasterKey
{
    int64_t key;
    int32_t partIndex;
    int32_t itemIndex;
};

// clamp01(z / w) of the point under worldToClip, in 14 bits. A NaN (w = 0, or a NaN point)
// counts as 0: converting it to an integer would be undefined.
uint32_t GetShadowCasterDepthKey(const Vector3f& center, const Matrix4x4f& worldToClip);
uint64_t MakeShadowCasterKey(const RenderNode& node, const ShadowCasterItem& item, const Matrix4x4f& worldToClip);
void SortShadowCasterKeys(ShadowCasterKey* keys, uint32_t count);
// The bits that decide a new pass: material and two-sidedness.
inline uint64_t ShadowCasterPassBits(int64_t key)
{
    return uint64_t(key) >> 40;
}
inline bool IsTwoSidedShadowCasterKey(int64_t key)
{
    return key < 0;
}
