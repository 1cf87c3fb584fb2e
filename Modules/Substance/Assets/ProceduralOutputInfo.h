#pragma once
// The description of one procedural output, kept by its texture and by the material's data block,
// and the size, mip count and format record of the textures' images.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

class ProceduralTexture;

// Bits of ProceduralOutputInfo::flags.
enum : uint32_t
{
    kOutputHasDeviceTexture = 0x2,
    kOutputReplaceInMaterial = 0x4,
};

// Generation states of a procedural texture.
enum ProceduralGenerationState : int32_t
{
    kGenerationNothing = 0,
    kGenerationPlaceholder = 1,
    kGenerationStoredData = 3,
    kGenerationGenerated = 4,
};

struct ProceduralOutputInfo
{
    int32_t textureInstanceId = 0;
    int32_t Type = 0;
    uint32_t flags = 0;
    int32_t AlphaSource = 0;
    uint32_t previousLinkedId = 0;
    int32_t derivedTextureFormat = 0;
    int32_t Format = 0;
    bool AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    uint64_t m_SubstanceTextureUID = 0;
    uint64_t m_AlphaSourceUID = 0;
    int32_t generationState = kGenerationNothing;
    bool hasImage = false;
    int32_t usageValue = 0;

    uint32_t LinkedUid() const { return uint32_t(m_SubstanceTextureUID); }
    uint32_t StableId() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    uint32_t AlphaSourceStableId() const { return uint32_t(m_AlphaSourceUID >> 32); }

    // The texture's description (has image and usage value recomputed); the defaults without one.
    static void Capture(ProceduralOutputInfo& out, const ProceduralTexture* texture);
    static void SetLinkedUID(ProceduralOutputInfo& info, uint32_t uid)
    {
        info.m_SubstanceTextureUID = (info.m_SubstanceTextureUID & 0xFFFFFFFF00000000ull) | uid;
    }
};

struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 64;  // no texture format

    bool operator==(const TextureParameters& other) const
    {
        return width == other.width && height == other.height && mipLevels == other.mipLevels && textureFormat == other.textureFormat;
    }
    DECLARE_SERIALIZE_NO_PPTR(TextureParameters)
};

template<class TransferFunction>
void TextureParameters::Transfer(TransferFunction& transfer)
{
    TRANSFER(width);
    TRANSFER(height);
    TRANSFER(mipLevels);
    TRANSFER(textureFormat);
}
