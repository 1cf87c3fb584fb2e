#pragma once
// The render context a scriptable pipeline receives for one render call: the script's drawing
// calls append commands to it, and Submit runs them in recording order (then clears them).
//
// Payloads come from 32 KB pages; a Submit rewinds the recording to the first page and keeps every
// page and array for the next recording, and the destruction frees them. The DrawRenderers and
// DrawShadows records live in their own arrays, addressed by index. The context
// owns every cull made during its render call and destroys them with itself.
//
// Scripts never hold the context's address: they get a handle from a generation-checked table,
// released when the context is destroyed, so a handle kept past the render call (or a forged
// one) is refused.
//
// Main thread only.
#include <cstdint>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Memory/PageAllocator.h"

class Material;
class RenderTexture;
struct RenderPassSetup;
struct RenderPassTargetIdentifier;
struct RenderSurfaceBase;

class ScriptableRenderContext
{
public:
    // Reserves 128 commands, takes the first payload page and makes the process-wide blit
    // material when it does not exist yet.
    ScriptableRenderContext();
    // Destroys the culls, returns the temporary textures to the pool, releases the command
    // buffers of commands never submitted and frees every page.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // ---- Recording. A refused call records nothing and logs why.
    void DrawRenderers(const DrawRenderersRecord& settings);
    void DrawRenderersWithState(const DrawRenderersRecord& settings, const RenderStateBlock& state);
    // count must lie within 0..the array's length (the binding checks it against the array).
    void DrawRenderersWithStateMap(const DrawRenderersRecord& settings, const RenderStateMapping* mappings, int32_t count);
    void DrawShadows(const DrawShadowsSettings& settings);
    // Takes one reference on the buffer, dropped after the Submit that runs it.
    void ExecuteCommandBuffer(RenderingCommandBuffer& buffer);
    void SetupCameraProperties(int32_t cameraInstanceID);
    void DrawSkybox(int32_t cameraInstanceID);
    // More than 8 colour attachments is refused.
    bool BeginRenderPass(int32_t width, int32_t height, int32_t samples, RenderPassAttachment* const* colors, int32_t colorCount,
                         RenderPassAttachment* depth);
    // More than 8 colour or 8 input attachments is refused.
    bool BeginSubPass(RenderPassAttachment* const* colors, int32_t colorCount, RenderPassAttachment* const* inputs, int32_t inputCount,
                      bool readOnlyDepth);
    void EndRenderPass();
    // For tests and tools: a command of any kind with an empty payload.
    void AppendRawCommand(int32_t kind);

    // Runs every command recorded since the last Submit, then clears the recording.
    void Submit();
    // Empties the commands and both record arrays and starts the payloads again on the first page;
    // their storage and the pages are kept for the next recording.
    void ResetCommands();

    // ---- The culling made during the render call.
    void SetCullCallback(void* callback, void* userData)
    {
        m_CullCallback = callback;
        m_CullCallbackData = userData;
    }
    void* GetCullCallback() const { return m_CullCallback; }
    void* GetCullCallbackData() const { return m_CullCallbackData; }
    CullResultsOwnerList& GetCullResults() { return m_CullResults; }

    // ---- The script's handle, valid while the context lives.
    ScriptHandle GetScriptHandle() const { return m_ScriptHandle; }

    // Read access for the replay and tests.
    const dynamic_array<RenderLoopCommand>& GetCommands() const { return m_Commands; }
    const dynamic_array<DrawRenderersRecord>& GetRendererDraws() const { return m_RendererDraws; }
    const dynamic_array<DrawShadowsSettings>& GetShadowDraws() const { return m_ShadowDraws; }
    TempRTList& GetTemporaryRenderTextures() { return m_TempRTs; }
    int32_t GetPayloadPageCount() const { return m_Pages.GetPageCount(); }
    bool IsInsideRenderPass() const { return m_InsideRenderPass; }

private:
    // Appends a command with a payload of the size carved from the pages; null when no room can
    // be had.
    void* AllocatePayload(int32_t kind, uint32_t size);
    // Appends a command whose payload is a copy of the value.
    template<class T>
    void RecordValue(int32_t kind, const T& value);
    template<class T>
    [[gnu::noinline]] void RecordValueAfterGrowth(int32_t kind, T value);
    [[gnu::noinline]] void* AllocatePayloadAfterGrowth(int32_t kind, uint32_t size);
    // Moves the payload cursor to the next kept page, or to a new one when all are in use.
    void BeginPayloadPage();
    void AppendRendererDraw(const DrawRenderersRecord& settings, dynamic_array<RenderStateMapping>* overrides);
    void ReleaseUnsubmittedCommandBuffers();
    void ReplayCommand(const RenderLoopCommand& command, dynamic_array<RenderingCommandBuffer*>& executed);

