// The framebuffer cache of one GL context: one framebuffer object per distinct attachment set,
// created, attached and labelled on the first binding of that set and deleted only when a surface
// it names goes away (or with the context).
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Memory/MemoryMacros.h"

// A framebuffer of a binding with at most one colour surface, as the index below holds it: the
// key's fields that such a binding can set, and the handle. One cache line each.
struct alignas(64) FramebufferIndexSlot
{
    // A field added to FramebufferKey must also be added here, in SlotHolds and in AddIndexed.
    // Otherwise two different keys would match one slot and a binding would get the other's
    // framebuffer.
    uint32_t colorTextureId;
    uint32_t colorRenderbuffer;
    uint32_t depthTextureId;
    uint32_t depthRenderbuffer;
    uint32_t stencilRenderbuffer;
    uint32_t mipLevel;
    int32_t depthSlice;
    int32_t cubeFace;
    uint8_t colorCount;
    uint8_t hasDepth;
    bool used;
    FramebufferHandleGLES handle;
};

// The state behind the cache functions of FramebufferManagerGLES. The map decides which
// framebuffer belongs to a key, the index only finds it faster, and the two queues hold the ids of
// forgotten surfaces until ProcessPurgeQueues runs.
struct FramebufferCacheEntries
{
    std::map<FramebufferKey, FramebufferHandleGLES> entries;
    // The slots' used flags have no initialisers, so the index must be cleared before the first
    // lookup reads them.
    FramebufferCacheEntries() : textureQueue(kPurgeQueueLabel), renderbufferQueue(kPurgeQueueLabel) { ClearIndex(); }
    static const MemLabelIdentifier kPurgeQueueLabel = 70;
    dynamic_array<uint32_t> textureQueue;
    dynamic_array<uint32_t> renderbufferQueue;

    // The map's single-colour entries found recently, in an open-addressed table. A binding looks
    // its framebuffer up each time the target changes (a cube's faces and mips one after another),
    // and between two bindings the draws push the map's nodes out of the caches: a walk down the
    // tree then waits on one miss after another, where a slot here costs one line. The index only
    // repeats the map and is emptied whenever a map entry goes away or changes.
    static const uint32_t kIndexSlots = 256;
    // At most 128 of the 256 slots are ever used, so a probe for an absent key meets a free slot.
    // The loops in FindIndexed and AddIndexed rely on that to end.
    static const uint32_t kIndexMaxUsed = kIndexSlots / 2;
    FramebufferIndexSlot index[kIndexSlots];
    uint32_t indexUsed = 0;

