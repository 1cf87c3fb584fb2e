#pragma once
// Bone matrices of transform-feedback skinning on the GPU: three vec4 rows per bone (rows 0 to 2
// of its 4 x 4 matrix), as a plain uniform array, a uniform buffer or a 3-texel-wide float texture,
// whichever is the smallest mechanism the GL offers for the bone count. A GpuSkinningInfoGLES
// (one per skinned renderer) owns one storage and refills it with each pose.
// Threads: the thread that owns the GL context.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GpuSkinningInfo.h"
#include "Runtime/GfxDevice/opengles/SkinningShaderTextGLES.h"

class DataBufferGLES;
struct Matrix4x4f;

class BoneMatrixStorageGLES
{
public:
    explicit BoneMatrixStorageGLES(int32_t kind) : m_Kind(kind) {}
    virtual ~BoneMatrixStorageGLES() = default;
    BoneMatrixStorageGLES(const BoneMatrixStorageGLES&) = delete;
    BoneMatrixStorageGLES& operator=(const BoneMatrixStorageGLES&) = delete;

    // Writable room for `floats` floats (`vectors` vec4s); null when none could be had.
    virtual float* Map(uint32_t floats, uint32_t vectors) = 0;
    virtual void Unmap() = 0;
    // `location` is the uniform's location, or the block's index for uniform buffers.
    virtual void Bind(int32_t location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool Supports(uint32_t boneCount) const = 0;
    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

// The storage kind a bone count gets on this GL (uniform array, uniform block, texture).
int32_t ChooseBoneStorageKindGLES(uint32_t boneCount);
BoneMatrixStorageGLES* CreateBoneMatrixStorageGLES(int32_t kind);

class GpuSkinningInfoGLES : public GpuSkinningInfo
{
public:
    uint32_t GetBoneCount() const override { return m_BoneCount; }
    ~GpuSkinningInfoGLES() override;

    // Rounds the count up to a multiple of 8, changes the storage when its kind cannot hold that
    // many, and writes the rows of the first `count` bones; rows of further bones keep what they
    // held.
    void SetBoneMatrices(const Matrix4x4f* matrices, uint32_t count);
    BoneMatrixStorageGLES* GetStorage() const { return m_Storage; }

private:
    uint32_t m_BoneCount = 0;
    BoneMatrixStorageGLES* m_Storage = nullptr;
};
