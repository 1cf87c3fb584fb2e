/*
 * Describes 2D arrays to the shared array code: one constant record carries the dimension, names,
 * support check and GfxDevice upload function, and the constructor hands it to the base class.
 * Serialization runs through TransferArray, whose callback supplies the height and the element
 * count.
 */
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/TextureArrayTransfer.h"
#include "Runtime/Objects/ClassAttributes.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture2DArray, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 187})

namespace
{
const TextureArrayBase::ArrayKind kTexture2DArrayKind = {
    kTexDim2DArray, 1, false, "Texture2DArray", "Texture2DArray", "2DArray", "depth", &DeviceSupportsTexture2DArrays,
    &GfxDevice::UploadTexture2DArray,
};
}

Texture2DArray::Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kTexture2DArrayKind) {}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    // The element count is stored under the name m_Depth, so the string and the member differ on
    // purpose.
    TransferArray(transfer, [&] {
        transfer.Transfer(m_Height, "m_Height", kTextureArraySizeFieldFlags);
        transfer.Transfer(m_ElementCount, "m_Depth", kTextureArraySizeFieldFlags);
    });
}

IMPLEMENT_TRANSFERS(Texture2DArray)