    // A slot has room for one colour surface; bindings with two or more are found through the map
    // alone.
    static bool Indexable(const FramebufferKey& key) { return key.colorCount <= 1; }
    static bool SlotHolds(const FramebufferIndexSlot& slot, const FramebufferKey& key)
    {
        return slot.colorCount == key.colorCount && slot.colorTextureId == key.colorTextureIds[0] && slot.colorRenderbuffer == key.colorRenderbuffers[0]
               && slot.hasDepth == key.hasDepth && slot.mipLevel == key.mipLevel && slot.depthSlice == key.depthSlice && slot.cubeFace == key.cubeFace
               && slot.depthTextureId == key.depthTextureId && slot.depthRenderbuffer == key.depthRenderbuffer
               && slot.stencilRenderbuffer == key.stencilRenderbuffer;
    }
    // hasDepth and the stencil renderbuffer are left out of the hash. Keys that differ only there
    // start at the same slot and SlotHolds tells them apart.
    static uint32_t FirstSlot(const FramebufferKey& key)
    {
        // Multiplicative mixing of the fields that tell the bindings of one surface apart.
        uint32_t hash = key.colorTextureIds[0] * 0x9E3779B1u;
        hash = (hash ^ key.colorRenderbuffers[0] ^ (key.depthTextureId << 8) ^ (key.depthRenderbuffer << 16)) * 0x85EBCA77u;
        hash = (hash ^ key.mipLevel ^ (uint32_t(key.cubeFace) << 5) ^ (uint32_t(key.depthSlice) << 9) ^ (key.colorCount << 20)) * 0xC2B2AE3Du;
        // Only the low eight bits pick the slot, so the upper half is folded into them first. The
        // mask replaces a modulo and needs kIndexSlots to stay a power of two.
        return (hash ^ (hash >> 16)) & (kIndexSlots - 1);
    }
    const FramebufferHandleGLES* FindIndexed(const FramebufferKey& key) const
    {
        if (!Indexable(key))
            return nullptr;
        // Linear probing that wraps from slot 255 to slot 0. A free slot proves the key absent
        // because slots are never freed one at a time, only all together by ClearIndex; freeing a
        // single slot would cut off the entries probed past it.
        for (uint32_t i = FirstSlot(key);; i = (i + 1) & (kIndexSlots - 1))
        {
            const FramebufferIndexSlot& slot = index[i];
            if (!slot.used)
                return nullptr;
            if (SlotHolds(slot, key))
                return &slot.handle;
        }
    }
    void AddIndexed(const FramebufferKey& key, FramebufferHandleGLES handle)
    {
        // A key already in the index keeps its old handle, so code that changes the handle of a
        // map entry must clear the index as well.
        if (!Indexable(key) || FindIndexed(key) != nullptr)
            return;
        // Nothing is evicted singly: with 128 slots used, the next entry empties the table and
        // becomes its only one. The dropped entries return from the map as they are asked for
        // again.
        if (indexUsed >= kIndexMaxUsed)
            ClearIndex();
        uint32_t i = FirstSlot(key);
        while (index[i].used)
            i = (i + 1) & (kIndexSlots - 1);
        FramebufferIndexSlot& slot = index[i];
        slot.colorTextureId = key.colorTextureIds[0];
        slot.colorRenderbuffer = key.colorRenderbuffers[0];
        slot.depthTextureId = key.depthTextureId;
        slot.depthRenderbuffer = key.depthRenderbuffer;
        slot.stencilRenderbuffer = key.stencilRenderbuffer;
        slot.mipLevel = key.mipLevel;
        slot.depthSlice = key.depthSlice;
        slot.cubeFace = key.cubeFace;
        slot.colorCount = uint8_t(key.colorCount);
        slot.hasDepth = key.hasDepth;
        slot.used = true;
        slot.handle = handle;
        ++indexUsed;
    }
    void ClearIndex()
    {
        for (FramebufferIndexSlot& slot : index)
            slot.used = false;
        indexUsed = 0;
    }
};

namespace
{
const int32_t kCacheLabelBytes = 128;

bool FormatHasStencil(int32_t format)
{
    // The range is checked before the cast, so format 0 and values outside the enumeration count
    // as having no stencil.
    return format > 0 && format < kGfxFormatCount && IsStencilFormat(GfxFormat(format));
}

// The GL label of a surface's texture or renderbuffer; empty when it has none.
void ReadSurfaceLabel(GLFunctionsGLES& api, const RenderSurfaceGLES& surface, char* label)
{
    label[0] = 0;
    int32_t length = 0;
    if (surface.textureID != 0)
    {
        const GLTextureRecord* record = FindGLTextureRecord(surface.textureID);
        if (record != nullptr && record->name != 0)
            api.GetObjectLabel(kGLLabelKindTexture, record->name, kCacheLabelBytes, &length, label);
    }
    else if (surface.renderbuffer != 0)
        api.GetObjectLabel(kGLLabelKindRenderbuffer, surface.renderbuffer, kCacheLabelBytes, &length, label);
    // Terminates the string even when a label fills the whole buffer, which must have
    // kCacheLabelBytes bytes.
    label[kCacheLabelBytes - 1] = 0;
}
}

