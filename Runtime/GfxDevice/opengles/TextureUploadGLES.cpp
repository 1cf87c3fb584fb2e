// Moving image data from memory into GL textures: the format the GL really stores, conversion
// of every level of every face or slice when that format differs, immutable storage where it is
// required, and the texture record kept up to date.
#include <algorithm>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The kinds are compared with what GetTextureDimension returns, so they must keep its numbering; a
// kind that matches none of the three goes up as one image with a shrinking depth.
const int32_t kUploadKindCube = 4;
const int32_t kUploadKind2DArray = 5;
const int32_t kUploadKindCubeArray = 6;

// The result steers both uploads: the requested format back means the data goes up untouched,
// another format means each image is converted first, and 0 makes the caller stop without
// uploading.
int32_t SupportedUploadFormat(int32_t format)
{
    return int32_t(GetGraphicsCapsForGLES(nullptr).FindSampleSupportedFormat(format));
}

// Conversion buffers are temporary: they live for one upload.
void* AllocateConversionBuffer(int64_t size)
{
    // A size of 0 still asks for one byte. The caller frees the buffer under the same label,
    // kMemTempAlloc.
    return TOVAN_MALLOC(kMemTempAlloc, size_t(std::max<int64_t>(size, 1)));
}
}

// Returns the bytes handed to GL, counted in the stored format, or 0 when no format fits. The data
// holds each face or slice at a multiple of faceStride, with its levels packed one after another
// from the largest down.
int64_t GLFunctionsGLES::UploadTextureImage(GLTextureRecord& record, int32_t format, const void* data, uint64_t faceStride, int32_t width, int32_t height,
                                            int32_t depth, int32_t mipCount)
{
    const int32_t kind = translationMaps->GetTextureDimension(record.target);
    // New storage may come with parameters of its own.
    ForgetAppliedSampling(record);
    // Binding acts on the active unit, so unit 0 is chosen first; the swizzle below then applies
    // to the texture just bound.
    ActiveTexture(0);
    BindTexture(record.name, record.target);
    const int32_t upload = SupportedUploadFormat(format);
    if (upload == 0)
        return 0;
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // The swizzle comes from the requested format's channels, so it is set only when that format
    // is also the stored one.
    if ((caps.gl.textureSwizzle || GetRenderTargetCapsGLES().textureSwizzle) && upload == format)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(GfxFormat(format));
        SetTextureSwizzle(record.target, desc.channels[0], desc.channels[1], desc.channels[2], desc.channels[3]);
    }
    // The record takes the stored format, not the requested one. An unsupported format has
    // returned by now and leaves these fields as they were.
    record.format = upload;
    record.internalFormat = translationMaps->GetFormatDesc(upload).internalFormat;
    record.width = width;
    record.height = height;
    record.depth = depth;
    if (IsCompressedFormat(GfxFormat(format)) && upload != format)
        WarnUnsupportedFormat(GfxFormat(format));

    // A mipCount of 0 or less still uploads the base level.
    int32_t levels = std::max(mipCount, 1);
    // The level count is replaced by the one the allocation returns, so the upload below follows
    // the storage that was made. A cube passes its six faces in place of the depth.
    if (translationMaps->GetFormatDesc(upload).immutableStorage != 0 || kind == kUploadKind2DArray || kind == kUploadKindCubeArray)
        levels = AllocateTextureStorage(record.name, record.target, upload, levels, width, height, kind == kUploadKindCube ? 6 : depth);
    record.mipCount = levels;

    // An array of depth 8 becomes 8 faces of depth 1, since slices don't shrink with the level. A
    // volume of depth 8 stays one face whose levels have depths 8, 4, 2 and 1.
    int32_t faces = 1;
    int32_t levelDepth = depth;
    if (kind == kUploadKindCube)
    {
        record.depth = 6;
        faces = 6;
    }
    else if (kind == kUploadKind2DArray || kind == kUploadKindCubeArray)
    {
        faces = depth;
        levelDepth = 1;
    }
    if (upload == format)
        return UploadTextureLevels(record.name, record.target, faces, format, data, faceStride, upload, width, height, levelDepth, levels, nullptr);
    // Sized for the base level, the largest one, and reused for each level of each face.
    void* buffer = AllocateConversionBuffer(ComputeMipSizeWithDepth(width, height, levelDepth, GfxFormat(upload)));
    const int64_t bytes = UploadTextureLevels(record.name, record.target, faces, format, data, faceStride, upload, width, height, levelDepth, levels, buffer);
    TOVAN_FREE(kMemTempAlloc, buffer);
    return bytes;
}

