#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/TextureArrayTransfer.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Shaders/GraphicsCaps.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(CubemapArray, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 188})

namespace
{
const TransferMetaFlags kCubeArraySizeFieldFlags = kNotEditableMask;
}

CubemapArray::CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

CubemapArray::~CubemapArray()
{
    m_Pixels.FreeBuffer();
}

void CubemapArray::MainThreadCleanup()
{
    FreePixelsAndGpuTexture();
    Super::MainThreadCleanup();
}

void CubemapArray::FreePixelsAndGpuTexture()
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

void CubemapArray::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

void CubemapArray::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    ScheduleAsyncUpload(0, m_MipCount);
}

void CubemapArray::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode != kDefaultAwakeFromLoad && mode != kInstantiateOrCreateFromCodeAwakeFromLoad) || m_Pixels.data != nullptr)
    {
        if (!UploadFromStreamData())
            UploadTexture();
    }
}

bool CubemapArray::CanBeReuploaded() const
{
    return m_Pixels.data != nullptr || IsPersistentAndAvailable();
}

uint64_t CubemapArray::CalculateDataSize(int edge, int cubemapCount, TextureFormat format, bool mipmaps)
{
    const int mipCount = mipmaps ? CalculateMipMapCount3D(edge, edge, 1) : 1;
    return uint64_t(CalculateImageMipMapSize(edge, edge, format, mipCount)) * uint64_t(std::max(cubemapCount, 0)) * 6;
}

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!DeviceSupportsCubemapArrays(caps))
    {
        ErrorStringObject("TextureCubeArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    // Crunched data has no layout the array could address face by face.
    if (!IsValidTextureFormat(format) || IsCrunchedTextureFormat(format))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid texture format (%i) for TextureCubeArray", int32_t(format));
        return false;
    }
    if (width <= 0 || width > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "TextureCubeArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize);
        return false;
    }
    if (height <= 0 || height > caps.maxTextureSize)
    {
        ErrorStringObjectFormat(GetInstanceID(), "TextureCubeArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    if (cubemapCount <= 0 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        ErrorStringObjectFormat(GetInstanceID(), "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                                caps.maxTextureArraySlices / 6);
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, width, 1) : 1;
    const uint64_t faceSize = uint64_t(CalculateImageMipMapSize(width, width, format, mipCount));
    const uint64_t total = faceSize * uint64_t(cubemapCount) * 6;
    if (total > uint64_t(INT32_MAX))
    {
        ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* buffer = TextureArrayPixels::AllocateBuffer(total);
    if (buffer == nullptr)
        return false;
    memset(buffer, 0xFF, size_t(total));

    FreePixelsAndGpuTexture();
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_Pixels.data = buffer;
    m_Pixels.dataSize = total;
    m_Pixels.imageSize = faceSize;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(width));
    return true;
}

bool CubemapArray::GetCheckedMip(int face, int element, int mip, TextureArrayMip& view) const
{
    if (m_Pixels.data == nullptr)
    {
        ErrorStringObject("CubemapArray has no data", GetInstanceID());
        return false;
    }
    if (uint32_t(face) > 5)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid CubemapArray face %i", face);
        return false;
    }
    if (element < 0 || element >= m_CubemapCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid CubemapArray array element (has %i elements, got index %i)", m_CubemapCount, element);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Invalid CubemapArray mip level (has %i mips, got mip %i)", m_MipCount, mip);
        return false;
    }
    view = GetTextureArrayMip(m_Pixels, face + element * 6, m_Width, m_Width, m_Format, mip, GetInstanceID());
    return true;
}

void CubemapArray::SetPixels(int count, const ColorRGBAf* colors, int face, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(face, element, mip, view))
        SetTextureArrayMipPixels(view, count, colors);
}

void CubemapArray::SetPixels32(int count, const ColorRGBA32* colors, int face, int element, int mip)
{
    TextureArrayMip view;
    if (colors != nullptr && count != 0 && GetCheckedMip(face, element, mip, view))
        SetTextureArrayMipPixels32(view, count, colors);
}

bool CubemapArray::GetPixels(int bufferSize, ColorRGBAf* colors, int face, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(face, element, mip, view) && GetTextureArrayMipPixels(view, bufferSize, colors);
}

