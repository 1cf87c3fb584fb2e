#pragma once
// The Vulkan device's record of one engine texture: the image it samples and the sampler it
// samples with. The texture-id map points at it; the image manager creates and frees it.
//
// Threads: the device's recording thread, under the device's resource lock.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKSampler.h"

class VKCommandBuffer;
class VKImage;
class VKImageManager;
struct Extent3D;
struct GfxTextureParams;
struct VKTextureData;

// Pixels for one rectangle of one mip of a 2D texture, in the texture format they are given in.
struct VKTextureRegion
{
    const void* bytes = nullptr;
    uint64_t size = 0;
    int32_t textureFormat = 0;
    int32_t colorSpace = 0;   // 1 sRGB
    int32_t mip = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class VKTexture
{
public:
    explicit VKTexture(VKImageManager* factory) : m_Factory(factory) {}
    ~VKTexture() { Release(); }
    VKTexture(const VKTexture&) = delete;
    VKTexture& operator=(const VKTexture&) = delete;

    // Drops the image through deferred release; the texture then has none.
    void Release();
    // As Release, but the image also outlives fence value `frame`: it is destroyed once the GPU
    // has passed both that fence and the image's own last use. The texture keeps one image for
    // all its slices, so there is no slice to release apart and `slice` selects nothing.
    void ReleaseAt(int32_t slice, uint64_t frame);
    // Takes the image, releasing the previous one.
    void SetImage(VKImage* image);
    VKImage* GetImage() const { return m_Image; }
    // The image for work recorded into cmd, stamped with cmd's fence: it is not released before
    // that work has completed. Null without an image.
    VKImage* GetImage(const VKCommandBuffer& cmd) const;

    // Whole uploads: a new image of the kind filled from the data (every layer with its mips)
    // replaces the old one, which lives until the GPU is done with it. False, the old image kept,
    // when none could be made (reported by the factory).
    bool CreateImage(VKCommandBuffer& cmd, int32_t dimension, const VKTextureData& data, const Extent3D& extent, int32_t textureFormat,
        int32_t colorSpace, uint32_t mips);
    // Render textures: the image rendered into and sampled between passes, kept in the sampling
    // layout. A depth image that compares samples with a shadow map's fixed comparing sampler.
    bool CreateRenderImage(VKCommandBuffer& cmd, int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t renderTextureFormat,
        uint32_t mips, bool randomWrite);
    bool CreateDepthRenderImage(VKCommandBuffer& cmd, int32_t dimension, uint32_t layers, const Extent3D& extent, int32_t depthFormat,
        bool comparesDepth);
    // Writes a rectangle of one mip, recorded outside any render pass. A rectangle that is the
    // whole of a 2D image of one mip makes a new image instead, so the GPU may still read the old
    // one; sRGB pixels in a linear image (or the reverse) move the image into the other form of
    // its format by a copy first. The image is then in the sampling layout. False, with an error
    // and nothing recorded, when CanUpdate refuses the rectangle.
    bool Update(VKCommandBuffer& cmd, const VKTextureRegion& region);
    // False, with an error, for a texture without an image, a rectangle outside the mip, a
    // compressed or unsampleable format, data shorter than the rectangle, or pixels of another
    // format than the image's own or its other colour space's (and any other format for render
    // textures, whose images are rendered into as they are).
    bool CanUpdate(const VKTextureRegion& region) const;

    // The texture's sampling settings; the sampler follows them and the image (UpdateSampler).
    void SetSamplerKey(SamplerKey key)
    {
        m_SamplerDesc = key;
        m_HasSamplerDesc = true;
    }
    // The engine's sampling settings as a sampler key, then the sampler (UpdateSampler).
    void SetSamplerFromSettings(const GfxTextureParams& params);
    // The sampler of the settings, filtering by point where the image's format cannot be filtered
    // linearly and the sampler does not compare depths (sampling it so is invalid); the cache is
    // asked only when that key differs from the current sampler's. Nothing changes for a texture
    // never given settings.
    void UpdateSampler();
    // The sampler of the texture's own sampling settings; null: the device's default one.
    VKSampler* GetSampler() const { return m_Sampler; }
    // A shadow map compares depths whatever sampling the texture is later given, as on GL.
    bool ComparesDepth() const { return m_ComparesDepth; }
    VKImageManager* GetFactory() const { return m_Factory; }

private:
    void StopComparingDepth();
    VKImageManager* m_Factory;
    VKSampler* m_Sampler = nullptr;
    SamplerKey m_SamplerDesc = 0;
    VKImage* m_Image = nullptr;
    int32_t m_MipBiasOrSlice = -1;
    int32_t m_Parameter = 0;
    bool m_ComparesDepth = false;
    bool m_HasSamplerDesc = false;
};
