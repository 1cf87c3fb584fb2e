#pragma once
// The compute buffer that holds one skinned renderer's pose for compute skinning: made on first
// use, made again when the bone count changes, refilled with every pose, deleted when the renderer
// gives up its GPU skinning resources. States: empty (no buffer) and holding a buffer of
// boneCount x 64 bytes (one 4 x 4 float matrix a bone).
// Threads: one renderer uses its holder from one thread at a time; the buffer is made on that
// thread's device and deleted on GetThreadOrMainGfxDevice(), so Release works on any thread.
#include <cstdint>

class GfxBuffer;
struct SkinPoseData;

class SkinPoseBuffer
{
public:
    SkinPoseBuffer() = default;
    ~SkinPoseBuffer() { Release(); }
    SkinPoseBuffer(const SkinPoseBuffer&) = delete;
    SkinPoseBuffer& operator=(const SkinPoseBuffer&) = delete;

    // Makes the buffer when there is none or the pose's bone count differs from the one it was
    // made for, then hands the pose to the device (UpdateSkinPoseBuffer), which uploads it and
    // releases the record.
    void Update(SkinPoseData& pose);
    // Deletes the buffer; an empty holder stays empty. The bone count is kept (an empty holder
    // makes a new buffer at the next Update anyway).
    void Release();

    GfxBuffer* GetBuffer() const { return m_Buffer; }
    uint32_t GetBoneCount() const { return m_BoneCount; }

private:
    uint32_t m_BoneCount = 0;
    GfxBuffer* m_Buffer = nullptr;
};
