/*
 * Gives render surfaces their GL storage and manages its shared ownership, and pages sparse
 * textures tile by tile. Creating a surface starts an owner count at 1 and then allocates either
 * texture storage, when the surface's texture id has a named record, or renderbuffers. Aliasing
 * raises the count and gives another id its own copy of the record; releasing lowers it, and the
 * last owner deletes the GL objects. Sparse textures use a separate map from texture id to layout:
 * creation fills it on success, and tile uploads do nothing for an id that is not in it.
 */
#include "Runtime/GfxDevice/opengles/SurfaceTextureGLES.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kStencilOnlyFormat = 92;
const int32_t kSurfaceDimension3D = 3;
const int32_t kSurfaceDimensionCube = 4;
const int32_t kShadowSamplingLeftAlone = 2;
const uint32_t kSurfaceTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};

uint32_t SurfaceTarget(int32_t dimension)
{
    // Dimensions 2 to 7 index the table from 0, so 5 selects GL_TEXTURE_2D_ARRAY; a value outside
    // that range falls back to a plain 2D texture.
    return dimension >= 2 && dimension <= 7 ? kSurfaceTargets[dimension - 2] : GL_TEXTURE_2D;
}

// What a tile upload needs to turn tile numbers into texels. The sizes are in texels, and width
// and height are those of level 0.
struct SparseTextureInfoGLES
{
    int32_t width;
    int32_t height;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t sparseLevels;  // levels below are paged; the rest form the committed mip tail
    int32_t format;
};

// Touched only by device operations, which run on one thread.
std::map<int32_t, SparseTextureInfoGLES>& SparseTextures()
{
    static std::map<int32_t, SparseTextureInfoGLES> textures;
    return textures;
}

// The engine's shutdown forgets every sparse texture; the map itself goes with the process.
void ForgetSparseTexturesAtCleanup(void*)
{
    SparseTextures().clear();
}
RegisterRuntimeInitializeAndCleanup s_SparseTextureCleanup(nullptr, ForgetSparseTexturesAtCleanup, 0);

// Goes through the device instead of calling GL directly, so that the device's record of what unit
// 0 holds stays true.
void BindOnUnitZero(GfxDeviceGLES& device, int32_t textureId)
{
    const GfxTextureBinding binding = {0, 0, textureId};
    device.SetTextures(2, 1, &binding);
}

bool IsPureIntegerFormat(int32_t format)
{
    // The range test comes first because the format indexes a description table. The integer flag
    // alone does not decide: normalized, depth and stencil formats are ruled out as well.
    return format > 0 && format < kGfxFormatCount && (GetGfxFormatDesc(GfxFormat(format)).flags & kGfxFlagInteger) != 0
           && !IsNormalizedFormat(GfxFormat(format)) && !IsDepthFormat(GfxFormat(format)) && !IsStencilFormat(GfxFormat(format));
}

bool HasDepthOrStencil(int32_t format)
{
    return format > 0 && format < kGfxFormatCount && (IsDepthFormat(GfxFormat(format)) || IsStencilFormat(GfxFormat(format)));
}

void CreateSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int32_t format, bool depth)
{
    GLFunctionsGLES& api = device.GetApi();
    surface.format = format;
    // The creating surface is the first owner. AliasSurfaceTexture adds to this count and
    // ReleaseSurfaceTexture subtracts from it.
    surface.shareCounter = TOVAN_NEW(int32_t, kMemGfxDevice)(1);
    // Clamped before allocation, which reads the field. Asking for 8 samples where the limit is 4
    // gives 4, and a reported limit of 0 counts as 1.
    surface.samples = std::min(surface.samples, std::max(GetRenderTargetCapsGLES().maxSamples, 1));
    GLTextureRecord* record = FindGLTextureRecord(surface.textureID);
    // A surface with a texture id and no renderbuffer gets a named record here, which is what
    // makes AllocateSurfaceStorage choose a texture. With id 0 it falls through to renderbuffers.
    if (surface.textureID != 0 && surface.renderbuffer == 0)
        record = &GetOrCreateSurfaceTexture(api, surface);
    if (record != nullptr)
        record->format = format;
    // A placeholder keeps its format and owner count but gets no storage.
    if (RenderSurfaceGLES::IsPlaceholder(&surface))
        return;
    AllocateSurfaceStorage(device, surface);
    if (!depth)
        return;
    record = FindGLTextureRecord(surface.textureID);
    // Only single-sampled shadow maps compare, since multisample textures accept no sampler state.
    // The calls below act on the bound texture, which AllocateSurfaceStorage put on unit 0.
    if (record != nullptr && record->name != 0 && (surface.flags & kSurfaceFlagShadowMap) != 0 && surface.samples < 2)
    {
        api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        // The comparison state was set without going through the remembered sampling, which
        // therefore no longer describes the texture.
        ForgetAppliedSampling(*record);
    }
}
}

