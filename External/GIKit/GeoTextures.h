#pragma once
// Small image records of the kit and the half-precision converters its buffers use.
#include <cstdint>
#include "External/GIKit/GeoBase.h"
#include "External/GIKit/GeoStream.h"

namespace Geo
{
// An RGBX texture: width x height texels of 4 bytes. Stream form: int32 width, int32 height,
// then the texels. Made with GeoNew; Release frees it.
class GeoRGBXTexture final : public IGeoReleasable
{
public:
    static const int32_t kMaxDimension = 8192;

    GeoRGBXTexture() = default;
    ~GeoRGBXTexture() override;
    GeoRGBXTexture(const GeoRGBXTexture&) = delete;
    GeoRGBXTexture& operator=(const GeoRGBXTexture&) = delete;

    void Release() override;
    // Replaces the texels; false (texture left empty) when a size is negative, above
    // kMaxDimension or beyond the bytes available from the stream's position, or when a read
    // falls short. Nothing beyond what is available is allocated.
    bool Load(IGeoInputStream& stream, uint64_t available = ~0ull);
    bool Save(IGeoStream& stream) const;
    // Zero-filled texels of the given size; false when the size is refused or memory is short.
    bool Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint32_t* GetPixels() { return m_Pixels; }
    const uint32_t* GetPixels() const { return m_Pixels; }

private:
    void Clear();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Pixels = nullptr;
};

// Half to float is exact (subnormals included; exponent 31 gives infinity or NaN). Float to half
// rounds the dropped bits to nearest, halves up, for normal and subnormal results; a result at
// or beyond infinity's code, NaN included, becomes infinity; below the smallest subnormal it
// becomes a signed zero.
float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);
}  // namespace Geo
