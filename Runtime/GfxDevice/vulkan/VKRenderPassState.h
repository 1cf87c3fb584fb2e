#pragma once
// The engine sets render targets and clears them long before it knows which draws follow;
// Vulkan wants the load and store operations fixed when a pass begins. The render-pass state
// bridges the two: setting a setup only records it and marks a begin as pending; a clear that
// covers the whole target while the begin is pending becomes CLEAR load operations; the pass is
// begun at the first draw (or when pending clear work must run) and ended when the targets change
// or the frame ends, with the store operations decided then.
//
// One per device command context (the main device and each worker device), used only by the
// thread recording that context. Rendering is recorded in secondary command buffers opened for
// the pass; the pass's begin and end go into the deferred stream.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"

class VKCommandBuffer;
class VKImage;

// Clear flags as the interface gives them.
const uint32_t kVKClearColor = 1;
const uint32_t kVKClearDepth = 2;
const uint32_t kVKClearStencil = 4;

// Colour store modes of End for multisampled attachments: stored, resolved by the pass itself, or
// resolved after it; and the depth store action whose bit 0 discards depth.
const int32_t kVKStoreColor = 1;
const int32_t kVKResolveInPass = 2;
const int32_t kVKResolveAfterPass = 3;
const int32_t kVKDiscardDepth = 3;

// What graphics jobs need of the pass the main device records in: each job continues it in its
// own secondary, and the main device continues it after them.
struct VKRenderPassSnapshot
{
    bool insidePass = false;
    bool targetsBound = false;
    FramebufferBinding framebuffer = {};
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkRenderPass compatibleRenderPass = VK_NULL_HANDLE;
    RenderPassDescription description = {};
    uint32_t clearFlags = 0;
    RenderPassSetup setup;
    int32_t slice = -1;
    int32_t frameImageIndex = -1;
};

class VKRenderPassState
{
public:
    VKRenderPassState(FramebufferCache& framebuffers, VKRenderPassCache& passes);
    VKRenderPassState(const VKRenderPassState&) = delete;
    VKRenderPassState& operator=(const VKRenderPassState&) = delete;

    // The same setup again (only actions or clear values differ) changes nothing; another one
    // first begins a pending pass that has clear work, so that its clears happen.
    void SetRenderPassSetup(VKCommandBuffer& cmd, const RenderPassSetup& setup);
    void SetAllLoadActions(int32_t slice, int32_t loadAction);
    void SetBeginPending(int32_t slice);
    bool HasPendingClearWork() const;
    // A clear of the whole first attachment while the begin is pending becomes load operations.
    bool TryFoldClear(uint32_t flags, const float color[4], uint32_t stencil, float depth, const RectInt& viewport);
    // Inside a bound pass: vkCmdClearAttachments over the viewport clipped to the render area.
    bool RecordClear(VKCommandBuffer& cmd, uint32_t flags, const float color[4], uint32_t stencil, float depth, const RectInt& viewport);
    // Ends the current pass when inside, closes the open secondary, begins the pending pass.
    void BeginNow(VKCommandBuffer& cmd);
    void End(VKCommandBuffer& cmd, bool applyStoreActions, const int32_t* depthStoreAction, int32_t colorStoreAction);
    void FlushAndEnd(VKCommandBuffer& cmd, bool doNotBeginForClears, bool applyStoreActions, int32_t depthStoreAction, int32_t colorStoreAction);
    // Ends without storing what the pass rendered and without beginning a pending pass for its clears.
    void EndDiscarding(VKCommandBuffer& cmd);
    // Before a resolve of kind 1 or 3: a pass that resolves in a subpass, or one without a colour
    // store whose depth is resolved later, has nothing left to store and ends discarding; any
    // other ends as FlushAndEnd with the store actions.
    void EndForResolve(VKCommandBuffer& cmd, bool applyStoreActions, int32_t colorStoreAction, int32_t kind);
    // Inside a pass: closes the open secondary and opens the next one at the subpass.
    void NextSecondaryCommandBuffer(VKCommandBuffer& cmd, uint32_t subpass);
    // Mips made from mip 0: at once outside a pass, else once when the pass ends (an image listed
    // twice is made once). Images with one mip are ignored.
    void AddImageNeedingMips(VKCommandBuffer& cmd, VKImage* image);
    void GenerateListedMips(VKCommandBuffer& cmd);

