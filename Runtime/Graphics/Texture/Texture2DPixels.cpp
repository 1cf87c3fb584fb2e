// Texture2D's CPU pixel operations: single pixels, blocks, whole levels, read-back from the render
// target, re-creation at a new size and DXT compression. Writers make the shared image data
// private first; every check runs before anything is written.
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/DXTCompression.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Memory/MemoryMacros.h"

// Gives scripts and engine code access to a texture's pixels through the image record in
// m_TexData. Calls first test that a record exists and that the mip and image are in range, then
// find the level's memory and hand the conversion to the image library. Readers use the record as
// it is, while writers go through GetWritableTextureData or GetWriteImageReference. Pixel writers
// change only the CPU record, so a later upload has to carry the result to the device; Compress
// does that upload itself.
bool HasDXTCompressionSupport();

namespace
{
// Returned by the single-pixel getters on failure. A caller can't tell it from a pixel that is
// really white, so the logged error is the only sign.
const ColorRGBAf kPixelErrorWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Accepts a null record and treats it as having zero images, so every index fails instead of the
// pointer being read.
bool CheckImageIndex(const SharedTextureData* data, int image, const char* operation, int32_t instanceID)
{
    const int count = data != nullptr ? data->imageCount : 0;
    if (image >= 0 && image < count)
        return true;
    ErrorStringObjectFormat(instanceID, "%s called on an undefined image (valid values are 0 - %d", operation, count - 1);
    return false;
}

// Needs a non-null record, because mipCount is read straight away. Callers put CheckPixelAccess
// before it in the same || chain, which stops on a missing record.
bool CheckMipAndImage(const SharedTextureData* data, int mip, int image, const char* operation, int32_t instanceID)
{
    if (mip < 0 || mip >= data->mipCount)
    {
        ErrorStringObject("Invalid mip level", instanceID);
        return false;
    }
    return CheckImageIndex(data, image, operation, instanceID);
}

// One mip level of one image of a record.
struct PixelLevel
{
    // Points into the record's own memory and owns nothing, so it must not outlive the record or a
    // call that replaces it.
    uint8_t* pixels;
    int width;
    int height;
};

// Finds a level by skipping the bytes of all larger levels: the size of the first mip levels is
// also the offset of level mip. For a 16 x 4 RGBA32 image at mip 2 that is 256 + 64 = 320 bytes,
// and the level is 4 x 1. The caller must have checked both indices.
PixelLevel GetPixelLevel(const SharedTextureData& data, int image, int mip)
{
    PixelLevel level;
    // The cast drops const for readers and writers alike. Only a caller that passes the record
    // from GetWritableTextureData may write through the pointer, or other holders of a shared
    // record would see the change.
    level.pixels = const_cast<uint8_t*>(data.GetImagePixels(image)) + CalculateImageMipMapSize(data.width, data.height, data.format, mip);
    level.width = std::max(1, data.width >> mip);
    // A side that shifts down to zero stays at one pixel: height 4 at mip 3 gives 0, which becomes
    // 1.
    level.height = std::max(1, data.height >> mip);
    return level;
}
} // namespace

// Tells three failures apart for the user: a record with a zero side, a readable texture without a
// record, and a texture that isn't readable. True guarantees that m_TexData is non-null with
// non-zero sides, which the callers rely on when they dereference it.
bool Texture2D::CheckPixelAccess() const
{
    if (m_TexData != nullptr && m_TexData->width != 0 && m_TexData->height != 0)
        return true;
    // snprintf cuts a message that would overrun the buffer, so a very long texture name shortens
    // the text and does no other harm.
    char message[512];
    if (m_TexData != nullptr)
        snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->width,
                 m_TexData->height);
    else if (m_IsReadable)
        snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        snprintf(message, sizeof(message),
                 "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                 "readable in the Texture Import Settings.",
                 GetName());
    // Pixel getters and setters tend to run in loops and reach this line on each failing call,
    // hence the once-only log.
    LogMessageOnce(message, kLogError, GetInstanceID());
    return false;
}

