/*
 * Keeps the render targets of a GL context as two setups, requested and bound, and moves the first
 * into the second as late as it can. SetRenderTargets spends the store actions of the bound set,
 * records the new request and looks up its framebuffer. ApplyPendingRenderTargets then binds it
 * through BindSetup and turns the surfaces' load actions into invalidations or clears. The
 * viewport and scissor follow the same path: they are kept as requested rectangles and reach GL
 * when they differ from the last ones sent. After a context switch or outside GL work, the cached
 * state has to be reset before it is relied on again.
 */
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

FramebufferCacheEntries* CreateFramebufferCacheEntries();
void DestroyFramebufferCacheEntries(FramebufferCacheEntries* cache);

namespace
{
// Compared with the action fields of surfaces and setups. Once an action is consumed its field is
// set back to 0, so it takes effect a single time.
const uint8_t kLoadActionDontCare = 2;
const uint8_t kStoreActionDiscard = 3;

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A placeholder surface counts as no surface, so Clear drops the matching flags for it just as it
// does for null.
bool IsAbsentSurface(const RenderSurfaceBase* surface)
{
    return surface == nullptr || RenderSurfaceGLES::IsPlaceholder(surface);
}

// The range test comes before the cast, so 0, negative codes and codes from kGfxFormatCount up are
// answered with false and never reach the format lookup.
bool IsDepthFormatCode(int32_t format)
{
    return format > 0 && format < kGfxFormatCount && IsDepthFormat(GfxFormat(format));
}

bool IsStencilFormatCode(int32_t format)
{
    return format > 0 && format < kGfxFormatCount && IsStencilFormat(GfxFormat(format));
}

// One query serves the managers of all contexts.
BackBufferSizeQueryGLES s_BackBufferSizeQuery = nullptr;
}

void SetBackBufferSizeQueryGLES(BackBufferSizeQueryGLES query)
{
    s_BackBufferSizeQuery = query;
}

FramebufferManagerGLES::FramebufferManagerGLES(GLFunctionsGLES& api, GLContextState& owner)
    : m_Cache(CreateFramebufferCacheEntries()), m_Owner(&owner), m_Api(&api)
{
    // ResetBackBufferSurface clears only the common fields, so the GL fields need this full clear
    // once, before it runs.
    memset(static_cast<void*>(&m_BackBufferColor), 0, sizeof(m_BackBufferColor));
    memset(static_cast<void*>(&m_BackBufferDepth), 0, sizeof(m_BackBufferDepth));
    ResetBackBufferSurface(m_BackBufferColor, true);
    ResetBackBufferSurface(m_BackBufferDepth, false);
    m_DefaultFramebuffer = FramebufferHandleGLES{0, owner.key};
    m_BoundFramebuffer = FramebufferHandleGLES{0, kAnyContext};
    m_RequestedFramebuffer = FramebufferHandleGLES{0, kAnyContext};
    ResetBackBufferSetup();
    // Both setups start as copies of the back-buffer setup, but m_BoundValid and m_RequestedValid
    // stay false, so Revalidate still performs the first real bind.
    m_Bound = m_BackBufferSetup;
    m_Requested = m_BackBufferSetup;
}

FramebufferManagerGLES::~FramebufferManagerGLES()
{
    DestroyFramebufferCacheEntries(m_Cache);
}

// Width and height are among the cleared fields, so the surface has size 0 until a size is set
// again. The memset has to precede the assignments below.
void FramebufferManagerGLES::ResetBackBufferSurface(RenderSurfaceGLES& surface, bool color)
{
    // The common fields are cleared; the GL fields (renderbuffers, format) are kept.
    memset(static_cast<void*>(static_cast<RenderSurfaceBase*>(&surface)), 0, sizeof(RenderSurfaceBase));
    surface.samples = 1;
    surface.dim = 2;
    surface.backBuffer = true;
    surface.colorSurface = color;
}

void FramebufferManagerGLES::UpdateBackBufferSize()
{
    // The query writes to locals, so one that returns false leaves the surfaces' size unchanged
    // even if it touched its outputs.
    int32_t width = 0;
    int32_t height = 0;
    if (s_BackBufferSizeQuery == nullptr || !s_BackBufferSizeQuery(width, height))
        return;
    m_BackBufferColor.width = m_BackBufferDepth.width = width;
    m_BackBufferColor.height = m_BackBufferDepth.height = height;
}