bool CubemapArray::GetPixels32(int bufferSize, ColorRGBA32* colors, int face, int element, int mip) const
{
    TextureArrayMip view;
    return colors != nullptr && bufferSize != 0 && GetCheckedMip(face, element, mip, view) && GetTextureArrayMipPixels32(view, bufferSize, colors);
}

void CubemapArray::Apply(bool updateMipmaps, bool makeNoLongerReadable)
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

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Pixels.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    // The generator writes a whole chain: a stored partial chain is left as it is.
    if (m_MipCount != CalculateMipMapCount3D(m_Width, m_Width, 1))
        return;
    for (int face = 0; face < m_CubemapCount * 6; ++face)
        GenerateMipMaps(m_Pixels.data + uint64_t(face) * m_Pixels.imageSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    if (!DeviceSupportsCubemapArrays(GetGraphicsCaps()) || m_Pixels.data == nullptr || m_Pixels.imageSize == 0)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    TextureUploadDesc desc = {};
    desc.dimension = kTexDimCubeArray;
    desc.data = m_Pixels.data;
    desc.dataSize = m_Pixels.dataSize;
    desc.imageSize = m_Pixels.imageSize;
    desc.width = m_Width;
    desc.height = m_Width;
    desc.depth = m_CubemapCount;
    desc.graphicsFormat = GetGraphicsFormatForTexture(m_Format, GetActiveTextureColorSpace());
    desc.mipCount = m_MipCount;
    desc.uploadFlags = 0;
    device->UploadTextureCubeArray(m_TexID, desc);
    AddTextureToIdMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        m_Pixels.FreeBuffer();
}

void CubemapArray::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_Uploaded || (!forceUnloadAll && m_DiscardedByScript))
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void CubemapArray::UploadToGfxDevice()
{
    if (m_DiscardedByScript)
        return;
    if (!ReloadFromDiskKeepingSettings(nullptr, m_Pixels.data != nullptr || m_IsReadable))
        UploadTexture();
}

bool CubemapArray::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool, int) const
{
    if (m_Pixels.data == nullptr)
        return false;
    ImageReference source(m_Width, m_Width, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Pixels.data);
    destination.BlitImage(0, 0, source, 0, mode, false);
    return true;
}

void CubemapArray::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip)
{
    request.format = m_Format;
    request.width = m_Width;
    request.height = m_Width;
    request.streamOffset = m_StreamData.offset;
    request.mipsToSkip = mipsToSkip;
    request.imageSize = uint64_t(CalculateImageMipMapSize(m_Width, m_Width, m_Format, m_MipCount));
    request.imageCount = m_CubemapCount * 6;
    request.dataSize = request.imageSize * uint64_t(std::max(m_CubemapCount, 0)) * 6;
    request.hasMipMaps = HasMipMap();
    request.packedMipsAndDimension = PackRequestMipsAndDimension(m_MipCount, kTexDimCubeArray);
    m_Uploaded = true;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    int32_t format = int32_t(m_Format);
    int32_t mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_Pixels.dataSize);
    transfer.Transfer(m_Width, "m_Width", kCubeArraySizeFieldFlags);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", kCubeArraySizeFieldFlags);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kCubeArraySizeFieldFlags);
    transfer.Transfer(dataSize, "m_DataSize", kCubeArraySizeFieldFlags);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_ColorSpace);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Uploaded)
            FreePixelsAndGpuTexture();
    }
    const StoredTextureArrayLayout layout = {m_Width, m_Width, m_CubemapCount, 6, TextureFormat(format), mipCount, dataSize, 0, 0};
    const bool accepted = TransferTextureArrayData(transfer, m_Pixels, m_StreamData, layout, "CubemapArray", GetName(), GetInstanceID());
    if constexpr (TransferFunction::kIsReading)
    {
        if (!accepted || m_Pixels.imageSize == 0)
        {
            // Nothing the rest of the texture could address: an empty array.
            m_Width = m_CubemapCount = 0;
            mipCount = 1;
        }
        m_Format = accepted ? TextureFormat(format) : TextureFormat::ARGB32;
        m_MipCount = mipCount;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Width > 0 ? 1.0f / float(m_Width) : 1.0f);
    }
}

IMPLEMENT_TRANSFERS(CubemapArray)
