// What the OpenGL device does with render surfaces once they exist: resolves of multisampled
// surfaces, copies of the bound target into textures, read-backs into images, discards and
// destruction. Members of the per-context render-target state; device thread only.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/SurfaceTextureGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Attachment i is named to the copy calls as this value plus i, so the third colour target (i = 2)
// is read as 5.
const int32_t kReadBufferColor0 = 3;
const int32_t kBlitMaskColor = 0;
const int32_t kBlitMaskDepth = 1;
const int32_t kFormatRGBA8 = 8;
const int32_t kFormatRGBA32F = 52;
// The store action DiscardSurfaceContents leaves on a surface that is in use. ResolveColor acts on
// it for the bound depth surface and sets it back to 0.
const uint8_t kStoreDiscard = 3;
const uint8_t kLoadDontCare = 2;

// Guards each format-table lookup below: 0 means unset and kGfxFormatCount is one past the end, so
// neither may be cast to GfxFormat and looked up.
bool IsFormatCode(int32_t format)
{
    return format > 0 && format < kGfxFormatCount;
}

// The integer flag alone does not decide: a format that has it but is normalized counts as
// non-integer. The range check comes first because the table is indexed with the code.
bool IsIntegerFormatCode(int32_t format)
{
    return IsFormatCode(format) && (GetGfxFormatDesc(GfxFormat(format)).flags & kGfxFlagInteger) != 0 && !IsNormalizedFormat(GfxFormat(format));
}

bool IsFloatSurfaceFormatCode(int32_t format)
{
    return IsFormatCode(format) && IsFloatFormat(GfxFormat(format));
}

// Depth, stencil and out-of-range codes yield 0, as in AlphaChannels, so CanCopyTexImage's sum
// test rejects them.
int32_t ColorChannels(int32_t format)
{
    if (!IsFormatCode(format) || IsDepthFormat(GfxFormat(format)) || IsStencilFormat(GfxFormat(format)))
        return 0;
    return GetColorChannelCount(GfxFormat(format));
}

int32_t AlphaChannels(int32_t format)
{
    if (!IsFormatCode(format) || IsDepthFormat(GfxFormat(format)) || IsStencilFormat(GfxFormat(format)))
        return 0;
    return GetAlphaChannelCount(GfxFormat(format));
}

// Whether glCopyTexSubImage2D can copy a framebuffer of format s into a texture of format d.
bool CanCopyTexImage(int32_t s, int32_t d, int32_t glLevel)
{
    // Also accepts two equal depth formats or two unset ones, which the channel test at the end
    // would refuse.
    if (s == d)
        return true;
    // Stands before the level shortcut, so a mix of integer and non-integer formats is refused at
    // every level.
    if (IsIntegerFormatCode(s) != IsIntegerFormatCode(d))
        return false;
    // Within this range agreement on integer-ness is enough; the channel and float tests below
    // apply only outside it.
    if (glLevel >= 5 && glLevel <= 12)
        return true;
    const int32_t sColor = ColorChannels(s), sAlpha = AlphaChannels(s);
    const int32_t dColor = ColorChannels(d), dAlpha = AlphaChannels(d);
    // The source may have channels to spare but none missing: 3 colour and 1 alpha into 3 and 0
    // passes, while 3 and 0 into 3 and 1 fails on 0 >= 1. A float source gets here only when the
    // formats differ, and is refused.
    return !IsFloatSurfaceFormatCode(s) && sColor + sAlpha > 0 && dColor + dAlpha > 0 && sColor >= dColor && sAlpha >= dAlpha;
}

// Compares record addresses, not GL ids. A null surface would match a setup without depth, so
// callers must rule null out first, as DestroySurface does.
bool SetupHoldsSurface(const RenderSurfaceSetup& setup, const RenderSurfaceBase* surface)
{
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return setup.depth == surface;
}
}

// A null record or a zero bit is a no-op, so callers may pass the result of a failed record
// lookup. The record's write time is what decides whether the barrier is due.
void IssueBarrierIfWritten(GfxDeviceGLES& device, const GLTextureRecord* record, uint32_t barrierBit)
{
    if (record == nullptr || barrierBit == 0)
        return;
    IssueBarrierIfNeededGLES(device.GetState(), device.GetApi(), barrierBit, record->writeTime);
}

