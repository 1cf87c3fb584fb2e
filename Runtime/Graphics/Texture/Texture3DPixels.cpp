// Whole-level pixel access and mip rebuilding of volume textures: a level is addressed as one 2D
// image of its width by height x depth rows, its slices one after the other.
#include "Runtime/Graphics/Texture/Texture3D.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Math/ColorRGBA32.h"

int64_t Texture3D::GetMipTexelCount(int mip) const
{
    if (mip < 0 || mip >= m_MipCount || m_Width <= 0 || m_Height <= 0 || m_Depth <= 0)
        return 0;
    return int64_t(std::max(1, m_Width >> mip)) * std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
}

uint8_t* Texture3D::GetCheckedLevel(int mip) const
{
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return nullptr;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return nullptr;
    }
    return m_Data + CalculateVolumeChainSize(m_Width, m_Height, m_Depth, m_Format, mip);
}

// The level of `mip` as `rows` rows (every slice's rows one after the other) of `width` texels,
// once the caller's buffer is known to hold them; null after the logged refusal.
const uint8_t* Texture3D::GetLevelForRead(const char* caller, int bufferSize, const void* colors, int mip, int& width, int& rows) const
{
    const uint8_t* level = colors != nullptr ? GetCheckedLevel(mip) : nullptr;
    if (level == nullptr)
        return nullptr;
    width = std::max(1, m_Width >> mip);
    rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    if (int64_t(bufferSize) < GetMipTexelCount(mip))
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s called with insufficient pixel buffer size (%d), must be at least %lld", caller, bufferSize,
                                (long long)GetMipTexelCount(mip));
        return nullptr;
    }
    return level;
}

bool Texture3D::GetPixels(int bufferSize, ColorRGBAf* colors, int mip) const
{
    int w = 0, rows = 0;
    const uint8_t* level = GetLevelForRead("GetPixels", bufferSize, colors, mip, w, rows);
    return level != nullptr && GetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, colors);
}

bool Texture3D::GetPixels32(int bufferSize, ColorRGBA32* colors, int mip) const
{
    int w = 0, rows = 0;
    const uint8_t* level = GetLevelForRead("GetPixels32", bufferSize, colors, mip, w, rows);
    return level != nullptr && GetImagePixels32(level, w, rows, m_Format, 0, 0, w, rows, colors);
}

void Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* level = GetCheckedLevel(mip);
    if (level == nullptr)
        return;
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    (void)SetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, count, colors);
}

void Texture3D::SetPixels32(int count, const ColorRGBA32* colors, int mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* level = GetCheckedLevel(mip);
    if (level == nullptr)
        return;
    if (int64_t(count) != GetMipTexelCount(mip))
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    ImageReference source(w, rows, w * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(w, rows, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, level);
    destination.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsVolumeCompressedFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The generator writes a whole chain: a stored partial chain has no room for it and is left as
    // it is.
    if (m_MipCount != CalculateMipMapCount3D(m_Width, m_Height, m_Depth))
        return;
    GenerateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

