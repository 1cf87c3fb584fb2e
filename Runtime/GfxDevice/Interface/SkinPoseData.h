#pragma once
// One pose handed to the device's GPU skinning (SkinOnGpu, UpdateSkinPoseBuffer): the bone
// matrices, which a job may still be writing until `ready` is done, and the way back to their owner.
//
// Contract: the device waits for `ready` before it reads the matrices and calls ReleaseSkinPose
// exactly once when it no longer reads them, on the thread that runs the operation (the render
// worker behind a threaded client). Until then the caller keeps the matrices alive; a record without
// `release` is one the caller keeps alive itself (tests, stack records of direct calls).
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

struct Matrix4x4f;

struct SkinPoseData
{
    const Matrix4x4f* boneMatrices = nullptr;   // boneCount 4 x 4 float matrices, column-major
    uint32_t boneCount = 0;
    JobFence ready;
    void (*release)(SkinPoseData& pose) = nullptr;
    void* owner = nullptr;   // for `release`
};

// Waits for the pose's job when it has one.
void WaitForSkinPose(SkinPoseData& pose);
// Gives the record back to its owner (null and records without `release` are ignored).
void ReleaseSkinPose(SkinPoseData* pose);
