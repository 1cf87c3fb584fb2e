#pragma once
// The CPU skinning kernels: every vertex's influences blend the bone matrices into one matrix that
// moves the position and turns the normal and the tangent (no normalisation; weights as stored).
// Each written channel keeps the four bytes that follow its three floats in the source (the
// tangent's w among them).
#include <cstdint>

struct Matrix4x4f;

struct SkinStreamLayout
{
    const uint8_t* source;
    uint8_t* output;
    int32_t sourceStride;
    int32_t outputStride;
    int32_t normalOffset;
    int32_t tangentOffset;
};

enum SkinChannels : int32_t
{
    kSkinPosition = 1,
    kSkinPositionNormal = 2,
    kSkinPositionNormalTangent = 3,
};

// Skins `count` vertices. bonesPerVertex 1 reads one int32 bone index per vertex, 2 a BoneWeights2,
// 4 a BoneWeights4; any other value writes nothing (false). Bone indices must be below the matrix
// count (the mesh checks them before a record is made).
bool SkinVerticesOnCpu(SkinChannels channels, int32_t bonesPerVertex, const Matrix4x4f* bones,
                       const void* influences, const SkinStreamLayout& layout, int32_t count);
