// The texture side of the OpenGL device: render-surface creation and destruction, uploads, native
// textures, deletion, mips, copies between textures, resolves, read-backs and grabs, debug names.
#include <algorithm>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SurfaceTextureGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Surfaces whose mips GenerateMipsOfPendingSurfaces has still to make. The pointers are not owned
// and are followed at that point, so a surface must be taken out with RemovePendingMipSurface
// before it is destroyed.
struct PendingMipSurfacesGLES
{
    dynamic_array<RenderSurfaceBase*> surfaces{kMemGfxDevice};
};

namespace
{
// Ordered by texture dimension, starting at 2; TargetOfDimension depends on the order.
const uint32_t kTextureTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY};
// Indexed by the depth format passed to CreateDepthSurfacePlatform; 0 means no depth format.
const int32_t kDepthFormatGraphics[3] = {0, 87, 89};

// Cleared at the end of every frame; drivers that ask for it finish the GPU before the first upload
// of a frame into an existing texture.
bool s_FirstUploadFlushed = false;

// Dimension 4 reads index 2, the cube map; anything outside 2 to 6 counts as 2D.
uint32_t TargetOfDimension(int32_t dimension)
{
    return dimension >= 2 && dimension <= 6 ? kTextureTargets[dimension - 2] : GL_TEXTURE_2D;
}

// Common start of uploads: makes the GL name on first use, finishes the GPU where the driver asks
// for it, marks the barrier for earlier writes and binds the texture at unit 0. The target
// argument counts only when the name is made here; an existing texture keeps its own.
GLTextureRecord& PrepareUploadRecord(GfxDeviceGLES& device, TextureID texture, uint32_t target)
{
    GLFunctionsGLES& api = device.GetApi();
    GLTextureRecord& record = GetOrCreateGLTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = api.GenTexture();
        record.target = target;
    }
    else if (GetRenderTargetCapsGLES().firstUploadFinish && !s_FirstUploadFlushed)
    {
        // A name made just now cannot be in use by the GPU, so the finish concerns existing
        // textures alone.
        api.gl.glFinish();
        s_FirstUploadFlushed = true;
    }
    // This comes before the upload, so that earlier shader writes to the texture can be ordered
    // ahead of it.
    MarkBarrierIfNeededGLES(device.GetState(), GL_TEXTURE_UPDATE_BARRIER_BIT, record.writeTime);
    device.SetTexture(record.name, record.target, 0, -1);
    return record;
}

void UploadWhole(GfxDeviceGLES& device, TextureID texture, uint32_t target, const TextureUploadDesc& upload, int32_t width, int32_t height, int32_t depth)
{
    GLTextureRecord& record = PrepareUploadRecord(device, texture, target);
    (void)device.GetApi().UploadTextureImage(record, upload.graphicsFormat, upload.data, upload.imageSize, width, height, depth, upload.mipCount);
}

int32_t BlockSizeOf(int32_t format)
{
    return format > 0 && format < kGfxFormatCount ? GetBlockSize(GfxFormat(format)) : 0;
}

