#pragma once
// An array of cube textures of one edge size and format, sampled by direction and cube index.
// Built like the 2D array: one owned buffer holding cube count x 6 faces (face f of cube c is
// image c x 6 + f), creation against the device's limits, whole-mip pixel access by face and
// element, and one device upload.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureArrayPixels.h"

struct ColorRGBAf;
struct ColorRGBA32;

class CubemapArray : public Texture
{
    DECLARE_OBJECT_CLASS(CubemapArray, Texture)
public:
    CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CubemapArray() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_Pixels.dataSize); }

    bool CanBeReuploaded() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Width; }
    int GetImageCountPerLevel() const override { return m_CubemapCount * 6; }
    int GetDimension() const override { return kTexDimCubeArray; }
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    // The height is only range-checked: the edge size is the width.
    [[nodiscard]] bool InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps);
    void SetPixels(int count, const ColorRGBAf* colors, int face, int element, int mip);
    void SetPixels32(int count, const ColorRGBA32* colors, int face, int element, int mip);
    [[nodiscard]] bool GetPixels(int bufferSize, ColorRGBAf* colors, int face, int element, int mip) const;
    [[nodiscard]] bool GetPixels32(int bufferSize, ColorRGBA32* colors, int face, int element, int mip) const;
    // makeNoLongerReadable drops the CPU copy at this upload for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable = false);
    void RebuildMipMap();
    void UploadTexture();

    int GetCubemapCount() const { return m_CubemapCount; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    const uint8_t* GetPixelData() const { return m_Pixels.data; }
    uint64_t GetDataSize() const { return m_Pixels.dataSize; }
    uint64_t GetFaceSize() const { return m_Pixels.imageSize; }

    // The bytes of cubemapCount cubes with their chains, as creation counts them.
    static uint64_t CalculateDataSize(int edge, int cubemapCount, TextureFormat format, bool mipmaps);

private:
    // The mip view for pixel access after the checks; false after one error.
    bool GetCheckedMip(int face, int element, int mip, TextureArrayMip& view) const;
    void FreePixelsAndGpuTexture();

    int32_t m_Width = 0;
    int32_t m_CubemapCount = 0;
    TextureFormat m_Format = TextureFormat::ARGB32;
    TextureArrayPixels m_Pixels;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_DiscardedByScript = false;
};
