#pragma once
// Compute skinning with the built-in compute shader: which of its twelve kernels a vertex layout
// takes and what one dispatch binds. The device decides (GfxDevice::SkinOnGpuWithCompute); the
// shader asset itself lives above the device layer and is reached through the
// dispatchSkinningKernel hook.
//
// Kernel layout: kernel = (bones per vertex / 2) x 4 + (tangents present) x 2 + (normals present),
// so 0-3 skin with one bone, 4-7 with two, 8-11 with four; every kernel runs 64 threads a group,
// one thread per vertex.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

// The built-in resource that holds the kernels (the name the built-in file stores).
extern const char kSkinningComputeShaderName[];
const uint32_t kSkinningThreadGroupSize = 64;
const int32_t kSkinningKernelCount = 12;

// Channel bits of the mask that compute skinning takes: position (required), normal, tangent.
const uint32_t kSkinningMaskPosition = 1u << 0;
const uint32_t kSkinningMaskNormal = 1u << 1;
const uint32_t kSkinningMaskTangent = 1u << 7;

// The kernel for a channel mask and a bones-per-vertex count (1, 2 or 4; any other count skins
// with one bone, as the mesh's skin buffers do); -1 for a mask without position or with a bit
// outside position, normal and tangent.
int32_t SkinningKernelIndex(uint32_t channelMask, int bonesPerVertex);
// Thread groups in x for a vertex count: one thread per vertex, 64 a group.
uint32_t SkinningThreadGroups(uint32_t vertexCount);

// One buffer of a dispatch: the shader property it is bound to and its compute-buffer id.
struct SkinningKernelBuffer
{
    int32_t nameId;
    ComputeBufferID buffer;
};

// Everything one dispatch of the built-in shader sets: the kernel, the vertex count under its
// property name, the pose, source, skin and output buffers, and the thread groups in x (y and z 1).
struct SkinningKernelDispatch
{
    int32_t kernel = -1;
    int32_t vertexCountNameId = -1;
    uint32_t vertexCount = 0;
    SkinningKernelBuffer buffers[4] = {};
    uint32_t threadGroups = 0;
};

// What SkinOnGpuWithCompute would dispatch; false (dispatch untouched) when it skins nothing: a
// mask compute skinning cannot take, no vertices, or a buffer that is missing or has no
// compute-buffer id.
bool PrepareSkinningKernelDispatch(GfxBuffer* source, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer, GfxBuffer* destination,
                                   uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask, SkinningKernelDispatch& dispatch);
