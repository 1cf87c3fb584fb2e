#include "Modules/TovanWebRequestTexture/DownloadHandlerTexture.h"
#include "Modules/ImageConversion/ImageConversion.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectDefines.h"

namespace
{
// Whether the bytes open as a PNG or a JPG. The image loader shows its error image for anything
// else, but a body that is no image must give no texture.
bool OpensAsImage(const uint8_t* bytes, uint64_t size)
{
    if (bytes == nullptr || size == 0)
        return false;
    PngImageDecoder png;
    JpegImageDecoder jpg;
    ImageDecoder* decoder = bytes[0] == 0xFF ? static_cast<ImageDecoder*>(&jpg) : bytes[0] == 0x89 ? static_cast<ImageDecoder*>(&png) : nullptr;
    if (decoder == nullptr)
        return false;
    decoder->OpenMemory(bytes, size_t(size));
    return !decoder->HasFailed();
}
}

DownloadHandlerTexture::~DownloadHandlerTexture()
{
    // A texture decoded for a request that never completed was never registered.
    if (m_Texture != nullptr && m_TextureID == 0)
        DeleteUnregisteredObject(m_Texture);
}

void DownloadHandlerTexture::OnTransferFinished()
{
    if (m_Texture != nullptr || GetDataLength() == 0 || !OpensAsImage(GetData(), GetDataLength()))
        return;
    m_Texture = CreateTexture2DFromImageData(GetData(), size_t(GetDataLength()), m_NonReadable);
}

bool DownloadHandlerTexture::CompleteContent()
{
    if (m_Texture != nullptr && m_TextureID == 0)
    {
        FinishTextureFromImageData(m_Texture);
        m_TextureID = m_Texture->GetInstanceID();
    }
    return DownloadHandlerBuffer::CompleteContent();
}

Texture2D* DownloadHandlerTexture::GetTexture() const
{
    if (m_TextureID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(m_TextureID);
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}
