#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint8_t kLoadActionDontCare = 2;

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool IsPlaceholderSurface(const RenderSurfaceBase* surface)
{
    return surface == nullptr || (surface->flags & kSurfaceCreateNeverUsed) != 0;
}
}

FramebufferManagerGLES::FramebufferManagerGLES(GLFunctionsGLES& api, GLContextState& owner)
    : m_Owner(&owner), m_Api(&api)
{
    memset(&m_BackBufferColor, 0, sizeof(m_BackBufferColor));
    memset(&m_BackBufferDepth, 0, sizeof(m_BackBufferDepth));
    m_BackBufferColor.colorSurface = true;
    m_BackBufferColor.backBuffer = true;
    m_BackBufferDepth.backBuffer = true;
    m_DefaultFramebuffer = FramebufferHandleGLES{0, owner.key};
    m_BoundFramebuffer = FramebufferHandleGLES{0, kAnyContext};
    m_RequestedFramebuffer = FramebufferHandleGLES{0, kAnyContext};
    m_BackBufferSetup.color[0] = &m_BackBufferColor;
    m_BackBufferSetup.depth = &m_BackBufferDepth;
    m_BackBufferSetup.colorCount = 1;
    m_BackBufferSetup.cubemapFace = -1;
    m_BackBufferSetup.depthSlice = 0;
    m_Bound = m_BackBufferSetup;
    m_Requested = m_BackBufferSetup;
}

void FramebufferManagerGLES::InitBackBuffer()
{
    m_DefaultFramebuffer = FramebufferHandleGLES{0, m_Owner->key};
}

FramebufferHandleGLES FramebufferManagerGLES::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    m_Requested = setup;
    m_RequestedValid = true;
    if (setup.color[0] != nullptr && setup.color[0]->backBuffer)
        m_Requested.color[0] = &m_BackBufferColor;
    if (setup.depth != nullptr && setup.depth->backBuffer)
        m_Requested.depth = &m_BackBufferDepth;
    m_Pending = true;
    RectInt full;
    if (m_Requested.color[0] != nullptr)
    {
        full.width = m_Requested.color[0]->width;
        full.height = m_Requested.color[0]->height;
    }
    m_RequestedViewport = full;
    m_RequestedScissor = full;
    // Only the window's framebuffer exists on this road; framebuffer objects of render textures
    // come from the framebuffer cache.
    m_RequestedFramebuffer = m_DefaultFramebuffer;
    return m_RequestedFramebuffer;
}

FramebufferHandleGLES FramebufferManagerGLES::SetRenderTargetsOfKind(RenderTargetSetupKind kind, bool forceDontCare)
{
    RenderSurfaceSetup setup = kind == kSetupBackBuffer ? m_BackBufferSetup : (kind == kSetupRequested ? m_Requested : m_Bound);
    if (forceDontCare)
    {
        setup.colorLoadAction[0] = kLoadActionDontCare;
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kLoadActionDontCare;
        setup.depthLoadAction = kLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kLoadActionDontCare;
    }
    return SetRenderTargets(setup);
}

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
    (void)device;
    if (!m_Pending)
        return;
    BindSetup(kSetupRequested);
    if (m_Bound.depth != nullptr)
        m_Bound.depth->loadAction = 0;
    for (int32_t i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (m_Bound.color[i] != nullptr)
            m_Bound.color[i]->loadAction = 0;
    }
    m_Pending = false;
}

void FramebufferManagerGLES::Clear(GfxDeviceGLES& device, uint32_t clearFlags, const float* color, float depth, uint32_t stencil)
{
    ApplyPendingRenderTargets(device);
    const bool clearColor = (clearFlags & kClearColor) != 0 && !IsPlaceholderSurface(m_Bound.color[0]);
    const bool hasDepth = !IsPlaceholderSurface(m_Bound.depth);
    const bool clearDepth = (clearFlags & kClearDepth) != 0 && hasDepth;
    // Stencil of a render texture depends on its depth format, which the back-buffer road does not
    // know: only the window's depth buffer is taken to have stencil here.
    const bool clearStencil = (clearFlags & kClearStencil) != 0 && hasDepth && m_Bound.depth->backBuffer;
    device.ClearWithStates(color, depth, stencil, clearColor, clearStencil, clearDepth);
}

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

void FramebufferManagerGLES::InvalidateState()
{
    m_Pending = true;
    m_BoundFramebuffer = m_Api->GetFramebufferBinding(0);
    m_CachedViewport = RectInt();
    m_CachedScissor = RectInt();
}

void FramebufferManagerGLES::OnContextActivated(RenderSurfaceBase** backBufferColor, RenderSurfaceBase** backBufferDepth)
{
    InitBackBuffer();
    *backBufferColor = &m_BackBufferColor;
    *backBufferDepth = &m_BackBufferDepth;
    m_Pending = true;
    m_BoundFramebuffer = m_Api->GetFramebufferBinding(0);
    m_CachedViewport = RectInt();
    m_CachedScissor = RectInt();
    Revalidate();
}

void FramebufferManagerGLES::Revalidate()
{
    if (!m_BoundValid)
    {
        if (m_RequestedValid)
            BindSetup(kSetupRequested);
        else
        {
            BindSetup(kSetupBackBuffer);
            SetRenderTargets(m_BackBufferSetup);
        }
    }
    else if (!m_RequestedValid)
        SetRenderTargets(m_BackBufferSetup);
}
