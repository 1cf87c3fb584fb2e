/*
 * Picks where a skinned mesh's bone matrices live in GL and moves each new pose there.
 * SetBoneMatrices rounds the count, keeps or replaces the storage object, maps it, writes the rows
 * and unmaps it; a draw then calls Bind and, once issued, AfterDraw. That order matters, because
 * AfterDraw stamps the uniform buffer as used by the GPU or steps on to the next texture. The
 * three storage classes differ in when the rows reach GL: at Bind for the uniform array, through
 * mapped memory for the buffer, and at Unmap for the texture.
 */
#include "Runtime/GfxDevice/opengles/BoneMatrixStorageGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Three rows of four floats; the fourth row of a bone's matrix is not stored.
const uint32_t kFloatsPerBone = 12;
const uint32_t kBoneRoundUp = 8;
const int32_t kBoneBufferUsage = 8;
const int32_t kBoneTextureFormat = 52;   // RGBA, 32-bit float channels
const int32_t kBoneTextureCount = 3;

// The uniform budget minus ten vec4 kept for the program's other uniforms, in bones.
uint32_t UniformArrayBoneLimit()
{
    // Signed arithmetic lets a small cap go below zero and end as a limit of 0. With 1024
    // components: 256 vectors, less 10 is 246, at three per bone a limit of 82.
    const int32_t vectors = GetGraphicsCapsForGLES(nullptr).gl.maxVertexUniformComponents / 4 - 10;
    return vectors > 0 ? uint32_t(vectors / 3) : 0;
}

bool UniformBlockHolds(uint32_t boneCount)
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // A bone takes 48 bytes, twelve floats, so a 16384-byte block holds 341 bones, which after
    // rounding to multiples of 8 means 336.
    return caps.gl.uniformBuffers && caps.gl.maxUniformBlockSize > 0 && boneCount <= uint32_t(caps.gl.maxUniformBlockSize) / 48;
}

class BoneMatrixUniformArray final : public BoneMatrixStorageGLES
{
public:
    BoneMatrixUniformArray() : BoneMatrixStorageGLES(kBoneStorageUniformArray) {}
    float* Map(uint32_t floats, uint32_t) override
    {
        // Sized to exactly the requested count, since Bind derives the number of vectors to send
        // from the array's size.
        m_Floats.resize_initialized(floats, 0.0f);
        return m_Floats.data();
    }
    void Unmap() override {}
    void Bind(int32_t location) override
    {
        // The rows reach GL here and not in Unmap, because glUniform4fv writes to the program in
        // use; that program must be current before Bind. 80 bones are 960 floats, sent as 240
        // vectors.
        if (location >= 0 && !m_Floats.empty())
            CurrentGLFunctionsGLES->gl.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
    }
    void AfterDraw() override {}
    // Strictly below the limit, the same test ChooseBoneStorageKindGLES makes; the two must agree,
    // or a freshly chosen storage could be rejected at the next change of count.
    bool Supports(uint32_t boneCount) const override { return boneCount < UniformArrayBoneLimit(); }

private:
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemGfxDevice);
};

// The buffer a draw may still read is never written again: it goes back to the pool, which hands
// it out once the GPU is done with it, and the map takes another.
class BoneMatrixUniformBuffer final : public BoneMatrixStorageGLES
{
public:
    BoneMatrixUniformBuffer() : BoneMatrixStorageGLES(kBoneStorageUniformBlock) {}
    ~BoneMatrixUniformBuffer() override { ReleaseBuffer(); }
    float* Map(uint32_t floats, uint32_t) override
    {
        const uint64_t bytes = uint64_t(floats) * sizeof(float);
        if (m_Buffer != nullptr && (m_Buffer->IsInFlight() || m_Buffer->GetSize() < bytes))
            ReleaseBuffer();
        if (m_Buffer == nullptr)
            m_Buffer = GetBufferManagerGLES()->AcquireBuffer(bytes, kBoneBufferUsage, false);
        if (m_Buffer == nullptr)
            return nullptr;
        // A buffer new from the pool may have no GL storage yet, so it is allocated before
        // mapping.
        m_Buffer->EnsureStorage(bytes);
        return static_cast<float*>(m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    }
    void Unmap() override
    {
        if (m_Buffer == nullptr)
            return;
        m_Buffer->Unmap();
        m_Buffer->RecordUpdate();
    }
    // The block is read from binding point 0 whatever index is passed in.
    void Bind(int32_t) override
    {
        if (m_Buffer != nullptr)
            CurrentGLFunctionsGLES->BindUniformBuffer(0, m_Buffer->GetName());
    }
    // Without this stamp IsInFlight would not learn of the draw, and the next Map could write into
    // memory the GPU is still reading.
    void AfterDraw() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->RecordRender();
    }
    bool Supports(uint32_t boneCount) const override { return UniformBlockHolds(boneCount); }

private:
    void ReleaseBuffer()
    {
        if (m_Buffer != nullptr && GetBufferManagerGLES() != nullptr)
            GetBufferManagerGLES()->ReleaseBuffer(m_Buffer);
        m_Buffer = nullptr;
    }
    DataBufferGLES* m_Buffer = nullptr;
};

