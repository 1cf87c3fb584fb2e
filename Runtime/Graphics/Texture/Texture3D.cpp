#include "Runtime/Graphics/Texture/Texture3D.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture3D, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 117})

namespace
{
const size_t kVolumeBufferAlignment = 32;

// The chain plus one spare texel, so that filters reading one texel ahead stay inside.
uint8_t* AllocateVolumeBuffer(uint64_t chainSize, TextureFormat format)
{
    const uint64_t bytes = chainSize + uint64_t(std::max(GetBytesFromTextureFormat(format), 1));
    return static_cast<uint8_t*>(AllocateMemory(size_t(bytes), kVolumeBufferAlignment, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory,
                                                __FILE__, __LINE__));
}

bool DeviceSupports3DTextures() { return GetGraphicsCaps().has3DTextures; }

bool IsNPOTVolumeAllowed(bool mipChain)
{
    const int32_t support = GetGraphicsCaps().npotSupport;
    return mipChain ? support == 2 : support > 0;
}
}

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Texture3D::~Texture3D()
{
    FreePixels();
    DeleteGpuTexture();
}

void Texture3D::MainThreadCleanup()
{
    DeleteGpuTexture();
    Super::MainThreadCleanup();
}

void Texture3D::FreePixels()
{
    if (m_Data != nullptr)
        TOVAN_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

void Texture3D::DeleteGpuTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

bool Texture3D::CanBeReuploaded() const
{
    return m_Data != nullptr || Super::CanBeReuploaded();
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const int32_t id = GetInstanceID();
    if (!IsNPOTVolumeAllowed(mipmaps) && !(IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height) && IsPowerOfTwoSize(depth)))
    {
        ErrorStringObjectFormat(id, "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObjectFormat(id, "Invalid texture format (%d) for Texture3D", int32_t(format));
        return false;
    }
    if (IsVolumeCompressedFormat(format))
    {
        ErrorStringObjectFormat(id, "Texture3D does not support compressed formats (format %d)", int32_t(format));
        return false;
    }
    // A side of 0 would make a texture of no texels (and an infinite texel size): refused with the
    // negative ones.
    const auto inRange = [](int side) { return side >= 1 && side <= kMaxVolumeTextureSide; };
    if (!inRange(width) || !inRange(height) || !inRange(depth))
    {
        ErrorStringObjectFormat(id, "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth,
                                kMaxVolumeTextureSide);
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t chainSize = CalculateVolumeChainSize(width, height, depth, format, mipCount);
    // The sizes are stored only with a buffer that holds them: new sizes over the old buffer would
    // let pixel access and the upload read past it.
    if (chainSize > kMaxVolumeTextureBytes)
    {
        ErrorStringObjectFormat(id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    uint8_t* buffer = AllocateVolumeBuffer(chainSize, format);
    if (buffer == nullptr)
        return false;
    memset(buffer, 0xCD, size_t(chainSize) + size_t(GetBytesFromTextureFormat(format)));

    FreePixels();
    DeleteGpuTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = buffer;
    m_DataSize = chainSize;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    return true;
}

int64_t Texture3D::GetMipTexelCount(int mip) const
{
    if (mip < 0 || mip >= m_MipCount || m_Width <= 0 || m_Height <= 0 || m_Depth <= 0)
        return 0;
    return int64_t(std::max(1, m_Width >> mip)) * std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
}

uint8_t* Texture3D::GetCheckedLevel(int mip) const
{
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return nullptr;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return nullptr;
    }
    return m_Data + CalculateVolumeChainSize(m_Width, m_Height, m_Depth, m_Format, mip);
}

// A level is addressed as one 2D image of its width by height x depth rows.
bool Texture3D::GetPixels(int bufferSize, ColorRGBAf* colors, int mip) const
{
    const uint8_t* level = colors != nullptr ? GetCheckedLevel(mip) : nullptr;
    if (level == nullptr)
        return false;
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    if (int64_t(bufferSize) < GetMipTexelCount(mip))
    {
        ErrorStringObjectFormat(GetInstanceID(), "GetPixels called with insufficient pixel buffer size (%d), must be at least %lld", bufferSize,
                                (long long)GetMipTexelCount(mip));
        return false;
    }
    return GetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, colors);
}

bool Texture3D::GetPixels32(int bufferSize, ColorRGBA32* colors, int mip) const
{
    const uint8_t* level = colors != nullptr ? GetCheckedLevel(mip) : nullptr;
    if (level == nullptr)
        return false;
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    if (int64_t(bufferSize) < GetMipTexelCount(mip))
    {
        ErrorStringObjectFormat(GetInstanceID(), "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %lld", bufferSize,
                                (long long)GetMipTexelCount(mip));
        return false;
    }
    return GetImagePixels32(level, w, rows, m_Format, 0, 0, w, rows, colors);
}

void Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* level = GetCheckedLevel(mip);
    if (level == nullptr)
        return;
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    (void)SetImagePixels(level, w, rows, m_Format, 0, 0, w, rows, count, colors);
}

void Texture3D::SetPixels32(int count, const ColorRGBA32* colors, int mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* level = GetCheckedLevel(mip);
    if (level == nullptr)
        return;
    if (int64_t(count) != GetMipTexelCount(mip))
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    const int w = std::max(1, m_Width >> mip);
    const int rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    ImageReference source(w, rows, w * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(w, rows, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, level);
    destination.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
}

void Texture3D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_NoLongerReadable = true;
    }
    if (updateMipmaps)
        RebuildMipMap();
    if (DeviceSupports3DTextures())
        UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsVolumeCompressedFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The generator writes a whole chain: a stored partial chain has no room for it and is left as
    // it is.
    if (m_MipCount != CalculateMipMapCount3D(m_Width, m_Height, m_Depth))
        return;
    GenerateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture()
{
    if (!DeviceSupports3DTextures() || m_Data == nullptr)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    TextureUploadDesc desc = {};
    desc.dimension = kTexDim3D;
    desc.data = m_Data;
    desc.dataSize = m_DataSize;
    desc.imageSize = m_DataSize;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.depth = m_Depth;
    desc.graphicsFormat = GetGraphicsFormatForTexture(m_Format, 0);
    desc.mipCount = m_MipCount;
    desc.uploadFlags = 0;
    device->UploadTexture3D(m_TexID, desc);
    AddTextureToIdMap(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        FreePixels();
}

void Texture3D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_Uploaded && (forceUnloadAll || !m_NoLongerReadable))
        DeleteGpuTexture();
}