    // ---- Render passes at replay (ScriptableRenderContextPasses.cpp).
    // Builds the device pass of the BeginRenderPass command at the position, with the subpasses of
    // the commands up to its EndRenderPass. A pass whose attachments cannot be resolved or do not
    // match its size is not begun, and its subpass and end commands are then ignored.
    void ExecuteBeginRenderPass(size_t position);
    // Copies the back-buffer substitutes to the screen (the colour with the depth through the blit
    // material when both exist), then returns them and the transient surfaces of the current pass
    // to the temporary texture pool.
    void ReleasePassSurfaces();
    // Returns the substitutes and transient surfaces to the pool without copying anything.
    void ReturnPassSurfaces();
    // On devices without native render passes, replaces the back-buffer surfaces that cannot take
    // part in the pass with pool textures of the pass size. The candidates are list positions (-1:
    // none) of back-buffer surfaces the subpasses read. False (logged) when no texture is to be had.
    bool SubstituteBackBuffers(RenderPassSetup& setup, int32_t colorCandidate, int32_t depthCandidate, const BeginRenderPassPayload& payload);
    // The surface an attachment's target names, or null (logged once per distinct message).
    RenderSurfaceBase* ResolveRenderTargetIdentifier(const RenderPassTargetIdentifier& identifier);
    // A pool texture of the pass's size and samples for an attachment without target; null when
    // the size lies outside 1..the largest render texture, the sample count is not 1, 2, 4 or 8,
    // or the pool has none.
    RenderTexture* GetTransientSurface(int32_t width, int32_t height, int32_t samples, int32_t format);
    // A pool texture for a pass, with the size and sample checks of GetTransientSurface.
    static RenderTexture* TakePassTexture(int32_t width, int32_t height, int32_t samples, int32_t colorFormat, int32_t depthBuffer);

    PageAllocator m_Pages;
    // The free part of the current payload page (both null when no page could be had). Kept as
    // two pointers so that a recording call carves with one compare and one store.
    char* m_PayloadCursor = nullptr;
    char* m_PayloadEnd = nullptr;
    // Every page taken, in order; the cursor stands in page m_NextPayloadPage - 1.
    dynamic_array<char*> m_PayloadPages;
    size_t m_NextPayloadPage = 0;
    dynamic_array<RenderLoopCommand> m_Commands;
    TempRTList m_TempRTs;
    dynamic_array<RenderTexture*> m_TransientSurfaces;
    RenderTexture* m_ColorBackBufferSubstitute = nullptr;
    RenderTexture* m_DepthBackBufferSubstitute = nullptr;
    void* m_CullCallback = nullptr;
    void* m_CullCallbackData = nullptr;
    bool m_FirstSubPassPending = false;
    bool m_InsideRenderPass = false;
    dynamic_array<DrawShadowsSettings> m_ShadowDraws;
    dynamic_array<DrawRenderersRecord> m_RendererDraws;
    CullResultsOwnerList m_CullResults;
    ScriptHandle m_ScriptHandle = kNullScriptHandle;
};

// The context a script's handle names; null for handle 0, and null with one logged error for a
// stale or forged handle.
ScriptableRenderContext* ResolveRenderContextHandle(ScriptHandle handle, ScriptHandleStatus& status);

// The blit material the back-buffer resolve of render passes uses; null while its shader is
// missing.
Material* GetRenderContextBlitMaterial();

// The message of a stale render context handle.
extern const char* const kStaleRenderContextMessage;
