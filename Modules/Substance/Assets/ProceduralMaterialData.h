#pragma once
// The data block of a procedural material: everything a generation request needs, copied into a
// heap block for each request and copied back when the request finishes, so that the worker
// never touches the material itself.
#include <cstdint>
#include "Modules/Substance/Assets/ProceduralOutputInfo.h"
#include "Modules/Substance/Assets/SubstanceInput.h"
#include "Modules/Substance/Kit/SubstanceKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

class Image;
class ProceduralMaterial;
class SubstancePackageData;
struct SubstanceEngineHandle;
struct SubstanceKitHandle;

// Bits of the material flag word m_Flags.
enum : uint32_t
{
    kMaterialObsoleteGenerateAtLoad = 0x1,
    kMaterialAnimated = 0x4,
    kMaterialCloneTexturesAtRebuild = 0x8,
    kMaterialFixedSizeAndSeed = 0x20,
    kMaterialGenerateAfterLinking = 0x40,
    kMaterialInstanceCopy = 0x80,
    kMaterialBroken = 0x800,
    kMaterialReadable = 0x1000,
    kMaterialLinked = 0x8000,
    kMaterialOutputsCached = 0x10000,
    kMaterialCacheOutOfDate = 0x20000,
    kMaterialFrozen = 0x40000,
    kMaterialPushAllInputs = 0x80000,
};

// Loading behaviours (m_LoadingBehavior).
enum ProceduralLoadingBehavior : int32_t
{
    kLoadingNothing = 0,
    kLoadingGenerate = 1,
    kLoadingBaked = 2,
    kLoadingBakeAndDiscard = 3,
    kLoadingGenerateCached = 4,
    kLoadingNothingCached = 5,
};

struct TextureInputSlot
{
    TextureInputSlot() = default;
    TextureInputSlot(const TextureInputSlot& other) : textureId(other.textureId), descriptor(other.descriptor) { descriptor.buffer = nullptr; }
    // Copies the texture id and the descriptor; the destination's own buffers are freed.
    TextureInputSlot& operator=(const TextureInputSlot& other);
    ~TextureInputSlot() { FreeBuffers(); }

    void FreeBuffers();
    Image& GetOrCreateImage();
    void SetWidenedBuffer(void* buffer);
    // Turns the texture's pixels read into the image into what the engine asked for: one grey
    // channel, and 16-bit components in the widened buffer.
    void ConvertImage(bool grey, bool sixteenBits, uint32_t bytesPerPixel);

    int32_t textureId = 0;
    // What the engine reads: the kit's 32-byte image record, pointing at the image or the
    // widened buffer.
    SubstanceKitTextureInput descriptor{};
    Image* image = nullptr;
    void* widenedBuffer = nullptr;
};

struct ProceduralMaterialData
{
    ProceduralMaterialData();
    ~ProceduralMaterialData();
    ProceduralMaterialData(const ProceduralMaterialData&) = delete;
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other) { CopyFrom(other); return *this; }

    void CopyFrom(const ProceduralMaterialData& source);
    // A heap request block (label 79, alignment 16) holding a copy of the material's block.
    static ProceduralMaterialData* CreateRequestBlock(const ProceduralMaterial& material);
    static void DestroyRequestBlock(ProceduralMaterialData* block);
    // Replaces this block's content with the material's current data (a merged request).
    void TakeSnapshot(const ProceduralMaterial& material);

    void SetEngineHandle(SubstanceEngineHandle* handle);
    void SetPackageData(SubstancePackageData* package);
    void SetAllInputsDirty(bool dirty);
    void FreeTextureInputImages();
    // The kit's handle, or null while the material is not linked.
    SubstanceKitHandle* GetKitHandle() const;

    int32_t ownerId = 0;
    SubstanceEngineHandle* engineHandle = nullptr;
    SubstancePackageData* packageData = nullptr;
    core::string m_PrototypeName;
    uint32_t m_Flags = 0;
    dynamic_array<SubstanceInput> m_Inputs{kMemSubstance};
    dynamic_array<TextureInputSlot> textureInputs{kMemSubstance};
    dynamic_array<ProceduralOutputInfo> outputs{kMemSubstance};
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kLoadingGenerate;
};
