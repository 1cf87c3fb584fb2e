#include "Runtime/Graphics/Texture/TextureArrayBase.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Shaders/GraphicsCaps.h"

TextureArrayBase::~TextureArrayBase()
{
    m_Pixels.FreeBuffer();
}

void TextureArrayBase::MainThreadCleanup()
{
    FreePixelsAndGpuTexture();
    Texture::MainThreadCleanup();
}

void TextureArrayBase::FreePixelsAndGpuTexture()
{
    m_Pixels.FreeBuffer();
    m_Pixels.imageSize = 0;
    if (m_Uploaded)
    {
        if (GfxDevice* device = GetThreadOrMainGfxDevice())
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
}

void TextureArrayBase::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void TextureArrayBase::AwakeFromLoadThreaded()
{
    Texture::AwakeFromLoadThreaded();
    ScheduleAsyncUpload(0, m_MipCount);
}

void TextureArrayBase::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    if ((mode != kDefaultAwakeFromLoad && mode != kInstantiateOrCreateFromCodeAwakeFromLoad) || m_Pixels.data != nullptr)
    {
        if (!UploadFromStreamData())
            UploadTexture();
    }
}

bool TextureArrayBase::CanBeReuploaded() const
{
    return m_Pixels.data != nullptr || IsPersistentAndAvailable();
}

uint64_t TextureArrayBase::CalculateArrayDataSize(int width, int height, int elementCount, int imagesPerElement, TextureFormat format, bool mipmaps)
{
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, 1) : 1;
    return uint64_t(CalculateImageMipMapSize(width, height, format, mipCount)) * uint64_t(std::max(elementCount, 0)) * uint64_t(imagesPerElement);
}

bool TextureArrayBase::InitArray(int width, int height, int elementCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const char* name = m_Kind.creationName;
    if (!m_Kind.deviceSupports(caps))
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s is not supported on this platform/GPU", name);
        return false;
    }
    // Crunched data has no layout the array could address image by image.
    if (!IsValidTextureFormat(format) || IsCrunchedTextureFormat(format))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid texture format (%i) for %s", int32_t(format), name);
        return false;
    }
    if (width <= 0 || width > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s has out of range width (got %i max supported %i)", name, width, caps.maxTextureSize);
        return false;
    }
    if (height <= 0 || height > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s has out of range height (got %i max supported %i)", name, height, caps.maxTextureSize);
        return false;
    }
    const int imagesPerElement = m_Kind.imagesPerElement;
    if (elementCount <= 0 || int64_t(elementCount) * imagesPerElement > caps.maxTextureArraySlices)
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s has out of range %s (got %i max supported %i)", name, m_Kind.elementCountName, elementCount,
                                caps.maxTextureArraySlices / imagesPerElement);
        return false;
    }
    const int imageHeight = ImageHeight(width, height);
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, imageHeight, 1) : 1;
    const uint64_t imageSize = uint64_t(CalculateImageMipMapSize(width, imageHeight, format, mipCount));
    const uint64_t total = imageSize * uint64_t(elementCount) * uint64_t(imagesPerElement);
    if (total > uint64_t(INT32_MAX))
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s is too large; only support up to 2GB sizes", name);
        return false;
    }
    uint8_t* buffer = TextureArrayPixels::AllocateBuffer(total);
    if (buffer == nullptr)
        return false;
    memset(buffer, 0xFF, size_t(total));

    FreePixelsAndGpuTexture();
    m_Width = width;
    m_Height = imageHeight;
    m_ElementCount = elementCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_Pixels.data = buffer;
    m_Pixels.dataSize = total;
    m_Pixels.imageSize = imageSize;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(imageHeight));
    return true;
}