// Three textures used in turn, one per skinning draw, so that an upload never targets the texture
// of the draw before it.
class BoneMatrixTexture final : public BoneMatrixStorageGLES
{
public:
    BoneMatrixTexture() : BoneMatrixStorageGLES(kBoneStorageTexture) {}
    ~BoneMatrixTexture() override
    {
        // With no function table there is no context left to delete the textures from.
        if (CurrentGLFunctionsGLES == nullptr)
            return;
        for (uint32_t& name : m_Textures)
            CurrentGLFunctionsGLES->DeleteTexture(name);
    }
    float* Map(uint32_t floats, uint32_t) override
    {
        // One texture row per bone, three RGBA texels wide. The staging array only grows, so
        // m_Rows and not its size says how much of it belongs to this pose.
        m_Rows = int32_t(floats / kFloatsPerBone);
        if (m_Floats.size() < floats)
            m_Floats.resize_initialized(floats, 0.0f);
        return m_Floats.data();
    }
    void Unmap() override
    {
        GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
        uint32_t& name = m_Textures[m_Current];
        // A texture is replaced only when it is too short; a taller one is kept and just its first
        // m_Rows rows are overwritten. Each of the three grows on its own turn.
        if (name == 0 || m_Heights[m_Current] < m_Rows)
        {
            wrapper.DeleteTexture(name);
            name = wrapper.CreateTexture(GL_TEXTURE_2D, kBoneTextureFormat, 1, 3, m_Rows, 1);
            m_Heights[m_Current] = m_Rows;
        }
        // The byte count is rows times three texels of 16 bytes: 80 bones give 3840.
        wrapper.UploadTextureSubImage(name, GL_TEXTURE_2D, kBoneTextureFormat, 0, 0, 0, 0, 3, m_Rows, 1, int32_t(size_t(m_Rows) * 3 * 16),
                                      m_Floats.data());
    }
    void Bind(int32_t) override { CurrentGLFunctionsGLES->BindTextureToUnit(0, m_Textures[m_Current], GL_TEXTURE_2D); }
    void AfterDraw() override
    {
        CurrentGLFunctionsGLES->BindTextureToUnit(0, 0, GL_TEXTURE_2D);
        // Moves on after the draw, so Unmap and Bind of one draw see the same index.
        m_Current = (m_Current + 1) % kBoneTextureCount;
    }
    bool Supports(uint32_t boneCount) const override { return boneCount <= uint32_t(GetGraphicsCapsForGLES(nullptr).maxTextureSize); }

private:
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemGfxDevice);
    uint32_t m_Textures[kBoneTextureCount] = {};
    int32_t m_Heights[kBoneTextureCount] = {};
    int32_t m_Current = 0;
    int32_t m_Rows = 0;
};
}

// Tries the kinds in a fixed order and does not check the texture limit. With an array limit of 82
// and a 16384-byte block, 80 bones get the array, 88 the block and 344 the texture.
int32_t ChooseBoneStorageKindGLES(uint32_t boneCount)
{
    if (boneCount < UniformArrayBoneLimit())
        return kBoneStorageUniformArray;
    if (UniformBlockHolds(boneCount))
        return kBoneStorageUniformBlock;
    return kBoneStorageTexture;
}

// The caller owns the result and must delete it under kMemGfxDevice. A kind that is neither block
// nor texture gets the uniform array.
BoneMatrixStorageGLES* CreateBoneMatrixStorageGLES(int32_t kind)
{
    switch (kind)
    {
        case kBoneStorageUniformBlock: return TOVAN_NEW(BoneMatrixUniformBuffer, kMemGfxDevice)();
        case kBoneStorageTexture: return TOVAN_NEW(BoneMatrixTexture, kMemGfxDevice)();
        default: return TOVAN_NEW(BoneMatrixUniformArray, kMemGfxDevice)();
    }
}

GpuSkinningInfoGLES::~GpuSkinningInfoGLES()
{
    if (m_Storage != nullptr)
        TOVAN_DELETE(m_Storage, kMemGfxDevice);
}

void GpuSkinningInfoGLES::SetBoneMatrices(const Matrix4x4f* matrices, uint32_t count)
{
    // 13 bones become 16, so small changes in count keep the same layout.
    const uint32_t rounded = (count + kBoneRoundUp - 1) / kBoneRoundUp * kBoneRoundUp;
    // Only a storage that can no longer hold the count is dropped. One that still fits stays even
    // if a smaller count would now be given another kind.
    if (rounded != m_BoneCount && m_Storage != nullptr && !m_Storage->Supports(rounded))
    {
        TOVAN_DELETE(m_Storage, kMemGfxDevice);
        m_Storage = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Storage == nullptr)
        m_Storage = CreateBoneMatrixStorageGLES(ChooseBoneStorageKindGLES(rounded));
    float* rows = m_Storage->Map(rounded * kFloatsPerBone, rounded * 3);
    if (rows == nullptr)
        return;
    // Rounding up wraps to 0 for counts within 7 of 2^32; the minimum then keeps the loop from
    // writing past the mapped room.
    const uint32_t written = std::min(count, rounded);
    for (uint32_t bone = 0; bone < written && matrices != nullptr; ++bone)
    {
        const float* source = matrices[bone].m_Data;
        float* target = rows + size_t(bone) * kFloatsPerBone;
        // The source is stored by columns and the target by rows: row 1, column 3 is read from
        // element 13 and written to element 7 of the bone.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                target[row * 4 + column] = source[row + 4 * column];
    }
    // Reached with null matrices too, because whatever was mapped has to be unmapped before a
    // draw.
    m_Storage->Unmap();
}