// Reduces a setup to the ids and numbers that tell framebuffers apart. Surface addresses do not
// enter, so two setups with different surface objects but the same ids share one framebuffer.
FramebufferKey FramebufferKey::Of(const RenderSurfaceSetup& setup)
{
    FramebufferKey key;
    int32_t count = setup.colorCount;
    // A lone placeholder colour gives the same count as no colour at all, so both forms of a
    // depth-only binding share a key. Among several colours a placeholder keeps its position,
    // because the position is the attachment number.
    if (count == 1 && RenderSurfaceGLES::IsPlaceholder(setup.color[0]))
        count = 0;
    count = count < 0 ? 0 : (count > kMaxColorRenderTargets ? kMaxColorRenderTargets : count);
    key.colorCount = uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = AsSurfaceGLES(setup.color[i]);
        if (surface == nullptr)
            continue;
        key.colorTextureIds[i] = uint32_t(surface->textureID);
        key.colorRenderbuffers[i] = surface->renderbuffer;
    }
    const RenderSurfaceGLES* depth = AsSurfaceGLES(setup.depth);
    if (depth != nullptr && !RenderSurfaceGLES::IsPlaceholder(depth))
    {
        key.hasDepth = 1;
        key.depthTextureId = uint32_t(depth->textureID);
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->secondRenderbuffer;
    }
    key.mipLevel = uint32_t(setup.mipLevel);
    key.depthSlice = setup.depthSlice;
    // The window's framebuffer has no faces: a face asked of the back buffer must not make a
    // second (attachment-less) framebuffer for it.
    const RenderSurfaceBase* first = count > 0 ? setup.color[0] : setup.depth;
    key.cubeFace = first != nullptr && first->backBuffer ? -1 : setup.cubemapFace;
    return key;
}

bool FramebufferKey::References(const RenderSurfaceBase& base) const
{
    const RenderSurfaceGLES& surface = *AsSurfaceGLES(&base);
    // An id of 0 means there is no such object and must not match. Otherwise a surface without a
    // renderbuffer would seem to be referenced by every key that has none either.
    const uint32_t id = uint32_t(surface.textureID);
    if (hasDepth != 0)
    {
        if ((depthTextureId != 0 && depthTextureId == id) || (depthRenderbuffer != 0 && depthRenderbuffer == surface.renderbuffer)
            || (stencilRenderbuffer != 0 && stencilRenderbuffer == surface.secondRenderbuffer))
            return true;
    }
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        if ((colorTextureIds[i] != 0 && colorTextureIds[i] == id) || (colorRenderbuffers[i] != 0 && colorRenderbuffers[i] == surface.renderbuffer))
            return true;
    }
    return false;
}

// A field by field order for the map. Colour ids are compared only up to the count, equal by then,
// and depth ids only when both keys have a depth, so leftover values in unused fields cannot split
// one binding into two entries.
bool FramebufferKey::operator<(const FramebufferKey& other) const
{
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        if (colorTextureIds[i] != other.colorTextureIds[i])
            return colorTextureIds[i] < other.colorTextureIds[i];
        if (colorRenderbuffers[i] != other.colorRenderbuffers[i])
            return colorRenderbuffers[i] < other.colorRenderbuffers[i];
    }
    if (hasDepth != other.hasDepth)
        return hasDepth < other.hasDepth;
    if (hasDepth != 0)
    {
        if (depthRenderbuffer != other.depthRenderbuffer)
            return depthRenderbuffer < other.depthRenderbuffer;
        if (depthTextureId != other.depthTextureId)
            return depthTextureId < other.depthTextureId;
        if (stencilRenderbuffer != other.stencilRenderbuffer)
            return stencilRenderbuffer < other.stencilRenderbuffer;
    }
    if (mipLevel != other.mipLevel)
        return mipLevel < other.mipLevel;
    if (depthSlice != other.depthSlice)
        return depthSlice < other.depthSlice;
    return cubeFace < other.cubeFace;
}

void InitRenderSurfaceSetup(RenderSurfaceSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    setup = RenderSurfaceSetup();
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = color != nullptr ? 1 : 0;
    // -1 selects no cube face; it is also what FramebufferKey::Of stores for the back buffer.
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
}

