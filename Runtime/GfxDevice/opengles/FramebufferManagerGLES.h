#pragma once
// The render-target state of one GL context: what the engine asked to render into (requested),
// what GL has bound, and the window's back buffer. Binding is deferred: SetRenderTargets only
// records the request; ApplyPendingRenderTargets binds it, with the viewport and scissor, before
// anything touches the target. Used only on the thread that owns the device, its context current.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLHandles.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

class GLFunctionsGLES;
class GfxDeviceGLES;
class ImageReference;
struct GLContextState;
class GLContextStateTable;
struct FramebufferKey;
struct FramebufferCacheEntries;

// The window's current size; false when it is not known (the back-buffer surfaces keep theirs).
typedef bool (*BackBufferSizeQueryGLES)(int32_t& width, int32_t& height);
// Installed by whoever owns the window (the screen manager); null removes it.
void SetBackBufferSizeQueryGLES(BackBufferSizeQueryGLES query);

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
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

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

    // Load and store actions become invalidation (or clears) on the bound framebuffer.
    void InvalidateAttachments(const bool* colorMask, bool depth, bool separateStencil);
    void InvalidateIfSupported(const bool* colorMask, bool depth, bool separateStencil);
    void ApplyStoreActions();
    void DiscardDepthStencil(bool onlyDefault, bool separateStencil);
    // The context's blitter, its program built on first use; the integer one copies pure-integer
    // textures (kind 1 unsigned, 2 signed).
    TextureBlitter& GetBlitter(GfxDeviceGLES& device);
    TextureBlitter& GetIntegerBlitter(GfxDeviceGLES& device, int32_t integerKind);

    // The framebuffer cache (one framebuffer per distinct attachment set of this context).
    FramebufferHandleGLES GetFramebuffer(const RenderSurfaceSetup& setup);
    FramebufferHandleGLES GetColorFramebuffer(RenderSurfaceBase* surface);
    FramebufferHandleGLES GetDepthFramebuffer(RenderSurfaceBase* surface);
    void RegisterFramebuffer(const RenderSurfaceSetup& setup, FramebufferHandleGLES handle);
    void RegisterDefaultFramebuffers();
    void EnsureDefaultFramebuffers();
    void InitBackBuffer(RenderSurfaceBase** color, RenderSurfaceBase** depth, FramebufferHandleGLES handle);
    void SetBackBufferWithFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, FramebufferHandleGLES handle);
    void SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    void PurgeTexture(uint32_t textureId);
    void PurgeRenderbuffer(uint32_t renderbuffer);
    // For a manager whose context is not current: drops the surface from the setups and queues
    // its framebuffers for deletion when the context is current again.
    void ForgetSurface(RenderSurfaceBase* surface);
    void ProcessPurgeQueues();
    // After the context's GL objects are gone.
    void ResetCache();
    // Frees the entries without GL calls (the context is going away).
    void DropCache();
    int32_t CachedFramebufferCount() const;

    // Render surfaces: resolves, grabs, read-backs, discards and destruction.
    void ResolveColor(RenderSurfaceBase* destination, RenderSurfaceBase* source);
    void ResolveColorIfNeeded(RenderSurfaceBase* destination, RenderSurfaceBase* source);
    void ResolveDepth(GfxDeviceGLES& device, RenderSurfaceBase* destination);
    RenderSurfaceGLES* CreateResolvedCopy(GfxDeviceGLES& device, RenderSurfaceBase* source, RenderSurfaceBase* other);
    void GrabIntoTexture(GfxDeviceGLES& device, RenderSurfaceBase* destination, int32_t x, int32_t y, int32_t width, int32_t height);
    // False (logged) when the rectangle leaves nothing of the image to write.
    bool ReadPixels(GfxDeviceGLES& device, ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY);
    void DiscardSurfaceContents(RenderSurfaceBase** surface);
    void DestroySurface(GfxDeviceGLES& device, RenderSurfaceBase* surface, GLContextStateTable* table);
    void UpdateBackBufferSize();

    FramebufferHandleGLES GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    FramebufferHandleGLES GetRequestedFramebuffer() const { return m_RequestedFramebuffer; }
    FramebufferHandleGLES GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    const RenderSurfaceSetup& GetRequestedSetup() const { return m_Requested; }
    const RenderSurfaceSetup& GetBoundSetup() const { return m_Bound; }
    bool IsPending() const { return m_Pending; }
    // Where IsPending reads, for a draw to ask for the line before it gets there.
    const void* PendingFlagAddress() const { return &m_Pending; }
    RenderSurfaceBase& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceBase& GetBackBufferDepth() { return m_BackBufferDepth; }

private:
    void ResetBackBufferSetup();
    void DeleteCacheEntry(const FramebufferKey& key, FramebufferHandleGLES handle);
    template<class Predicate>
    int32_t PurgeWhere(Predicate names, FramebufferHandleGLES* remembered, bool* rememberedDeleted);
    // Deletes the entries naming the surface; true when one of them had the remembered handle.
    bool PurgeSurface(const RenderSurfaceBase& surface, FramebufferHandleGLES remembered);
    static void ResetBackBufferSurface(RenderSurfaceGLES& surface, bool color);

    FramebufferCacheEntries* m_Cache;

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
    TextureBlitter m_Blitter;
    TextureBlitter m_IntegerBlitter;
    FramebufferHandleGLES m_DefaultFramebuffer;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    bool m_DefaultsRegistered = false;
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
    // The current context's manager, kept beside m_Current: every draw asks for it, and the
    // copy spares the load through the state record.
    FramebufferManagerGLES& GetFramebufferManager() { return *m_CurrentManager; }
    GLContextState* GetCurrent() { return m_Current; }
    VertexArrayHandleGLES GetDefaultVertexArray();
    FramebufferHandleGLES GetDefaultFramebuffer();
    void ResetAll();
    // Every context but the current one forgets the surface (it purges when next current).
    void ForgetSurface(RenderSurfaceBase* surface);
    void Remove(uint64_t key);
    void Clear();
    int32_t Count() const;

private:
    void SetCurrent(GLContextState* state);

    GLContextStateEntries* m_Entries;
    uint64_t m_CurrentKey;
    GLContextState* m_Current = nullptr;
    FramebufferManagerGLES* m_CurrentManager = nullptr;  // m_Current's manager, null with it
    uint64_t m_MasterKey;
    GLContextState* m_Master = nullptr;
};
