#pragma once
// The GLSL texts of transform-feedback skinning: a vertex shader per variant that transforms each
// source vertex by its weighted bone matrices (each bone three vec4 rows, the fourth row being
// (0, 0, 0, 1)), and one fragment shader every skinning program shares. Outputs are captured by
// transform feedback with rasterization off, so the fragment shader never runs.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Where a skinning program reads its bones.
enum BoneStorageKindGLES : int32_t
{
    kBoneStorageUniformArray = 0,
    kBoneStorageUniformBlock = 1,
    kBoneStorageTexture = 2,
};

// Source channels of a skinned mesh besides the position.
const uint32_t kSkinningChannelNormal = 1u << 1;
const uint32_t kSkinningChannelTangent = 1u << 7;

// 1, 2 or 4; any other count skins with one bone.
int32_t NormalizeBonesPerVertexGLES(int32_t bonesPerVertex);

// Keeps every variant apart: the normal and tangent bits, the bones per vertex, the storage kind
// and the bone count (a multiple of 8).
uint64_t SkinningVariantKeyGLES(uint32_t channelMask, int32_t bonesPerVertex, int32_t storageKind, uint32_t boneCount);

core::string GenerateSkinningVertexShader(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCount, int32_t storageKind, bool isES);
core::string GenerateSkinningFragmentShader(bool isES);
