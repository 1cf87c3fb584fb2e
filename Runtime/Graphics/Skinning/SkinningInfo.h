#pragma once
// One unit of skinning work: everything needed to deform one mesh for one frame, in one block that
// outlives the renderer's frame. The creator fills it and hands it to the device or the job system;
// the block is freed when its last reference is released.
//
// Block layout: the record, then boneCount matrices (or one reserved matrix), then
// blendShapeCount weights, 64-byte aligned under the job temporary label.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/Jobs/JobTypes.h"

class GfxBuffer;
struct Matrix4x4f;
struct BlendShapeData;
struct SharedMeshData;

struct SkinningInfo
{
    // Where the device mapped the output; when set it replaces `output` as the job starts.
    void* destination;
    int32_t bonesPerVertex;         // 1, 2 or 4: selects the influence layout and the kernel
    const void* boneInfluences;     // BoneWeights4, BoneWeights2 or int32 bone index per vertex
    int32_t boneCount;              // 0: the vertices are not skinned by bones
    const void* source;             // position at offset 0 of every vertex
    void* output;
    int32_t sourceStride;
    int32_t outputStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    Matrix4x4f* boneMatrices;       // in the same block
    float* blendShapeWeights;       // in the same block, one per applied channel
    int32_t blendShapeCount;
    const BlendShapeData* blendShapes;
    JobFence prerequisite;          // the job that writes boneMatrices, waited for before reading them
    bool releaseAfterJob;
    bool gpuSkinning;
    GfxBuffer* gpuBoneWeights;
    SharedMeshData* sharedMeshData; // a reference held while CPU work may run, or null
    SkinPoseData pose;              // the matrices as the device's GPU skinning takes them (HandPoseToDevice)
    std::atomic<int32_t> refCount;

    // A zeroed record with one reference; room for boneCount matrices (one when there are none and
    // reserveMatrix is set) and blendShapeCount weights.
    static SkinningInfo* Create(int32_t boneCount, int32_t blendShapeCount, bool reserveMatrix);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference (null is ignored); the last one destroys the record.
    static void Release(SkinningInfo* info);

    // The pose record for the device, holding one more reference on this record that the device
    // drops when it releases the pose.
    SkinPoseData& HandPoseToDevice();

    // The work of one job: waits for the bone matrices, then blend shapes, skinning or a copy.
    void Execute();
    // Runs the kernel for the channels and influences over every vertex; any other bones-per-vertex
    // value writes nothing.
    void SkinVertices() const;

private:
    void Destroy();
};

// The job entry given to the job system or to the device.
void SkinningJob(void* info);