// The records of a copy, or null (logged) when either side cannot take part.
bool FindCopyRecords(TextureID source, TextureID destination, GLTextureRecord*& sourceRecord, GLTextureRecord*& destinationRecord)
{
    sourceRecord = FindGLTextureRecord(source);
    destinationRecord = FindGLTextureRecord(destination);
    if (sourceRecord == nullptr || sourceRecord->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (destinationRecord == nullptr || destinationRecord->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const int32_t sourceBlock = BlockSizeOf(sourceRecord->format);
    const int32_t destinationBlock = BlockSizeOf(destinationRecord->format);
    // The formats may differ as long as their blocks have the same size: 4 against 4 passes, 4
    // against 8 is logged and refused.
    if (sourceBlock == destinationBlock)
        return true;
    ErrorStringFormat("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                      int(sourceRecord->internalFormat), sourceBlock, int(destinationRecord->internalFormat), destinationBlock);
    return false;
}
}

void ClearFirstUploadFlushGLES()
{
    s_FirstUploadFlushed = false;
}

// ---- render surfaces ----

size_t GfxDeviceGLES::GetRenderSurfaceSize(bool) { return sizeof(RenderSurfaceGLES); }

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    int32_t graphicsFormat = 0;
    if (surface->backBuffer)
        graphicsFormat = GetBackBufferReadFormat(*surface);
    else
    {
        const GraphicsFormatPair pair = GetRenderTextureFormatGraphicsFormats(format);
        // The sRGB format is taken only if the surface asks for it and the pair has one; a 0 there
        // falls back to the linear format.
        graphicsFormat = (surface->flags & kSurfaceFlagSRGB) != 0 && pair.sRGB != 0 ? pair.sRGB : pair.linear;
    }
    CreateColorSurfaceTexture(*this, *AsSurfaceGLES(surface), graphicsFormat);
    // An eye texture's surface record goes to the VR device, which tells its provider; the
    // texture's storage stays the one made here.
    if ((surface->flags & kSurfaceFlagVRTexture) != 0)
        if (VRDeviceInterface* vr = GetVRDeviceInterface())
        {
            RenderSurfaceGLES& gles = *AsSurfaceGLES(surface);
            const GLTextureRecord* record = FindGLTextureRecord(surface->textureID);
            // The VR device gets the address of this field, not the name itself, so the name is
            // stored in the surface record rather than in a local. Without a texture record it is
            // 0.
            gles.vrNativeTexture = record != nullptr ? uintptr_t(record->name) : 0;
            (void)vr->RegisterEyeTexture(nullptr, surface, nullptr, reinterpret_cast<intptr_t>(&gles.vrNativeTexture));
        }
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    // Values outside 0 to 2 count as no format, the same as 0.
    const int32_t graphicsFormat = depthFormat >= 0 && depthFormat < 3 ? kDepthFormatGraphics[depthFormat] : 0;
    // Without a depth format the surface only stands in for "no depth".
    if (graphicsFormat == 0)
        surface->flags |= kSurfaceFlagPlaceholder;
    CreateDepthSurfaceTexture(*this, *AsSurfaceGLES(surface), graphicsFormat);
    return true;
}

void GfxDeviceGLES::DestroySurfacePlatform(RenderSurfaceBase* surface)
{
    // The VR device is told while the surface still exists, before DestroySurface takes it down.
    // The test on the flag matches the registration in CreateColorSurfacePlatform.
    if (surface != nullptr && surface->colorSurface && (surface->flags & kSurfaceFlagVRTexture) != 0)
        if (VRDeviceInterface* vr = GetVRDeviceInterface())
            (void)vr->ReleaseEyeTexture(surface);
    GetFramebufferManager().DestroySurface(*this, surface, m_ContextStates);
}

void GfxDeviceGLES::AliasRenderSurface(TextureID oldTexture, RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        AliasSurfaceTexture(*AsSurfaceGLES(surface), oldTexture);
}

void GfxDeviceGLES::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GetFramebufferManager().SetBackBufferSurfaces(color, depth);
    GfxDevice::SetBackBufferSurfaces(color, depth);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    GetFramebufferManager().DiscardSurfaceContents(&surface);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const GLTextureRecord* record = FindGLTextureRecord(destination->textureID);
    // A resolve needs the source's renderbuffer to read from and the destination's texture to
    // write to.
    if (record == nullptr || AsSurfaceGLES(source)->renderbuffer == 0 || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Orders earlier shader writes to the destination before the framebuffer work that follows.
    IssueBarrierIfWritten(*this, record, GL_FRAMEBUFFER_BARRIER_BIT);
    FramebufferManagerGLES& manager = GetFramebufferManager();
    // A change of targets is only noted until it is applied, so the pending one is carried out
    // before the manager does its own framebuffer work.
    manager.ApplyPendingRenderTargets(*this);
    manager.ResolveColorIfNeeded(destination, source);
}

// The source is ignored: the manager is given the destination alone, after the pending targets are
// applied.
void GfxDeviceGLES::ResolveDepthSurface(RenderSurfaceHandle, RenderSurfaceHandle destination)
{
    if (destination == nullptr)
        return;
    IssueBarrierIfWritten(*this, FindGLTextureRecord(destination->textureID), GL_FRAMEBUFFER_BARRIER_BIT);
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPendingRenderTargets(*this);
    manager.ResolveDepth(*this, destination);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    FramebufferManagerGLES& manager = GetFramebufferManager();
    // Pixels are read from the targets last asked for, which may still be pending, so they are
    // applied first.
    manager.ApplyPendingRenderTargets(*this);
    return manager.ReadPixels(*this, image, x, y, width, height, destinationX, destinationY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    if (color == nullptr || color->backBuffer)
        return;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPendingRenderTargets(*this);
    manager.GrabIntoTexture(*this, color, x, y, width, height);
}

void GfxDeviceGLES::AddPendingMipSurface(RenderSurfaceBase* surface)
{
    // The list is made on first use; until then the pointer is null, which removal and mip
    // generation treat as an empty list. Duplicates are not filtered, so a surface added twice
    // gets its mips made twice.
    if (m_PendingMipSurfaces == nullptr)
        m_PendingMipSurfaces = TOVAN_NEW(PendingMipSurfacesGLES, kMemGfxDevice)();
    m_PendingMipSurfaces->surfaces.push_back(surface);
}

void GfxDeviceGLES::RemovePendingMipSurface(RenderSurfaceBase* surface)
{
    if (m_PendingMipSurfaces == nullptr)
        return;
    dynamic_array<RenderSurfaceBase*>& list = m_PendingMipSurfaces->surfaces;
    // std::remove moves the kept entries to the front and returns their new end; erase drops the
    // rest, so all entries for this surface go.
    list.erase(std::remove(list.begin(), list.end(), surface), list.end());
}

void GfxDeviceGLES::GenerateMipsOfPendingSurfaces()
{
    if (m_PendingMipSurfaces == nullptr)
        return;
    for (RenderSurfaceBase* surface : m_PendingMipSurfaces->surfaces)
        GenerateMips(surface->textureID);
    // Emptied so that the next call handles only surfaces added since.
    m_PendingMipSurfaces->surfaces.clear();
}

void GfxDeviceGLES::ReleasePendingMipSurfaces()
{
    TOVAN_DELETE(m_PendingMipSurfaces, kMemGfxDevice);
    m_PendingMipSurfaces = nullptr;
}

// ---- uploads ----

void GfxDeviceGLES::UploadTexture2D(TextureID texture, const TextureUploadDesc& upload)
{
    UploadWhole(*this, texture, TargetOfDimension(upload.dimension), upload, upload.width, upload.height, 1);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const TextureSubUploadDesc& upload)
{
    GLTextureRecord& record = PrepareUploadRecord(*this, texture, GL_TEXTURE_2D);
    m_Api.UploadTextureSubImage2D(record.name, upload.graphicsFormat, upload.data, upload.mipLevel, upload.x, upload.y, upload.width, upload.height);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const TextureUploadDesc& upload)
{
    // Cube faces are square, so the width serves as the height too.
    UploadWhole(*this, texture, GL_TEXTURE_CUBE_MAP, upload, upload.width, upload.width, 1);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const TextureUploadDesc& upload)
{
    UploadWhole(*this, texture, GL_TEXTURE_3D, upload, upload.width, upload.height, upload.depth);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const TextureUploadDesc& upload)
{
    UploadWhole(*this, texture, GL_TEXTURE_2D_ARRAY, upload, upload.width, upload.height, upload.depth);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const TextureUploadDesc& upload)
{
    // Depth counts cubes while GL counts faces as layers: 3 cubes give 18 layers.
    UploadWhole(*this, texture, GL_TEXTURE_CUBE_MAP_ARRAY, upload, upload.width, upload.width, upload.depth * 6);
}

// ---- texture objects ----

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension)
{
    GLTextureRecord& record = GetOrCreateGLTextureRecord(texture);
    // The native pointer carries the GL name itself, not an address; GetNativeTexturePointer turns
    // it back the same way.
    record.name = uint32_t(uintptr_t(nativeTexture));
    record.target = m_Api.GetTextureTarget(dimension, record.name);
    // The remembered sampling belonged to the record's former texture. Kept, it could make
    // SetTextureParams skip parameters that the new GL texture did not get.
    ForgetAppliedSampling(record);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record == nullptr)
        return;
    // Only the record goes, and the ID leaves the map first so that a lookup cannot find freed
    // memory. The GL texture came from outside through RegisterNativeTexture and is not deleted,
    // unlike in DeleteTexture.
    TextureIdMap::Remove(texture);
    TOVAN_DELETE(record, kMemGfxDevice);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const GLTextureRecord* record = FindGLTextureRecord(texture);
    return reinterpret_cast<void*>(uintptr_t(record != nullptr ? record->name : 0));
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record == nullptr)
        return;
    EraseSparseTextureInfo(texture);
    const int32_t unitCount = std::min<int32_t>(GetGraphicsCapsForGLES(nullptr).textureUnitCount, kDeviceTextureUnits);
    for (int32_t unit = 0; unit < unitCount; ++unit)
    {
        TextureUnitGLES& bound = m_State.textureUnits[unit];
        // GL unbinds a deleted texture and may hand out its name again. A unit still recorded with
        // that name would make SetTexture take the new texture for bound and skip the bind, so the
        // record is reset.
        if (uint32_t(bound.name) == record->name)
            bound = TextureUnitGLES{-1, -1, 0};
    }
    TextureIdMap::Remove(texture);
    m_Api.DeleteTexture(record->name);
    // The linear view has a GL name of its own, so deleting the first name does not free it.
    m_Api.DeleteTexture(record->linearViewName);
    TOVAN_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record != nullptr && record->name != 0)
        m_Api.GenerateMipmaps(record->name, record->target);
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    GLTextureRecord* from = nullptr;
    GLTextureRecord* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return;
    // A 3D destination takes the source's depth as slices of one element, other targets take it as
    // array elements: a source of depth 6 gives 1 element of depth 6 for 3D, and 6 elements of
    // depth 1 otherwise.
    const bool into3D = to->target == GL_TEXTURE_3D;
    const int32_t elements = into3D ? 1 : from->depth;
    const int32_t depth = into3D ? from->depth : 1;
    m_Api.CopyTextureImage(from->name, from->target, 0, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, 0, elements, from->mipCount, from->width, from->height, depth);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip)
{
    GLTextureRecord* from = nullptr;
    GLTextureRecord* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return;
    // Each mip halves the size and stops at 1: width 256 at mip 3 is 32, while width 4 at mip 3
    // would be 0 and becomes 1. The size is the source mip's, so the destination mip must have
    // room for it.
    const int32_t width = std::max(1, from->width >> sourceMip);
    const int32_t height = std::max(1, from->height >> sourceMip);
    m_Api.CopyTextureImage(from->name, from->target, sourceElement, sourceMip, 0, 0, 0, to->name, to->target, destinationElement, destinationMip, 0, 0, 0, 1, 1,
                           width, height, 1);
}