// Finds which bound attachment holds the source, then copies that attachment into the
// destination's own framebuffer. Both surfaces must be non-null. The framebuffer bindings are not
// put back here: callers that need them remember and rebind them.
void FramebufferManagerGLES::ResolveColor(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    GLFunctionsGLES& api = *m_Api;
    // A depth surface marked for discard is invalidated before the colour copy, and the mark is
    // cleared so that it is spent once.
    if (m_Bound.depth != nullptr && m_Bound.depth->storeAction == kStoreDiscard)
    {
        InvalidateIfSupported(nullptr, true, GetRenderTargetCapsGLES().separateStencilInvalidate);
        m_Bound.depth->storeAction = 0;
    }
    const FramebufferHandleGLES remembered = api.GetFramebufferBinding(0);
    const RenderSurfaceGLES& wanted = *AsSurfaceGLES(source);
    int32_t index = -1;
    // Stops at the first match; the index stays -1 when no bound attachment shares the source's
    // storage.
    for (int32_t i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets && index < 0; ++i)
    {
        const RenderSurfaceGLES* bound = AsSurfaceGLES(m_Bound.color[i]);
        if (bound == nullptr)
            continue;
        // Surfaces match by GL storage, not by record, so two records aliasing one texture count
        // as the same source. The renderbuffer is compared first, then the texture id; a bound
        // surface with neither matches only a source with neither.
        if (bound->renderbuffer != 0)
        {
            if (bound->renderbuffer == wanted.renderbuffer)
                index = i;
        }
        else if (bound->textureID != 0)
        {
            if (wanted.textureID != 0 && wanted.textureID == bound->textureID)
                index = i;
        }
        else if (wanted.textureID == 0 && wanted.renderbuffer == 0)
            index = i;
    }
    // A source that is not bound is read from a framebuffer of its own rather than from whatever
    // attachment of the bound one happens to sit at the end.
    const FramebufferHandleGLES from = index >= 0 ? remembered : GetColorFramebuffer(source);
    // A source bound as the second target gives index 1 and read code 4. An unbound one is
    // attachment 0 of its own framebuffer.
    const int32_t readCode = kReadBufferColor0 + (index >= 0 ? index : 0);
    const FramebufferHandleGLES to = GetColorFramebuffer(destination);
    // The copied rectangle has the destination's size, so the source has to be at least that
    // large.
    api.CopyFramebufferRect(from, readCode, to, destination->width, destination->height, kBlitMaskColor);
    ApplyStoreActions();
}

// Leaves the destination untouched when there is no multisampling or when the GL resolves
// implicitly.
void FramebufferManagerGLES::ResolveColorIfNeeded(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    const RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    if (caps.msaa && !caps.multisampledRenderToTexture)
        ResolveColor(destination, source);
}

// Copies the depth of the current targets into the destination, and silently does nothing without
// framebuffer blits.
void FramebufferManagerGLES::ResolveDepth(GfxDeviceGLES& device, RenderSurfaceBase* destination)
{
    if (!GetRenderTargetCapsGLES().framebufferBlit || destination == nullptr)
        return;
    // A target switch may still be pending; applying it first makes m_BoundFramebuffer the one the
    // caller asked for.
    ApplyPendingRenderTargets(device);
    const FramebufferHandleGLES to = GetDepthFramebuffer(destination);
    m_Api->CopyFramebufferRect(m_BoundFramebuffer, kReadBufferColor0, to, destination->width, destination->height, kBlitMaskDepth);
    // Rebinds the current setup, since the copy works on framebuffers other than the one rendering
    // continues in.
    BindSetup(kSetupBound);
}

// Returns null when the source can be read directly. Otherwise the caller owns the single-sampled
// copy and must pass it to both DestroySurface and DeallocRenderSurface. The copy's framebuffer is
// left bound for reading.
RenderSurfaceGLES* FramebufferManagerGLES::CreateResolvedCopy(GfxDeviceGLES& device, RenderSurfaceBase* source, RenderSurfaceBase* other)
{
    if (source == nullptr || !m_Api->NeedsResolve(*source, other))
        return nullptr;
    // With another surface given, the copy takes that surface's read format, so the conversion
    // happens in the resolve. Without one it keeps the source's own format.
    const int32_t format = other == nullptr ? AsSurfaceGLES(source)->format : GetSurfaceReadFormat(*AsSurfaceGLES(other));
    RenderSurfaceGLES* copy = AsSurfaceGLES(device.AllocRenderSurface(true));
    copy->textureID = device.CreateTextureID();
    copy->width = source->width;
    copy->height = source->height;
    copy->depth = 1;
    copy->flags = 0;
    copy->dim = 2;
    copy->samples = 1;
    copy->backBuffer = false;
    CreateColorSurfaceTexture(device, *copy, format);
    ResolveColorIfNeeded(copy, source);
    const FramebufferHandleGLES read = GetColorFramebuffer(copy);
    // Bound last because ResolveColor goes through other framebuffers; glReadPixels and
    // glCopyTexSubImage2D in the callers read from this binding.
    m_Api->BindFramebuffer(1, read.name, read.context);
    return copy;
}

