/*
 * Borrows one or two temporary render textures for a two-eye pass and returns them to the pool.
 * Allocate and Release must alternate; a flag separate from the texture pointers records the
 * borrowing, and a call in the wrong state logs an error and changes nothing.
 */
#include "Runtime/Graphics/Texture/StereoRenderTexture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"

namespace
{
const int32_t kVRUsageOneTexturePerEye = 1;
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    // A failed request stays allocated with a null texture, so that IsNull asks again and the
    // next Allocate reports the state.
    m_Allocated = true;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    m_First = pool->GetTempBufferFromDesc(desc);
    // The first texture is already taken, so the same description yields a different one here.
    m_Second = desc.vrUsage == kVRUsageOneTexturePerEye ? pool->GetTempBufferFromDesc(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        if (m_First != nullptr)
            pool->ReleaseTempBuffer(m_First);
        if (m_Second != nullptr)
            pool->ReleaseTempBuffer(m_Second);
    }
    m_First = nullptr;
    m_Second = nullptr;
    m_Allocated = false;
}

void StereoRenderTexture::ReleaseIfAllocated()
{
    if (m_Allocated)
        Release();
}