FramebufferHandleGLES FramebufferManagerGLES::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    EnsureDefaultFramebuffers();
    // These discards belong to the set that is still bound, so they must go out before another
    // framebuffer replaces it.
    ApplyStoreActions();
    // The setup is copied, then surfaces flagged as back buffer are swapped for this manager's
    // own, so a request always means this context's window. Only colour slot 0 is checked for
    // this.
    m_Requested = setup;
    m_RequestedValid = true;
    if (setup.color[0] != nullptr && setup.color[0]->backBuffer)
        m_Requested.color[0] = &m_BackBufferColor;
    if (setup.depth != nullptr && setup.depth->backBuffer)
        m_Requested.depth = &m_BackBufferDepth;
    m_Pending = true;
    // New targets reset the viewport and scissor to the whole surface, so a rectangle set before
    // this call is lost. Colour slot 0 decides the size when present: a 512 by 256 colour target
    // gives 512 by 256 whatever the depth surface measures.
    RectInt full;
    if (m_Requested.color[0] != nullptr)
    {
        full.width = m_Requested.color[0]->width;
        full.height = m_Requested.color[0]->height;
    }
    else if (m_Requested.depth != nullptr)
    {
        // Depth-only targets: the depth surface gives the size.
        full.width = m_Requested.depth->width;
        full.height = m_Requested.depth->height;
    }
    m_RequestedViewport = full;
    m_RequestedScissor = full;
    // The lookup runs after the substitution above, so it sees this manager's back-buffer
    // surfaces. The bind itself waits for ApplyPendingRenderTargets.
    m_RequestedFramebuffer = GetFramebuffer(m_Requested);
    return m_RequestedFramebuffer;
}

FramebufferHandleGLES FramebufferManagerGLES::SetRenderTargetsOfKind(RenderTargetSetupKind kind, bool forceDontCare)
{
    // This has to be a copy: SetRenderTargets overwrites m_Requested and resets store actions in
    // m_Bound while it still reads its argument.
    RenderSurfaceSetup setup = kind == kSetupBackBuffer ? m_BackBufferSetup : (kind == kSetupRequested ? m_Requested : m_Bound);
    if (forceDontCare)
    {
        // The surface's own loadAction is what ApplyPendingRenderTargets reads, so it is set along
        // with the setup's field. Colour slots above 0 keep their actions.
        setup.colorLoadAction[0] = kLoadActionDontCare;
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kLoadActionDontCare;
        setup.depthLoadAction = kLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kLoadActionDontCare;
    }
    return SetRenderTargets(setup);
}

// kSetupBound matches neither branch, so the current bound setup is sent to GL again. Whatever the
// kind, the viewport and scissor come from the requested rectangles, and m_Pending is left for
// ApplyPendingRenderTargets to clear.
void FramebufferManagerGLES::BindSetup(int32_t kind)
{
    if (kind == kSetupBackBuffer)
    {
        m_Bound = m_BackBufferSetup;
        m_BoundFramebuffer = m_DefaultFramebuffer;
    }
    else if (kind == kSetupRequested)
    {
        m_Bound = m_Requested;
        m_BoundFramebuffer = m_RequestedFramebuffer;
    }
    m_BoundValid = true;
    m_Api->BindFramebuffer(0, m_BoundFramebuffer.name, m_BoundFramebuffer.context);
    ApplyViewport();
    ApplyScissor();
}

void FramebufferManagerGLES::ApplyPendingRenderTargets(GfxDeviceGLES& device)
{
    if (!m_Pending)
        return;
    BindSetup(kSetupRequested);
    // Runs before the loop below queues this set's own mipmapped targets; otherwise their mips
    // would be generated before anything was drawn into them.
    device.GenerateMipsOfPendingSurfaces();

    bool depthDontCare = false;
    if (m_Bound.depth != nullptr)
    {
        // The action is read, then reset, so binding the same surface again without a new
        // don't-care keeps its contents.
        depthDontCare = m_Bound.depth->loadAction == kLoadActionDontCare;
        m_Bound.depth->loadAction = 0;
    }
    bool colorDontCare[kMaxColorRenderTargets] = {};
    for (int32_t i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_Bound.color[i];
        if (surface == nullptr)
            continue;
        colorDontCare[i] = surface->loadAction == kLoadActionDontCare;
        surface->loadAction = 0;
        if ((surface->flags & (kSurfaceFlagMipmapped | kSurfaceFlagAutoGenerateMips)) == (kSurfaceFlagMipmapped | kSurfaceFlagAutoGenerateMips))
            device.AddPendingMipSurface(surface);
    }
    const RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    if (caps.invalidateOnDontCare)
        InvalidateIfSupported(colorDontCare, depthDontCare, caps.separateStencilInvalidate);
    if (caps.clearOnDontCare && (colorDontCare[0] || depthDontCare))
    {
        // The last three arguments select colour, stencil and depth, in that order. Stencil
        // follows depth: don't-care colour with kept depth passes true, false, false.
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.ClearWithStates(black, 1.0f, 0, colorDontCare[0], depthDontCare, depthDontCare);
    }
    m_Pending = false;
}

