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
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Shaders/GraphicsCaps.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture3D, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 117})

namespace
{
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