    // The back buffer of the frame with the swap-chain image index, every load action loadMode.
    void StartFrameTarget(const RenderPassSetup& backBuffer, int32_t imageIndex, int32_t loadMode, VKCommandBuffer& cmd);
    void ForgetFrameTarget() { m_FrameImageIndex = -1; }
    int32_t GetFrameImageIndex() const { return m_FrameImageIndex; }

    // Graphics jobs: the state copies itself into a snapshot; a worker's state takes it and opens
    // the job's command buffer inside the pass (when there is one) at the subpass; the main
    // device's state continues the same pass in a fresh command buffer after the jobs. Neither
    // begins nor ends a pass: the main device's stream began it and will end it.
    void Snapshot(VKRenderPassSnapshot& destination) const;
    void InitForJob(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass);
    void ContinueAfterJobs(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass);
    // As InitForJob, then every attachment loads what is there and no clear is counted: the
    // restored pass continues contents rendered before it.
    void RestoreWithLoads(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass);

    // Same surfaces, targets and subpasses: load and store actions and clear values do not count.
    bool IsSameSetup(const RenderPassSetup& setup) const { return SameSetup(setup); }
    bool IsBeginPending() const { return m_BeginPending; }
    bool IsInsidePass() const { return m_InsidePass; }
    bool AreTargetsBound() const { return m_TargetsBound; }
    const RenderPassSetup& GetSetup() const { return m_Setup; }
    const RenderPassDescription& GetDescription() const { return m_Description; }
    const FramebufferBinding& GetFramebuffer() const { return m_Framebuffer; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    VkRenderPass GetCompatibleRenderPass() const { return m_CompatibleRenderPass; }
    uint32_t GetCurrentClearFlags() const { return m_ClearFlags; }
    const VkClearValue* GetClearValues() const { return m_ClearValues; }
    uint32_t GetClearValueCount() const { return m_ClearValueCount; }

private:
    bool SameSetup(const RenderPassSetup& setup) const;
    void ResetPendingClear();
    void Begin(VKCommandBuffer& cmd);
    bool FirstAttachmentCovered(const RectInt& viewport) const;
    void ListForMips(VKImage* image);
    void TakeSnapshot(const VKRenderPassSnapshot& snapshot);
    void OpenInsidePass(VKCommandBuffer& cmd, uint32_t subpass);

    bool m_BeginPending = true;
    bool m_TargetsBound = false;
    bool m_InsidePass = false;
    FramebufferBinding m_Framebuffer;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkRenderPass m_CompatibleRenderPass = VK_NULL_HANDLE;
    RenderPassDescription m_Description;
    uint32_t m_ClearFlags = 0;
    float m_ClearColor[4] = {};
    float m_ClearDepth = 0.0f;
    uint32_t m_ClearStencil = 0;
    VkClearValue m_ClearValues[kVKMaxRenderPassAttachments];
    uint32_t m_ClearValueCount = 0;
    // bit 0: load actions set for every attachment; bit 1: a folded clear is pending.
    uint32_t m_StateBits = 0;
    uint32_t m_PendingFlags = 0;
    float m_PendingColor[4] = {};
    float m_PendingDepth = 0.0f;   // stored as 1 - depth (reversed depth)
    uint32_t m_PendingStencil = 0;
    bool m_PendingInUse = false;
    RenderPassSetup m_Setup;
    // Colour images of the pass whose mips are made when it ends.
    dynamic_array<VKImage*> m_MipImages;
    FramebufferCache& m_Framebuffers;
    VKRenderPassCache& m_Passes;
    int32_t m_Slice = -1;
    int32_t m_FrameImageIndex = -1;
};