// Walks faces, then levels within a face. Without a conversion buffer the data is passed on in its
// own format.
int64_t GLFunctionsGLES::UploadTextureLevels(uint32_t name, uint32_t target, int32_t faceCount, int32_t format, const void* data, uint64_t faceStride,
                                             int32_t uploadFormat, int32_t width, int32_t height, int32_t depth, int32_t mipCount, void* conversionBuffer)
{
    int64_t total = 0;
    const bool convert = uploadFormat != format && conversionBuffer != nullptr;
    for (int32_t face = 0; face < faceCount; ++face)
    {
        // Each face starts from its stride, not where the last one ended, so padding between faces
        // or levels left out at the end of a chain don't shift the next face.
        const uint8_t* source = static_cast<const uint8_t*>(data) + uint64_t(face) * faceStride;
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            // Sizes halve, round down and stop at 1: a 10x4 image has levels 10x4, 5x2, 2x1 and
            // 1x1.
            const int32_t w = std::max(width >> mip, 1);
            const int32_t h = std::max(height >> mip, 1);
            const int32_t d = std::max(depth >> mip, 1);
            const int64_t sourceSize = ComputeMipSizeWithDepth(w, h, d, GfxFormat(format));
            if (!convert)
            {
                UploadTextureLevel(name, target, face, format, mip, w, h, d, int32_t(sourceSize), source);
                total += sourceSize;
            }
            else
            {
                const int64_t uploadSize = ComputeMipSizeWithDepth(w, h, d, GfxFormat(uploadFormat));
                ConvertImages(GfxFormat(format), source, GfxFormat(uploadFormat), conversionBuffer, int32_t(ComputeRowBytes(w, GfxFormat(uploadFormat))), w, h, d);
                UploadTextureLevel(name, target, face, uploadFormat, mip, w, h, d, int32_t(uploadSize), conversionBuffer);
                total += uploadSize;
            }
            // The step is the size in the source format even when converting, because only the
            // buffer holds converted texels. At four bytes a texel, an 8x8 base puts level 1 at
            // byte 256 and level 2 at byte 320.
            source += sourceSize;
        }
    }
    return total;
}

// Finds the stored format by the same lookup as UploadTextureImage, so format must be the one the
// texture was created with for the region to match its storage. An unsupported format returns
// after binding, with nothing uploaded.
void GLFunctionsGLES::UploadTextureSubImage2D(uint32_t name, int32_t format, const void* data, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ActiveTexture(0);
    BindTexture(name, GL_TEXTURE_2D);
    const int32_t upload = SupportedUploadFormat(format);
    if (upload == 0)
        return;
    if (upload == format)
    {
        const int64_t size = ComputeMipSize(width, height, GfxFormat(format));
        UploadTextureSubImage(name, GL_TEXTURE_2D, format, level, x, y, 0, width, height, 1, int32_t(size), data);
        return;
    }
    // The buffer covers only the updated region and is filled with tightly packed rows of the
    // stored format.
    const int64_t size = ComputeMipSize(width, height, GfxFormat(upload));
    void* buffer = AllocateConversionBuffer(size);
    ConvertImages(GfxFormat(format), data, GfxFormat(upload), buffer, int32_t(ComputeRowBytes(width, GfxFormat(upload))), width, height, 1);
    UploadTextureSubImage(name, GL_TEXTURE_2D, upload, level, x, y, 0, width, height, 1, int32_t(size), buffer);
    TOVAN_FREE(kMemTempAlloc, buffer);
}
