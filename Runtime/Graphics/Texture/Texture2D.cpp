/*
 * Keeps a 2D texture's pixels in a reference-counted record that several textures may share, next
 * to a main GPU texture and, when needed, an unscaled one. InitTexture or Transfer sets the
 * description and makes the record; the GPU copy follows from AwakeFromLoad or UploadToGfxDevice,
 * out of the record or through a streamed upload. Code that writes pixels must call
 * UnshareTextureData first, or other holders would see the change. Pixels and GPU textures are
 * released separately, so either can outlive the other. GPU sizes may differ from data sizes and
 * are provisional when worked out before the graphics capabilities exist.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture2D, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 28})

namespace
{
// InitTexture looks up only these formats in the device's support table; any other valid format is
// taken without asking.
bool NeedsPlatformSupportCheck(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::RFloat: case TextureFormat::RGFloat: case TextureFormat::RGBAFloat:
        case TextureFormat::RHalf: case TextureFormat::RGHalf: case TextureFormat::RGBAHalf:
        case TextureFormat::RGB9e5Float: case TextureFormat::Packed16:
            return true;
        default:
            return false;
    }
}

// Files of the other byte order keep 16- and 32-bit channels in that order.
void SwapStoredPixels(uint8_t* pixels, uint64_t bytes, TextureFormat format)
{
    if (format == TextureFormat::ARGB16 || format == TextureFormat::RGB16 || format == TextureFormat::RGBA16)
    {
        // Each pair of bytes changes places, so 12 34 becomes 34 12. Writing the test as i + 1 <
        // bytes leaves an odd last byte alone and also holds for 0 bytes, where bytes - 1 would
        // wrap round.
        for (uint64_t i = 0; i + 1 < bytes; i += 2)
            std::swap(pixels[i], pixels[i + 1]);
    }
    else if (format == TextureFormat::ARGBFloat)
    {
        for (uint64_t i = 0; i + 3 < bytes; i += 4)
        {
            // The outer and then the inner pair are exchanged, which reverses the channel: 01 02
            // 03 04 becomes 04 03 02 01.
            std::swap(pixels[i], pixels[i + 3]);
            std::swap(pixels[i + 1], pixels[i + 2]);
        }
    }
}

template<class TransferFunction>
bool ReadsOtherByteOrder(TransferFunction& transfer)
{
    // The choice is made at compile time, so transfer types without IsSwappingBytes still compile
    // and answer through their flag instead.
    if constexpr (requires { transfer.IsSwappingBytes(); })
        return transfer.IsSwappingBytes();
    else
        return transfer.HasFlag(kSwapEndianess);
}

const TransferMetaFlags kStoredSizeFlags = kNotEditableMask;
const TransferMetaFlags kStoredKindFlags = kHideInEditorMask;
}

// A second id is taken beside the base class's, ready for an unscaled texture should one be
// needed; MainThreadCleanup gives it back.
Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    m_UnscaledTexID = device != nullptr ? device->CreateTextureID() : 0;
}

Texture2D::~Texture2D()
{
    // A texture deleted without its clean-up (one made off the main thread and never registered)
    // still holds its texel data.
    ReleaseTextureData();
}

// Gives one side of the GPU texture: rounded up to whole blocks, then to a power of two where the
// device demands it. With blocks of 4, a side of 101 becomes (101 + 3) / 4 * 4 = 104, and 128 if
// only powers of two will do.
int Texture2D::GetGPUSize(int size, bool hasMipMap, TextureFormat format)
{
    const int block = std::max(1, GetTextureFormatBlockSize(format));
    // Stored sizes are checked after this runs (older data derives its mip count from it): keep
    // any value in range rather than overflow.
    size = int(std::min<int64_t>((int64_t(std::max(size, 0)) + block - 1) / block * block, int64_t(1) << 30));
    // A texture read before the capabilities exist (an early load, a tool) is sized as for a device
    // not yet known, which takes powers of two only; the upload asks again.
    const GraphicsCaps* known = GetGraphicsCapsIfCreated();
    if (known == nullptr)
        return NextPowerOfTwoSize(size);
    const GraphicsCaps& caps = *known;
    if (IsCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.npotExcludesCompressed)
        return NextPowerOfTwoSize(size);
    // Support level 1 is enough without mips, while mips need level 2. An uncompressed side of 100
    // with mips therefore becomes 128 at level 1 and stays 100 at level 2.
    const bool allowed = hasMipMap ? caps.npotSupport >= 2 : caps.npotSupport >= 1;
    return allowed ? size : NextPowerOfTwoSize(size);
}

// Works the GPU size out again once the capabilities exist, and clears the flag so that this
// happens once. A side of 100 that was taken as 128 before the device existed can return to 100
// here.
void Texture2D::SettleProvisionalGPUSize()
{
    if (!m_GPUSizeIsProvisional || GetGraphicsCapsIfCreated() == nullptr)
        return;
    m_GPUWidth = GetGPUSize(m_DataWidth, m_MipCount > 1, m_TextureFormat);
    m_GPUHeight = GetGPUSize(m_DataHeight, m_MipCount > 1, m_TextureFormat);
    m_GPUSizeIsProvisional = false;
}

Vector2f Texture2D::GetTexelSize() const
{
    // With an unscaled texture the texel follows the data size: an image 100 wide gives 0.01, even
    // where InitTexture stored 1/128 from the GPU width. The tests for 0 avoid a division by zero.
    if (m_HasUnscaledTexture && m_DataWidth > 0 && m_DataHeight > 0)
        return Vector2f(1.0f / float(m_DataWidth), 1.0f / float(m_DataHeight));
    return m_TexelSize;
}

// Answers by the same support levels as GetGPUSize, but asks GetGraphicsCaps outright and so has
// no provisional answer. Keep the two in step, or a size could be allowed here and rounded up
// there.
bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.npotExcludesCompressed && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport >= 2 : true;
}

bool Texture2D::CanBeReuploaded() const
{
    // Discarded data rules out a new upload whatever the other fields say, so it is tested first.
    // Without a record and without m_IsReadable, only a file that can still be reached helps.
    if (m_DataDiscarded)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistentAndAvailable();
}

TextureFormat Texture2D::GetTextureFormat() const
{
    // The record's format wins while there is one; without it the field decides, and a field of -1
    // reads as ARGB32.
    if (m_TexData != nullptr)
        return m_TexData->format;
    return int32_t(m_TextureFormat) != -1 ? m_TextureFormat : TextureFormat::ARGB32;
}

int Texture2D::CountMipmaps() const
{
    // This is the length of a full chain for the data size, which can exceed m_MipCount when the
    // texture was made with fewer levels.
    return HasMipMap() ? FullMipChainCount(m_DataWidth, m_DataHeight) : 1;
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // This has to happen before AwakeFromLoad, where UploadFromStreamData reports an error for a
    // streamed texture that has no upload queued. Nothing is queued for a texture without a stream
    // path.
    ScheduleAsyncUpload(1, 0);
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int32_t(mode) & 32) != 0)
        return;
    // UploadFromStreamData answers for streamed textures, so only the others upload from memory,
    // and one without a record uploads nothing.
    if (!UploadFromStreamData() && m_TexData != nullptr)
        UploadTexture();
}

void Texture2D::MainThreadCleanup()
{
    // The GPU textures are deleted while both ids are still held. The base class frees m_TexID, so
    // its clean-up has to come last.
    DestroyGfxTextures();
    ReleaseTextureData();
    if (m_UnscaledTexID != 0)
    {
        RemoveTextureFromIdMap(m_UnscaledTexID);
        GfxDevice* device = GetRealGfxDeviceUnchecked();
        if (device != nullptr)
            device->FreeTextureID(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
    Super::MainThreadCleanup();
}

void Texture2D::ReleaseTextureData()
{
    ReleaseSharedTextureData(m_TexData);
    // Clearing the pointer keeps a later call, such as the destructor's after MainThreadCleanup,
    // from giving up the same reference twice. The record itself lives on while others hold it.
    m_TexData = nullptr;
}

void Texture2D::DestroyGfxTextures()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    if ((m_CreationFlags & kTextureCreateNativeTexture) != 0 && m_TexID != 0)
        device->UnregisterNativeTexture(m_TexID);
    // A texture whose sampling settings reached the device before its first upload (a wrap or
    // filter mode set on a new texture) has a device record without pixels: it is released too.
    // A native texture's name belongs to whoever handed it in and is only unregistered above.
    const bool settingsOnly = m_SettingsOnDeviceBeforeUpload && (m_CreationFlags & kTextureCreateNativeTexture) == 0 && m_TexID != 0;
    // Only the device's textures go here; the ids stay with the object and serve the next upload.
    // Each flag is cleared with its texture, so a repeated call does not delete it again.
    if (m_TextureUploaded || settingsOnly)
    {
        device->DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    m_SettingsOnDeviceBeforeUpload = false;
    if (m_HasUnscaledTexture)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_HasUnscaledTexture = false;
    }
}

void Texture2D::ReleaseTextureDataAndGfx()
{
    ReleaseTextureData();
    DestroyGfxTextures();
}

void Texture2D::ApplySettings()
{
    // The adjustment for the format comes before either texture is applied, so the main and the
    // unscaled one receive the same settings.
    AdjustSettingsForTextureFormat(m_TextureSettings, GetTextureFormat());
    ApplySettingsTo(m_TexID, HasMipMap(), !m_IsPowerOfTwo);
    if (!m_TextureUploaded)
        m_SettingsOnDeviceBeforeUpload = true;
    if (m_HasUnscaledTexture)
        ApplySettingsTo(m_UnscaledTexID, HasMipMap(), !m_IsPowerOfTwo);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // A texture with discarded data cannot be uploaded again, so its GPU copy is kept unless the
    // caller insists.
    if (m_DataDiscarded && !forceUnloadAll)
        return;
    DestroyGfxTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_DataDiscarded)
        return;
    // The reload from file takes over when there is neither a record nor m_IsReadable; its true
    // result means the texture has been dealt with and must not be uploaded here as well.
    if (!ReloadFromDiskKeepingSettings(m_TexData, m_IsReadable))
        UploadTexture();
}

bool Texture2D::UploadFromStreamData()
{
    if (m_StreamData.path.empty())
        return false;
    // The unscaled id gets a map entry too when the sizes differ, for example 100 x 100 data in a
    // 128 x 128 GPU texture, unless the usage mode asks for padding.
    if ((m_DataWidth != m_GPUWidth || m_DataHeight != m_GPUHeight) && m_UsageMode != kTexUsageAlwaysPadded)
        AddTextureToIdMap(m_UnscaledTexID, this);
    const bool answer = Super::UploadFromStreamData();
    // For streamed pixels Transfer makes a record without a pixel buffer, so there is nothing in
    // it to upload and it is let go here.
    ReleaseTextureData();
    return answer;
}

// The size, format and length checks all come before anything is replaced, so a request they
// refuse leaves the texture as it was. Only a failed allocation near the end returns false with
// the new description in place and no pixels.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount, void* nativeTexture)
{
    // The cast catches a negative width along with one too large, since -1 becomes 4294967295; the
    // height is tested for both separately.
    if (height < 0 || uint32_t(width) > uint32_t(kMaxTextureDimension) || height > kMaxTextureDimension)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    // Before the device has made its capabilities there is nothing to ask: the format is taken, as
    // the GPU sizes are then taken provisionally.
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (NeedsPlatformSupportCheck(format) && caps != nullptr && !caps->textureFormatSupport[int32_t(format)])
    {
        ErrorStringObjectFormat(GetInstanceID(), "TextureFormat %d is not supported on this platform", int32_t(format));
        return false;
    }
    const bool mips = (flags & kTextureCreateMipMaps) != 0;
    const bool mayFail = (flags & kTextureCreateAllocationMayFail) != 0;
    // This flag concerns the one allocation below, so it is taken out before the flags are kept in
    // m_CreationFlags.
    flags &= ~kTextureCreateAllocationMayFail;
    const int gpuWidth = GetGPUSize(width, mips, format);
    const int gpuHeight = GetGPUSize(height, mips, format);
    const int fullChain = FullMipChainCount(gpuWidth, gpuHeight);
    // A count of -1 asks for the full chain when mips are wanted: 256 x 256 on the GPU gives 9
    // levels, from 256 down to 1.
    if (mipCount == -1)
        mipCount = mips ? fullChain : 1;

    // The size of crunched data does not follow from the dimensions, so such a texture starts with
    // 0 bytes until LoadRawTextureData brings the real length.
    int64_t imageSize = 0;
    if (!IsCrunchedTextureFormat(format))
        imageSize = mips ? CalculateImageMipMapSize(width, height, format, std::clamp(mipCount, 1, fullChain))
                         : CalculateImageSize(width, height, format);
    // Sums are made in 64 bits because sizes are kept as int32_t. Eight images of 8192 x 8192 at 4
    // bytes a pixel need 2147483648 bytes, one more than fits, and are refused. A negative count
    // gives a total of 0 and is caught by its own test.
    const int64_t total = imageSize * std::max(imageCount, 0);
    if (imageSize > INT32_MAX || total > INT32_MAX || imageCount < 0)
        return false;
    if (!IsCompressedTextureFormat(format) && total + GetBytesFromTextureFormat(format) > INT32_MAX)
        return false;

    if (nativeTexture != nullptr)
    {
        GfxDevice* device = GetThreadOrMainGfxDevice();
        if (device != nullptr)
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        // The flag keeps the code below from making a record, as a native texture has no pixels in
        // memory, and later tells DestroyGfxTextures to unregister it.
        flags |= kTextureCreateNativeTexture;
    }

    ReleaseTextureData();
    if ((flags & kTextureCreateKeepGpuTextures) == 0)
        DestroyGfxTextures();
    m_TextureDimension = kTexDim2D;
    m_CreationFlags = flags;
    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    m_CompleteImageSize = int32_t(imageSize);
    m_ImageCount = imageCount;
    m_GPUWidth = gpuWidth;
    m_GPUHeight = gpuHeight;
    m_GPUSizeIsProvisional = GetGraphicsCapsIfCreated() == nullptr;
    m_MipCount = mipCount > 0 && mipCount <= fullChain ? mipCount : 1;
    if ((flags & kTextureCreateNativeTexture) == 0)
    {
        // The pixels are initialised unless the flags say otherwise, and mayFail is handed on so
        // that a caller prepared for it gets false back when memory runs out.
        m_TexData = CreateSharedTextureData(GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture, width, height, format,
                                            imageSize, imageCount, m_MipCount, (flags & kTextureCreateDontInitializePixels) == 0, true,
                                            mayFail);
        if (m_TexData == nullptr)
            return false;
    }
    // A side of 0 gives a texel size of 1 instead of a division by zero.
    m_TexelSize = Vector2f(gpuWidth > 0 ? 1.0f / float(gpuWidth) : 1.0f, gpuHeight > 0 ? 1.0f / float(gpuHeight) : 1.0f);
    m_IsPowerOfTwo = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height);
    return true;
}

// Copies on write: if others hold the record too, this texture goes on with a copy and gives up
// its share of the old one. A count of 1 means nobody else can notice a change in place. Pointers
// into the pixels taken before the call may no longer refer to this texture's data.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->refCount.load(std::memory_order_acquire) == 1)
        return;
    // The copy is made before the reference is dropped, since the source must still be held while
    // it is read.
    SharedTextureData* copy = CopySharedTextureData(*m_TexData);
    ReleaseSharedTextureData(m_TexData);
    m_TexData = copy;
}

SharedTextureData* Texture2D::GetWritableTextureData()
{
    UnshareTextureData();
    return m_TexData;
}

// Only a record of the same layout is taken, so the sizes, format and mip count kept in this
// object go on describing it.
bool Texture2D::ShareTextureData(SharedTextureData* data)
{
    if (data == nullptr || m_TexData == nullptr || !HasSameLayout(*data, *m_TexData))
        return false;
    // Retaining comes first: if data is already this texture's record, releasing it first could
    // destroy it.
    RetainSharedTextureData(data);
    ReleaseSharedTextureData(m_TexData);
    m_TexData = data;
    return true;
}

SharedTextureData* Texture2D::GetSharedTextureData()
{
    // The caller gets a reference of its own and has to release it. While it is held the count is
    // above 1, so a write through this texture copies the record and leaves the caller's pixels
    // alone.
    RetainSharedTextureData(m_TexData);
    return m_TexData;
}

bool Texture2D::GetWriteImageReference(ImageReference& view, int image, int mip)
{
    // Compressed formats store blocks, not single pixels, so there is no image to write into pixel
    // by pixel.
    if (m_TexData == nullptr || IsCompressedTextureFormat(m_TexData->format))
        return false;
    // The view points into the record, so the copy has to be made before the view is.
    UnshareTextureData();
    return GetImageReference(*m_TexData, image, mip, view);
}

// Nothing is unshared here: the view may show pixels that other textures use as well and must not
// be written through.
bool Texture2D::GetReadImageReference(ImageReference& view, int image, int mip) const
{
    return m_TexData != nullptr && GetImageReference(*m_TexData, image, mip, view);
}

bool Texture2D::LoadRawTextureData(const void* data, size_t size)
{
    if (m_TexData == nullptr)
        return false;
    if (IsCrunchedTextureFormat(m_TexData->format))
    {
        // Crunched data can have any length, so the record is replaced by one of exactly size
        // bytes. The mip count is read first because the release below may destroy the record that
        // holds it.
        const int mipCount = m_TexData->mipCount;
        ReleaseTextureData();
        DestroyGfxTextures();
        m_CompleteImageSize = int32_t(size);
        m_ImageCount = 1;
        m_TexData = CreateSharedTextureData(kMemTexture, m_DataWidth, m_DataHeight, m_TextureFormat, int64_t(size), 1, mipCount, false, true);
        if (m_TexData == nullptr)
            return false;
    }
    // Too few bytes are refused, while surplus ones are ignored because the copy takes imageSize
    // bytes. Testing before the unsharing means a refused call copies no record.
    if (int64_t(size) < m_TexData->imageSize)
        return false;
    UnshareTextureData();
    if (m_TexData->imageSize > 0)
        memcpy(m_TexData->data.data(), data, size_t(m_TexData->imageSize));
    return true;
}

bool Texture2D::IsStoredDescriptionConsistent(int width, int height, TextureFormat format, int mipCount, int64_t imageSize,
                                              int imageCount, uint64_t storedBytes, uint32_t streamedBytes) const
{
    // The figures come from a file, so they are checked before a buffer is made from them. The
    // chain stops at the first problem and its order matters: size and format must be valid before
    // the mip count and image size are worked out from them. A crunched image only needs a
    // positive size.
    const char* problem = nullptr;
    const bool crunched = IsCrunchedTextureFormat(format);
    if (width < 0 || height < 0 || width > kMaxTextureDimension || height > kMaxTextureDimension)
        problem = "width or height out of range";
    else if (!IsValidTextureFormat(format))
        problem = "invalid texture format";
    else if (mipCount < 1 || mipCount > FullMipChainCount(GetGPUSize(width, true, format), GetGPUSize(height, true, format)))
        problem = "mip count out of range";
    else if (imageCount < 1)
        problem = "image count below 1";
    else if (crunched ? imageSize <= 0 : imageSize != CalculateImageMipMapSize(width, height, format, mipCount))
        problem = "image size does not match the size, format and mip count";
    else
    {
        // Either the embedded bytes or, when there are none, the streamed ones must cover every
        // image: six images of 16384 bytes need exactly 98304.
        const uint64_t expected = uint64_t(imageSize) * uint64_t(imageCount);
        if (!(storedBytes == expected || (storedBytes == 0 && streamedBytes == expected)))
            problem = "image data length does not match the image size and count";
    }
    if (problem == nullptr)
        return true;
    ErrorStringObjectFormat(GetInstanceID(), "Texture '%s' has inconsistent stored data (%s: %dx%d format %d mips %d image size %lld count %d data %llu); it is left without data",
                            GetName(), problem, width, height, int32_t(format), mipCount, (long long)imageSize, imageCount,
                            (unsigned long long)(storedBytes != 0 ? storedBytes : streamedBytes));
    return false;
}

// Reading and writing share this one path: local values are filled from the record, passed through
// the transfer and, when reading, stored in the fields only at the end. The order of the calls is
// the order of the stored data, so moving one breaks files already written.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Never write through a record another holder still uses.
    UnshareTextureData();

    // Without a record the width, height and image size are written as 0, which reads back as an
    // empty texture.
    int32_t width = m_TexData != nullptr ? m_TexData->width : 0;
    int32_t height = m_TexData != nullptr ? m_TexData->height : 0;
    int32_t completeImageSize = m_TexData != nullptr ? int32_t(m_TexData->imageSize) : 0;
    int32_t format = m_TexData != nullptr ? int32_t(m_TexData->format) : int32_t(m_TextureFormat);
    int32_t mipCount = m_TexData != nullptr ? m_TexData->mipCount : 1;
    int32_t imageCount = m_TexData != nullptr ? m_TexData->imageCount : m_ImageCount;

    transfer.Transfer(width, "m_Width", kStoredSizeFlags);
    transfer.Transfer(height, "m_Height", kStoredSizeFlags);
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", kStoredSizeFlags);
    transfer.Transfer(format, "m_TextureFormat", kStoredKindFlags);
    bool oldMipFlag = false;
    if constexpr (requires { transfer.IsOldVersion(1); })
    {
        // Version 1 data holds a yes-or-no mip flag instead of a count. A true flag becomes the
        // full chain of the GPU size, so 256 x 256 gives 9, and oldMipFlag then keeps the missing
        // count from being read.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            oldMipFlag = true;
            bool m_MipMap = false;
            TRANSFER(m_MipMap);
            mipCount = m_MipMap ? FullMipChainCount(GetGPUSize(width, true, TextureFormat(format)), GetGPUSize(height, true, TextureFormat(format))) : 1;
        }
    }
    if (!oldMipFlag)
        transfer.Transfer(mipCount, "m_MipCount", kStoredSizeFlags);
    TRANSFER_WITH_FLAGS(m_IsReadable, kAlignBytesFlag);
    transfer.Transfer(imageCount, "m_ImageCount", kStoredSizeFlags);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kStoredKindFlags);
    TRANSFER(m_TextureSettings);
    // The stored name differs from the field's own; changing the string would cut the link to data
    // already saved.
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    TRANSFER(m_ColorSpace);

    uint32_t storedBytes = m_TexData != nullptr ? uint32_t(m_TexData->imageSize * m_TexData->imageCount) : 0;
    transfer.TransferTypeless(&storedBytes, "image data");
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(storedBytes, m_TexData != nullptr ? m_TexData->data.data() : nullptr);
        TRANSFER(m_StreamData);
    }
    else
    {
        // The old pixels go first, so m_TexData is null below unless a new record is made; the
        // skipping of refused bytes depends on that.
        ReleaseTextureData();
        DestroyGfxTextures();
        const TextureFormat textureFormat = TextureFormat(format);
        // A texture written without data reads back empty, without complaint.
        const bool empty = storedBytes == 0 && completeImageSize == 0 && (width == 0 || height == 0);
        bool consistent = empty;
        // Embedded pixels can be judged now, but streamed ones only after m_StreamData has been
        // read, because it holds their length.
        if (!empty && storedBytes != 0)
            consistent = IsStoredDescriptionConsistent(width, height, textureFormat, mipCount, completeImageSize, imageCount, storedBytes, 0);
        if (consistent && !empty && storedBytes != 0)
        {
            m_TexData = CreateSharedTextureData(kMemTexture, width, height, textureFormat, completeImageSize, imageCount, mipCount, false, true);
            // A failed allocation is treated like bad data, so the texture ends up empty instead
            // of claiming a size it has no pixels for.
            if (m_TexData == nullptr)
                consistent = false;
        }
        // Refused bytes are skipped (a null buffer), so the fields after them still line up.
        transfer.TransferTypelessData(storedBytes, m_TexData != nullptr ? m_TexData->data.data() : nullptr);
        TRANSFER(m_StreamData);
        if (!empty && storedBytes == 0)
        {
            consistent = IsStoredDescriptionConsistent(width, height, textureFormat, mipCount, completeImageSize, imageCount, 0, m_StreamData.size);
            // Nothing reads streamed pixels into the record yet, so no buffer is set aside for
            // them: its size would come from the file alone, unbacked by any bytes read.
            if (consistent)
                m_TexData = CreateSharedTextureData(kMemTexture, width, height, textureFormat, completeImageSize, imageCount, mipCount, false, false);
        }
        if (!consistent)
        {
            // Everything falls back together, so a refused texture looks like an empty one.
            // Clearing the stream data also keeps ScheduleAsyncUpload from queuing an upload for
            // it.
            ReleaseTextureData();
            m_StreamData = StreamingInfo();
            width = height = 0;
            completeImageSize = 0;
            imageCount = 0;
            mipCount = 1;
        }
        else if (m_TexData != nullptr && storedBytes != 0 && ReadsOtherByteOrder(transfer))
            SwapStoredPixels(m_TexData->data.data(), storedBytes, textureFormat);

        m_DataWidth = width;
        m_DataHeight = height;
        m_TextureFormat = textureFormat;
        m_CompleteImageSize = completeImageSize;
        m_ImageCount = imageCount;
        m_MipCount = mipCount;
        // These use the checked values, and the flag notes whether the capabilities were there to
        // ask; if not, SettleProvisionalGPUSize corrects the sizes later.
        m_GPUWidth = GetGPUSize(width, mipCount > 1, textureFormat);
        m_GPUHeight = GetGPUSize(height, mipCount > 1, textureFormat);
        m_GPUSizeIsProvisional = GetGraphicsCapsIfCreated() == nullptr;
        m_TexelSize = Vector2f(width > 0 ? 1.0f / float(width) : 1.0f, height > 0 ? 1.0f / float(height) : 1.0f);
        m_IsPowerOfTwo = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height);
    }
}

IMPLEMENT_TRANSFERS(Texture2D)