void Texture3D::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    if (!ReloadFromDiskKeepingSettings(nullptr, m_Data != nullptr || m_IsReadable) && DeviceSupports3DTextures())
        UploadTexture();
}

void Texture3D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    ScheduleAsyncUpload(0, 0);
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode == kDefaultAwakeFromLoad || mode == kInstantiateOrCreateFromCodeAwakeFromLoad) && m_Data == nullptr)
        return;
    if (!UploadFromStreamData() && DeviceSupports3DTextures())
        UploadTexture();
}

bool Texture3D::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool, int) const
{
    if (m_Data == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data);
    destination.BlitImage(0, 0, source, 0, mode, false);
    return true;
}

void Texture3D::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int)
{
    request.format = m_Format;
    request.streamOffset = m_StreamData.offset;
    request.width = m_Width;
    request.height = m_Height;
    request.depth = m_Depth;
    request.dataSize = CalculateVolumeChainSize(m_Width, m_Height, m_Depth, m_Format, GetRequestMipCount(request));
    request.imageSize = request.dataSize;
    request.needsConversion = false;
    request.hasUnscaledTexture = false;
    request.hasMipMaps = HasMipMap();
    m_Uploaded = true;
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t format = int32_t(m_Format);
    int32_t mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_DataSize);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Depth);
    transfer.Transfer(format, "m_Format");
    bool oldLayout = false;
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
        oldLayout = transfer.IsVersionSmallerOrEqual(1);
    if (oldLayout)
    {
        // The first layout kept only whether a chain exists; the chain was always whole.
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap", kAlignBytesFlag);
        mipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kAlignBytesFlag);
    transfer.Transfer(dataSize, "m_DataSize");
    TRANSFER(m_TextureSettings);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);

    uint32_t byteCount = m_Data != nullptr ? uint32_t(m_DataSize) : 0;
    transfer.TransferTypeless(&byteCount, "image data");
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(byteCount, m_Data);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
    else
    {
        FreePixels();
        DeleteGpuTexture();
        const StoredVolumeLayout layout = {m_Width, m_Height, m_Depth, TextureFormat(format), mipCount, dataSize, byteCount, 0};
        // A texture written before it had a size reads back empty, without complaint.
        const bool empty = byteCount == 0 && dataSize == 0 && m_Width == 0 && m_Height == 0 && m_Depth == 0;
        bool accepted = empty;
        uint8_t* buffer = nullptr;
        if (!empty && byteCount != 0)
        {
            accepted = CheckStoredVolumeLayout(layout, GetName(), GetInstanceID());
            if (accepted && (buffer = AllocateVolumeBuffer(byteCount, TextureFormat(format))) == nullptr)
            {
                ErrorStringObjectFormat(GetInstanceID(), "Texture3D '%s': no memory for its %u bytes of pixel data", GetName(), byteCount);
                accepted = false;
            }
        }
        // Refused bytes are skipped so that the stream reference after them still lines up.
        transfer.TransferTypelessData(byteCount, buffer);
        transfer.Transfer(m_StreamData, "m_StreamData");
        if (!empty && byteCount == 0)
        {
            StoredVolumeLayout streamed = layout;
            streamed.streamedBytes = m_StreamData.size;
            accepted = !m_StreamData.path.empty() && CheckStoredVolumeLayout(streamed, GetName(), GetInstanceID());
            if (!accepted && m_StreamData.path.empty())
                ErrorStringObjectFormat(GetInstanceID(), "Texture3D '%s' has inconsistent stored data (no image data and no stream); it is left without data",
                                        GetName());
        }
        if (!accepted || empty)
        {
            if (buffer != nullptr)
                TOVAN_FREE(kMemTexture, buffer);
            buffer = nullptr;
            m_StreamData = StreamingInfo();
            m_Width = m_Height = m_Depth = 0;
            format = int32_t(TextureFormat::ARGB32);
            mipCount = 1;
            dataSize = 0;
        }
        m_Data = buffer;
        m_DataSize = dataSize;
        m_Format = TextureFormat(format);
        m_MipCount = mipCount;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
}

IMPLEMENT_TRANSFERS(Texture3D)
