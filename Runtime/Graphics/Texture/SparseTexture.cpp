/*
 * Creates a tiled texture on the device and sends or unloads single tiles, keeping only its
 * description and a created flag on the CPU side. Create must succeed before an upload; it
 * validates the request, replaces an earlier device texture and learns the tile size from the
 * device. Both upload calls pass the same two checks, and colour uploads end in the raw upload
 * after any conversion. Cleanup, unloading and reading stored data all drop the device texture,
 * after which Create is needed again.
 */
#include "Runtime/Graphics/Texture/SparseTexture.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(SparseTexture, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 171})

namespace
{
const int kMaxSparseTextureSide = 16384;

bool DeviceHasSparseTextures() { return GetGraphicsCaps().hasSparseTextures; }

// Rounds up so a partial last tile counts: 1000 texels in tiles of 256 give (1000 + 255) / 256 =
// 4. A tile size of 0 or less gives no tiles, which makes every index invalid.
int TileCount(int size, int tile)
{
    return tile > 0 ? int((int64_t(size) + tile - 1) / tile) : 0;
}
}

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

SparseTexture::~SparseTexture()
{
    DeleteGpuTexture();
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGpuTexture();
    Super::MainThreadCleanup();
}

// Can be called repeatedly: the flag lets only the first call after a Create reach the device, and
// it is cleared even when there is no device.
void SparseTexture::DeleteGpuTexture()
{
    if (!m_Created)
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Created = false;
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DeleteGpuTexture();
}

// The tile size is not stored, since the device reports it in Create. The format travels as a
// 32-bit integer and is cast back on a read.
template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t format = int32_t(m_Format);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_MipCount);
    transfer.Transfer(format, "m_Format");
    TRANSFER(m_ColorSpace);
    TRANSFER(m_TextureSettings);
    if constexpr (TransferFunction::kIsReading)
    {
        // A loaded sparse texture has no device texture until a script creates one.
        m_Format = TextureFormat(format);
        DeleteGpuTexture();
    }
}

IMPLEMENT_TRANSFERS(SparseTexture)

bool SparseTexture::Create(int width, int height, TextureFormat format, int mipCount, int colorSpace)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (!DeviceHasSparseTextures())
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > kMaxSparseTextureSide || height < 1 || height > kMaxSparseTextureSide)
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    // The code is checked against the format count before it indexes the support table.
    const int32_t formatCode = int32_t(format);
    if (formatCode < 0 || formatCode >= kTextureFormatCount || !caps.textureFormatSupport[formatCode])
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    // For 1024x512 the full chain is 11 levels: -1 gives 11, 20 is cut to 11, and 0 or -5 gives 1.
    const int requested = mipCount == -1 ? fullChain : mipCount;
    // No member was changed up to here, so a rejected request leaves the previous texture in
    // place.
    DeleteGpuTexture();
    m_MipCount = requested < 1 ? 1 : std::min(requested, fullChain);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_Created = true;
    m_ColorSpace = colorSpace;

    // The sRGB variant only in a linear project, and only where the format has one.
    int32_t deviceFormat = GetGraphicsFormatForTexture(format, 0);
    if (GetActiveColorSpace() == kLinearColorSpace && colorSpace == 1)
    {
        const int32_t srgb = GetGraphicsFormatForTexture(format, 1);
        deviceFormat = srgb != 0 ? srgb : deviceFormat;
    }
    // Without a device these stay 1 and the texture still counts as created; uploads then return
    // early.
    int tileWidth = 1, tileHeight = 1;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
    {
        device->CreateSparseTexture(m_TexID, width, height, deviceFormat, m_MipCount, tileWidth, tileHeight);
        AddTextureToIdMap(m_TexID, this);
        ApplySettings();
    }
    m_TileWidth = tileWidth;
    m_TileHeight = tileHeight;
    return true;
}

// With 256-wide tiles on a 1000-wide texture, mip 1 (500) gives 256 and mip 3 (125) gives 125. The
// result does not depend on the tile index, so the last column also takes full-width tiles.
int SparseTexture::GetTileWidthAtMip(int mip) const
{
    return std::min(m_TileWidth, std::max(1, m_Width >> mip));
}

int SparseTexture::GetTileHeightAtMip(int mip) const
{
    return std::min(m_TileHeight, std::max(1, m_Height >> mip));
}

// Callers run this before computing the tile's extent, because the shift there needs a mip in
// range.
bool SparseTexture::IsValidTile(int tileX, int tileY, int mip) const
{
    const int32_t id = GetInstanceID();
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level for sparse texture tile upload", id);
        return false;
    }
    if (tileX < 0 || tileX >= TileCount(m_Width, m_TileWidth))
    {
        ErrorStringObject("Invalid tile X index for sparse texture tile upload", id);
        return false;
    }
    if (tileY < 0 || tileY >= TileCount(m_Height, m_TileHeight))
    {
        ErrorStringObject("Invalid tile Y index for sparse texture tile upload", id);
        return false;
    }
    return true;
}

// An unsupported device fails silently here; a texture not yet created logs an error.
bool SparseTexture::CanUploadTiles() const
{
    if (!DeviceHasSparseTextures())
        return false;
    if (!m_Created)
    {
        ErrorStringObject("Uploading sparse texture tile before the texture is initialized!", GetInstanceID());
        return false;
    }
    return true;
}

void SparseTexture::UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* bytes, uint64_t size)
{
    if (!CanUploadTiles() || !IsValidTile(tileX, tileY, mip))
        return;
    const int64_t needed = CalculateImageSize(GetTileWidthAtMip(mip), GetTileHeightAtMip(mip), m_Format);
    // Null bytes skip the size check because they mean unload. A 256x256 RGBA32 tile needs 262144
    // bytes; a larger buffer is accepted and its full size passed on.
    if (bytes != nullptr && size < uint64_t(needed))
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    SparseTextureTile tile = {};
    tile.tileX = tileX;
    tile.tileY = tileY;
    tile.mipLevel = mip;
    tile.data = bytes;
    tile.dataSize = bytes != nullptr ? size : 0;
    device->UploadSparseTextureTile(m_TexID, tile);
}

void SparseTexture::UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count)
{
    if (!CanUploadTiles() || !IsValidTile(tileX, tileY, mip))
        return;
    // This comes before the null check, so a compressed tile can only be unloaded through
    // UpdateTileRaw.
    if (IsVolumeCompressedFormat(m_Format))
    {
        ErrorStringObject("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
        return;
    }
    const int width = GetTileWidthAtMip(mip);
    const int height = GetTileHeightAtMip(mip);
    if (int64_t(count) < int64_t(width) * height)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    // The colours already have this layout, so they go out without a conversion buffer.
    if (m_Format == TextureFormat::RGBA32)
    {
        UpdateTileRaw(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), uint64_t(count) * 4);
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, m_Format);
    const uint64_t size = uint64_t(rowBytes) * uint64_t(height);
    uint8_t* converted = static_cast<uint8_t*>(TOVAN_MALLOC_NULL(kMemTempAlloc, size_t(size)));
    if (converted == nullptr)
        return;
    ImageReference source(width, height, width * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference target(width, height, rowBytes, m_Format, converted);
    target.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
    // The buffer is freed right after this call, so the upload must not keep the pointer.
    UpdateTileRaw(tileX, tileY, mip, converted, size);
    TOVAN_FREE(kMemTempAlloc, converted);
}
