#pragma once
// A texture of equal 2D slices (one size, format and mip chain), sampled by slice index. Its
// pixels live in one owned buffer, slice after slice; it is created against the device's limits,
// offers whole-mip pixel access to scripts and uploads all slices in one device call.
#include "Runtime/Graphics/Texture/TextureArrayBase.h"

class Texture2DArray : public TextureArrayBase
{
    // The object model sees Texture as the base; the shared code is plain C++.
    DECLARE_OBJECT_CLASS(Texture2DArray, TextureArrayBase)
public:
    Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode);

    [[nodiscard]] bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
    {
        return InitArray(width, height, depth, format, mipmaps);
    }
    void SetPixels(int count, const ColorRGBAf* colors, int element, int mip) { SetImagePixels(count, colors, 0, element, mip); }
    void SetPixels32(int count, const ColorRGBA32* colors, int element, int mip) { SetImagePixels32(count, colors, 0, element, mip); }
    [[nodiscard]] bool GetPixels(int bufferSize, ColorRGBAf* colors, int element, int mip) const
    {
        return GetImagePixels(bufferSize, colors, 0, element, mip);
    }
    [[nodiscard]] bool GetPixels32(int bufferSize, ColorRGBA32* colors, int element, int mip) const
    {
        return GetImagePixels32(bufferSize, colors, 0, element, mip);
    }

    int GetDepth() const { return m_ElementCount; }
    uint8_t* GetWritablePixelData() { return m_Pixels.data; }
    uint64_t GetSliceSize() const { return m_Pixels.imageSize; }

    // The bytes of depth slices with their chains, as creation counts them.
    static uint64_t CalculateDataSize(int width, int height, int depth, TextureFormat format, bool mipmaps)
    {
        return CalculateArrayDataSize(width, height, depth, 1, format, mipmaps);
    }
};
