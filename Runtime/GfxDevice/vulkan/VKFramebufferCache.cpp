/*
 * Finds or creates the VkFramebuffer for a render pass and a set of attachment views, keeping each
 * one for reuse. GetFramebuffer turns surface requests into attachment references, builds a key
 * from their views, size and layer count, and looks it up; ReleaseBinding later finishes those
 * references. The map holds raw view handles, so RemoveFramebuffersUsingView has to be called when
 * a view goes away. Lookups, removals and counting share the map under m_Mutex, while a binding
 * belongs to its caller.
 */
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

// Gives the map a strict order by comparing field by field, with handles compared as integers. Two
// keys are the same entry only if every compared field matches.
bool FramebufferKeyLess::operator()(const FramebufferKey& a, const FramebufferKey& b) const
{
    if (a.attachmentCount != b.attachmentCount)
        return a.attachmentCount < b.attachmentCount;
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    if (a.renderPass != b.renderPass)
        return uint64_t(a.renderPass) < uint64_t(b.renderPass);
    // The counts are equal by now, so one bound serves both keys. View slots past it are not
    // compared.
    const uint32_t used = a.attachmentCount < kVKMaxRenderPassAttachments ? a.attachmentCount : kVKMaxRenderPassAttachments;
    for (uint32_t i = 0; i < used; ++i)
        if (a.views[i] != b.views[i])
            return uint64_t(a.views[i]) < uint64_t(b.views[i]);
    return a.layers < b.layers;
}

// Takes no lock, so no other thread may still be using the cache, and the GPU must be done with
// the framebuffers.
FramebufferCache::~FramebufferCache()
{
    for (const auto& entry : m_Entries)
        if (entry.second != VK_NULL_HANDLE)
            vkDestroyFramebuffer(m_Device, entry.second, nullptr);
}

// Only resets the fields. Finishing the attachments is left to ReleaseBinding, so a filled binding
// should be released before it is passed to GetFramebuffer again.
void FramebufferCache::ClearBinding(FramebufferBinding& binding)
{
    binding.framebuffer = VK_NULL_HANDLE;
    binding.width = binding.height = 0;
    for (VKAttachmentReference& reference : binding.attachments)
        ClearAttachmentReference(reference);
    binding.attachmentCount = 0;
}