void GfxDeviceGLES::CopyTextureRegion(const TextureCopyRegion& region)
{
    GLTextureRecord* from = nullptr;
    GLTextureRecord* to = nullptr;
    if (!FindCopyRecords(region.source, region.destination, from, to))
        return;
    // The rectangle is passed on as given, without clamping, so the caller has to keep it inside
    // both mips.
    m_Api.CopyTextureImage(from->name, from->target, region.sourceElement, region.sourceMip, region.sourceX, region.sourceY, 0, to->name, to->target,
                           region.destinationElement, region.destinationMip, region.destinationX, region.destinationY, 0, 1, 1, region.width, region.height, 1);
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int& tileWidth, int& tileHeight)
{
    GLTextureRecord& record = GetOrCreateGLTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = m_Api.GenTexture();
        record.target = GL_TEXTURE_2D;
    }
    SetTexture(record.name, GL_TEXTURE_2D, 0, -1);
    // The caller receives a tile size of 1 by 1 unless CreateSparseTextureGL sets another.
    int32_t tileW = 1;
    int32_t tileH = 1;
    (void)CreateSparseTextureGL(m_Api, texture, width, height, format, mipCount, tileW, tileH);
    tileWidth = tileW;
    tileHeight = tileH;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, const SparseTextureTile& tile)
{
    // DeleteTexture erases the sparse info, so a late tile for a deleted texture stops here rather
    // than making a new record.
    if (!HasSparseTextureInfo(texture))
        return;
    GLTextureRecord& record = GetOrCreateGLTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = m_Api.GenTexture();
        record.target = GL_TEXTURE_2D;
    }
    SetTexture(record.name, GL_TEXTURE_2D, 0, -1);
    UploadSparseTextureTileGL(m_Api, texture, tile.tileX, tile.tileY, tile.mipLevel, tile.data);
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // Advanced blending reads the destination, so without coherent support overlapping draws need
    // this barrier between them; with it GL keeps them in order itself. The entry point may be
    // absent, hence the null test.
    if (caps.hasAdvancedBlending && !caps.hasCoherentAdvancedBlending && m_Api.gl.glBlendBarrier != nullptr)
        m_Api.gl.glBlendBarrier();
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record != nullptr && record->name != 0 && name != nullptr)
        m_Api.SetObjectLabel(kGLLabelKindTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (surface == nullptr || name == nullptr || RenderSurfaceGLES::IsPlaceholder(surface) || !GetGraphicsCapsForGLES(nullptr).gl.debugLabels)
        return;
    // A surface backed by a texture is labelled through it; one without a texture ID falls back to
    // its renderbuffer, and one with neither gets no label.
    if (surface->textureID != 0)
        SetTextureName(surface->textureID, name);
    else if (AsSurfaceGLES(surface)->renderbuffer != 0)
        m_Api.SetObjectLabel(kGLLabelKindRenderbuffer, AsSurfaceGLES(surface)->renderbuffer, name);
}
