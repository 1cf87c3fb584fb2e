#pragma once
// The two-dimensional texture: its pixels live on the CPU in a shared, reference-counted image
// record; it serializes them with its description, uploads them (scaling or padding sizes the
// device cannot take, skipping top mips under the master texture limit) and may drop the CPU copy
// after upload when it is not readable.
#include "Runtime/Graphics/Texture/Texture.h"

struct SharedTextureData;
struct ColorRGBAf;
struct ColorRGBA32;
template<class T, size_t Align> class dynamic_array;

// The file kinds of Texture2D::EncodeTo.
enum TextureEncodeKind : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
    kTextureEncodeEXR = 2,
};

enum TextureCreationFlags : int32_t
{
    kTextureCreateMipMaps = 1,
    kTextureCreateDontInitializePixels = 4,
    kTextureCreateKeepGpuTextures = 8,
    kTextureCreateNativeTexture = 16,
    // Not stored: the pixel block may be refused by the allocator, and InitTexture then fails.
    kTextureCreateAllocationMayFail = 32,
};

// The usage mode whose unsupported sizes are padded into one GPU texture instead of scaled.
const int32_t kTexUsageAlwaysPadded = 6;
const int32_t kMaxTextureDimension = 16384;

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture)
public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    TextureID GetTextureID() const override { return m_HasUnscaledTexture ? m_UnscaledTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    Vector2f GetTexelSize() const override;
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetDimension() const override { return m_TextureDimension; }
    bool IsReadable() const override { return m_IsReadable; }
    bool IsNonPowerOfTwoAllowed() const override;
    bool CanBeReuploaded() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool UploadFromStreamData() override;
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    virtual void UploadTexture();
    virtual TextureFormat GetTextureFormat() const;
    [[nodiscard]] virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                                           void* nativeTexture = nullptr);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    int CountMipmaps() const;
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool HasUnscaledTexture() const { return m_HasUnscaledTexture; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    TextureID GetMainTextureID() const { return m_TexID; }

    // The image record (null without data); the texture keeps its reference.
    const SharedTextureData* GetTextureData() const { return m_TexData; }
    // The record made private first, for writing.
    SharedTextureData* GetWritableTextureData();
    void UnshareTextureData();
    // Adopts another record with the same layout (taking a reference); false otherwise.
    bool ShareTextureData(SharedTextureData* data);
    // One more reference for the caller, who releases it; null without data.
    SharedTextureData* GetSharedTextureData();
    bool GetWriteImageReference(ImageReference& view, int image, int mip);
    bool GetReadImageReference(ImageReference& view, int image, int mip) const;
    [[nodiscard]] bool LoadRawTextureData(const void* data, size_t size);
    void ReleaseTextureDataAndGfx();
    void DestroyGfxTextures();

    // Pixel operations of scripts and engine code. Failures log an error with this texture's id and
    // change nothing; colour getters then answer white. None of them uploads except Resize and
    // Compress: callers apply the changes.
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBAf* colors, int64_t colorCount, int mip, int image);
    [[nodiscard]] bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* colors, int image) const;
    [[nodiscard]] bool GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* colors, int image) const;
    [[nodiscard]] bool GetPixels32(int mip, ColorRGBA32* buffer, int64_t bufferPixelCount) const;
    void SetAllPixels32(int mip, const ColorRGBA32* colors, int64_t colorCount);
    void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mip, const ColorRGBA32* colors);
    // Reads a rectangle of the device's current render target into the image at (destX, destY),
    // clipped to both.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip, bool recalculateMipMaps);
    [[nodiscard]] bool Resize(int width, int height, TextureFormat format, bool hasMipMap);
    void Compress(bool highQuality);

    // Image files. EncodeTo appends a PNG, JPG (value: quality) or EXR (value: flags) file.
    [[nodiscard]] bool EncodeTo(dynamic_array<uint8_t, 16>& output, TextureEncodeKind kind, int value);
    // Decodes PNG or JPG bytes into this texture, showing the error image for anything that cannot
    // be decoded (still true); false only when even the error image cannot be made. Compression
    // mode 0 keeps the decoded pixels, any other compresses them to DXT5 (2 with dithering).
    bool LoadImage(const void* data, size_t size, int compressionMode, bool nonReadable);
    bool LoadImageNoUpload(const void* data, size_t size, int compressionMode, bool nonReadable);

    // The size the device gets for a data size; before the capabilities exist, the power of two
    // that any device takes.
    static int GetGPUSize(int size, bool hasMipMap, TextureFormat format);
    // Copies every image and mip of this texture's data into the destination record's layout:
    // scaled (bilinear) or copied with edge extension, compressed data copied block-wise when the
    // destination pads.
    void CopyIntoRecord(SharedTextureData& destination, bool scale, bool pad) const;
    // Copies the mip best matching width x height of a compressed image block-wise.
    void ExtractCompressedImage(void* destination, int width, int height, int image) const;
    void DescribeDerivedImages(AsyncTextureUploadRequest& request, int mipCount) const;

protected:
    // Re-creates the texture for a decoded image (a may-fail allocation) and gives the image to
    // decode into: its own level 0, or the scratch RGBA32 chain when compressing.
    [[nodiscard]] bool PrepareDecodeTarget(TextureFormat format, int width, int height, bool compressing, ImageReference& target,
                                           dynamic_array<uint8_t, 16>& scratch);
    bool CheckPixelAccess() const;
    void ReleaseTextureData();
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled);
    void UploadRecord(TextureID id, const SharedTextureData& record, int mipCount, uint32_t uploadFlags);
    // The checks that tie the stored description to the stored bytes; false after one error.
    bool IsStoredDescriptionConsistent(int width, int height, TextureFormat format, int mipCount, int64_t imageSize,
                                       int imageCount, uint64_t storedBytes, uint32_t streamedBytes) const;
    // A texture read before the capabilities existed got a provisional device size; the first
    // upload that finds them asks again.
    void SettleProvisionalGPUSize();

    SharedTextureData* m_TexData = nullptr;
    int32_t m_TextureDimension = kTexDim2D;
    int32_t m_DataWidth = 0;
    int32_t m_DataHeight = 0;
    TextureFormat m_TextureFormat = TextureFormat(-1);
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_CreationFlags = 0;
    int32_t m_GPUWidth = 0;
    int32_t m_GPUHeight = 0;
    bool m_IsPowerOfTwo = true;
    bool m_TextureUploaded = false;
    // Sampling settings went to the device before any upload, which made a device record there.
    bool m_SettingsOnDeviceBeforeUpload = false;
    bool m_HasUnscaledTexture = false;
    bool m_IsReadable = true;
    bool m_DataDiscarded = false;
    bool m_GPUSizeIsProvisional = false;
    TextureID m_UnscaledTexID = 0;
};
