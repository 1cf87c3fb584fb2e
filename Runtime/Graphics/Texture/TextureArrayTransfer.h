#pragma once
// The stored pixels of the texture arrays: "image data" and "m_StreamData", read only after the
// description in front of them has been checked against the byte count, and the stored fields the
// two kinds share. Included by the array classes' sources only.
#include "Runtime/Graphics/Texture/TextureArrayBase.h"
#include "Runtime/Graphics/Texture/TextureArrayPixels.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/StreamingInfo.h"
#include "Runtime/Transfer/Transfer.h"

// Writing: the buffer's bytes and the stream reference. Reading: frees the previous buffer, checks
// the layout (whose storedBytes and streamedBytes it fills) and allocates before any pixel byte is
// read; refused bytes are skipped so that the fields after them still line up. False when the
// read data was refused (one error logged); then the texture holds no pixels and no stream.
template<class TransferFunction>
bool TransferTextureArrayData(TransferFunction& transfer, TextureArrayPixels& pixels, StreamingInfo& streamData,
                              StoredTextureArrayLayout layout, const char* className, const char* textureName, int32_t instanceID)
{
    uint32_t byteCount = uint32_t(pixels.dataSize);
    transfer.TransferTypeless(&byteCount, "image data");
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(byteCount, pixels.data);
        transfer.Transfer(streamData, "m_StreamData");
        return true;
    }
    else
    {
        pixels.FreeBuffer();
        pixels.imageSize = 0;
        layout.storedBytes = byteCount;
        // An array written without pixels reads back empty, without complaint.
        const bool empty = byteCount == 0 && layout.dataSize == 0;
        bool accepted = empty;
        uint64_t imageSize = 0;
        uint8_t* buffer = nullptr;
        if (!empty && byteCount != 0)
        {
            accepted = CheckStoredTextureArrayLayout(layout, className, textureName, instanceID, imageSize);
            if (accepted)
            {
                buffer = TextureArrayPixels::AllocateBuffer(byteCount);
                if (buffer == nullptr)
                {
                    ErrorStringObjectFormat(instanceID, "%s '%s': no memory for its %u bytes of pixel data", className, textureName, byteCount);
                    accepted = false;
                }
            }
        }
        transfer.TransferTypelessData(byteCount, buffer);
        transfer.Transfer(streamData, "m_StreamData");
        if (!empty && byteCount == 0)
        {
            layout.streamedBytes = streamData.size;
            accepted = CheckStoredTextureArrayLayout(layout, className, textureName, instanceID, imageSize);
        }
        if (!accepted)
        {
            if (buffer != nullptr)
                TOVAN_FREE(kMemTexture, buffer);
            streamData = StreamingInfo();
            return false;
        }
        pixels.data = buffer;
        pixels.dataSize = buffer != nullptr ? byteCount : 0;
        pixels.imageSize = imageSize;
        return true;
    }
}

// Size fields are not for editing: they describe the bytes behind them.
const TransferMetaFlags kTextureArraySizeFieldFlags = kNotEditableMask;

template<class TransferFunction, class SizeFields>
void TextureArrayBase::TransferArray(TransferFunction& transfer, SizeFields transferSizesAfterWidth)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(1);
    int32_t format = int32_t(m_Format);
    int32_t mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_Pixels.dataSize);
    transfer.Transfer(m_Width, "m_Width", kTextureArraySizeFieldFlags);
    transferSizesAfterWidth();
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Kind.squareImages)
            m_Height = m_Width;
    }
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kTextureArraySizeFieldFlags);
    transfer.Transfer(dataSize, "m_DataSize", kTextureArraySizeFieldFlags);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_ColorSpace);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Uploaded)
            FreePixelsAndGpuTexture();
    }
    const StoredTextureArrayLayout layout = {m_Width, m_Height, m_ElementCount, m_Kind.imagesPerElement, TextureFormat(format), mipCount, dataSize, 0, 0};
    const bool accepted = TransferTextureArrayData(transfer, m_Pixels, m_StreamData, layout, m_Kind.className, GetName(), GetInstanceID());
    if constexpr (TransferFunction::kIsReading)
    {
        if (!accepted || m_Pixels.imageSize == 0)
        {
            // Nothing the rest of the texture could address: an empty array.
            m_Width = m_Height = m_ElementCount = 0;
            mipCount = 1;
        }
        m_Format = accepted ? TextureFormat(format) : TextureFormat::ARGB32;
        m_MipCount = mipCount;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
}
