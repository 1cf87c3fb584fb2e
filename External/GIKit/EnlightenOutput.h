#pragma once
// What the solver writes its output through: an output texture hands out a texture updater,
// which says where the texels lie, how far apart the rows are and which format they have, and
// is told when an update begins and ends. The caller implements both.
#include <cstdint>
#include "External/GIKit/GeoBase.h"

namespace Enlighten
{
// Texel format codes of output textures.
enum TextureFormat : int32_t
{
    kTextureFormatRGBM = 3,    // 4 bytes: colour / (alpha x kRGBMRange), linear
    kTextureFormatRGB9E5 = 11, // 4 bytes: three 9-bit mantissas and a shared 5-bit exponent
};
const float kRGBMRange = 8.0f;

class IGpuTextureUpdater : public Geo::IGeoReleasable
{
public:
    ~IGpuTextureUpdater() override = default;
    virtual void* GetTexelData(int32_t level) = 0;
    virtual int32_t GetRowPitch() const = 0;
    virtual int32_t GetSlicePitch() const = 0;
    virtual int32_t GetDepth() const = 0;
    virtual void EndUpdate() = 0;
    virtual void OnDeviceLost() = 0;
    virtual void BeginUpdate() = 0;
    virtual void OnDeviceRestored() = 0;
    virtual bool IsFormatCompatible(int32_t format) const = 0;
};

class IGpuTexture : public Geo::IGeoReleasable
{
public:
    ~IGpuTexture() override = default;
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// Encoders of the output formats (also used by tests to decode what the solver wrote).
uint32_t EncodeRGB9E5(float r, float g, float b);
void DecodeRGB9E5(uint32_t texel, float* rgb);
uint32_t EncodeRGBM(float r, float g, float b);
void DecodeRGBM(uint32_t texel, float* rgb);
}  // namespace Enlighten