// Copies a rectangle of the first bound colour target to (0, 0) of the destination texture. It
// tries the cheaper ways first: a direct resolve, the integer blitter, a texture copy, a
// framebuffer blit, and finally a read-back with conversion on the CPU. Bindings are remembered at
// the start and restored on the way out.
void FramebufferManagerGLES::GrabIntoTexture(GfxDeviceGLES& device, RenderSurfaceBase* destinationBase, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GLFunctionsGLES& api = *m_Api;
    RenderSurfaceGLES* destination = AsSurfaceGLES(destinationBase);
    const GLTextureRecord* record = destination != nullptr ? FindGLTextureRecord(destination->textureID) : nullptr;
    RenderSurfaceBase* source = m_Bound.color[0];
    // A null destination has no record, so this test also covers the dereferences of destination
    // further down.
    if (record == nullptr || record->name == 0 || source == nullptr || width <= 0 || height <= 0)
        return;
    const FramebufferHandleGLES draw = api.GetFramebufferBinding(0);
    const FramebufferHandleGLES read = api.GetFramebufferBinding(1);
    // Drawing and reading can be bound to different framebuffers. The grab reads what is being
    // drawn to, so the draw framebuffer becomes the read one too.
    api.BindFramebuffer(1, draw.name, draw.context);

    RenderSurfaceGLES* copy = nullptr;
    if (api.NeedsResolve(*source, destination))
    {
        IssueBarrierIfWritten(device, record, GL_FRAMEBUFFER_BARRIER_BIT);
        // A grab of the whole surface in the same format resolves straight into the destination
        // and needs no temporary copy. Other multisampled grabs resolve into a copy first, and the
        // code below cuts the rectangle from that.
        if (x == 0 && y == 0 && width == source->width && height == source->height
            && GetSurfaceReadFormat(*AsSurfaceGLES(source)) == GetSurfaceReadFormat(*destination))
        {
            ResolveColorIfNeeded(destination, source);
            api.BindFramebuffer(0, draw.name, draw.context);
            api.BindFramebuffer(1, read.name, read.context);
            return;
        }
        copy = CreateResolvedCopy(device, source, destination);
        if (copy != nullptr)
            source = copy;
    }

    const GfxTextureBinding binding = {0, 0, destination->textureID};
    // glCopyTexSubImage2D takes no texture name but writes to the texture that is bound, so the
    // destination has to be bound before the copy below.
    device.SetTextures(2, 1, &binding);
    IssueBarrierIfWritten(device, record, GL_TEXTURE_UPDATE_BARRIER_BIT);

    // After a resolve the source is the copy, so this is the copy's format and not that of the
    // multisampled surface.
    const int32_t s = GetSurfaceReadFormat(*AsSurfaceGLES(source));
    const int32_t d = GetSurfaceReadFormat(*destination);
    const int32_t glLevel = GetGraphicsCapsForGLES(nullptr).gl.level;
    // The blitter samples the source as a texture, so an integer surface backed by a renderbuffer
    // goes on to the branches below.
    if (source->textureID != 0 && IsIntegerFormatCode(s))
    {
        // Integer colours pass neither the float blitter nor a filtered blit unchanged: the
        // integer blitter fetches and writes them as they are.
        const FramebufferHandleGLES target = GetColorFramebuffer(destination);
        api.BindFramebuffer(0, target.name, target.context);
        api.BindFramebuffer(1, target.name, target.context);
        const int32_t kind = IsSignedFormat(GfxFormat(s)) ? 2 : 1;
        GetIntegerBlitter(device, kind).BlitRect(device, source->width, source->height, source->textureID, x, y, width, height, 0, 0, width, height);
        // Only the draw binding is restored here; the read binding is restored for all paths at
        // the end.
        api.BindFramebuffer(0, draw.name, draw.context);
    }
    else if (CanCopyTexImage(s, d, glLevel))
    {
        api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (GetRenderTargetCapsGLES().framebufferBlit && IsIntegerFormatCode(s) == IsIntegerFormatCode(d))
    {
        // The blit names its source explicitly, so it must pick the resolved copy when there is
        // one; the draw framebuffer still holds the multisampled surface.
        const FramebufferHandleGLES from = copy != nullptr ? GetColorFramebuffer(copy) : draw;
        const FramebufferHandleGLES to = GetColorFramebuffer(destination);
        api.BlitFramebuffer(from, kReadBufferColor0, to, FramebufferHandleGLES{0, kAnyContext}, x, y, width, height, 0, 0, width, height, kBlitMaskColor);
    }
    else
    {
        IssueBarrierIfWritten(device, record, GL_PIXEL_BUFFER_BARRIER_BIT);
        // Into the existing level at (0, 0), in the texture's own format: the destination keeps
        // its size and format.
        const int32_t w = std::min(width, record->width);
        // Both extents are cut to the texture: a grab 1000 wide into a texture 512 wide reads and
        // uploads 512.
        const int32_t h = std::min(height, record->height);
        // GL ES reads a float colour buffer only as floats, never as bytes.
        const int32_t readFormat = IsFloatSurfaceFormatCode(s) ? kFormatRGBA32F : kFormatRGBA8;
        const GLFormatDesc& readDesc = api.translationMaps->GetFormatDesc(readFormat);
        const int64_t bytes = ComputeMipSize(w, h, GfxFormat(readFormat));
        void* pixels = TOVAN_MALLOC(kMemTempAlloc, size_t(bytes));
        api.gl.glReadPixels(x, y, w, h, readDesc.externalFormat, readDesc.type, pixels);
        // Compressed, depth and invalid destination formats cannot be converted to here, so their
        // upload is given as RGBA8.
        const int32_t upload = IsFormatCode(d) && !IsCompressedFormat(GfxFormat(d)) && !IsDepthFormat(GfxFormat(d)) ? d : kFormatRGBA8;
        if (upload == readFormat)
            api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, readFormat, 0, 0, 0, 0, w, h, 1, int32_t(bytes), pixels);
        else
        {
            const int64_t converted = ComputeMipSize(w, h, GfxFormat(upload));
            void* buffer = TOVAN_MALLOC(kMemTempAlloc, size_t(std::max<int64_t>(converted, 1)));
            // The source rows are tightly packed and the output stride is that of a row of w
            // pixels, matching the size computed for the upload.
            ConvertImages(GfxFormat(readFormat), pixels, GfxFormat(upload), buffer, int32_t(ComputeRowBytes(w, GfxFormat(upload))), w, h, 1);
            api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, upload, 0, 0, 0, 0, w, h, 1, int32_t(converted), buffer);
            TOVAN_FREE(kMemTempAlloc, buffer);
        }
        TOVAN_FREE(kMemTempAlloc, pixels);
    }

    api.BindFramebuffer(1, read.name, read.context);
    if (copy != nullptr)
    {
        // DestroySurface takes the current draw binding as the one to keep and stores it in
        // m_BoundFramebuffer, so the original must be back before the call.
        api.BindFramebuffer(0, draw.name, draw.context);
        DestroySurface(device, copy, nullptr);
        device.DeallocRenderSurface(copy);
    }
}

