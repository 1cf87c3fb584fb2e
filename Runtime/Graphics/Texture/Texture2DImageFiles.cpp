// Texture2D to and from PNG, JPG and EXR files.
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Image/DXTCompression.h"
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Shaders/GraphicsCaps.h"

bool HasDXTCompressionSupport()
{
    // DXT5 alone is asked about because it is the format LoadImageNoUpload compresses to.
    return GetGraphicsCaps().textureFormatSupport[int32_t(TextureFormat::DXT5)];
}

static bool IsDXTTextureFormat(TextureFormat format)
{
    return format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5;
}

// Encodes level 0 of image 0 only; further images and mips are not written. Any kind other than
// PNG and JPG takes the EXR branch, and PNG ignores value.
bool Texture2D::EncodeTo(dynamic_array<uint8_t>& output, TextureEncodeKind kind, int value)
{
    const TextureFormat format = GetTextureFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.",
                          GetInstanceID());
        return false;
    }
    ImageReference image;
    if (!GetWriteImageReference(image, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return false;
    }
    bool encoded = false;
    const char* kindName = "PNG";
    if (kind == kTextureEncodePNG)
        encoded = image.EncodeToPNG(output);
    else if (kind == kTextureEncodeJPG)
    {
        kindName = "JPG";
        encoded = image.EncodeToJPG(output, value);
    }
    else
    {
        kindName = "EXR";
        // EXR alone demands an HDR format. Returning here skips the general failure message below,
        // so the caller sees one error for this case.
        if (!IsHDRTextureFormat(format))
        {
            ErrorStringObject("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.",
                              GetInstanceID());
            return false;
        }
        encoded = image.EncodeToEXR(output, value);
    }
    if (!encoded)
        ErrorStringFormat("Failed to encode to %s", kindName);
    return encoded;
}

