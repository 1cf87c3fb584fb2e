#pragma once
// The Vulkan device's record of one engine texture: the image it samples and the sampler it
// samples with. The texture-id map points at it; the image manager creates and frees it.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKSampler.h"

class VKImage;
class VKImageManager;

class VKTexture
{
public:
    explicit VKTexture(VKImageManager* factory) : m_Factory(factory) {}
    ~VKTexture() { Release(); }
    VKTexture(const VKTexture&) = delete;
    VKTexture& operator=(const VKTexture&) = delete;

    // Drops the image through deferred release; the texture then has none.
    void Release();
    // Takes the image, releasing the previous one.
    void SetImage(VKImage* image);
    VKImage* GetImage() const { return m_Image; }
    // The sampler of the texture's own sampling settings; null: the device's default one.
    void SetSampler(VKSampler* sampler) { m_Sampler = sampler; }
    // The texture's sampling settings; the sampler follows them and the image (UpdateSampler).
    void SetSamplerKey(SamplerKey key)
    {
        m_SamplerDesc = key;
        m_HasSamplerDesc = true;
    }
    // The sampler of the settings, filtering by point where the image's format cannot be filtered
    // linearly and the sampler does not compare depths (sampling it so is invalid). Nothing
    // changes for a texture never given settings.
    void UpdateSampler();
    VKSampler* GetSampler() const { return m_Sampler; }
    // A shadow map compares depths whatever sampling the texture is later given, as on GL.
    void SetComparesDepth(bool compares) { m_ComparesDepth = compares; }
    bool ComparesDepth() const { return m_ComparesDepth; }
    VKImageManager* GetFactory() const { return m_Factory; }

private:
    VKImageManager* m_Factory;
    VKSampler* m_Sampler = nullptr;
    SamplerKey m_SamplerDesc = 0;
    VKImage* m_Image = nullptr;
    int32_t m_MipBiasOrSlice = -1;
    int32_t m_Parameter = 0;
    bool m_ComparesDepth = false;
    bool m_HasSamplerDesc = false;
};