namespace
{
// A half-float colour buffer is read straight into a float image as R, G, B, A; an alpha-first
// image then gets each pixel's alpha moved to the front.
void MoveAlphaToTheFront(uint8_t* rows, int32_t rowBytes, int32_t width, int32_t height)
{
    // Steps by rowBytes rather than by the pixel width, so padding at the end of a row is left
    // alone.
    for (int32_t row = 0; row < height; ++row)
    {
        uint8_t* pixel = rows + int64_t(row) * rowBytes;
        for (int32_t i = 0; i < width; ++i, pixel += 4 * sizeof(float))
        {
            float rgba[4];
            std::memcpy(rgba, pixel, sizeof(rgba));
            // A pixel read as (0.1, 0.2, 0.3, 1.0) becomes (1.0, 0.1, 0.2, 0.3).
            const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
            std::memcpy(pixel, argb, sizeof(argb));
        }
    }
}
}

// Reads a rectangle of the first bound colour target into the image, straight into its memory when
// the layouts agree and through a converted temporary otherwise. Returns false, with an error
// logged and no binding changed, when nothing is left to read or there is no source, image data or
// usable format.
bool FramebufferManagerGLES::ReadPixels(GfxDeviceGLES& device, ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t destinationX, int32_t destinationY)
{
    GLFunctionsGLES& api = *m_Api;
    const int32_t imageFormat = GetTextureFormatGraphicsFormats(int32_t(image.GetFormat())).linear;
    // Never write outside the image: the rectangle is cut to the part that lands inside it.
    if (destinationX < 0)
    {
        // With destinationX -4, x 10 and width 100, the read starts at 14, is 96 wide and lands at
        // column 0, so the remaining pixels keep their places.
        x -= destinationX;
        width += destinationX;
        destinationX = 0;
    }
    if (destinationY < 0)
    {
        y -= destinationY;
        height += destinationY;
        destinationY = 0;
    }
    // An image 256 wide with destinationX 200 leaves 56 of a width of 100; a negative remainder
    // becomes 0 and fails the test below. The subtraction is done in 64 bits. Only the image
    // bounds the rectangle: x and y are not checked against the source.
    width = std::min<int64_t>(width, int64_t(image.GetWidth()) - destinationX) > 0 ? int32_t(std::min<int64_t>(width, int64_t(image.GetWidth()) - destinationX)) : 0;
    height = std::min<int64_t>(height, int64_t(image.GetHeight()) - destinationY) > 0 ? int32_t(std::min<int64_t>(height, int64_t(image.GetHeight()) - destinationY)) : 0;
    RenderSurfaceGLES* source = AsSurfaceGLES(m_Bound.color[0]);
    if (image.GetImageData() == nullptr || !IsFormatCode(imageFormat) || width <= 0 || height <= 0 || source == nullptr)
    {
        ErrorString("ReadPixels: the rectangle to read lies outside the destination image");
        return false;
    }

    const FramebufferHandleGLES draw = api.GetFramebufferBinding(0);
    const FramebufferHandleGLES read = api.GetFramebufferBinding(1);
    api.BindFramebuffer(1, draw.name, draw.context);
    // Written into the surface record itself, so the default stays after this call. Back buffers
    // are left out because GetSurfaceReadFormat supplies their format.
    if (source->format == 0 && !source->backBuffer)
        source->format = kFormatRGBA8;
    // Passing the source as the other surface gives the copy the source's own read format, so
    // sourceFormat below describes either one.
    RenderSurfaceGLES* copy = CreateResolvedCopy(device, source, source);
    const int32_t sourceFormat = GetSurfaceReadFormat(*source);

    const int32_t pixelBytes = GetBlockSize(GfxFormat(imageFormat));
    const int32_t rowBytes = image.GetRowBytes();
    uint8_t* destination = image.GetRowPtr(destinationY) + int64_t(destinationX) * pixelBytes;
    const bool fourChannels = GetComponentCount(GfxFormat(imageFormat)) == 4;
    const bool halfIntoFloat = IsFloat32Format(GfxFormat(imageFormat)) && IsFormatCode(sourceFormat) && IsHalfFloatFormat(GfxFormat(sourceFormat));
    // The direct read writes rows back to back, so it fits only if the image's rows have no gap
    // after the rectangle. With 16-byte pixels, 32 columns of a 64-wide image fill 512 of 1024
    // bytes per row and need the temporary. A single row has no stride to respect.
    const bool packedRows = rowBytes == width * pixelBytes || height == 1;
    if (fourChannels && packedRows && (imageFormat == sourceFormat || halfIntoFloat))
    {
        const GLFormatDesc& desc = api.translationMaps->GetFormatDesc(sourceFormat);
        // For a half-float source and a float image, GL widens the values during the read, which
        // saves the temporary and the conversion.
        api.gl.glReadPixels(x, y, width, height, desc.externalFormat, halfIntoFloat ? GL_FLOAT : desc.type, destination);
        if (halfIntoFloat && image.GetFormat() == TextureFormat::ARGBFloat)
            MoveAlphaToTheFront(destination, rowBytes, width, height);
    }
    else
    {
        // Float sources go through 32-bit floats so that values outside 0 to 1 survive until the
        // conversion; the others are read as bytes.
        const int32_t temporaryFormat = IsFloatSurfaceFormatCode(sourceFormat) ? kFormatRGBA32F : kFormatRGBA8;
        const int64_t bytes = ComputeMipSize(width, height, GfxFormat(temporaryFormat));
        void* pixels = TOVAN_MALLOC(kMemTempAlloc, size_t(bytes));
        const GLFormatDesc& desc = api.translationMaps->GetFormatDesc(temporaryFormat);
        api.gl.glReadPixels(x, y, width, height, desc.externalFormat, desc.type, pixels);
        // Writes with the image's own row stride, so pixels beside the rectangle are kept.
        ConvertImages(GfxFormat(temporaryFormat), pixels, GfxFormat(imageFormat), destination, rowBytes, width, height, 1);
        TOVAN_FREE(kMemTempAlloc, pixels);
    }

    if (copy != nullptr)
    {
        api.BindFramebuffer(0, draw.name, draw.context);
        DestroySurface(device, copy, nullptr);
        device.DeallocRenderSurface(copy);
    }
    api.BindFramebuffer(1, read.name, read.context);
    return true;
}