GLTextureRecord& GetOrCreateSurfaceTexture(GLFunctionsGLES& api, const RenderSurfaceGLES& surface)
{
    const uint32_t target = SurfaceTarget(surface.dim);
    GLTextureRecord& record = GetOrCreateGLTextureRecord(surface.textureID);
    // A name of 0 means no GL texture exists yet. The target is set only then, because a GL
    // texture keeps the target it was first bound to.
    if (record.name == 0)
    {
        record.name = api.GenTexture();
        record.target = target;
    }
    return record;
}

void AllocateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    GLFunctionsGLES& api = device.GetApi();
    BindOnUnitZero(device, surface.textureID);
    GLTextureRecord* record = FindGLTextureRecord(surface.textureID);
    if (record != nullptr && record->name != 0)
    {
        record->internalFormat = api.translationMaps->GetFormatDesc(surface.format).internalFormat;
        // There is no VR device in this player: it never takes a surface's texture over.
        int32_t levels = 1;
        // Depth counts towards the mip chain only for 3D textures, whose slices halve at each
        // level; array layers do not shrink.
        if ((surface.flags & kSurfaceFlagMipmapped) != 0)
            levels = CalculateMipMapCount3D(surface.width, surface.height, surface.dim == kSurfaceDimension3D ? surface.depth : 1);
        const int32_t depth = surface.dim == kSurfaceDimensionCube ? 6 : std::max(surface.depth, 1);
        // The returned level count replaces the requested one, and the record keeps that value, at
        // least 1.
        levels = api.AllocateTextureStorage(record->name, record->target, surface.format, levels, surface.width, surface.height, depth);
        ForgetAppliedSampling(*record);
        record->width = surface.width;
        record->height = surface.height;
        record->depth = depth;
        record->mipCount = std::max(levels, 1);
        if (surface.dim == 2)
        {
            GfxTextureParams params = GfxTextureParams();
            params.dimension = 2;
            // Integer textures are never filtered: a filtering one would be incomplete.
            params.filterMode = IsPureIntegerFormat(surface.format) ? 0 : 1;
            params.wrapU = params.wrapV = params.wrapW = 1;
            params.anisoLevel = 1;
            // Leaves the comparison state alone: only shadow maps compare, and a depth texture
            // that compared would read as 0 or 1 through an ordinary sampler.
            params.shadowSamplingMode = kShadowSamplingLeftAlone;
            api.SetTextureSamplingParams(record->name, record->target, params, 0);
            RememberAppliedSampling(*record, params, 0);
        }
        return;
    }
    if (surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, surface.format, surface.width, surface.height);
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // Without packed depth-stencil one renderbuffer cannot hold both parts, so a depth or stencil
    // surface gets a second, stencil-only one. As with the first, an existing renderbuffer is
    // kept.
    if (surface.secondRenderbuffer == 0 && !caps.gl.packedDepthStencil && !caps.gl.depthCubeMapsUnsupported && HasDepthOrStencil(surface.format))
        surface.secondRenderbuffer = api.CreateRenderbuffer(surface.samples, kStencilOnlyFormat, surface.width, surface.height);
}

void CreateColorSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int32_t format)
{
    CreateSurfaceTexture(device, surface, format, false);
}

void CreateDepthSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int32_t format)
{
    CreateSurfaceTexture(device, surface, format, true);
}

