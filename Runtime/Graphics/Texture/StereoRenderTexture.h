#pragma once
// The render target of a two-eye rendering pass: one temporary render texture shared by both eyes,
// or one per eye. The textures are borrowed from the temporary pool and given back on release; the
// holder owns only the borrowing. Main thread only, like the pool.
#include "Runtime/Graphics/Texture/RenderTexture.h"

class StereoRenderTexture
{
public:
    bool IsNull() const { return m_First == nullptr; }
    // Eye 0 is the first texture; every other eye the second when there is one.
    RenderTexture* GetEyeTexture(int eye) const { return eye != 0 && m_Second != nullptr ? m_Second : m_First; }
    // VR usage 1 asks for one texture per eye; anything else shares one.
    void Allocate(const RenderTextureDesc& desc);
    void Release();
    void ReleaseIfAllocated();

private:
    RenderTexture* m_First = nullptr;
    RenderTexture* m_Second = nullptr;
    bool m_Allocated = false;
};
