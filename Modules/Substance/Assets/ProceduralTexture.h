#pragma once
// The texture behind one output of a procedural material (persistent type 186): before any
// generation it shows a red placeholder pixel or the image data stored with the asset; the
// generation system then uploads each generated image into it.
//
// Threads: main thread only; the generation worker works on copies of the descriptions.
#include "Modules/Substance/Assets/ProceduralOutputInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/PPtr.h"

class ProceduralMaterial;
struct ColorRGBA32;
struct SubstanceKitImage;

class ProceduralTexture final : public Texture
{
    DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int GetDataWidth() const override { return m_TextureParameters.width; }
    int GetDataHeight() const override { return m_TextureParameters.height; }
    int GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    // A copy for an instance of a material (none: no owner); it shows the placeholder and takes
    // the source's place in its material's texture properties at its first generated upload.
    static ProceduralTexture* CreateCopyForMaterial(const ProceduralTexture& source, ProceduralMaterial* material);
    // Copies the description, keeping this texture's flags and generation state.
    void ApplyOutputInfo(const ProceduralOutputInfo& description);
    // Takes the owner unless the current one is live or loadable.
    void SetOwnerMaterialIfMissing(int32_t materialInstanceId);
    void ClearHasData() { m_HasData = false; }
    void UploadPlaceholder();
    void UploadStoredData();
    void UpdateDerivedFormat();
    // One generated image from the kit; the caller keeps and frees the buffer.
    void UploadGeneratedImage(SubstanceKitImage& image);
    // The owner material's texture properties that show the texture this one was copied from
    // show this one instead.
    void ReplaceInMaterial();

    const ProceduralOutputInfo& GetDescription() const { return m_Description; }
    ProceduralOutputInfo& GetDescriptionForWriting() { return m_Description; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    const dynamic_array<uint8_t>& GetBakedData() const { return m_BakedData; }
    // Stored image data and its layout, as an asset holds them (tests and tools).
    void SetBakedData(const uint8_t* bytes, size_t count, const TextureParameters& parameters);
    int32_t GetOwnerMaterialId() const { return m_OwnerMaterialId; }
    bool HasData() const { return m_HasData; }

    // Script queries.
    bool HasBeenGenerated() const { return m_Description.generationState == kGenerationGenerated; }
    int32_t GetProceduralOutputType() const { return m_Description.Type; }
    bool HasAlpha() const { return m_Description.Format == 0 || m_Description.Format == 1; }
    int32_t GetFormat() const;
    ProceduralMaterial* GetProceduralMaterial() const;
    // The owning material reference as stored ("m_SubstanceMaterial").
    int32_t GetOwnerMaterialReference() const { return m_SubstanceMaterial.GetInstanceID(); }
    // The size of the pixels GetPixels32 writes: the readable copy's when there is one, else the
    // data size; at least 1 x 1.
    void GetPixels32Size(int32_t& width, int32_t& height) const;
    // The whole readable copy as RGBA32 into a destination of width x height pixels; false, with
    // the destination untouched, when the copy is missing, unreadable or of another size.
    bool GetPixels32(ColorRGBA32* destination, int32_t width, int32_t height) const;

private:
    void DeleteDeviceCopy();
    void ApplySampling(bool mipmaps, int32_t colorSpace);
    int32_t UploadColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    int32_t m_OwnerMaterialId = 0;
    TextureParameters m_TextureParameters;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    uint32_t m_ReplacedTextureId = 0;
    ProceduralOutputInfo m_Description;
    bool m_HasData = false;
};