void FramebufferManagerGLES::Clear(GfxDeviceGLES& device, uint32_t clearFlags, const float* color, float depth, uint32_t stencil)
{
    const RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    // Must come before ApplyPendingRenderTargets, which consumes the load actions reset here. For
    // a 1280 by 720 colour target, a viewport of 0, 0, 1280, 720 qualifies and one 640 wide does
    // not; a depth-only setup never does.
    if (caps.clearOnDontCare && m_Pending && m_RequestedViewport.x == 0 && m_RequestedViewport.y == 0 && m_Requested.color[0] != nullptr
        && m_RequestedViewport.width == m_Requested.color[0]->width && m_RequestedViewport.height == m_Requested.color[0]->height)
    {
        // This clear covers the whole target: a don't-care clear before it would be wasted.
        m_Requested.color[0]->loadAction = 0;
        if (m_Requested.depth != nullptr)
            m_Requested.depth->loadAction = 0;
    }
    ApplyPendingRenderTargets(device);
    // Tested after the pending bind, because until then m_Bound still describes the previous
    // targets.
    const bool clearColor = (clearFlags & kClearColor) != 0 && !IsAbsentSurface(m_Bound.color[0]);
    const bool hasDepth = !IsAbsentSurface(m_Bound.depth);
    const bool clearDepth = (clearFlags & kClearDepth) != 0 && hasDepth;
    // The back buffer is taken to have stencil without looking at its format; other surfaces need
    // a stencil format. hasDepth comes first and guards the dereference of a null depth surface.
    const bool clearStencil = (clearFlags & kClearStencil) != 0 && hasDepth
                              && (m_Bound.depth->backBuffer || IsStencilFormatCode(AsSurfaceGLES(m_Bound.depth)->format));
    device.ClearWithStates(color, depth, stencil, clearColor, clearStencil, clearDepth);
}

// While a request is pending, GL still has the old target bound, so the rectangle is only recorded
// and BindSetup applies it later. SetScissor works the same way.
void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    if (!m_Pending)
        ApplyViewport();
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (!m_Pending)
        ApplyScissor();
}

void FramebufferManagerGLES::ApplyViewport()
{
    // The comparison is with the last rectangle sent from here, so code that calls glViewport
    // directly must be followed by InvalidateState or a needed call may be skipped.
    if (SameRect(m_RequestedViewport, m_CachedViewport))
        return;
    m_CachedViewport = m_RequestedViewport;
    m_Api->gl.glViewport(m_CachedViewport.x, m_CachedViewport.y, m_CachedViewport.width, m_CachedViewport.height);
}

void FramebufferManagerGLES::ApplyScissor()
{
    if (SameRect(m_RequestedScissor, m_CachedScissor))
        return;
    m_CachedScissor = m_RequestedScissor;
    m_Api->gl.glScissor(m_CachedScissor.x, m_CachedScissor.y, m_CachedScissor.width, m_CachedScissor.height);
}

// For use after GL state was changed behind the manager. The requested setup is kept and marked
// pending, so the next ApplyPendingRenderTargets binds it again, and the reset rectangles no
// longer vouch for what GL holds.
void FramebufferManagerGLES::InvalidateState()
{
    m_Pending = true;
    m_BoundFramebuffer = m_Api->GetFramebufferBinding(0);
    m_CachedViewport = RectInt();
    m_CachedScissor = RectInt();
}

void FramebufferManagerGLES::OnContextActivated(RenderSurfaceBase** backBufferColor, RenderSurfaceBase** backBufferDepth)
{
    InitBackBuffer(backBufferColor, backBufferDepth, m_DefaultFramebuffer);
    m_Pending = true;
    m_BoundFramebuffer = m_Api->GetFramebufferBinding(0);
    m_CachedViewport = RectInt();
    m_CachedScissor = RectInt();
    // Needs the resets above, so that a bind made here compares against cleared rectangles. The
    // purge comes last and relies on the context being current, since it deletes GL objects.
    Revalidate();
    ProcessPurgeQueues();
}