// Only marks the surface and issues no GL call; the marks are acted on later. A null pointer or a
// pointer to null is ignored.
void FramebufferManagerGLES::DiscardSurfaceContents(RenderSurfaceBase** surfacePointer)
{
    RenderSurfaceBase* surface = surfacePointer != nullptr ? *surfacePointer : nullptr;
    if (surface == nullptr)
        return;
    bool inUse = false;
    if (surface->colorSurface)
    {
        // Looks at the requested targets, not the bound ones, because a requested switch may not
        // have been applied yet.
        for (int32_t i = 0; i < m_Requested.colorCount && i < kMaxColorRenderTargets; ++i)
            inUse = inUse || m_Requested.color[i] == surface;
    }
    else
        inUse = m_Requested.depth == surface;
    const RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    // A surface that is not a current target gets 0, which also drops an earlier discard mark. The
    // load action below does not depend on use.
    surface->storeAction = caps.invalidateFramebuffer && inUse ? kStoreDiscard : 0;
    surface->loadAction = caps.dontCareLoads ? kLoadDontCare : 0;
}

// Takes the surface out of the framebuffers and setups that name it, picks the targets to continue
// with, then releases its GL storage. The record itself stays allocated: the caller frees it
// afterwards. The state table may be null.
void FramebufferManagerGLES::DestroySurface(GfxDeviceGLES& device, RenderSurfaceBase* surface, GLContextStateTable* table)
{
    if (surface == nullptr)
        return;
    GLFunctionsGLES& api = *m_Api;
    if (table != nullptr)
        table->ForgetSurface(surface);
    device.RemovePendingMipSurface(surface);
    const FramebufferHandleGLES remembered = api.GetFramebufferBinding(0);
    // The remembered framebuffer is rebound only when the purge returns false. Either way
    // m_BoundFramebuffer is then read back from the actual binding.
    if (!PurgeSurface(*surface, remembered))
        api.BindFramebuffer(0, remembered.name, remembered.context);
    m_BoundFramebuffer = api.GetFramebufferBinding(0);

    // A setup names the surface through its ids or, for surfaces without any (placeholders), by
    // holding the record itself, which is about to be freed.
    const bool requestedNamed = FramebufferKey::Of(m_Requested).References(*surface) || SetupHoldsSurface(m_Requested, surface);
    const bool boundNamed = FramebufferKey::Of(m_Bound).References(*surface) || SetupHoldsSurface(m_Bound, surface);
    // Both flags are set before any rebinding below, which relies on them to choose a setup that
    // does not name the dying surface.
    m_RequestedValid = !requestedNamed;
    m_BoundValid = !boundNamed;
    if (requestedNamed)
        LogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, "", 0, kLogError);
    // If only the bound setup names the surface, the requested one takes over at once. If both do,
    // the back buffer is bound and requested. If only the requested one does, the request is
    // redirected and the current binding stays.
    if (boundNamed)
    {
        if (m_RequestedValid)
            BindSetup(kSetupRequested);
        else
        {
            BindSetup(kSetupBackBuffer);
            SetRenderTargets(m_BackBufferSetup);
        }
    }
    else if (requestedNamed)
        SetRenderTargets(m_BackBufferSetup);
    // Comes last, when the framebuffers have been purged and the replacement targets chosen, so
    // the storage is not released while still in use as a target.
    ReleaseSurfaceTexture(device, *AsSurfaceGLES(surface));
}
