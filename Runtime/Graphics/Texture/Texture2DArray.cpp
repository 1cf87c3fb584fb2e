#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/TextureArrayTransfer.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Shaders/GraphicsCaps.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture2DArray, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 187})

namespace
{
const TransferMetaFlags kArraySizeFieldFlags = kNotEditableMask;
}

Texture2DArray::Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Texture2DArray::~Texture2DArray()
{
    m_Pixels.FreeBuffer();
}

void Texture2DArray::MainThreadCleanup()
{
    FreePixelsAndGpuTexture();
    Super::MainThreadCleanup();
}

void Texture2DArray::FreePixelsAndGpuTexture()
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

void Texture2DArray::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

void Texture2DArray::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    ScheduleAsyncUpload(0, m_MipCount);
}

void Texture2DArray::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode != kDefaultAwakeFromLoad && mode != kInstantiateOrCreateFromCodeAwakeFromLoad) || m_Pixels.data != nullptr)
    {
        if (!UploadFromStreamData())
            UploadTexture();
    }
}

bool Texture2DArray::CanBeReuploaded() const
{
    return m_Pixels.data != nullptr || IsPersistentAndAvailable();
}

uint64_t Texture2DArray::CalculateDataSize(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, 1) : 1;
    return uint64_t(CalculateImageMipMapSize(width, height, format, mipCount)) * uint64_t(std::max(depth, 0));
}

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!DeviceSupportsTexture2DArrays(caps))
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    // Crunched data has no layout the array could address slice by slice.
    if (!IsValidTextureFormat(format) || IsCrunchedTextureFormat(format))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid texture format (%i) for Texture2DArray", int32_t(format));
        return false;
    }
    if (width <= 0 || width > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize);
        return false;
    }
    if (height <= 0 || height > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    if (depth <= 0 || depth > caps.maxTextureArraySlices)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices);
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t sliceSize = uint64_t(CalculateImageMipMapSize(width, height, format, mipCount));
    const uint64_t total = sliceSize * uint64_t(depth);
    if (total >= (uint64_t(1) << 31))
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* buffer = TextureArrayPixels::AllocateBuffer(total);
    if (buffer == nullptr)
        return false;
    memset(buffer, 0xFF, size_t(total));

    FreePixelsAndGpuTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Pixels.data = buffer;
    m_Pixels.dataSize = total;
    m_Pixels.imageSize = sliceSize;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    return true;
}

bool Texture2DArray::GetCheckedMip(int element, int mip, TextureArrayMip& view) const
{
    if (m_Pixels.data == nullptr)
    {
        ErrorStringObject("Texture2DArray has no data", GetInstanceID());
        return false;
    }
    if (element < 0 || element >= m_Depth)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid Texture2DArray array element (has %i elements, got index %i)", m_Depth, element);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid Texture2DArray mip level (has %i mips, got mip %i)", m_MipCount, mip);
        return false;
    }
    view = GetTextureArrayMip(m_Pixels, element, m_Width, m_Height, m_Format, mip, GetInstanceID());
    return true;
}

void Texture2DArray::SetPixels(int count, const ColorRGBAf* colors, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(element, mip, view))
        SetTextureArrayMipPixels(view, count, colors);
}

void Texture2DArray::SetPixels32(int count, const ColorRGBA32* colors, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(element, mip, view))
        SetTextureArrayMipPixels32(view, count, colors);
}

bool Texture2DArray::GetPixels(int bufferSize, ColorRGBAf* colors, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(element, mip, view) && GetTextureArrayMipPixels(view, bufferSize, colors);
}

bool Texture2DArray::GetPixels32(int bufferSize, ColorRGBA32* colors, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(element, mip, view) && GetTextureArrayMipPixels32(view, bufferSize, colors);
}

void Texture2DArray::Apply(bool updateMipmaps, bool makeNoLongerReadable)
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

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Pixels.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    // The generator writes a whole chain: a stored partial chain is left as it is.
    if (m_MipCount != CalculateMipMapCount3D(m_Width, m_Height, 1))
        return;
    for (int slice = 0; slice < m_Depth; ++slice)
        GenerateMipMaps(m_Pixels.data + uint64_t(slice) * m_Pixels.imageSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture()
{
    if (!DeviceSupportsTexture2DArrays(GetGraphicsCaps()) || m_Pixels.data == nullptr || m_Pixels.imageSize == 0)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    TextureUploadDesc desc = {};
    desc.dimension = kTexDim2DArray;
    desc.data = m_Pixels.data;
    desc.dataSize = m_Pixels.dataSize;
    desc.imageSize = m_Pixels.imageSize;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.depth = m_Depth;
    desc.graphicsFormat = GetGraphicsFormatForTexture(m_Format, GetActiveTextureColorSpace());
    desc.mipCount = m_MipCount;
    desc.uploadFlags = 0;
    device->UploadTexture2DArray(m_TexID, desc);
    AddTextureToIdMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        m_Pixels.FreeBuffer();
}

void Texture2DArray::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_Uploaded || (!forceUnloadAll && m_DiscardedByScript))
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture2DArray::UploadToGfxDevice()
{
    if (m_DiscardedByScript)
        return;
    if (!ReloadFromDiskKeepingSettings(nullptr, m_Pixels.data != nullptr || m_IsReadable))
        UploadTexture();
}

bool Texture2DArray::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool, int) const
{
    if (m_Pixels.data == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Pixels.data);
    destination.BlitImage(0, 0, source, 0, mode, false);
    return true;
}

void Texture2DArray::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip)
{
    request.format = m_Format;
    request.width = m_Width;
    request.height = m_Height;
    request.streamOffset = m_StreamData.offset;
    request.mipsToSkip = mipsToSkip;
    request.imageSize = uint64_t(CalculateImageMipMapSize(m_Width, m_Height, m_Format, m_MipCount));
    request.imageCount = m_Depth;
    request.dataSize = request.imageSize * uint64_t(std::max(m_Depth, 0));
    request.hasMipMaps = HasMipMap();
    request.packedMipsAndDimension = PackRequestMipsAndDimension(m_MipCount, kTexDim2DArray);
    m_Uploaded = true;
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    int32_t format = int32_t(m_Format);
    int32_t mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_Pixels.dataSize);
    transfer.Transfer(m_Width, "m_Width", kArraySizeFieldFlags);
    transfer.Transfer(m_Height, "m_Height", kArraySizeFieldFlags);
    transfer.Transfer(m_Depth, "m_Depth", kArraySizeFieldFlags);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kArraySizeFieldFlags);
    transfer.Transfer(dataSize, "m_DataSize", kArraySizeFieldFlags);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_ColorSpace);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Uploaded)
            FreePixelsAndGpuTexture();
    }
    const StoredTextureArrayLayout layout = {m_Width, m_Height, m_Depth, 1, TextureFormat(format), mipCount, dataSize, 0, 0};
    const bool accepted = TransferTextureArrayData(transfer, m_Pixels, m_StreamData, layout, "Texture2DArray", GetName(), GetInstanceID());
    if constexpr (TransferFunction::kIsReading)
    {
        if (!accepted || m_Pixels.imageSize == 0)
        {
            // Nothing the rest of the texture could address: an empty array.
            m_Width = m_Height = m_Depth = 0;
            mipCount = 1;
        }
        m_Format = accepted ? TextureFormat(format) : TextureFormat::ARGB32;
        m_MipCount = mipCount;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
}

IMPLEMENT_TRANSFERS(Texture2DArray)