// Writes to level 0 only and leaves the smaller levels as they were. Coordinates aren't checked
// here; they go to SetImagePixel together with both wrap modes.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess() || !CheckImageIndex(m_TexData, image, "SetPixel", GetInstanceID()))
        return;
    ImageReference view;
    if (!GetWriteImageReference(view, image, 0))
    {
        // The view couldn't be made, and the format only decides which message explains it.
        // Nothing has been written to the pixel in either case.
        if (IsCompressedTextureFormat(m_TexData->format))
            ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats",
                              GetInstanceID());
        else
            ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    view.SetImagePixel(x, y, GetWrapModeU(), GetWrapModeV(), color);
}

// Reads level 0 in place through the record's format, so no private copy of shared data is needed.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckPixelAccess() || !CheckImageIndex(m_TexData, image, "GetPixel", GetInstanceID()))
        return kPixelErrorWhite;
    return GetImagePixel(m_TexData->GetImagePixels(image), m_TexData->width, m_TexData->height, m_TexData->format, GetWrapModeU(),
                         GetWrapModeV(), x, y);
}

// Differs from GetPixel in taking float coordinates and blending neighbouring pixels; the checks
// and the white error value are the same.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckPixelAccess() || !CheckImageIndex(m_TexData, image, "GetPixelBilinear", GetInstanceID()))
        return kPixelErrorWhite;
    return GetImagePixelBilinear(m_TexData->GetImagePixels(image), m_TexData->width, m_TexData->height, m_TexData->format,
                                 GetWrapModeU(), GetWrapModeV(), u, v);
}

// Writes a block into one level of one image. The colour count travels along so that
// SetImagePixels can compare it with the block; its result is dropped, so the caller gets no
// status.
void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBAf* colors, int64_t colorCount, int mip,
                          int image)
{
    // An empty block is a successful no-op and returns ahead of the access checks, so it logs
    // nothing even on an unreadable texture.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckPixelAccess() || !CheckMipAndImage(m_TexData, mip, image, "SetPixels", GetInstanceID()))
        return;
    // The level must be located in the record that GetWritableTextureData returns. Taking the
    // address from m_TexData before that call could leave it pointing into data that is still
    // shared.
    const PixelLevel level = GetPixelLevel(*GetWritableTextureData(), image, mip);
    (void)SetImagePixels(level.pixels, level.width, level.height, m_TexData->format, x, y, blockWidth, blockHeight, colorCount, colors);
}

// Answers true for an empty block without touching colors. The buffer's size isn't passed, so the
// caller must provide room for blockWidth * blockHeight entries.
bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* colors, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelAccess() || !CheckMipAndImage(m_TexData, mip, image, "GetPixels", GetInstanceID()))
        return false;
    const PixelLevel level = GetPixelLevel(*m_TexData, image, mip);
    return GetImagePixels(level.pixels, level.width, level.height, m_TexData->format, x, y, blockWidth, blockHeight, colors);
}

// Follows the same path as GetPixels but produces 8-bit colours; the same demand on the buffer
// size applies.
bool Texture2D::GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* colors, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelAccess() || !CheckMipAndImage(m_TexData, mip, image, "GetPixels", GetInstanceID()))
        return false;
    const PixelLevel level = GetPixelLevel(*m_TexData, image, mip);
    return GetImagePixels32(level.pixels, level.width, level.height, m_TexData->format, x, y, blockWidth, blockHeight, colors);
}

static void LogPixelBufferTooSmall(int64_t count, int width, int height, int32_t instanceID)
{
    ErrorStringObjectFormat(instanceID, "GetPixels32 failed: insufficent pixel buffer size (%lld), must be at least %d x %d",
                            static_cast<long long>(count), width, height);
}

static void LogUnsupportedPixels32Format(int32_t instanceID)
{
    ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
                      "supported compressed formats.",
                      instanceID);
}

