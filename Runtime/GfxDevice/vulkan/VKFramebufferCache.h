#pragma once
// One VkFramebuffer for every combination of render pass, attachment views, size and layers that
// a pass is begun with, made once and handed out again. Shared by the main device and its worker
// devices; the image code tells it when a view goes, and the framebuffers using it are destroyed.
//
// Threads: lookups and removals take the lock, so several devices may begin passes at once.
// Destruction runs when no other thread uses the device.
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

struct FramebufferKey
{
    uint32_t attachmentCount;
    uint32_t width;
    uint32_t height;
    VkRenderPass renderPass;
    VkImageView views[kVKMaxRenderPassAttachments];   // slots past the count stay zero
    uint32_t layers;
};

struct FramebufferKeyLess
{
    // Attachment count, width, height, render pass, the used views in order, then layers.
    bool operator()(const FramebufferKey& a, const FramebufferKey& b) const;
};

struct FramebufferBinding
{
    VkFramebuffer framebuffer;
    uint32_t width;
    uint32_t height;
    VKAttachmentReference attachments[kVKMaxRenderPassAttachments];
    uint32_t attachmentCount;
};

// What the render-pass state asks a framebuffer for: one record per attachment of the setup.
struct FramebufferAttachmentRequest
{
    const VKRenderSurface* surface;
    int32_t mip;
    int32_t slice;   // -1: all slices
    int32_t face;
    int32_t storeAction;
};

class FramebufferCache
{
public:
    explicit FramebufferCache(VkDevice device) : m_Device(device) {}
    ~FramebufferCache();
    FramebufferCache(const FramebufferCache&) = delete;
    FramebufferCache& operator=(const FramebufferCache&) = delete;

    // Fills the binding; its framebuffer is null (with the failure reported) when Vulkan refused
    // it, and the caller then skips the pass. An attachment without a view is left out, logged once.
    void GetFramebuffer(FramebufferBinding& out, VKCommandBuffer& cmd, const FramebufferAttachmentRequest* attachments,
        uint32_t count, VkRenderPass renderPass, int32_t imageIndex);
    // Switches the binding's images back and empties it.
    void ReleaseBinding(VKCommandBuffer& cmd, FramebufferBinding& binding);
    static bool BindingHasFlaggedAttachment(const FramebufferBinding& binding);
    static void ClearBinding(FramebufferBinding& binding);
    // Destroys and forgets every framebuffer whose key uses the view.
    void RemoveFramebuffersUsingView(VkImageView view);

    size_t GetCount();

private:
    typedef std::map<FramebufferKey, VkFramebuffer, FramebufferKeyLess,
        stl_allocator<std::pair<const FramebufferKey, VkFramebuffer>, kMemGfxDevice>> Map;
    VkDevice m_Device;
    Map m_Entries;
    Mutex m_Mutex;
};
