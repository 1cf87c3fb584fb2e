// The stored form of a render texture: its description only; surfaces are never stored.
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The three stored flag bits travel as one-byte booleans; a read sets or clears only its own
// bit, and an absent field (safe read) leaves the bit as it was.
template<class TransferFunction>
void TransferFlagBit(TransferFunction& transfer, uint32_t& flags, uint32_t bit, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
{
    bool value = (flags & bit) != 0;
    transfer.Transfer(value, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
        flags = value ? (flags | bit) : (flags & ~bit);
}
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_AntiAliasing);
    TRANSFER(m_DepthFormat);
    TRANSFER(m_ColorFormat);
    TransferFlagBit(transfer, m_Flags, kRTFlagMipMap, "m_MipMap");
    TransferFlagBit(transfer, m_Flags, kRTFlagAutoGenerateMips, "m_GenerateMips");
    TransferFlagBit(transfer, m_Flags, kRTFlagSRGB, "m_SRGB", kAlignBytesFlag);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_Dimension);
    TRANSFER(m_VolumeDepth);
}

IMPLEMENT_TRANSFERS(RenderTexture)
