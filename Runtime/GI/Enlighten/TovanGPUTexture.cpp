/*
 * Creates the output texture and its updater with the kit's allocator and frees them through it
 * again, the texture releasing its updater before itself.
 */
#include "Runtime/GI/Enlighten/TovanGPUTexture.h"

void TovanGPUTextureUpdater::Release()
{
    // The object frees itself here, so no member may be touched after this line.
    Geo::GeoDelete(this);
}

void TovanGPUTexture::Release()
{
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    Geo::GeoDelete(this);
}

TovanGPUTextureUpdater* CreateTovanGPUTextureUpdater(int32_t format, int32_t rowPitch, void* texelData, int32_t width, int32_t height,
                                                     int32_t colourSpace, int32_t outputIndex)
{
    return Geo::GeoNew<TovanGPUTextureUpdater>(8, format, rowPitch, texelData, width, height, colourSpace, outputIndex);
}

TovanGPUTexture* CreateTovanGPUTexture(TovanGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    return Geo::GeoNew<TovanGPUTexture>(8, updater);
}