bool TextureArrayBase::GetCheckedMip(int image, int element, int mip, TextureArrayMip& view) const
{
    const char* name = m_Kind.className;
    if (m_Pixels.data == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "%s has no data", name);
        return false;
    }
    if (uint32_t(image) >= uint32_t(m_Kind.imagesPerElement))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid %s face %i", name, image);
        return false;
    }
    if (element < 0 || element >= m_ElementCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid %s array element (has %i elements, got index %i)", name, m_ElementCount, element);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid %s mip level (has %i mips, got mip %i)", name, m_MipCount, mip);
        return false;
    }
    view = GetTextureArrayMip(m_Pixels, image + element * m_Kind.imagesPerElement, m_Width, m_Height, m_Format, mip, GetInstanceID());
    return true;
}

void TextureArrayBase::SetImagePixels(int count, const ColorRGBAf* colors, int image, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(image, element, mip, view))
        SetTextureArrayMipPixels(view, count, colors);
}

void TextureArrayBase::SetImagePixels32(int count, const ColorRGBA32* colors, int image, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(image, element, mip, view))
        SetTextureArrayMipPixels32(view, count, colors);
}

bool TextureArrayBase::GetImagePixels(int bufferSize, ColorRGBAf* colors, int image, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(image, element, mip, view) && GetTextureArrayMipPixels(view, bufferSize, colors);
}

bool TextureArrayBase::GetImagePixels32(int bufferSize, ColorRGBA32* colors, int image, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(image, element, mip, view) && GetTextureArrayMipPixels32(view, bufferSize, colors);
}

void TextureArrayBase::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_DiscardedByScript = true;
    }
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void TextureArrayBase::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Pixels.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Rebuilding mipmaps of compressed %s textures is not supported", m_Kind.mipRebuildName);
        return;
    }
    // The generator writes a whole chain: a stored partial chain is left as it is.
    if (m_MipCount != CalculateMipMapCount3D(m_Width, m_Height, 1))
        return;
    for (int image = 0; image < m_ElementCount * m_Kind.imagesPerElement; ++image)
        GenerateMipMaps(m_Pixels.data + uint64_t(image) * m_Pixels.imageSize, m_Width, m_Height, 1, m_Format);
}

void TextureArrayBase::UploadTexture()
{
    if (!m_Kind.deviceSupports(GetGraphicsCaps()) || m_Pixels.data == nullptr || m_Pixels.imageSize == 0)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    TextureUploadDesc desc = {};
    desc.dimension = m_Kind.dimension;
    desc.data = m_Pixels.data;
    desc.dataSize = m_Pixels.dataSize;
    desc.imageSize = m_Pixels.imageSize;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.depth = m_ElementCount;
    desc.graphicsFormat = GetGraphicsFormatForTexture(m_Format, GetActiveTextureColorSpace());
    desc.mipCount = m_MipCount;
    desc.uploadFlags = 0;
    (device->*m_Kind.upload)(m_TexID, desc);
    AddTextureToIdMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        m_Pixels.FreeBuffer();
}

void TextureArrayBase::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_Uploaded || (!forceUnloadAll && m_DiscardedByScript))
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void TextureArrayBase::UploadToGfxDevice()
{
    if (m_DiscardedByScript)
        return;
    if (!ReloadFromDiskKeepingSettings(nullptr, m_Pixels.data != nullptr || m_IsReadable))
        UploadTexture();
}

bool TextureArrayBase::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool, int) const
{
    if (m_Pixels.data == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Pixels.data);
    destination.BlitImage(0, 0, source, 0, mode, false);
    return true;
}

void TextureArrayBase::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip)
{
    request.format = m_Format;
    request.width = m_Width;
    request.height = m_Height;
    request.streamOffset = m_StreamData.offset;
    request.mipsToSkip = mipsToSkip;
    request.imageSize = uint64_t(CalculateImageMipMapSize(m_Width, m_Height, m_Format, m_MipCount));
    request.imageCount = m_ElementCount * m_Kind.imagesPerElement;
    request.dataSize = request.imageSize * uint64_t(std::max(m_ElementCount, 0)) * uint64_t(m_Kind.imagesPerElement);
    request.hasMipMaps = HasMipMap();
    request.packedMipsAndDimension = PackRequestMipsAndDimension(m_MipCount, m_Kind.dimension);
    m_Uploaded = true;
}
