/*
 * Builds, uploads, rebuilds and smooths textures made of six square faces. Creation checks the
 * sizes before the base class allocates; later work reads the shared pixel record and refuses data
 * that does not hold six images. Synchronous uploads and those arriving from the asynchronous
 * manager meet in the same two helpers, one unpacking crunched streams and one filling the
 * device's description. Edge smoothing works in linear float buffers and writes back to the pixel
 * record only, so an upload must follow for the device to see it.
 */
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Image/CubeMapEdgeFixup.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Cubemap, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 89})

namespace
{
const int kCubeFaceCount = 6;
const int32_t kCubeWrapClamp = 1;

// Decodes one channel by the sRGB curve up to 1 and by a plain 2.2 power above it, so that HDR
// values keep growing: 0.5 gives about 0.214 and 2.0 about 4.59. Negative input takes the linear
// segment and stays negative.
float CubeSRGBToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// The inverse of CubeSRGBToLinear, with the exponents 1/2.4 and 1/2.2. It differs below zero:
// negative input becomes 0, so undershoot from the edge blend is cut off when sRGB texels are
// written back.
float CubeLinearToSRGB(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return 12.92f * c;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 0.4166667f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 0.45454547f);
}

// What one device upload needs, gathered from either upload path. For a crunched format the sizes
// describe the packed stream until DecrunchCubeFaces replaces them. A non-null decrunched pointer
// is a temporary allocation that whoever made the struct must free.
struct CubeUploadData
{
    const uint8_t* pixels;
    uint64_t dataSize;
    uint64_t faceSize;
    TextureFormat format;
    uint32_t uploadFlags;
    void* decrunched;
};

// Crunched cubes are one stream for all six faces: unpack it into a temporary buffer, which the
// caller frees after the device call.
bool DecrunchCubeFaces(CubeUploadData& data, int width, int height, int mipCount)
{
    // Size and format go in describing the stream and are read back after the call as those of the
    // unpacked data, so local copies leave the struct unchanged when unpacking fails.
    size_t size = size_t(data.dataSize);
    TextureFormat format = data.format;
    void* unpacked = DecompressCrunchedData(data.pixels, size, format, mipCount, width, height, kCubeFaceCount, kMemTempAlloc);
    if (unpacked == nullptr)
        return false;
    data.decrunched = unpacked;
    data.pixels = static_cast<const uint8_t*>(unpacked);
    data.dataSize = size;
    // The unpacked bytes are six equal faces, each with its chain: 6144 bytes make 1024 per face.
    data.faceSize = size / kCubeFaceCount;
    data.format = format;
    // The temporary buffer is freed right after the device call, so the promise that the pixels
    // outlive that call must be withdrawn here.
    data.uploadFlags &= ~uint32_t(kTextureUploadPixelsStayValid);
    return true;
}

void SendCubeToDevice(GfxDevice& device, TextureID id, const CubeUploadData& data, int edge, int mipCount, int32_t colorSpace)
{
    TextureUploadDesc desc = {};
    desc.dimension = kTexDimCUBE;
    desc.data = data.pixels;
    desc.dataSize = data.dataSize;
    desc.imageSize = data.faceSize;
    desc.width = edge;
    desc.height = edge;
    desc.depth = 1;
    // Uses the format held in the struct, which after decrunching is the unpacked one, never the
    // crunched one.
    desc.graphicsFormat = GetGraphicsFormatForTexture(data.format, colorSpace);
    desc.mipCount = mipCount;
    desc.uploadFlags = data.uploadFlags;
    device.UploadTextureCube(id, desc);
}
}

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_SourceTextures(label)
{
    // Six null references from the start, so faces 0 to 5 can be set and read before anything is
    // loaded.
    m_SourceTextures.resize_initialized(kCubeFaceCount, PPtr<Texture2D>());
}

PPtr<Texture2D> Cubemap::GetSourceTexture(int face) const
{
    // The bound is the array's real size and not six, because loading replaces the array with
    // whatever was stored. A face out of range reads as a null reference, and setting one does
    // nothing.
    return face >= 0 && face < int(m_SourceTextures.size()) ? m_SourceTextures[size_t(face)] : PPtr<Texture2D>();
}