FramebufferCacheEntries* CreateFramebufferCacheEntries()
{
    return TOVAN_NEW(FramebufferCacheEntries, kMemGfxDevice)();
}

// Frees the bookkeeping only; no framebuffer object is deleted in GL.
void DestroyFramebufferCacheEntries(FramebufferCacheEntries* cache)
{
    TOVAN_DELETE(cache, kMemGfxDevice);
}

// Counts the registered default framebuffers too, not only those GetFramebuffer generated.
int32_t FramebufferManagerGLES::CachedFramebufferCount() const
{
    return int32_t(m_Cache->entries.size());
}

// Tries the index, then the map, and only then generates a framebuffer object. The back buffer has
// to be registered beforehand: on a miss it would be treated like any other set of surfaces and
// get an object of its own.
FramebufferHandleGLES FramebufferManagerGLES::GetFramebuffer(const RenderSurfaceSetup& setup)
{
    const FramebufferKey key = FramebufferKey::Of(setup);
    if (const FramebufferHandleGLES* indexed = m_Cache->FindIndexed(key))
        return *indexed;
    auto found = m_Cache->entries.find(key);
    if (found != m_Cache->entries.end())
    {
        m_Cache->AddIndexed(key, found->second);
        return found->second;
    }

    GLFunctionsGLES& api = *m_Api;
    const RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    const FramebufferHandleGLES handle = api.GenFramebuffer();
    // Setting attachments needs the new framebuffer bound, so the current binding is read first
    // and put back at the end. A lookup therefore leaves the caller's binding as it was.
    const FramebufferHandleGLES previous = api.GetFramebufferBinding(0);
    api.BindFramebuffer(0, handle.name, handle.context);
    const uint32_t target = caps.drawFramebufferTarget != 0 ? caps.drawFramebufferTarget : GL_FRAMEBUFFER;

    // This may differ from the key's count: for a lone placeholder colour it is 1 while
    // key.colorCount is 0. The loops below skip the placeholder themselves.
    const int32_t colorCount = setup.colorCount < kMaxColorRenderTargets ? setup.colorCount : kMaxColorRenderTargets;
    bool anyMultiview = false;
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsSurfaceGLES(setup.color[i]);
        if (surface == nullptr || RenderSurfaceGLES::IsPlaceholder(surface))
            continue;
        const uint32_t attachment = GL_COLOR_ATTACHMENT0 + uint32_t(i);
        const GLTextureRecord* record = FindGLTextureRecord(surface->textureID);
        // Without a live GL texture, or with format 0, the surface is attached through its
        // renderbuffer. If that is 0 too, the call leaves the attachment point empty.
        if (record == nullptr || record->name == 0 || surface->format == 0)
        {
            api.gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            continue;
        }
        const bool multiview = (surface->flags & kSurfaceFlagMultiview) != 0;
        // Collected over the colours and applied to the depth surface afterwards, so the colours
        // have to be attached first. GL wants the same number of views on all attachments of a
        // framebuffer.
        anyMultiview = anyMultiview || multiview;
        api.AttachSurfaceTexture(setup, *surface, attachment, *record, target, multiview);
    }

    const RenderSurfaceGLES* depth = AsSurfaceGLES(setup.depth);
    if (depth != nullptr && !RenderSurfaceGLES::IsPlaceholder(depth))
    {
        const GLTextureRecord* record = FindGLTextureRecord(depth->textureID);
        const bool hasStencil = FormatHasStencil(depth->format);
        if (record != nullptr && record->name != 0)
        {
            api.AttachSurfaceTexture(setup, *depth, GL_DEPTH_ATTACHMENT, *record, target, anyMultiview);
            // Stencil comes from the separate renderbuffer if the surface has one, otherwise from
            // the depth texture itself. When the format has no stencil, or the device cannot take
            // it from a depth texture, the attachment is emptied.
            if (hasStencil && !caps.noStencilFromDepthTexture)
            {
                if (depth->secondRenderbuffer != 0)
                    api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->secondRenderbuffer);
                else
                    api.AttachSurfaceTexture(setup, *depth, GL_STENCIL_ATTACHMENT, *record, target, anyMultiview);
            }
            else
                api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // A second renderbuffer holds the stencil separately; without one, a format with
            // stencil uses the same renderbuffer for both attachments. A format without stencil
            // gives 0, which detaches.
            const uint32_t stencil = hasStencil ? (depth->secondRenderbuffer != 0 ? depth->secondRenderbuffer : depth->renderbuffer) : 0;
            api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    // Tests the key's count so that a lone placeholder is handled as no colour. A new framebuffer
    // object draws to GL_COLOR_ATTACHMENT0 by default, and GL_NONE has to be set where the device
    // wants the absence stated.
    if (key.colorCount == 0)
    {
        if (caps.explicitNoColorDrawBuffer)
        {
            const uint32_t none = GL_NONE;
            api.SetDrawBuffers(1, &none);
        }
    }
    else if (caps.drawBuffers)
    {
        uint32_t buffers[kMaxColorRenderTargets];
        // Output i stays on attachment i, with GL_NONE for the gaps: three colours with a
        // placeholder in the middle give attachment 0, none, attachment 2.
        for (int32_t i = 0; i < colorCount; ++i)
            buffers[i] = RenderSurfaceGLES::IsPlaceholder(setup.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + uint32_t(i);
        api.SetDrawBuffers(colorCount, buffers);
    }

    if (caps.objectLabels)
    {
        char kept[kCacheLabelBytes] = {};
        char label[kCacheLabelBytes] = {};
        bool colorRead = false;
        // The framebuffer is labelled only when the labels read from its surfaces agree. Two
        // colours and a depth surface all labelled "Shadow" pass the name on; if the depth surface
        // is labelled "ShadowDepth", chosen stays null and no label is set.
        bool colorsAgree = true;
        for (int32_t i = 0; i < colorCount; ++i)
        {
            const RenderSurfaceGLES* surface = AsSurfaceGLES(setup.color[i]);
            if (surface == nullptr || RenderSurfaceGLES::IsPlaceholder(surface))
                continue;
            ReadSurfaceLabel(api, *surface, label);
            if (!colorRead)
            {
                memcpy(kept, label, sizeof(kept));
                colorRead = true;
            }
            else if (memcmp(kept, label, sizeof(kept)) != 0)
                colorsAgree = false;
        }
        const char* chosen = nullptr;
        if (depth != nullptr)
        {
            ReadSurfaceLabel(api, *depth, label);
            if (!colorRead || memcmp(kept, label, sizeof(kept)) == 0)
                chosen = label;
        }
        else if (colorRead && colorsAgree)
            chosen = kept;
        if (chosen != nullptr && colorsAgree)
        {
            // A name means something only in its own context, so a handle from another context is
            // passed as kForeignObjectName instead of a number that could belong to a different
            // object here.
            const uint32_t name = handle.name == 0 ? 0 : (handle.context == api.GetContext() ? handle.name : kForeignObjectName);
            api.SetObjectLabel(kGLLabelKindFramebuffer, name, chosen);
        }
    }

    api.BindFramebuffer(0, previous.name, previous.context);
    // Stored under the key computed at the start, so the next request for the same attachment set
    // ends at one of the two lookups.
    m_Cache->entries[key] = handle;
    m_Cache->AddIndexed(key, handle);
    return handle;
}

// A surface bound alone has a different key than the same surface bound with a depth surface, so
// it gets its own framebuffer object. GetDepthFramebuffer does the same for a depth surface
// without colour.
FramebufferHandleGLES FramebufferManagerGLES::GetColorFramebuffer(RenderSurfaceBase* surface)
{
    RenderSurfaceSetup setup;
    InitRenderSurfaceSetup(setup, surface, nullptr);
    return GetFramebuffer(setup);
}

FramebufferHandleGLES FramebufferManagerGLES::GetDepthFramebuffer(RenderSurfaceBase* surface)
{
    RenderSurfaceSetup setup;
    InitRenderSurfaceSetup(setup, nullptr, surface);
    return GetFramebuffer(setup);
}

void FramebufferManagerGLES::RegisterFramebuffer(const RenderSurfaceSetup& setup, FramebufferHandleGLES handle)
{
    // Replaces a handle already stored under this key without deleting it in GL. The index is
    // cleared because it may still hold the old handle, which GetFramebuffer would return before
    // looking at the map.
    m_Cache->entries[FramebufferKey::Of(setup)] = handle;
    m_Cache->ClearIndex();
}

void FramebufferManagerGLES::RegisterDefaultFramebuffers()
{
    RegisterFramebuffer(m_BackBufferSetup, m_DefaultFramebuffer);
    // Needed only when the default framebuffer is a real object. The extra entry, one colour and a
    // depth without ids, then leads to name 0, valid in any context.
    if (m_DefaultFramebuffer.name != 0)
    {
        // Surfaces without ids keep meaning the window system's framebuffer.
        FramebufferKey windowKey;
        windowKey.colorCount = 1;
        windowKey.hasDepth = 1;
        windowKey.cubeFace = -1;
        m_Cache->entries[windowKey] = FramebufferHandleGLES{0, kAnyContext};
        m_Cache->ClearIndex();
    }
    m_DefaultsRegistered = true;
}

void FramebufferManagerGLES::EnsureDefaultFramebuffers()
{
    if (!m_DefaultsRegistered)
        RegisterDefaultFramebuffers();
}

void FramebufferManagerGLES::ResetBackBufferSetup()
{
    InitRenderSurfaceSetup(m_BackBufferSetup, &m_BackBufferColor, &m_BackBufferDepth);
}

// The order matters: the key is computed from the two surfaces, so they are reset before the setup
// is registered. The caller receives pointers to the manager's own members, valid as long as the
// manager lives.
void FramebufferManagerGLES::InitBackBuffer(RenderSurfaceBase** color, RenderSurfaceBase** depth, FramebufferHandleGLES handle)
{
    ResetBackBufferSurface(m_BackBufferColor, true);
    ResetBackBufferSurface(m_BackBufferDepth, false);
    ResetBackBufferSetup();
    RegisterFramebuffer(m_BackBufferSetup, handle);
    m_DefaultFramebuffer = handle;
    UpdateBackBufferSize();
    if (color != nullptr)
        *color = &m_BackBufferColor;
    if (depth != nullptr)
        *depth = &m_BackBufferDepth;
}

// Copies the surfaces' contents into the manager's members, so pointers given out by
// InitBackBuffer stay valid and now describe the new back buffer. A null argument keeps the old
// surface. The arguments must be whole RenderSurfaceGLES objects, since that many bytes are read.
void FramebufferManagerGLES::SetBackBufferWithFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, FramebufferHandleGLES handle)
{
    if (color != nullptr)
        memcpy(static_cast<void*>(&m_BackBufferColor), color, sizeof(RenderSurfaceGLES));
    if (depth != nullptr)
        memcpy(static_cast<void*>(&m_BackBufferDepth), depth, sizeof(RenderSurfaceGLES));
    ResetBackBufferSetup();
    RegisterFramebuffer(m_BackBufferSetup, handle);
    m_DefaultFramebuffer = handle;
}