void AliasSurfaceTexture(RenderSurfaceGLES& surface, int32_t sourceTextureId)
{
    // Only the count changes here, so the surface must already point at the counter it shares with
    // the other owners.
    if (surface.shareCounter != nullptr)
        std::atomic_ref<int32_t>(*surface.shareCounter).fetch_add(1);
    if (sourceTextureId == 0)
        return;
    const GLTextureRecord* source = FindGLTextureRecord(sourceTextureId);
    if (source == nullptr)
        return;
    // The copy carries the same GL name under a separate record, so one id can drop its record
    // without touching the other's.
    GLTextureRecord* copy = TOVAN_NEW(GLTextureRecord, kMemGfxDevice)(*source);
    GLTextureRecord* previous = FindGLTextureRecord(surface.textureID);
    if (TextureIdMap::Exists())
        TextureIdMap::Update(surface.textureID, copy);
    // The old record is freed only after the map has been pointed at the copy, and not when it is
    // the source itself.
    if (previous != nullptr && previous != source)
        TOVAN_DELETE(previous, kMemGfxDevice);
}

void ReleaseSurfaceTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    if (surface.shareCounter != nullptr)
    {
        // fetch_sub returns the value before the subtraction, hence the extra 1. With two owners
        // the first release sees 1 left and the second sees 0, so just one of them reaches the
        // deletion below. A surface without a counter is treated as the sole owner.
        const int32_t left = std::atomic_ref<int32_t>(*surface.shareCounter).fetch_sub(1) - 1;
        if (left > 0)
        {
            // Other surfaces still use the GL texture: only this id's record goes.
            if (surface.textureID != 0)
            {
                GLTextureRecord* record = FindGLTextureRecord(surface.textureID);
                if (record != nullptr)
                {
                    TextureIdMap::Remove(surface.textureID);
                    TOVAN_DELETE(record, kMemGfxDevice);
                }
            }
            return;
        }
        TOVAN_DELETE(surface.shareCounter, kMemGfxDevice);
        surface.shareCounter = nullptr;
    }
    if (surface.textureID != 0)
        device.DeleteTexture(surface.textureID);
    device.GetApi().DeleteRenderbuffer(surface.renderbuffer);
    device.GetApi().DeleteRenderbuffer(surface.secondRenderbuffer);
}

bool CreateSparseTextureGL(GLFunctionsGLES& api, int32_t textureId, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                           int32_t& tileWidth, int32_t& tileHeight)
{
    // Dropped before anything can fail, so that a failed re-creation leaves no old layout for
    // uploads to use.
    EraseSparseTextureInfo(textureId);
    GLTextureRecord& record = GetOrCreateGLTextureRecord(textureId);
    if (record.name == 0)
    {
        record.name = api.GenTexture();
        record.target = GL_TEXTURE_2D;
    }
    ForgetAppliedSampling(record);
    record.format = format;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.mipCount = mipCount;
    api.ActiveTexture(0);
    api.BindTexture(record.name, GL_TEXTURE_2D);
    int32_t tileW = 1;
    int32_t tileH = 1;
    int32_t sparseLevels = 0;
    if (!api.CreateSparseTexture(GL_TEXTURE_2D, format, mipCount, width, height, &tileW, &tileH, &sparseLevels))
    {
        tileWidth = 1;
        tileHeight = 1;
        return false;
    }
    // Stored only after GL accepted the texture; this entry is what lets UploadSparseTextureTileGL
    // act on the id.
    SparseTextures()[textureId] = SparseTextureInfoGLES{width, height, tileW, tileH, sparseLevels, format};
    tileWidth = tileW;
    tileHeight = tileH;
    return true;
}