// Decodes a block-compressed level into the buffer. Formats the software decoder cannot expand
// (PVRTC, ETC, EAC, ATC, ASTC) fail with a message instead of answering true over an untouched
// buffer.
static bool DecodeCompressedLevel32(const SharedTextureData& data, int mip, ColorRGBA32* buffer, int64_t count, int32_t instanceID)
{
    // Block formats have a smallest stored level size, so small mips are raised to it. The
    // caller's buffer has to hold this raised size, which can be larger than the nominal mip.
    const int minWidth = GetMinimumTextureMipWidth(data.format);
    const int minHeight = GetMinimumTextureMipHeight(data.format);
    const int width = std::max(minWidth, data.width >> mip);
    const int height = std::max(minHeight, data.height >> mip);
    // The product is taken in 64 bits, so a large level can't overflow int and slip past the size
    // test.
    if (count < int64_t(width) * height)
    {
        LogPixelBufferTooSmall(count, width, height, instanceID);
        return false;
    }
    const PixelLevel level = GetPixelLevel(data, 0, mip);
    // Rounds up to whole 4 x 4 blocks: 6 becomes (6 + 3) & ~3 = 8, while 8 stays 8.
    const int blockWidth = (width + 3) & ~3;
    const int blockHeight = (height + 3) & ~3;
    // With both sides already whole blocks, the decoder can write straight into the caller's
    // buffer, and no temporary image is needed.
    if (blockWidth == width && blockHeight == height)
    {
        if (DecompressTextureBlocks(data.format, TextureFormat::RGBA32, width, height, level.pixels, width, height, buffer))
            return true;
        LogUnsupportedPixels32Format(instanceID);
        return false;
    }
    // The decoder's output covers whole blocks, which would overrun a tighter buffer. A 6 x 6
    // level is decoded into this 8 x 8 image, and then just its 6 x 6 corner is copied out.
    Image decoded(blockWidth, blockHeight, TextureFormat::RGBA32);
    if (!decoded.IsValidImage())
        return false;
    if (!DecompressTextureBlocks(data.format, TextureFormat::RGBA32, width, height, level.pixels, blockWidth, blockHeight,
                                 decoded.GetImageData()))
    {
        LogUnsupportedPixels32Format(instanceID);
        return false;
    }
    // Wraps the caller's buffer as tightly packed rows of width * 4 bytes, so the blit drops the
    // padding columns at the end of each decoded row.
    ImageReference destination(width, height, width * 4, TextureFormat::RGBA32, buffer);
    destination.BlitImage(0, 0, decoded.ClipImage(0, 0, width, height), 0, kImageBlitCopy, false);
    return true;
}

