#pragma once
// What the 2D texture array and the cube array share: one owned buffer of equal images (element e,
// image i of it at e x imagesPerElement + i), creation against the device's limits, whole-mip
// pixel access by image and element, mip rebuilding, one device upload and the stored fields after
// the sizes. Each kind names itself and its sizes through its ArrayKind; the object model knows
// only the two kinds, both directly below Texture.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureArrayPixels.h"

struct ColorRGBAf;
struct ColorRGBA32;
struct GraphicsCaps;
struct TextureUploadDesc;

class TextureArrayBase : public Texture
{
public:
    // How a kind differs: its names in messages, its images per element and its device calls.
    struct ArrayKind
    {
        int dimension;
        int imagesPerElement;
        // Cube faces are squares of the width; the height is then only range-checked.
        bool squareImages;
        const char* className;        // "Invalid <className> face", the stored data's errors
        const char* creationName;     // creation's errors
        const char* mipRebuildName;   // "Rebuilding mipmaps of compressed <name> textures"
        const char* elementCountName; // "out of range <name>"
        bool (*deviceSupports)(const GraphicsCaps& caps);
        void (GfxDevice::*upload)(TextureID texture, const TextureUploadDesc& desc);
    };

    TextureArrayBase(MemLabelIdentifier label, ObjectCreationMode mode, const ArrayKind& kind) : Texture(label, mode), m_Kind(kind) {}
    ~TextureArrayBase() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_Pixels.dataSize); }

    bool CanBeReuploaded() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCountPerLevel() const override { return m_ElementCount * m_Kind.imagesPerElement; }
    int GetDimension() const override { return m_Kind.dimension; }
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    // makeNoLongerReadable drops the CPU copy at this upload for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable = false);
    void RebuildMipMap();
    void UploadTexture();

    TextureFormat GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    const uint8_t* GetPixelData() const { return m_Pixels.data; }
    uint64_t GetDataSize() const { return m_Pixels.dataSize; }

protected:
    // The bytes of elementCount elements with their chains, as creation counts them.
    static uint64_t CalculateArrayDataSize(int width, int height, int elementCount, int imagesPerElement, TextureFormat format, bool mipmaps);
    [[nodiscard]] bool InitArray(int width, int height, int elementCount, TextureFormat format, bool mipmaps);
    void SetImagePixels(int count, const ColorRGBAf* colors, int image, int element, int mip);
    void SetImagePixels32(int count, const ColorRGBA32* colors, int image, int element, int mip);
    [[nodiscard]] bool GetImagePixels(int bufferSize, ColorRGBAf* colors, int image, int element, int mip) const;
    [[nodiscard]] bool GetImagePixels32(int bufferSize, ColorRGBA32* colors, int image, int element, int mip) const;

    // The stored fields: the texture's, the width, the kind's other sizes (written by the
    // callable), then the format, the chain, the settings and the pixels. Defined in
    // TextureArrayTransfer.h.
    template<class TransferFunction, class SizeFields>
    void TransferArray(TransferFunction& transfer, SizeFields transferSizesAfterWidth);

    int32_t m_Width = 0;
    // The width again for square images, and never stored for them.
    int32_t m_Height = 0;
    int32_t m_ElementCount = 0;
    TextureFormat m_Format = TextureFormat::ARGB32;
    TextureArrayPixels m_Pixels;

private:
    // The mip view for pixel access after the checks; false after one error.
    bool GetCheckedMip(int image, int element, int mip, TextureArrayMip& view) const;
    void FreePixelsAndGpuTexture();
    int ImageHeight(int width, int height) const { return m_Kind.squareImages ? width : height; }

    const ArrayKind& m_Kind;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_DiscardedByScript = false;
};