void FramebufferCache::GetFramebuffer(FramebufferBinding& out, VKCommandBuffer& cmd, const FramebufferAttachmentRequest* attachments,
    uint32_t count, VkRenderPass renderPass, int32_t imageIndex)
{
    ClearBinding(out);
    FramebufferKey key;
    // Also sets the attachment count to 0, from which both loops below count up.
    std::memset(&key, 0, sizeof(key));
    key.renderPass = renderPass;
    if (count > 0 && attachments[0].surface != nullptr)
    {
        // A mip outside 1 to 31 is treated as 0, which keeps the shift within the 32-bit width.
        // The first attachment alone sets the size: 1920x1080 at mip 2 gives 480x270.
        const int32_t mip = attachments[0].mip > 0 && attachments[0].mip < 32 ? attachments[0].mip : 0;
        key.width = uint32_t(attachments[0].surface->width) >> mip;
        key.height = uint32_t(attachments[0].surface->height) >> mip;
    }
    for (uint32_t i = 0; i < count && key.attachmentCount < kVKMaxRenderPassAttachments; ++i)
    {
        const FramebufferAttachmentRequest& request = attachments[i];
        // The slot follows the number of views found, not the request index. If the second of
        // three requests has no view, the third takes slot 1.
        VKAttachmentReference& reference = out.attachments[key.attachmentCount];
        if (request.surface != nullptr)
            MakeAttachmentReference(reference, *request.surface, cmd, request.mip, request.slice, imageIndex, request.face);
        if (reference.view == VK_NULL_HANDLE)
        {
            LogMessageOnce("Missing Vulkan framebuffer attachment image?", kLogError, 0);
            // The count has not moved, so the next request reuses this slot and needs it empty.
            ClearAttachmentReference(reference);
            continue;
        }
        key.views[key.attachmentCount++] = reference.view;
    }
    // Store actions 1 and 2 resolve; the resolve targets follow the attachments, as in the description.
    for (uint32_t i = 0; i < count && key.attachmentCount < kVKMaxRenderPassAttachments; ++i)
    {
        const FramebufferAttachmentRequest& request = attachments[i];
        if (request.surface == nullptr || !SurfaceResolvesInRenderPass(*request.surface) || (request.storeAction != 1 && request.storeAction != 2))
            continue;
        // Resolve views continue in the same array: two colour attachments that both resolve fill
        // slots 0 and 1 with their own views and 2 and 3 with the targets.
        VKAttachmentReference& reference = out.attachments[key.attachmentCount];
        MakeResolveAttachmentReference(reference, *request.surface, cmd, request.mip, request.slice, imageIndex, request.face);
        if (reference.view == VK_NULL_HANDLE)
        {
            LogMessageOnce("Missing Vulkan framebuffer attachment resolve image?", kLogError, 0);
            ClearAttachmentReference(reference);
            continue;
        }
        key.views[key.attachmentCount++] = reference.view;
    }
    // Slice -1 on the first attachment binds all its layers; a specific slice gives one layer.
    key.layers = count > 0 && attachments[0].slice == -1 && attachments[0].surface != nullptr ? GetSurfaceLayerCount(*attachments[0].surface) : 1;

    // No pass or nothing to render into: there is no framebuffer to make.
    if (renderPass == VK_NULL_HANDLE || key.attachmentCount == 0 || key.width == 0 || key.height == 0)
        return;
    // The lock is held through creation, so two threads asking for the same key cannot both create
    // a framebuffer, and the reference into the map stays valid while it is used.
    m_Mutex.Lock();
    // A key not seen before is inserted with a null handle, which is what the next test takes as
    // still to be created.
    VkFramebuffer& framebuffer = m_Entries[key];
    if (framebuffer == VK_NULL_HANDLE)
    {
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass;
        info.attachmentCount = key.attachmentCount;
        info.pAttachments = key.views;
        info.width = key.width;
        info.height = key.height;
        info.layers = key.layers;
        // A refusal leaves the entry null, so the next lookup tries again.
        if (VK_REPORT_FAILURE(vkCreateFramebuffer(m_Device, &info, nullptr, &framebuffer)) != VK_SUCCESS)
            framebuffer = VK_NULL_HANDLE;
    }
    // After a failed creation the size and count are still filled in, so ReleaseBinding can finish
    // the attachments; only the null framebuffer shows the failure.
    out.framebuffer = framebuffer;
    out.width = key.width;
    out.height = key.height;
    out.attachmentCount = key.attachmentCount;
    m_Mutex.Unlock();
}

void FramebufferCache::ReleaseBinding(VKCommandBuffer& cmd, FramebufferBinding& binding)
{
    // The count bounds this loop, so the binding is cleared only afterwards.
    for (uint32_t i = 0; i < binding.attachmentCount && i < kVKMaxRenderPassAttachments; ++i)
        FinishAttachmentReference(binding.attachments[i], cmd);
    ClearBinding(binding);
}

bool FramebufferCache::BindingHasFlaggedAttachment(const FramebufferBinding& binding)
{
    for (uint32_t i = 0; i < binding.attachmentCount && i < kVKMaxRenderPassAttachments; ++i)
        if (binding.attachments[i].flag != 0)
            return true;
    return false;
}

// Destroys at once, without deferral, so the GPU must have finished with these framebuffers.
// Resolve targets are matched too, since their views are part of the key.
void FramebufferCache::RemoveFramebuffersUsingView(VkImageView view)
{
    m_Mutex.Lock();
    for (Map::iterator it = m_Entries.begin(); it != m_Entries.end();)
    {
        bool uses = false;
        for (uint32_t i = 0; i < it->first.attachmentCount && i < kVKMaxRenderPassAttachments; ++i)
            uses = uses || it->first.views[i] == view;
        if (!uses)
        {
            ++it;
            continue;
        }
        if (it->second != VK_NULL_HANDLE)
            vkDestroyFramebuffer(m_Device, it->second, nullptr);
        // Erasing returns the next entry, which is why the loop header has no increment.
        it = m_Entries.erase(it);
    }
    m_Mutex.Unlock();
}

// Entries whose creation failed are counted as well, since they stay in the map with a null
// handle.
size_t FramebufferCache::GetCount()
{
    m_Mutex.Lock();
    const size_t count = m_Entries.size();
    m_Mutex.Unlock();
    return count;
}
