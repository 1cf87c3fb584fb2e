#pragma once
// A texture of equal 2D slices (one size, format and mip chain), sampled by slice index. Its
// pixels live in one owned buffer, slice after slice; it is created against the device's limits,
// offers whole-mip pixel access to scripts and uploads all slices in one device call.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureArrayPixels.h"

struct ColorRGBAf;
struct ColorRGBA32;

class Texture2DArray : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2DArray, Texture)
public:
    Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2DArray() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_Pixels.dataSize); }

    bool CanBeReuploaded() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCountPerLevel() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim2DArray; }
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    [[nodiscard]] bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    void SetPixels(int count, const ColorRGBAf* colors, int element, int mip);
    void SetPixels32(int count, const ColorRGBA32* colors, int element, int mip);
    [[nodiscard]] bool GetPixels(int bufferSize, ColorRGBAf* colors, int element, int mip) const;
    [[nodiscard]] bool GetPixels32(int bufferSize, ColorRGBA32* colors, int element, int mip) const;
    // makeNoLongerReadable drops the CPU copy at this upload for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable = false);
    void RebuildMipMap();
    void UploadTexture();

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    const uint8_t* GetPixelData() const { return m_Pixels.data; }
    uint8_t* GetWritablePixelData() { return m_Pixels.data; }
    uint64_t GetDataSize() const { return m_Pixels.dataSize; }
    uint64_t GetSliceSize() const { return m_Pixels.imageSize; }

    // The bytes of depth slices with their chains, as creation counts them.
    static uint64_t CalculateDataSize(int width, int height, int depth, TextureFormat format, bool mipmaps);

private:
    // The mip view for pixel access after the checks; false after one error.
    bool GetCheckedMip(int element, int mip, TextureArrayMip& view) const;
    void FreePixelsAndGpuTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    TextureFormat m_Format = TextureFormat::ARGB32;
    TextureArrayPixels m_Pixels;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_DiscardedByScript = false;
};