void UploadSparseTextureTileGL(GLFunctionsGLES& api, int32_t textureId, int32_t tileX, int32_t tileY, int32_t level, const void* data)
{
    auto found = SparseTextures().find(textureId);
    if (found == SparseTextures().end())
        return;
    const SparseTextureInfoGLES info = found->second;
    // Widened to 64 bits before multiplying, so a large tile number cannot overflow ahead of the
    // range test below.
    const int64_t x = int64_t(tileX) * info.tileWidth;
    const int64_t y = int64_t(tileY) * info.tileHeight;
    // Tiles are numbered by level 0's tile counts at every level, so a tile may lie partly or
    // wholly outside a smaller level: it is clipped to the level, and one wholly outside is skipped.
    const int32_t levelWidth = std::max(1, info.width >> level);
    const int32_t levelHeight = std::max(1, info.height >> level);
    if (x < 0 || y < 0 || x >= levelWidth || y >= levelHeight)
        return;
    // The caller's bytes hold the tile's extent at this level; the part inside the level is sent.
    const int32_t extentWidth = std::min(levelWidth, info.tileWidth);
    const int32_t extentHeight = std::min(levelHeight, info.tileHeight);
    // For a texture 768 wide with tiles of 256, level 1 is 384 wide. Tile 1 starts at 256 and has
    // an extent of 256, but only 128 texels lie inside the level; tile 2 starts at 512 and has
    // already been skipped.
    const int32_t width = std::min(extentWidth, int32_t(levelWidth - x));
    const int32_t height = std::min(extentHeight, int32_t(levelHeight - y));
    GLTextureRecord& record = GetOrCreateGLTextureRecord(textureId);
    if (record.name == 0)
    {
        record.name = api.GenTexture();
        record.target = GL_TEXTURE_2D;
    }
    api.ActiveTexture(0);
    api.BindTexture(record.name, GL_TEXTURE_2D);
    // Pages must be committed before the upload, because writes to uncommitted pages are lost. The
    // region stops at the level's edge, where GL allows a size that is no multiple of the page.
    // Levels in the mip tail skip this step, so null data does nothing there.
    if (level < info.sparseLevels)
        api.TexPageCommitment(GL_TEXTURE_2D, level, int32_t(x), int32_t(y), 0, std::min(info.tileWidth, int32_t(levelWidth - x)),
                              std::min(info.tileHeight, int32_t(levelHeight - y)), 1, data != nullptr);
    if (data == nullptr)
        return;
    const GfxFormat format = GfxFormat(info.format);
    const int32_t size = int32_t(ComputeMipSize(width, height, format));
    // At full width the caller's rows already have the right length, and a clipped height merely
    // leaves its last rows unread, so no copy is needed.
    if (width == extentWidth)
    {
        api.UploadTextureSubImage(record.name, GL_TEXTURE_2D, info.format, level, int32_t(x), int32_t(y), 0, width, height, 1, size, data);
        return;
    }
    // Narrower than the caller's rows: the kept part of each row is packed first.
    const int64_t sourceRowBytes = ComputeRowBytes(extentWidth, format);
    const int64_t rowBytes = ComputeRowBytes(width, format);
    // Counted from bytes, not from the height, because a row of a block-compressed format covers
    // several texel rows: with 4x4 blocks, a height of 256 makes 64 rows.
    const int64_t rows = rowBytes > 0 ? size / rowBytes : 0;
    dynamic_array<uint8_t> packed(kMemTempAlloc);
    packed.resize_uninitialized(size_t(size));
    // Source and destination advance by different strides. In a four-byte format, an extent of 256
    // cut to 128 copies the first 512 bytes of each 1024-byte row.
    for (int64_t row = 0; row < rows; ++row)
        std::memcpy(packed.data() + row * rowBytes, static_cast<const uint8_t*>(data) + row * sourceRowBytes, size_t(rowBytes));
    api.UploadTextureSubImage(record.name, GL_TEXTURE_2D, info.format, level, int32_t(x), int32_t(y), 0, width, height, 1, size, packed.data());
}

void EraseSparseTextureInfo(int32_t textureId)
{
    // Erasing an id that has no entry changes nothing, so CreateSparseTextureGL can call this for
    // a new texture too.
    SparseTextures().erase(textureId);
}

bool HasSparseTextureInfo(int32_t textureId)
{
    // Uses count because the map's index operator would insert an empty entry for an unknown id,
    // which would then pass as a sparse texture.
    return SparseTextures().count(textureId) != 0;
}
