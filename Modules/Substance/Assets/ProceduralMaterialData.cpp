/*
 * Copies a material's data block into request blocks and back, and manages what each block owns.
 * The engine handle and package data are shared through counted references, whereas input images
 * and widened buffers belong to a single slot and are not copied. CreateRequestBlock allocates a
 * block and fills it through TakeSnapshot, which uses CopyFrom and then refreshes hasImage from
 * the material's textures. A block made this way is given back through DestroyRequestBlock.
 */
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

TextureInputSlot& TextureInputSlot::operator=(const TextureInputSlot& other)
{
    // Without this test, self-assignment would free the slot's own image and buffer.
    if (this != &other)
    {
        FreeBuffers();
        textureId = other.textureId;
        descriptor = other.descriptor;
        // The record points at buffers of the source's own.
        descriptor.buffer = nullptr;
    }
    return *this;
}

// Both pointers end up null, so a repeated call, such as the destructor's, does no harm. The
// descriptor is not touched here.
void TextureInputSlot::FreeBuffers()
{
    TOVAN_DELETE(image, kMemSubstance);
    image = nullptr;
    SetWidenedBuffer(nullptr);
}

Image& TextureInputSlot::GetOrCreateImage()
{
    if (image == nullptr)
        image = TOVAN_NEW(Image, kMemSubstance)();
    return *image;
}

// Takes ownership of the buffer, which must come from kMemSubstance, and frees the previous one.
// Passing the buffer already held would leave a pointer to freed memory. The descriptor must be
// pointed at the new buffer separately.
void TextureInputSlot::SetWidenedBuffer(void* buffer)
{
    TOVAN_FREE(kMemSubstance, widenedBuffer);
    widenedBuffer = buffer;
}

ProceduralMaterialData::ProceduralMaterialData() : m_PrototypeName(kMemSubstance) {}

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetEngineHandle(nullptr);
    SetPackageData(nullptr);
}

void ProceduralMaterialData::SetEngineHandle(SubstanceEngineHandle* handle)
{
    // The new reference is taken before the old one is dropped. Setting the same handle again at
    // count 1 goes to 2 and back to 1; the reverse order would destroy the record in between.
    // SetPackageData follows the same order.
    if (handle)
        handle->AddReference();
    if (engineHandle)
        engineHandle->Release();
    engineHandle = handle;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package)
        package->AddReference();
    if (packageData)
        packageData->Release();
    packageData = package;
}

void ProceduralMaterialData::CopyFrom(const ProceduralMaterialData& source)
{
    if (this == &source)
        return;
    SetEngineHandle(source.engineHandle);
    ownerId = source.ownerId;
    m_Flags = source.m_Flags;
    m_Inputs = source.m_Inputs;
    // Slots copy their texture id and descriptor only; the images stay with the source.
    textureInputs.resize(source.textureInputs.size());
    // Assignment also frees any image or widened buffer this block's slot held.
    for (size_t i = 0; i < source.textureInputs.size(); ++i)
        textureInputs[i] = source.textureInputs[i];
    outputs = source.outputs;
    m_PrototypeName = source.m_PrototypeName;
    m_LoadingBehavior = source.m_LoadingBehavior;
    m_Hash = source.m_Hash;
    SetPackageData(source.packageData);
}

ProceduralMaterialData* ProceduralMaterialData::CreateRequestBlock(const ProceduralMaterial& material)
{
    ProceduralMaterialData* block = TOVAN_NEW_ALIGNED(ProceduralMaterialData, kMemSubstance, 16)();
    block->TakeSnapshot(material);
    return block;
}

void ProceduralMaterialData::DestroyRequestBlock(ProceduralMaterialData* block) { TOVAN_DELETE(block, kMemSubstance); }

void ProceduralMaterialData::TakeSnapshot(const ProceduralMaterial& material)
{
    CopyFrom(material.GetData());
    const dynamic_array<PPtr<ProceduralTexture>>& textures = material.GetTextures();
    // A null entry in the texture list cannot be tied to a particular output, so it clears
    // hasImage on every output without a texture id. When there is no null entry, those outputs
    // keep the copied value.
    bool hasNullTexture = false;
    for (const PPtr<ProceduralTexture>& texture : textures)
        hasNullTexture |= texture.GetInstanceID() == kInstanceIDNone;
    for (ProceduralOutputInfo& output : outputs)
    {
        if (output.textureInstanceId == 0)
        {
            if (hasNullTexture)
                output.hasImage = false;
            continue;
        }
        // An output whose id is not in the material's list keeps the hasImage value it was copied
        // with.
        for (const PPtr<ProceduralTexture>& texture : textures)
        {
            if (texture.GetInstanceID() == output.textureInstanceId)
            {
                output.hasImage = DereferenceInstanceID(output.textureInstanceId) != nullptr;
                break;
            }
        }
    }
}

void ProceduralMaterialData::SetAllInputsDirty(bool dirty)
{
    // The dirty bit on each input and the block-wide push-all bit change together; other flag bits
    // are preserved.
    for (SubstanceInput& input : m_Inputs)
        input.flags = dirty ? (input.flags | kInputDirty) : (input.flags & ~kInputDirty);
    m_Flags = dirty ? (m_Flags | kMaterialPushAllInputs) : (m_Flags & ~kMaterialPushAllInputs);
}

void ProceduralMaterialData::FreeTextureInputImages()
{
    for (TextureInputSlot& slot : textureInputs)
    {
        TOVAN_DELETE(slot.image, kMemSubstance);
        slot.image = nullptr;
        // Widened buffers survive this call, and a descriptor may still point at one. Without one,
        // the descriptor could only refer to the image just deleted, so its pointer is cleared.
        if (slot.widenedBuffer == nullptr)
            slot.descriptor.buffer = nullptr;
    }
}

SubstanceKitHandle* ProceduralMaterialData::GetKitHandle() const { return engineHandle ? engineHandle->engineHandle : nullptr; }