void Cubemap::SetSourceTexture(int face, PPtr<Texture2D> texture)
{
    if (face >= 0 && face < int(m_SourceTextures.size()))
        m_SourceTextures[size_t(face)] = texture;
}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount, void* nativeTexture)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height))
    {
        // Sizes that are not powers of two need support level 2 once there are mips, while any
        // non-zero level will do for a single mip. A 100x100 cube with one mip passes at level 1,
        // but with 7 mips it is refused.
        const bool supported = mipCount > 1 ? caps.npotSupport == 2 : caps.npotSupport > 0;
        if (!supported)
        {
            ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
            return false;
        }
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    // The caller's image count is unnamed and ignored: the base always gets six. The dimension is
    // set only after the base succeeds, so a failed creation leaves it alone.
    if (!Super::InitTexture(width, width, format, flags, kCubeFaceCount, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (m_MipCount == 1)
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->imageCount != kCubeFaceCount)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Fetched only after the checks above, so a texture refused there never asks for a writable
    // record.
    SharedTextureData* data = GetWritableTextureData();
    // The generator writes a whole chain: a stored partial chain is left as it is.
    if (data->mipCount < FullMipChainCount(data->width, data->width) ||
        data->imageSize < CalculateImageFullMipMapSize(data->width, data->width, data->format))
        return;
    for (int face = 0; face < kCubeFaceCount; ++face)
        GenerateMipMaps(data->GetImagePixels(face), data->width, data->width, 1, data->format);
}

void Cubemap::UploadTexture()
{
    // The device reads six square faces: a record that is not one is not sent at all.
    if (GetGPUWidth() != GetGPUHeight() || m_TexData == nullptr || m_TexData->imageCount != kCubeFaceCount ||
        m_TexData->width != m_TexData->height || m_TexData->data.empty())
    {
        ErrorString("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        return;
    }
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    InstallSharedTextureDataReleaseHook();
    // Unsharing comes before the record is fetched, so the pointer refers to the data this texture
    // holds afterwards. The fetched record is a reference that each path below must give back
    // exactly once.
    UnshareTextureData();
    SharedTextureData* record = GetSharedTextureData();

    const bool crunched = IsCrunchedTextureFormat(record->format);
    CubeUploadData data = {};
    data.pixels = record->data.data();
    data.format = record->format;
    data.faceSize = uint64_t(record->imageSize);
    // A crunched record keeps one stream for all faces, so its image size is already the total.
    // Otherwise the total is six images: 64 bytes per face make 384.
    data.dataSize = crunched ? uint64_t(record->imageSize) : uint64_t(record->imageSize) * kCubeFaceCount;
    data.uploadFlags = kTextureUploadPixelsStayValid;
    // The device gets the faces at the size their bytes have.
    const int edge = record->width;
    const int mipCount = record->mipCount;
    if (crunched && !DecrunchCubeFaces(data, edge, edge, mipCount))
    {
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        // Nothing has reached the device yet, so the reference is dropped directly here.
        ReleaseSharedTextureData(record);
        return;
    }
    SendCubeToDevice(*device, m_TexID, data, edge, mipCount, GetActiveTextureColorSpace());
    if (data.decrunched != nullptr)
        TOVAN_FREE(kMemTempAlloc, data.decrunched);
    // The upload was flagged as having pixels that stay valid, so the reference is given back
    // through the device and not dropped here, where the device might still be reading.
    device->ReleaseSharedTextureData(record);

    AddTextureToIdMap(m_TexID, this);
    // Clamping must be set before ApplySettings, which would otherwise pass on whatever wrap modes
    // were stored.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kCubeWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
    device->SetTextureName(m_TexID, GetName());
    // The texture's own copy goes last. The upload does not depend on it, since the device was
    // handed a separate reference to the record.
    if (!m_IsReadable)
        ReleaseTextureData();
}

void Cubemap::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip)
{
    request.format = GetTextureFormat();
    request.streamOffset = m_StreamData.offset;
    request.mipsToSkip = mipsToSkip;
    // Negative counts are raised to 0 before the cast, as -1 would turn into a huge unsigned size.
    // With 1024 bytes per face and six images the request covers 6144 bytes.
    request.imageSize = uint64_t(std::max(m_CompleteImageSize, 0));
    request.dataSize = request.imageSize * uint64_t(std::max(m_ImageCount, 0));
    request.imageCount = 1;
    request.width = m_DataWidth;
    request.height = m_DataHeight;
    request.hasMipMaps = HasMipMap();
    request.packedMipsAndDimension = PackRequestMipsAndDimension(m_MipCount, kTexDimCUBE);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kCubeWrapClamp;
    // Marked as uploaded when the request is filled, not when the device has received the data.
    m_TextureUploaded = true;
}

bool UploadCubemapFaces(TextureID textureId, const uint8_t* pixels, uint64_t dataSize, uint64_t faceDataSize, int width, int height,
                        int mipCount, TextureFormat format, uint32_t uploadFlags, int32_t colorSpace, GfxDevice* device)
{
    // A null device or null pixels also give false, before anything is allocated. Width alone
    // becomes the edge sent to the device; height is used only for unpacking.
    if (device == nullptr || pixels == nullptr)
        return false;
    CubeUploadData data = {pixels, dataSize, faceDataSize, format, uploadFlags, nullptr};
    if (IsCrunchedTextureFormat(format) && !DecrunchCubeFaces(data, width, height, mipCount))
        return false;
    SendCubeToDevice(*device, textureId, data, width, mipCount, colorSpace);
    if (data.decrunched != nullptr)
        TOVAN_FREE(kMemTempAlloc, data.decrunched);
    return true;
}

void Cubemap::SmoothEdges(int width)
{
    // The loops below write into the pixels, so the data must first stop being shared with other
    // holders.
    UnshareTextureData();
    if (m_MipCount == 1 || width == 0)
        return;
    const int edge = m_DataWidth;
    if (edge <= 0)
        return;
    // Four floats per texel, sized for the largest level and reused for the smaller ones. An edge
    // of 256 takes 1 MiB per face, 6 MiB in all.
    const size_t faceFloats = size_t(edge) * size_t(edge) * 4;
    // Starts as all nulls so that the failure path can tell which buffers were allocated.
    float* buffers[kCubeFaceCount] = {};
    for (int f = 0; f < kCubeFaceCount; ++f)
    {
        buffers[f] = static_cast<float*>(TOVAN_MALLOC_NULL(kMemDefault, faceFloats * sizeof(float)));
        if (buffers[f] == nullptr)
        {
            ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", GetInstanceID());
            for (float* buffer : buffers)
                if (buffer != nullptr)
                    TOVAN_FREE(kMemDefault, buffer);
            return;
        }
    }
    const bool srgb = m_ColorSpace == 1;
    // Other colour-space values are not colour data this step knows how to blend.
    const bool known = m_ColorSpace == 0 || m_ColorSpace == 1;
    int size = edge;
    // Halves with a floor of 1, following the mip chain: 8, 4, 2, 1.
    for (int level = 0; level < m_MipCount; ++level, size = std::max(1, size / 2))
    {
        CubeFaceImage faces[kCubeFaceCount];
        ImageReference views[kCubeFaceCount];
        bool allFaces = true;
        for (int f = 0; f < kCubeFaceCount && allFaces; ++f)
        {
            faces[f] = CubeFaceImage{size, size, 4, buffers[f]};
            if (!GetWriteImageReference(views[f], f, level))
            {
                ErrorStringObject("Can't draw into cubemap", GetInstanceID());
                allFaces = false;
                break;
            }
            if (!known)
                continue;
            float* out = buffers[f];
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x, out += 4)
                {
                    // Texels are gathered row by row as RGBA. Blending has to happen on linear
                    // values, so sRGB colour is decoded first; alpha is not gamma encoded and is
                    // copied as it is.
                    const ColorRGBAf c = GetImagePixel(views[f].GetImageData(), views[f].GetWidth(), views[f].GetHeight(),
                                                       views[f].GetFormat(), 1, 1, x, y);
                    out[0] = srgb ? CubeSRGBToLinear(c.r) : c.r;
                    out[1] = srgb ? CubeSRGBToLinear(c.g) : c.g;
                    out[2] = srgb ? CubeSRGBToLinear(c.b) : c.b;
                    out[3] = c.a;
                }
        }
        // A level with a face that could not be read is left as it is: blending it would write
        // stale values into the faces that were read.
        if (!allFaces || !known)
            continue;
        // Edits the buffers in place through the face descriptors. All six faces must be loaded by
        // now, since a seam takes texels from two of them.
        BlendCubeMapEdges(faces, kCubeEdgeFixupPullHermite, width);
        for (int f = 0; f < kCubeFaceCount; ++f)
        {
            const float* in = buffers[f];
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x, in += 4)
                {
                    const ColorRGBAf c(srgb ? CubeLinearToSRGB(in[0]) : in[0], srgb ? CubeLinearToSRGB(in[1]) : in[1],
                                       srgb ? CubeLinearToSRGB(in[2]) : in[2], in[3]);
                    // Writes the whole level back through the views obtained while reading,
                    // encoding again if the texture is sRGB.
                    views[f].SetImagePixel(x, y, 1, 1, c);
                }
        }
    }
    for (float* buffer : buffers)
        TOVAN_FREE(kMemDefault, buffer);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_SourceTextures);
    if constexpr (TransferFunction::kIsReading)
    {
        // A cube with neither pixels nor streamed data has nothing to contradict, so an empty one
        // loads without an error.
        const bool described = m_TexData != nullptr || m_StreamData.size != 0;
        if (described && (m_ImageCount != kCubeFaceCount || m_DataWidth != m_DataHeight))
        {
            ErrorStringObjectFormat(GetInstanceID(), "Cubemap '%s' has inconsistent stored data (needs six square faces: %dx%d, %d images); it is left without data",
                                    GetName(), m_DataWidth, m_DataHeight, m_ImageCount);
            // Everything describing the pixels is cleared together, stream location included, so
            // the bad data is not fetched later. A mip count of 1 also makes RebuildMipMap and
            // SmoothEdges return at once.
            ReleaseTextureData();
            m_StreamData = StreamingInfo();
            m_DataWidth = m_DataHeight = m_GPUWidth = m_GPUHeight = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            m_MipCount = 1;
        }
    }
}

IMPLEMENT_TRANSFERS(Cubemap)