bool Texture2D::PrepareDecodeTarget(TextureFormat format, int width, int height, bool compressing, ImageReference& target,
                                    dynamic_array<uint8_t>& scratch)
{
    // A new image keeps the mipmap choice the texture already had, whether it shows in the
    // creation flags or in an existing chain.
    const bool mips = (m_CreationFlags & kTextureCreateMipMaps) != 0 || m_MipCount > 1;
    // Counted as RGBA32 whatever the texture's format, since this is also the scratch size when
    // compressing. A 4x4 image with mips needs 64 + 16 + 4 = 84 bytes.
    const int64_t bytes = mips ? CalculateImageFullMipMapSize(width, height, TextureFormat::RGBA32)
                               : CalculateImageSize(width, height, TextureFormat::RGBA32);
    if (width <= 0 || height <= 0 || width > kMaxDecodedImageDimension || height > kMaxDecodedImageDimension || bytes > INT32_MAX)
        return false;
    const bool sameSize = m_TexData != nullptr && m_TexData->width == width && m_TexData->height == height;
    // Matching size and format reuse the current record. Without a record sameSize is false, so
    // the format is not read through a null pointer.
    if (!sameSize || m_TexData->format != format)
    {
        // Initializing the pixels would be wasted, as the decoder overwrites them. The may-fail
        // flag turns a refused allocation into a false return, which the caller answers with the
        // error image.
        const int flags = kTextureCreateDontInitializePixels | kTextureCreateAllocationMayFail | (mips ? kTextureCreateMipMaps : 0);
        if (!InitTexture(width, height, format, flags, 1, -1))
            return false;
    }
    if (!compressing)
        return GetWriteImageReference(target, 0, 0);
    // Reserving first lets running out of memory come back as false; the resize then fits in the
    // capacity already obtained.
    if (!scratch.reserve(size_t(bytes), kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    scratch.resize_uninitialized(size_t(bytes));
    // The view covers level 0 only; with mips, the rest of the buffer waits for the chain built
    // after decoding.
    target = ImageReference(width, height, width * 4, TextureFormat::RGBA32, scratch.data());
    return target.IsValidImage();
}

// Compresses level 0 of the RGBA32 scratch (and, with mipmaps, the chain built from it) into the
// texture's DXT levels.
static void CompressDecodedLevels(SharedTextureData& record, uint8_t* rgba, bool mipmapped, bool dither)
{
    const bool alpha = record.format == TextureFormat::DXT5;
    // Builds the smaller levels in place behind level 0, which is why the scratch was sized for
    // the full chain.
    if (mipmapped)
        GenerateMipMaps(rgba, record.width, record.height, 1, TextureFormat::RGBA32);
    // The smaller count wins, so neither the record's levels nor the scratch chain is overrun.
    const int levels = mipmapped ? std::min(record.mipCount, CalculateMipMapCount3D(record.width, record.height, 1)) : 1;
    for (int level = 0; level < levels; ++level)
    {
        const int width = std::max(1, record.width >> level);
        const int height = std::max(1, record.height >> level);
        // Both offsets skip the levels before this one, each in its own format. For level 1 of an
        // 8x8 DXT5 texture the source starts at byte 256 and the destination at byte 64.
        const uint8_t* source = rgba + CalculateImageMipMapSize(record.width, record.height, TextureFormat::RGBA32, level);
        uint8_t* destination = record.GetImagePixels(0) + CalculateImageMipMapSize(record.width, record.height, record.format, level);
        CompressDXTImage(width, height, source, destination, alpha, dither);
    }
}

bool Texture2D::LoadImageNoUpload(const void* data, size_t size, int compressionMode, bool nonReadable)
{
    if (!HasDXTCompressionSupport())
        compressionMode = 0;
    const bool compressing = compressionMode != 0;
    // Must come before decoding: a record of the same size and format is reused, and other holders
    // of it would otherwise see their pixels overwritten.
    UnshareTextureData();

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    PngImageDecoder png;
    JpegImageDecoder jpg;
    ImageDecoder* decoder = nullptr;
    TextureFormat decodedFormat = TextureFormat::ARGB32;
    // The first byte picks the decoder: JPG files begin with 0xFF and PNG files with 0x89. Null or
    // empty data selects none and ends in the error image.
    if (bytes != nullptr && size > 0 && bytes[0] == 0xFF)
    {
        decoder = &jpg;
        decodedFormat = TextureFormat::RGB24;
    }
    else if (bytes != nullptr && size > 0 && bytes[0] == 0x89)
        decoder = &png;

    const char* cause = nullptr;
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    if (decoder == nullptr)
        cause = "the data is neither a PNG nor a JPG file";
    else
    {
        decoder->OpenMemory(data, size);
        ImageReference target;
        // The header must have been read successfully before its width and height can size the
        // target.
        if (decoder->HasFailed())
            cause = "the file header is damaged or the image is larger than 16384 pixels on a side";
        else if (!PrepareDecodeTarget(compressing ? TextureFormat::DXT5 : decodedFormat, decoder->GetWidth(), decoder->GetHeight(),
                                      compressing, target, scratch))
            cause = "there is not enough memory for the decoded image";
        else
        {
            decoder->Decode(target.GetImageData(), target.GetRowBytes(), true, target.GetFormat());
            if (decoder->HasFailed())
                cause = "the image data is damaged or of an unsupported kind";
        }
    }

    if (cause != nullptr)
    {
        // Scripts rely on an answer of true here; the texture shows the error image instead.
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "LoadImage shows the error image: %s.", cause);
        // The RGB24 format also keeps LoadImage off its DXT path afterwards.
        if (!InitTexture(kErrorImageSize, kErrorImageSize, TextureFormat::RGB24, 0, 1, -1))
            return false;
        ImageReference view;
        if (!GetWriteImageReference(view, 0, 0))
            return false;
        uint8_t pixels[kErrorImageBytes];
        WriteErrorImage(pixels);
        // Copied row by row because the source rows are tightly packed at three bytes a pixel,
        // while the view decides where its own rows start.
        for (int y = 0; y < kErrorImageSize; ++y)
            memcpy(view.GetRowPtr(y), pixels + y * kErrorImageSize * 3, kErrorImageSize * 3);
    }
    else if (IsDXTTextureFormat(GetTextureFormat()) && m_TexData != nullptr)
        CompressDecodedLevels(*GetWritableTextureData(), scratch.data(), HasMipMap(), compressionMode == 2);

    // Only flags change here, for the error image too; the pixels stay in place for the upload
    // that follows.
    if (nonReadable)
    {
        m_IsReadable = false;
        m_DataDiscarded = true;
    }
    return true;
}

bool Texture2D::LoadImage(const void* data, size_t size, int compressionMode, bool nonReadable)
{
    if (!LoadImageNoUpload(data, size, compressionMode, nonReadable))
        return false;
    // DXT levels were all compressed from the scratch chain already, so their mips must be left
    // alone. An uncompressed image had only level 0 decoded and takes the other call.
    if (IsDXTTextureFormat(GetTextureFormat()))
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
    return true;
}
