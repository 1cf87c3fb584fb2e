#pragma once
// A volume texture: width x height x depth texels of one uncompressed format, with an optional mip
// chain in which every level halves all three sides. Its texels live in one owned buffer (level 0
// first, each level slice after slice, each slice row by row) that scripts read and write whole
// levels of; Apply uploads the buffer as one 3D device texture.
#include "Runtime/Graphics/Texture/Texture.h"

struct ColorRGBAf;
struct ColorRGBA32;

class Texture3D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture3D, Texture)
public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_DataSize); }

    bool CanBeReuploaded() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim3D; }
    bool IsReadable() const override { return m_IsReadable; }
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    // Level 0's first slice, blitted with the mode; false without pixels.
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    // Sizes 1 .. 2048 each, an uncompressed format, at most 2 GB with the chain. The fresh buffer
    // holds 0xCD bytes. False after one logged error (or silently when memory is short).
    [[nodiscard]] bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    // Whole-level access; a level holds max(1, w >> m) x max(1, h >> m) x max(1, d >> m) texels.
    // The getters refuse a buffer smaller than the level.
    [[nodiscard]] bool GetPixels(int bufferSize, ColorRGBAf* colors, int mip) const;
    [[nodiscard]] bool GetPixels32(int bufferSize, ColorRGBA32* colors, int mip) const;
    void SetPixels(int count, const ColorRGBAf* colors, int mip);
    // count must equal the level's texel count.
    void SetPixels32(int count, const ColorRGBA32* colors, int mip);
    // makeNoLongerReadable drops the CPU copy at this upload for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable = false);
    void RebuildMipMap();
    void UploadTexture();

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    const uint8_t* GetPixelData() const { return m_Data; }
    uint8_t* GetWritablePixelData() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    // Texels of one level (0 for a level outside the chain).
    int64_t GetMipTexelCount(int mip) const;

private:
    // The level's first byte after the checks; null after one error.
    uint8_t* GetCheckedLevel(int mip) const;
    const uint8_t* GetLevelForRead(const char* caller, int bufferSize, const void* colors, int mip, int& width, int& rows) const;
    void FreePixels();
    void DeleteGpuTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    TextureFormat m_Format = TextureFormat::ARGB32;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_NoLongerReadable = false;
};
