// The stored form of a volume texture: its description, then its texels inline or a reference to
// a resource stream. A description that does not match its bytes is refused before anything is
// allocated.
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/Transfer.h"

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t format = int32_t(m_Format);
    int32_t mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_DataSize);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Depth);
    transfer.Transfer(format, "m_Format");
    bool oldLayout = false;
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
        oldLayout = transfer.IsVersionSmallerOrEqual(1);
    if (oldLayout)
    {
        // The first layout kept only whether a chain exists; the chain was always whole.
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kAlignBytesFlag);
        mipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kAlignBytesFlag);
    transfer.Transfer(dataSize, "m_DataSize");
    TRANSFER(m_TextureSettings);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);

    uint32_t byteCount = m_Data != nullptr ? uint32_t(m_DataSize) : 0;
    transfer.TransferTypeless(&byteCount, "image data");
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(byteCount, m_Data);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
    else
    {
        FreePixels();
        DeleteGpuTexture();
        const StoredVolumeLayout layout = {m_Width, m_Height, m_Depth, TextureFormat(format), mipCount, dataSize, byteCount, 0};
        // A texture written before it had a size reads back empty, without complaint.
        const bool empty = byteCount == 0 && dataSize == 0 && m_Width == 0 && m_Height == 0 && m_Depth == 0;
        bool accepted = empty;
        uint8_t* buffer = nullptr;
        if (!empty && byteCount != 0)
        {
            accepted = CheckStoredVolumeLayout(layout, GetName(), GetInstanceID());
            if (accepted && (buffer = AllocateVolumeBuffer(byteCount, TextureFormat(format))) == nullptr)
            {
                ErrorStringObjectFormat(GetInstanceID(), "Texture3D '%s': no memory for its %u bytes of pixel data", GetName(), byteCount);
                accepted = false;
            }
        }
        // Refused bytes are skipped so that the stream reference after them still lines up.
        transfer.TransferTypelessData(byteCount, buffer);
        transfer.Transfer(m_StreamData, "m_StreamData");
        if (!empty && byteCount == 0)
        {
            StoredVolumeLayout streamed = layout;
            streamed.streamedBytes = m_StreamData.size;
            accepted = !m_StreamData.path.empty() && CheckStoredVolumeLayout(streamed, GetName(), GetInstanceID());
            if (!accepted && m_StreamData.path.empty())
                ErrorStringObjectFormat(GetInstanceID(), "Texture3D '%s' has inconsistent stored data (no image data and no stream); it is left without data",
                                        GetName());
        }
        if (!accepted || empty)
        {
            if (buffer != nullptr)
                TOVAN_FREE(kMemTexture, buffer);
            buffer = nullptr;
            m_StreamData = StreamingInfo();
            m_Width = m_Height = m_Depth = 0;
            format = int32_t(TextureFormat::ARGB32);
            mipCount = 1;
            dataSize = 0;
        }
        m_Data = buffer;
        m_DataSize = dataSize;
        m_Format = TextureFormat(format);
        m_MipCount = mipCount;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
}

IMPLEMENT_TRANSFERS(Texture3D)