void FramebufferManagerGLES::SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (color != nullptr)
        memcpy(static_cast<void*>(&m_BackBufferColor), color, sizeof(RenderSurfaceGLES));
    if (depth != nullptr)
        memcpy(static_cast<void*>(&m_BackBufferDepth), depth, sizeof(RenderSurfaceGLES));
    ResetBackBufferSetup();
    // No handle is given here, so the copied surfaces get a framebuffer like any other attachment
    // set, found or newly created, and it becomes the default. The copying has to come first
    // because the key is read from the members.
    const FramebufferHandleGLES handle = GetFramebuffer(m_BackBufferSetup);
    RegisterFramebuffer(m_BackBufferSetup, handle);
    m_DefaultFramebuffer = handle;
}

void FramebufferManagerGLES::DeleteCacheEntry(const FramebufferKey& key, FramebufferHandleGLES handle)
{
    GLFunctionsGLES& api = *m_Api;
    const uint32_t target = GetRenderTargetCapsGLES().drawFramebufferTarget != 0 ? GetRenderTargetCapsGLES().drawFramebufferTarget : GL_FRAMEBUFFER;
    // Name 0 is the window system's framebuffer, whose attachments cannot be changed, and a
    // deleted name cannot be bound; both skip the detaching.
    if (handle.name != 0 && handle.name != kDeletedObjectName)
    {
        api.BindFramebuffer(0, handle.name, handle.context);
        for (uint32_t i = 0; i < key.colorCount; ++i)
            api.gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (key.hasDepth != 0)
        {
            // Attaching renderbuffer 0 empties the attachment point whatever was there, so this
            // also detaches a depth or stencil texture. The colour loop relies on the same rule
            // for renderbuffers.
            api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    api.DeleteFramebuffer(handle, m_DefaultFramebuffer.name, m_DefaultFramebuffer.context);
}

// Deletes each entry the predicate selects and returns how many there were. The predicate gets the
// key and the handle. With both pointers given, the flag is set when the remembered framebuffer
// was among them and is otherwise left alone, so the caller must initialise it.
template<class Predicate>
int32_t FramebufferManagerGLES::PurgeWhere(Predicate names, FramebufferHandleGLES* remembered, bool* rememberedDeleted)
{
    int32_t purged = 0;
    for (auto it = m_Cache->entries.begin(); it != m_Cache->entries.end();)
    {
        if (!names(it->first, it->second))
        {
            ++it;
            continue;
        }
        // Two handles with name 0 count as the same framebuffer whatever their contexts, since
        // both mean the window's.
        if (remembered != nullptr && rememberedDeleted != nullptr
            && (it->second == *remembered || (it->second.name == 0 && remembered->name == 0)))
            *rememberedDeleted = true;
        // The GL object goes first because the key and handle are references into the node that
        // erase() frees. erase() returns the next entry, so the loop does not advance the iterator
        // itself.
        DeleteCacheEntry(it->first, it->second);
        it = m_Cache->entries.erase(it);
        ++purged;
    }
    // The index may still repeat erased entries, and a lookup would then return a deleted
    // framebuffer. One clear after the loop covers them all.
    if (purged > 0)
        m_Cache->ClearIndex();
    return purged;
}

void FramebufferManagerGLES::PurgeTexture(uint32_t textureId)
{
    // A key stores 0 where it has no texture, so purging id 0 would match every entry that uses a
    // renderbuffer or has no ids.
    if (textureId == 0)
        return;
    PurgeWhere([textureId](const FramebufferKey& key, FramebufferHandleGLES) {
        if (key.hasDepth != 0 && key.depthTextureId == textureId)
            return true;
        for (uint32_t i = 0; i < key.colorCount; ++i)
        {
            if (key.colorTextureIds[i] == textureId)
                return true;
        }
        return false;
    }, nullptr, nullptr);
}

void FramebufferManagerGLES::PurgeRenderbuffer(uint32_t renderbuffer)
{
    if (renderbuffer == 0)
        return;
    PurgeWhere([renderbuffer](const FramebufferKey& key, FramebufferHandleGLES handle) {
        // Entries that stand for the window's framebuffer stay, even if their key names this
        // renderbuffer.
        if (handle.name == 0)
            return false;
        if (key.hasDepth != 0 && (key.depthRenderbuffer == renderbuffer || key.stencilRenderbuffer == renderbuffer))
            return true;
        for (uint32_t i = 0; i < key.colorCount; ++i)
        {
            if (key.colorRenderbuffers[i] == renderbuffer)
                return true;
        }
        return false;
    }, nullptr, nullptr);
}

// Purges at once, without the queues. True means the remembered framebuffer was deleted and its
// handle must not be bound again.
bool FramebufferManagerGLES::PurgeSurface(const RenderSurfaceBase& surface, FramebufferHandleGLES remembered)
{
    bool rememberedDeleted = false;
    PurgeWhere([&surface](const FramebufferKey& key, FramebufferHandleGLES) { return key.References(surface); }, &remembered, &rememberedDeleted);
    return rememberedDeleted;
}

namespace
{
// Removes the surface from a setup; true when it was there.
bool RemoveSurfaceFromSetup(RenderSurfaceSetup& setup, const RenderSurfaceBase* surface)
{
    bool removed = false;
    // Closes the gap and keeps the order: removing B from A, B, C leaves A, C, null with a count
    // of 2, so C moves from position 2 to 1.
    int32_t kept = 0;
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (setup.color[i] == surface)
        {
            removed = true;
            continue;
        }
        setup.color[kept++] = setup.color[i];
    }
    for (int32_t i = kept; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        setup.color[i] = nullptr;
    // Set only after the loop above, which needs the old count to clear the vacated positions.
    setup.colorCount = kept;
    if (setup.depth == surface)
    {
        setup.depth = nullptr;
        removed = true;
    }
    return removed;
}
}

void FramebufferManagerGLES::ForgetSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Both setups hold raw surface pointers. A setup that lost a surface no longer describes what
    // was requested or bound, so it is marked invalid and must not be used to skip a bind.
    if (RemoveSurfaceFromSetup(m_Requested, surface))
        m_RequestedValid = false;
    if (RemoveSurfaceFromSetup(m_Bound, surface))
        m_BoundValid = false;
    // Only ids are queued, not the surface pointer, so the surface may be destroyed before the
    // purge. No GL call is made here; the framebuffers are deleted in ProcessPurgeQueues.
    const RenderSurfaceGLES& gles = *AsSurfaceGLES(surface);
    if (gles.textureID != 0)
        m_Cache->textureQueue.push_back(uint32_t(gles.textureID));
    if (gles.renderbuffer != 0)
        m_Cache->renderbufferQueue.push_back(gles.renderbuffer);
    if (gles.secondRenderbuffer != 0)
        m_Cache->renderbufferQueue.push_back(gles.secondRenderbuffer);
}

// Needs a current GL context, since purging binds and deletes framebuffers. An id queued twice is
// harmless: the second pass finds no entry left. Each queue is emptied after its loop, so nothing
// is purged again on the next call.
void FramebufferManagerGLES::ProcessPurgeQueues()
{
    for (uint32_t id : m_Cache->textureQueue)
        PurgeTexture(id);
    m_Cache->textureQueue.clear_dealloc();
    for (uint32_t name : m_Cache->renderbufferQueue)
        PurgeRenderbuffer(name);
    m_Cache->renderbufferQueue.clear_dealloc();
}

void FramebufferManagerGLES::ResetCache()
{
    // The names died with the context: nothing to delete in GL.
    m_Cache->entries.clear();
    m_Cache->ClearIndex();
    m_DefaultsRegistered = false;
    // Registers the default framebuffer again from the members as they stand, because clearing the
    // map removed its entry along with the others. This also sets the flag back to true.
    RegisterDefaultFramebuffers();
    m_Blitter.Release(*m_Api);
    m_IntegerBlitter.Release(*m_Api);
}

// Makes no GL call and, unlike ResetCache, registers nothing again. The queued purges can go as
// well, because no entry is left for them to find.
void FramebufferManagerGLES::DropCache()
{
    m_Cache->entries.clear();
    m_Cache->ClearIndex();
    m_Cache->textureQueue.clear_dealloc();
    m_Cache->renderbufferQueue.clear_dealloc();
}
