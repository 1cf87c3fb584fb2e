#pragma once
// An array of cube textures of one edge size and format, sampled by direction and cube index.
// Built like the 2D array: one owned buffer holding cube count x 6 faces (face f of cube c is
// image c x 6 + f), creation against the device's limits, whole-mip pixel access by face and
// element, and one device upload.
#include "Runtime/Graphics/Texture/TextureArrayBase.h"

class CubemapArray : public TextureArrayBase
{
    // The object model sees Texture as the base; the shared code is plain C++.
    DECLARE_OBJECT_CLASS(CubemapArray, TextureArrayBase)
public:
    CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode);

    // The height is only range-checked: the edge size is the width.
    [[nodiscard]] bool InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps)
    {
        return InitArray(width, height, cubemapCount, format, mipmaps);
    }
    void SetPixels(int count, const ColorRGBAf* colors, int face, int element, int mip) { SetImagePixels(count, colors, face, element, mip); }
    void SetPixels32(int count, const ColorRGBA32* colors, int face, int element, int mip) { SetImagePixels32(count, colors, face, element, mip); }
    [[nodiscard]] bool GetPixels(int bufferSize, ColorRGBAf* colors, int face, int element, int mip) const
    {
        return GetImagePixels(bufferSize, colors, face, element, mip);
    }
    [[nodiscard]] bool GetPixels32(int bufferSize, ColorRGBA32* colors, int face, int element, int mip) const
    {
        return GetImagePixels32(bufferSize, colors, face, element, mip);
    }

    int GetCubemapCount() const { return m_ElementCount; }
    uint64_t GetFaceSize() const { return m_Pixels.imageSize; }

    // The bytes of cubemapCount cubes with their chains, as creation counts them.
    static uint64_t CalculateDataSize(int edge, int cubemapCount, TextureFormat format, bool mipmaps)
    {
        return CalculateArrayDataSize(edge, edge, cubemapCount, 6, format, mipmaps);
    }
};
