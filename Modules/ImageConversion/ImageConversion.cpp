// The image-conversion module: its registration (the script calls of ImageConversion) and the two
// halves of a texture made from downloaded bytes.
#include "Modules/ImageConversion/ImageConversion.h"

#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Object.h"

Texture2D* CreateTexture2DFromImageData(const void* data, size_t size, bool nonReadable)
{
    Object* object = Texture2D::GetTypeStatic()->factory(kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->SetColorSpaceNoApply(1);
    if (!texture->LoadImageNoUpload(data, size, 0, nonReadable))
    {
        // Never registered: deleted without going through the id map.
        DeleteUnregisteredObject(texture);
        return nullptr;
    }
    return texture;
}

void FinishTextureFromImageData(Texture2D* texture)
{
    if (texture == nullptr)
        return;
    Object::AllocateAndRegisterInstanceID(texture);
    const TextureFormat format = texture->GetTextureFormat();
    if (format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5)
        texture->UpdateImageDataDontTouchMipmap();
    else
        texture->UpdateImageData();
    // Bit 1: the object was loaded from outside data.
    texture->AwakeFromLoad(AwakeFromLoadMode(2));
}

DEFINE_ENGINE_MODULE(ImageConversion, RegisterImageConversionBindings, nullptr, nullptr)
