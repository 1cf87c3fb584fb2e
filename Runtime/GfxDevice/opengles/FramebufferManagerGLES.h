#pragma once
// The render-target state of one GL context: what the engine asked to render into (requested),
// what GL has bound, and the window's back buffer. Binding is deferred: SetRenderTargets only
// records the request; ApplyPendingRenderTargets binds it, with the viewport and scissor, before
// anything touches the target. Used only on the thread that owns the device, its context current.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLHandles.h"

class GLFunctionsGLES;
class GfxDeviceGLES;
struct GLContextState;

enum RenderTargetSetupKind : int32_t
{
    kSetupBackBuffer = 0,
    kSetupRequested = 1,
    kSetupBound = 2,
};

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(GLFunctionsGLES& api, GLContextState& owner);

    FramebufferHandleGLES SetRenderTargets(const RenderSurfaceSetup& setup);
    FramebufferHandleGLES SetRenderTargetsOfKind(RenderTargetSetupKind kind, bool forceDontCare);
    void BindSetup(int32_t kind);
    void ApplyPendingRenderTargets(GfxDeviceGLES& device);
    void Clear(GfxDeviceGLES& device, uint32_t clearFlags, const float* color, float depth, uint32_t stencil);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void ApplyViewport();
    void ApplyScissor();
    void InvalidateState();
    // Points the device's back-buffer surfaces at this context's and re-validates the bindings.
    void OnContextActivated(RenderSurfaceBase** backBufferColor, RenderSurfaceBase** backBufferDepth);
    void Revalidate();

    FramebufferHandleGLES GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    FramebufferHandleGLES GetRequestedFramebuffer() const { return m_RequestedFramebuffer; }
    FramebufferHandleGLES GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    const RenderSurfaceSetup& GetRequestedSetup() const { return m_Requested; }
    const RenderSurfaceSetup& GetBoundSetup() const { return m_Bound; }
    bool IsPending() const { return m_Pending; }
    RenderSurfaceBase& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceBase& GetBackBufferDepth() { return m_BackBufferDepth; }

private:
    void InitBackBuffer();

    RenderSurfaceSetup m_BackBufferSetup;
    RenderSurfaceSetup m_Bound;
    FramebufferHandleGLES m_BoundFramebuffer;
    RectInt m_CachedViewport;
    RectInt m_CachedScissor;
    bool m_BoundValid = false;
    RenderSurfaceSetup m_Requested;
    FramebufferHandleGLES m_RequestedFramebuffer;
    RectInt m_RequestedViewport;
    RectInt m_RequestedScissor;
    bool m_RequestedValid = false;
    bool m_Pending = true;
    GLContextState* m_Owner;
    GLFunctionsGLES* m_Api;
    FramebufferHandleGLES m_DefaultFramebuffer;
    RenderSurfaceBase m_BackBufferColor;
    RenderSurfaceBase m_BackBufferDepth;
};

// One per GL context: the manager and the default vertex array, which contexts cannot share.
struct GLContextState
{
    uint64_t key = 0;  // the window system's GL context
    GLFunctionsGLES* api = nullptr;
    FramebufferManagerGLES* manager = nullptr;
    VertexArrayHandleGLES defaultVertexArray = {0, ~uint64_t(0)};
};

struct GLContextStateEntries;

// The context states by context key, with the current entry cached so that selecting the same
// context again costs a comparison. The first record made is the master's.
class GLContextStateTable
{
public:
    static const uint64_t kMasterKey = 1;

    GLContextStateTable();
    ~GLContextStateTable();
    GLContextStateTable(const GLContextStateTable&) = delete;
    GLContextStateTable& operator=(const GLContextStateTable&) = delete;

    // Makes the state of that context current (creating it on first use) and resets the wrapper's
    // mirror for it. Key 1 stands for the master.
    GLContextState& Select(GLFunctionsGLES& api, GfxDeviceGLES& device, uint64_t key);
    FramebufferManagerGLES& GetFramebufferManager() { return *m_Current->manager; }
    GLContextState* GetCurrent() { return m_Current; }
    VertexArrayHandleGLES GetDefaultVertexArray();
    FramebufferHandleGLES GetDefaultFramebuffer();
    void ResetAll();
    void Remove(uint64_t key);
    void Clear();
    int32_t Count() const;

private:
    GLContextStateEntries* m_Entries;
    uint64_t m_CurrentKey;
    GLContextState* m_Current = nullptr;
    uint64_t m_MasterKey;
    GLContextState* m_Master = nullptr;
};
