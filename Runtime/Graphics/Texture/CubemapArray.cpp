/*
 * Supplies what sets cube arrays apart from other texture arrays: a kind record with six images
 * per element, which the constructor hands to the shared base.
 */
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/TextureArrayTransfer.h"
#include "Runtime/Objects/ClassAttributes.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(CubemapArray, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 188})

namespace
{
const TextureArrayBase::ArrayKind kCubemapArrayKind = {
    kTexDimCubeArray, 6, true, "CubemapArray", "TextureCubeArray", "CubemapArray", "cubemap count", &DeviceSupportsCubemapArrays,
    &GfxDevice::UploadTextureCubeArray,
};
}

CubemapArray::CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kCubemapArrayKind) {}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    // The shared code decides when the callback runs; only the stored name of the element count,
    // m_CubemapCount, is specific to this class.
    TransferArray(transfer, [&] { transfer.Transfer(m_ElementCount, "m_CubemapCount", kTextureArraySizeFieldFlags); });
}

IMPLEMENT_TRANSFERS(CubemapArray)