// When both setups are valid nothing happens here, and the bind is left to the pending flag.
void FramebufferManagerGLES::Revalidate()
{
    if (!m_BoundValid)
    {
        if (m_RequestedValid)
            BindSetup(kSetupRequested);
        else
        {
            // Binding first makes m_Bound match GL before SetRenderTargets applies store actions
            // to it.
            BindSetup(kSetupBackBuffer);
            SetRenderTargets(m_BackBufferSetup);
        }
    }
    else if (!m_RequestedValid)
        SetRenderTargets(m_BackBufferSetup);
}

// Acts on the bound framebuffer. A null colorMask selects no colour. With three colours, mask
// true, false, true and depth on an offscreen target, the list is colour attachments 0 and 2,
// depth and stencil; with separateStencil, stencil goes out alone first and the other three
// follow.
void FramebufferManagerGLES::InvalidateAttachments(const bool* colorMask, bool depth, bool separateStencil)
{
    // GL names the parts of framebuffer 0 GL_COLOR, GL_DEPTH and GL_STENCIL; the attachment enums
    // are for framebuffer objects.
    const bool window = m_BoundFramebuffer.name == 0;
    // Room for every colour slot plus depth and stencil.
    uint32_t attachments[kMaxColorRenderTargets + 2];
    int32_t count = 0;
    for (int32_t i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (colorMask != nullptr && colorMask[i])
            attachments[count++] = window ? GL_COLOR : GL_COLOR_ATTACHMENT0 + uint32_t(i);
    }
    if (depth)
    {
        bool depthPresent = true;
        if (window)
        {
            const RenderSurfaceGLES* surface = AsSurfaceGLES(m_Bound.depth);
            depthPresent = surface != nullptr && (surface->backBuffer || IsDepthFormatCode(surface->format));
        }
        if (depthPresent)
        {
            attachments[count++] = window ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
            const uint32_t stencil = window ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
            if (separateStencil)
                m_Api->InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
            else
                attachments[count++] = stencil;
        }
    }
    if (count > 0)
        m_Api->InvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FramebufferManagerGLES::InvalidateIfSupported(const bool* colorMask, bool depth, bool separateStencil)
{
    if (GetRenderTargetCapsGLES().invalidateFramebuffer)
        InvalidateAttachments(colorMask, depth, separateStencil);
}

void FramebufferManagerGLES::ApplyStoreActions()
{
    bool mask[kMaxColorRenderTargets] = {};
    bool any = false;
    for (int32_t i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_Bound.color[i];
        if (surface == nullptr)
            continue;
        // The surface's own pending action, or the one the setup carried for it.
        mask[i] = surface->storeAction == kStoreActionDiscard || m_Bound.colorStoreAction[i] == kStoreActionDiscard;
        any = any || mask[i];
        // Both copies are reset, since either one left set would discard again at the next
        // SetRenderTargets. This happens even where invalidation is unsupported.
        surface->storeAction = 0;
        m_Bound.colorStoreAction[i] = 0;
    }
    bool depth = false;
    if (m_Bound.depth != nullptr)
    {
        depth = m_Bound.depth->storeAction == kStoreActionDiscard || m_Bound.depthStoreAction == kStoreActionDiscard;
        m_Bound.depth->storeAction = 0;
        m_Bound.depthStoreAction = 0;
    }
    if (depth || any)
        InvalidateIfSupported(mask, depth, GetRenderTargetCapsGLES().separateStencilInvalidate);
}

void FramebufferManagerGLES::DiscardDepthStencil(bool onlyDefault, bool separateStencil)
{
    if (!GetRenderTargetCapsGLES().invalidateFramebuffer)
        return;
    // Two handles named 0 both mean the window, even when the contexts they carry differ.
    if (onlyDefault && !(m_BoundFramebuffer == m_DefaultFramebuffer || (m_BoundFramebuffer.name == 0 && m_DefaultFramebuffer.name == 0)))
        return;
    InvalidateAttachments(nullptr, true, separateStencil);
}

TextureBlitter& FramebufferManagerGLES::GetBlitter(GfxDeviceGLES& device)
{
    // Keep alpha, no sRGB conversion.
    (void)m_Blitter.Init(device, 1, 0);
    return m_Blitter;
}

// One object serves both integer kinds, so the references returned for kinds 1 and 2 are the same
// blitter.
TextureBlitter& FramebufferManagerGLES::GetIntegerBlitter(GfxDeviceGLES& device, int32_t integerKind)
{
    (void)m_IntegerBlitter.InitInteger(device, integerKind);
    return m_IntegerBlitter;
}
