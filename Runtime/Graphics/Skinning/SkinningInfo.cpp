/*
 * Builds, runs and frees one unit of skinning work. Create lays the record, its matrices and its
 * weights out in one block with a single reference. SkinningJob then points the output at the
 * mapped memory, if there is some, and Execute waits for the matrices before it applies blend
 * shapes, bones or a plain copy. The last Release waits for the matrix job again if its fence is
 * still set, because that job writes into the block about to be freed.
 */
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include <cstring>
#include <new>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/BlendShapeApply.h"
#include "Runtime/Graphics/Skinning/SkinningKernels.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kBlockAlignment = 64;

size_t RoundUp(size_t value, size_t alignment)
{
    // Works only for power-of-two alignments, where the mask clears the low bits: 100 rounded to
    // 16 is 115 with its low four bits cleared, which gives 112.
    return (value + alignment - 1) & ~(alignment - 1);
}

// Positions turned and scaled by the upper-left 3x3 block of m; no translation.
void TransformPositionsBy3x3(const Matrix4x4f& m, uint8_t* vertices, int32_t stride, int32_t count)
{
    for (int32_t v = 0; v < count; ++v)
    {
        float* p = reinterpret_cast<float*>(vertices + size_t(v) * size_t(stride));
        // Read all three before writing, because the result goes back into the same floats.
        const float x = p[0], y = p[1], z = p[2];
        p[0] = m.m_Data[0] * x + m.m_Data[4] * y + m.m_Data[8] * z;
        p[1] = m.m_Data[1] * x + m.m_Data[5] * y + m.m_Data[9] * z;
        p[2] = m.m_Data[2] * x + m.m_Data[6] * y + m.m_Data[10] * z;
    }
}
}

SkinningInfo* SkinningInfo::Create(int32_t boneCount, int32_t blendShapeCount, bool reserveMatrix)
{
    // A record without bones can still reserve one matrix, which Execute applies to the copied
    // positions.
    const int32_t matrixCount = boneCount > 0 ? boneCount : (reserveMatrix ? 1 : 0);
    // Matrices start on a 16-byte boundary within the block. With 2 bones and 3 weights, the
    // weights begin 2 matrices later and add 12 bytes.
    const size_t matricesAt = RoundUp(sizeof(SkinningInfo), 16);
    const size_t weightsAt = matricesAt + size_t(matrixCount) * sizeof(Matrix4x4f);
    const size_t total = weightsAt + size_t(blendShapeCount > 0 ? blendShapeCount : 0) * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, total, kBlockAlignment));
    SkinningInfo* info = new (block) SkinningInfo();  // value-initialised: every field zero
    info->refCount.store(1, std::memory_order_relaxed);
    info->releaseAfterJob = true;
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    if (matrixCount > 0)
        info->boneMatrices = reinterpret_cast<Matrix4x4f*>(block + matricesAt);
    if (blendShapeCount > 0)
        info->blendShapeWeights = reinterpret_cast<float*>(block + weightsAt);
    return info;
}

namespace
{
// Gives back the reference that HandPoseToDevice took.
void ReleasePoseOwner(SkinPoseData& pose)
{
    SkinningInfo::Release(static_cast<SkinningInfo*>(pose.owner));
}
}

SkinPoseData& SkinningInfo::HandPoseToDevice()
{
    // Taken before the pose is filled in, so the matrices it points to stay alive until the pose
    // is released, even if the creator lets go first.
    Retain();
    pose.boneMatrices = boneMatrices;
    pose.boneCount = uint32_t(boneCount > 0 ? boneCount : 0);
    pose.ready = prerequisite;
    pose.release = &ReleasePoseOwner;
    pose.owner = this;
    return pose;
}

void SkinningInfo::Release(SkinningInfo* info)
{
    if (info == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes the other holders' writes visible before the block is
    // destroyed.
    if (info->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    info->Destroy();
    // The record was made by placement new, so its destructor is called by hand before the block
    // is freed.
    info->~SkinningInfo();
    TOVAN_FREE(kMemTempJobAlloc, info);
}

void SkinningInfo::Destroy()
{
    // The bone-matrix job may still write into this block.
    if (!prerequisite.IsEmpty())
        SyncJobFence(prerequisite);
    if (sharedMeshData != nullptr)
    {
        ReleaseSharedMeshData(sharedMeshData);
        sharedMeshData = nullptr;
    }
}

void SkinningInfo::SkinVertices() const
{
    SkinChannels channels = kSkinPosition;
    // Tangents count only together with normals; a record with tangents alone is skinned as
    // positions only.
    if (hasNormals)
        channels = hasTangents ? kSkinPositionNormalTangent : kSkinPositionNormal;
    SkinStreamLayout layout;
    layout.source = static_cast<const uint8_t*>(source);
    layout.output = static_cast<uint8_t*>(output);
    layout.sourceStride = sourceStride;
    layout.outputStride = outputStride;
    layout.normalOffset = normalOffset;
    layout.tangentOffset = tangentOffset;
    SkinVerticesOnCpu(channels, bonesPerVertex, boneMatrices, boneInfluences, layout, vertexCount);
}

void SkinningInfo::Execute()
{
    if (!prerequisite.IsEmpty())
        SyncJobFence(prerequisite);
    if (output == nullptr || vertexCount <= 0)
        return;
    const size_t bytes = size_t(sourceStride) * size_t(vertexCount);
    if (blendShapeCount != 0 && blendShapes != nullptr)
    {
        // Blend shapes go to a scratch with the source's layout, which leaves the source vertices
        // unchanged and lets the kernel read it with the same stride and offsets.
        uint8_t* scratch = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, bytes));
        ApplyBlendShapes(*this, scratch);
        if (boneCount != 0)
        {
            // SkinVertices reads the source field, so it is swapped for the call and restored
            // before the scratch is freed.
            const void* original = source;
            source = scratch;
            SkinVertices();
            source = original;
        }
        else
        {
            std::memcpy(output, scratch, bytes);
        }
        TOVAN_FREE(kMemTempAlloc, scratch);
        return;
    }
    if (boneCount != 0)
    {
        SkinVertices();
        return;
    }
    std::memcpy(output, source, bytes);
    // With no bones, a matrix here is the reserved one. It changes positions only; normals and
    // tangents stay as copied.
    if (boneMatrices != nullptr)
        TransformPositionsBy3x3(boneMatrices[0], static_cast<uint8_t*>(output), outputStride, vertexCount);
}

void SkinningJob(void* data)
{
    SkinningInfo* info = static_cast<SkinningInfo*>(data);
    if (info->destination != nullptr)
        info->output = info->destination;
    info->Execute();
    // Nothing may touch the record after this. A caller that still needs it after the job clears
    // the flag and releases it itself.
    if (info->releaseAfterJob)
        SkinningInfo::Release(info);
}