// Reads a whole level of image 0 as 8-bit RGBA by one of three routes: a converting blit for plain
// formats, block decoding for compressed ones, and decrunching followed by block decoding for
// crunched ones. A missing record fails without a message. A buffer larger than the level is
// accepted, and its tail stays untouched.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* buffer, int64_t count) const
{
    if (m_TexData == nullptr)
        return false;
    if (m_TexData->width == 0 || m_TexData->height == 0)
    {
        ErrorStringObjectFormat(GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->width,
                                m_TexData->height);
        return false;
    }
    if (mip < 0 || mip >= m_TexData->mipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    if (!IsCompressedTextureFormat(m_TexData->format))
    {
        ImageReference view;
        if (!GetImageReference(*m_TexData, 0, mip, view))
            return false;
        if (count < int64_t(view.GetWidth()) * view.GetHeight())
        {
            LogPixelBufferTooSmall(count, view.GetWidth(), view.GetHeight(), GetInstanceID());
            return false;
        }
        ImageReference destination(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, TextureFormat::RGBA32, buffer);
        destination.BlitImage(0, 0, view, 0, kImageBlitCopy, false);
        return true;
    }

    bool decoded = false;
    if (IsCrunchedTextureFormat(m_TexData->format))
    {
        // Crunched data has to be unpacked into ordinary blocks first. The temporary record
        // belongs to this call and is released whether or not the decoding worked.
        SharedTextureData* record = DecrunchImageData(*m_TexData);
        if (record == nullptr)
            return false;
        decoded = DecodeCompressedLevel32(*record, mip, buffer, count, GetInstanceID());
        ReleaseDecrunchedImageData(record);
    }
    else
        decoded = DecodeCompressedLevel32(*m_TexData, mip, buffer, count, GetInstanceID());
    return decoded;
}

// Replaces a whole level of image 0. Unlike GetPixels32, it wants the exact count: level 1 of an 8
// x 4 texture is 4 x 2 and takes 8 colours, no more and no fewer.
void Texture2D::SetAllPixels32(int mip, const ColorRGBA32* colors, int64_t count)
{
    if (m_TexData == nullptr)
        return;
    ImageReference view;
    // The mip range is tested first, so GetWriteImageReference never sees a bad level. A level
    // that can't be viewed for writing ends the call silently.
    if (mip < 0 || mip >= m_TexData->mipCount || !GetWriteImageReference(view, 0, mip))
        return;
    if (count != int64_t(view.GetWidth()) * view.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    // ImageReference takes a non-const pointer, hence the cast; the colours serve only as the
    // source of the blit.
    ImageReference source(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    view.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
}

// Copies a tightly packed block into image 0. No colour count is passed, so the caller must supply
// at least blockWidth * blockHeight entries.
void Texture2D::SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mip, const ColorRGBA32* colors)
{
    if (blockWidth < 1 || blockHeight < 1 || m_TexData == nullptr)
        return;
    ImageReference view;
    if (mip < 0 || mip >= m_TexData->mipCount || !GetWriteImageReference(view, 0, mip))
        return;
    // A block that sticks out is refused whole; it is neither clipped nor wrapped. The sums are
    // 64-bit because x + blockWidth could overflow int and look small enough.
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > view.GetWidth() || int64_t(y) + blockHeight > view.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    ImageReference source(blockWidth, blockHeight, blockWidth * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageAt(view, x, y, source);
}

// Copies a rectangle of the active render target into level 0 of one image. The arguments are
// checked first, then the rectangle is clipped, read back, optionally flipped, and the smaller
// levels rebuilt on request. The device's texture isn't updated here; that takes a later Apply.
void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip, bool recalculateMipMaps)
{
    if (destX < 0 || destY < 0 || destX >= m_DataWidth || destY >= m_DataHeight)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject(width < 0 ? "Negative read pixels rectangle width" : "Negative read pixels rectangle height", GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame() && device.IsRenderingToBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", GetInstanceID());
    // A texture without a record counts zero images, so the next test also stops the null case
    // before the write view is requested.
    const int imageCount = m_TexData != nullptr ? m_TexData->imageCount : 0;
    if (image < 0 || image >= imageCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1);
        return;
    }
    if (!CanReadPixelsIntoFormat(GetTextureFormat(), device.GetRenderer()))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
                          GetInstanceID());
        return;
    }
    ImageReference view;
    if (!GetWriteImageReference(view, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // Clip to the texture and to the target: a rectangle starting left of or below the target
    // loses that part, and nothing is read when no part is left.
    const int sourceX = std::max(x, 0);
    const int sourceY = std::max(y, 0);
    // With x = -3 and width = 10, sourceX is 0 and w is 7. destX doesn't move, so the first column
    // that is left lands at destX.
    int64_t w = x < 0 ? int64_t(width) + x : width;
    int64_t h = y < 0 ? int64_t(height) + y : height;
    w = std::min<int64_t>(w, m_DataWidth - destX);
    h = std::min<int64_t>(h, m_DataHeight - destY);
    const int targetWidth = device.GetActiveRenderTargetWidth();
    const int targetHeight = device.GetActiveRenderTargetHeight();
    // A target size of zero or less isn't used for clipping, since it would cut away every read.
    if (targetWidth > 0)
        w = std::min<int64_t>(w, int64_t(targetWidth) - sourceX);
    if (targetHeight > 0)
        h = std::min<int64_t>(h, int64_t(targetHeight) - sourceY);
    if (w <= 0 || h <= 0)
        return;
    if (!device.ReadbackImage(view, sourceX, sourceY, int(w), int(h), destX, destY))
        return;
    // Flips just the block that was read, after the readback, so rows outside it keep their place.
    if (flip)
    {
        ImageReference part = view.ClipImage(destX, destY, int(w), int(h));
        part.FlipImageY();
    }
    if (recalculateMipMaps && ((m_CreationFlags & kTextureCreateMipMaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

// Re-creates the texture with a single image. Both refusals come before InitTexture, so a refused
// call leaves the texture as it was.
bool Texture2D::Resize(int width, int height, TextureFormat format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMipMap ? kTextureCreateMipMaps : 0, 1, -1);
}

// Works in three passes: every level is expanded to RGBA32, the texture is re-created in a DXT
// format, and each level is then compressed into the new record. The intermediate copy is needed
// because InitTexture replaces the format and storage that the source pixels are read from.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ErrorStringObjectFormat(GetInstanceID(),
                                "Texture '%s' is not readable, Compress will not work. You can make the texture readable in the "
                                "Texture Import Settings.",
                                GetName());
        return;
    }
    const TextureFormat oldFormat = GetTextureFormat();
    // A texture that is already compressed is left alone, which also avoids a second lossy pass.
    if (!HasDXTCompressionSupport() || IsCompressedTextureFormat(oldFormat))
        return;
    const int width = m_DataWidth;
    const int height = m_DataHeight;
    const bool mips = HasMipMap();
    const int levels = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    dynamic_array<uint8_t> rgba(kMemTempAlloc);
    // One buffer holds the whole chain. An 8 x 8 texture with 4 levels needs (64 + 16 + 4 + 1) * 4
    // = 340 bytes, with level 1 at offset 256 and level 2 at 320.
    const int64_t bytes = CalculateImageMipMapSize(width, height, TextureFormat::RGBA32, levels);
    // Reserving with the null-on-failure option lets a shortage of memory end the call while the
    // texture is still unchanged.
    if (bytes <= 0 || !rgba.reserve(size_t(bytes), kAllocateOptionReturnNullIfOutOfMemory))
        return;
    rgba.resize_uninitialized(size_t(bytes));
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        ImageReference destination(w, h, w * 4, TextureFormat::RGBA32,
                                   rgba.data() + CalculateImageMipMapSize(width, height, TextureFormat::RGBA32, level));
        if (m_TexData == nullptr)
            ErrorStringObject("Texture is not accessible.", GetInstanceID());
        else
            (void)ExtractImage(destination, kImageBlitCopy, true, 0);
    }
    // DXT5 stores a full alpha channel in twice the space of DXT1, so it is used only when the old
    // format has alpha.
    const TextureFormat target = HasAlphaTextureFormat(oldFormat) ? TextureFormat::DXT5 : TextureFormat::DXT1;
    if (!InitTexture(width, height, target, mips ? kTextureCreateMipMaps : 0, 1, -1) || m_TexData == nullptr)
    {
        ErrorStringObject("Unable to create destination texture", GetInstanceID());
        return;
    }
    SharedTextureData& record = *GetWritableTextureData();
    // The new record may hold fewer levels than were expanded; the smaller count keeps the writes
    // inside it.
    const int storedLevels = std::min(levels, record.mipCount);
    for (int level = 0; level < storedLevels; ++level)
    {
        const PixelLevel destination = GetPixelLevel(record, 0, level);
        CompressDXTImage(destination.width, destination.height,
                         rgba.data() + CalculateImageMipMapSize(width, height, TextureFormat::RGBA32, level), destination.pixels,
                         target == TextureFormat::DXT5, highQuality);
    }
    // Uploads without rebuilding the mips: they were compressed one by one above, and
    // RebuildMipMap rejects compressed formats.
    UpdateImageDataDontTouchMipmap();
}
