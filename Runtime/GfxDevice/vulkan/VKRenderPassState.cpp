/*
 * Decides when a Vulkan render pass begins and ends and with which load and store operations, and
 * keeps a secondary command buffer open for its draws. A new setup is copied into m_Setup and
 * waits; a clear is either folded into that waiting begin or recorded inside the running pass.
 * Begin turns the setup and the folded clear into a render pass, framebuffer and clear values. End
 * works from the m_Description and m_Framebuffer that Begin left, since m_Setup may already
 * describe the next pass. Targets must be set before load actions or folds, because a new setup
 * wipes both.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"

namespace
{
// The sizes are compared first, so the loops below can index both lists with one counter. Order
// counts: the same attachments in other slots make a different subpass.
bool SameSubPass(const SubPassDesc& a, const SubPassDesc& b)
{
    if (a.readOnlyDepth != b.readOnlyDepth || a.inputs.size() != b.inputs.size() || a.colorAttachments.size() != b.colorAttachments.size())
        return false;
    for (size_t i = 0; i < a.inputs.size(); ++i)
        if (a.inputs[i] != b.inputs[i])
            return false;
    for (size_t i = 0; i < a.colorAttachments.size(); ++i)
        if (a.colorAttachments[i] != b.colorAttachments[i])
            return false;
    return true;
}

// False for a null surface as well as for the depth attachment, so a caller that got true may
// dereference the surface.
bool AttachmentIsColor(const RenderPassSetup& setup, size_t index)
{
    const RenderSurfaceBase* surface = setup.attachments[index].surface;
    return int32_t(index) != setup.depthAttachment && surface != nullptr && surface->colorSurface;
}

// Replaces the whole of the destination. The two must be different objects: the subpasses of the
// destination are cleared before those of the source are read.
void CopySetup(RenderPassSetup& to, const RenderPassSetup& from)
{
    to.attachments.assign(from.attachments.begin(), from.attachments.end());
    to.subPasses.clear();
    for (const SubPassDesc& subPass : from.subPasses)
    {
        SubPassDesc& copy = to.subPasses.emplace_back();
        copy.inputs.assign(subPass.inputs.begin(), subPass.inputs.end());
        copy.colorAttachments.assign(subPass.colorAttachments.begin(), subPass.colorAttachments.end());
        copy.readOnlyDepth = subPass.readOnlyDepth;
    }
    to.depthAttachment = from.depthAttachment;
}

// An operations byte holds the colour or depth load op in bits 0-1 and the stencil load op in bits
// 2-3. With CLEAR being 1, clearing both depth and stencil gives a low nibble of 1 | 1 << 2 = 5.
const uint8_t kLoadOpMask = 3;
}

VKRenderPassState::VKRenderPassState(FramebufferCache& framebuffers, VKRenderPassCache& passes)
    : m_Framebuffers(framebuffers), m_Passes(passes)
{
    // The binding, the description and the clear values have no initializers in the class, so they
    // are put into a known state here.
    FramebufferCache::ClearBinding(m_Framebuffer);
    std::memset(&m_Description, 0, sizeof(m_Description));
    std::memset(m_ClearValues, 0, sizeof(m_ClearValues));
}

bool VKRenderPassState::SameSetup(const RenderPassSetup& setup) const
{
    if (setup.subPasses.size() != m_Setup.subPasses.size() || setup.attachments.size() != m_Setup.attachments.size())
        return false;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
        if (setup.attachments[i].surface != m_Setup.attachments[i].surface || setup.attachments[i].target != m_Setup.attachments[i].target)
            return false;
    for (size_t i = 0; i < setup.subPasses.size(); ++i)
        if (!SameSubPass(setup.subPasses[i], m_Setup.subPasses[i]))
            return false;
    return true;
}

// With both state bits gone, HasPendingClearWork answers false until SetAllLoadActions or
// TryFoldClear sets one again.
void VKRenderPassState::ResetPendingClear()
{
    m_StateBits = 0;
    m_PendingFlags = 0;
    std::memset(m_PendingColor, 0, sizeof(m_PendingColor));
    m_PendingDepth = 0.0f;
    m_PendingStencil = 0;
    m_PendingInUse = false;
}

void VKRenderPassState::SetRenderPassSetup(VKCommandBuffer& cmd, const RenderPassSetup& setup)
{
    if (SameSetup(setup))
        return;
    // This must run before CopySetup: Begin reads m_Setup, so the old clears would otherwise be
    // applied to the new targets. The pass begun here stays open until the next BeginNow or
    // FlushAndEnd ends it.
    if (m_BeginPending && HasPendingClearWork())
        BeginNow(cmd);
    m_BeginPending = true;
    CopySetup(m_Setup, setup);
    ResetPendingClear();
}

// Call it after SetRenderPassSetup, which replaces the attachments and resets bit 0. That bit is
// what lets HasPendingClearWork look at the load actions at all.
void VKRenderPassState::SetAllLoadActions(int32_t slice, int32_t loadAction)
{
    SetBeginPending(slice);
    for (RenderPassSetup::Attachment& attachment : m_Setup.attachments)
        attachment.loadAction = loadAction;
    m_StateBits |= 1;
}

// A slice of 0 or more overrides the slice of every attachment when the pass begins; a negative
// one leaves each attachment the slice in its own target.
void VKRenderPassState::SetBeginPending(int32_t slice)
{
    m_BeginPending = true;
    m_Slice = slice;
    m_TargetsBound = true;
}

// A folded clear counts at once. Clear load actions count only after SetAllLoadActions: a setup
// that arrives with kRenderTargetClear and gets just SetBeginPending reports no work here.
bool VKRenderPassState::HasPendingClearWork() const
{
    if (!m_BeginPending)
        return false;
    if ((m_StateBits & 2) != 0)
        return true;
    if ((m_StateBits & 1) == 0)
        return false;
    for (const RenderPassSetup::Attachment& attachment : m_Setup.attachments)
        if (attachment.loadAction == kRenderTargetClear)
            return true;
    return false;
}

// The viewport must start at 0,0 and match the size of the mip level being rendered: a 1024x512
// surface at mip 2 needs exactly 256x128. Only the first attachment is measured.
bool VKRenderPassState::FirstAttachmentCovered(const RectInt& viewport) const
{
    if (m_Setup.attachments.empty() || m_Setup.attachments[0].surface == nullptr)
        return false;
    const RenderPassSetup::Attachment& first = m_Setup.attachments[0];
    const int32_t mip = AttachmentMipLevel(first.target);
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such mip
    // levels fall back to the full size.
    const int32_t shift = mip > 0 && mip < 32 ? mip : 0;
    return viewport.x == 0 && viewport.y == 0 && viewport.width == (first.surface->width >> shift) &&
        viewport.height == (first.surface->height >> shift);
}

// Nothing is recorded here. The values wait until Begin turns them into CLEAR load operations;
// false tells the caller that the clear was not taken and needs another way, such as RecordClear.
bool VKRenderPassState::TryFoldClear(uint32_t flags, const float color[4], uint32_t stencil, float depth, const RectInt& viewport)
{
    if (!m_BeginPending || !FirstAttachmentCovered(viewport))
        return false;
    m_PendingFlags = flags;
    std::memcpy(m_PendingColor, color, sizeof(m_PendingColor));
    // Depth is reversed for Vulkan: a clear to the engine's 1.0 is kept as 0.0. Begin uses this
    // value as it is and must not invert it again.
    m_PendingDepth = 1.0f - depth;
    m_PendingStencil = stencil;
    m_PendingInUse = true;
    m_StateBits |= 2;
    return true;
}

// False comes back only when no targets are bound. True does not promise that a command was
// recorded: a rectangle clipped to nothing, for one, also returns true.
bool VKRenderPassState::RecordClear(VKCommandBuffer& cmd, uint32_t flags, const float color[4], uint32_t stencil, float depth, const RectInt& viewport)
{
    if (!m_TargetsBound)
        return false;
    const VkCommandBuffer target = cmd.GetOpenCommandBuffer();
    // vkCmdClearAttachments is valid only inside a render pass and needs an open command buffer to
    // go into.
    if (!m_InsidePass || target == VK_NULL_HANDLE)
        return true;
    // The engine's rectangles start at the bottom; Vulkan's at the top. Only the back buffer is
    // flipped: render textures keep the engine's rows, as their draws do. A clear outside the
    // render area is invalid, so the rectangle is clipped to it.
    const int32_t areaHeight = int32_t(m_Framebuffer.height);
    const RenderSurfaceBase* surface = RenderPassSetupTarget(m_Setup);
    const bool flipped = surface != nullptr && IsRenderSurfaceFlipped(*surface);
    const RectInt area = flipped ? FlipRectangle(viewport, areaHeight) : viewport;
    // Both edges are clipped on their own, so cutting the left edge also shortens the width: x =
    // -10 with width 100 gives x0 = 0, x1 = 90 and an extent of 90.
    const int32_t x0 = area.x < 0 ? 0 : area.x;
    const int32_t y0 = area.y < 0 ? 0 : area.y;
    int32_t x1 = area.x + area.width;
    int32_t y1 = area.y + area.height;
    if (x1 > int32_t(m_Framebuffer.width))
        x1 = int32_t(m_Framebuffer.width);
    if (y1 > areaHeight)
        y1 = areaHeight;
    // Without this test a rectangle outside the area would give a negative size, which turns into
    // a huge unsigned extent.
    if (x1 <= x0 || y1 <= y0)
        return true;
    VkClearRect rect = {};
    rect.rect.offset = {x0, y0};
    rect.rect.extent = {uint32_t(x1 - x0), uint32_t(y1 - y0)};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;

    VkClearAttachment entries[kVKMaxRenderPassAttachments];
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_Description.attachmentCount && count < kVKMaxRenderPassAttachments; ++i)
    {
        const RenderPassAttachmentEntry& entry = m_Description.attachments[i];
        if ((entry.operations & kVKAttachmentIsResolveTarget) != 0)
            continue;
        // The slot is claimed only by the increment at the end of the loop. An attachment that is
        // skipped leaves it to the next one, so each field is written afresh.
        VkClearAttachment& clear = entries[count];
        if ((entry.samples & kVKAttachmentDepth) != 0)
        {
            if ((flags & (kVKClearDepth | kVKClearStencil)) == 0)
                continue;
            const VkFormat format = VkFormat(entry.format);
            clear.aspectMask = 0;
            // The aspects are limited to those the format has. A stencil clear on a format without
            // stencil leaves the mask at 0, which Vulkan does not accept, so the attachment is
            // skipped.
            if ((flags & kVKClearDepth) != 0 && VkFormatHasDepth(format))
                clear.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
            if ((flags & kVKClearStencil) != 0 && VkFormatHasStencil(format))
                clear.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
            if (clear.aspectMask == 0)
                continue;
            clear.colorAttachment = 0;
            // The same reversal as in TryFoldClear, so a folded and a recorded clear write the
            // same depth.
            clear.clearValue.depthStencil = {1.0f - depth, stencil};
        }
        else
        {
            if ((flags & kVKClearColor) == 0)
                continue;
            clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clear.colorAttachment = 0;
            // The colour slot of the attachment in the current subpass.
            const RenderPassSubpassEntry& subpass = m_Description.subpasses[0];
            for (uint32_t c = 0; c < subpass.colorCount; ++c)
                if (subpass.colors[c] == i)
                    clear.colorAttachment = c;
            std::memcpy(clear.clearValue.color.float32, color, sizeof(float) * 4);
        }
        ++count;
    }
    // Vulkan requires at least one attachment in this call.
    if (count > 0)
        vkCmdClearAttachments(target, count, entries, 1, &rect);
    return true;
}

// Ending the old pass here works even though m_Setup already holds the new targets, because End
// does not read it. The pending flag drops even if Begin finds nothing to begin, so IsInsidePass
// tells whether a pass is open.
void VKRenderPassState::BeginNow(VKCommandBuffer& cmd)
{
    if (m_InsidePass)
        End(cmd, false, nullptr, 0);
    if (cmd.GetOpenCommandBuffer() != VK_NULL_HANDLE)
        cmd.End();
    Begin(cmd);
    m_BeginPending = false;
}

// Works in a fixed order: the folded clear changes the load actions, the compatible pass gives the
// framebuffer, and the description built from the changed setup gives the real pass and its clear
// values.
void VKRenderPassState::Begin(VKCommandBuffer& cmd)
{
    std::memcpy(m_ClearColor, m_PendingColor, sizeof(m_ClearColor));
    m_ClearDepth = m_PendingDepth;
    m_ClearStencil = m_PendingStencil;
    m_ClearFlags = 0;
    // The bit is taken down so that the fold is used for one begin. m_PendingInUse stays set, as
    // it selects the folded values for the clear values further down.
    if ((m_StateBits & 2) != 0)
    {
        m_StateBits &= ~2u;
        m_ClearFlags = m_PendingFlags;
        for (size_t i = 0; i < m_Setup.attachments.size(); ++i)
        {
            // Attachments the flags don't name keep their own load action: with only kVKClearColor
            // folded, the colour attachments become clears and depth still loads or discards as
            // the setup says.
            const bool color = AttachmentIsColor(m_Setup, i);
            if ((color && (m_ClearFlags & kVKClearColor) != 0) || (!color && (m_ClearFlags & kVKClearDepth) != 0))
                m_Setup.attachments[i].loadAction = kRenderTargetClear;
        }
        m_PendingFlags = 0;
    }

    // The framebuffer and the secondaries are made against this pass, while the begin uses
    // m_RenderPass. Vulkan allows that because load and store operations do not count for
    // compatibility, and so End can still choose other ones.
    RenderPassDescription compatible;
    BuildCompatibleRenderPassDescription(compatible, m_Setup);
    m_CompatibleRenderPass = m_Passes.GetRenderPass(compatible);
    if (m_CompatibleRenderPass == VK_NULL_HANDLE)
    {
        // No attachments (no swap chain yet, say): nothing to begin.
        std::memset(&m_Description, 0, sizeof(m_Description));
        m_InsidePass = false;
        return;
    }

    FramebufferAttachmentRequest requests[kVKMaxRenderPassAttachments];
    uint32_t requestCount = 0;
    for (size_t i = 0; i < m_Setup.attachments.size() && requestCount < kVKMaxRenderPassAttachments; ++i)
    {
        const RenderPassSetup::Attachment& attachment = m_Setup.attachments[i];
        FramebufferAttachmentRequest& request = requests[requestCount++];
        request.surface = static_cast<const VKRenderSurface*>(attachment.surface);
        request.mip = AttachmentMipLevel(attachment.target);
        request.slice = m_Slice >= 0 ? m_Slice : AttachmentDepthSlice(attachment.target);
        request.face = AttachmentCubeFace(attachment.target);
        request.storeAction = attachment.storeAction;
    }
    m_Framebuffers.GetFramebuffer(m_Framebuffer, cmd, requests, requestCount, m_CompatibleRenderPass, m_FrameImageIndex);


    BuildRenderPassDescription(m_Description, m_Setup);
    m_RenderPass = m_Passes.GetRenderPass(m_Description);

    // Vulkan finds clear values by attachment number, so the count reaches up to the last
    // attachment that clears. With load, clear, load it is 2, and the value at index 0 is ignored.
    m_ClearValueCount = 0;
    for (uint32_t i = 0; i < m_Description.attachmentCount; ++i)
    {
        const uint8_t operations = m_Description.attachments[i].operations;
        if ((operations & kLoadOpMask) == VK_ATTACHMENT_LOAD_OP_CLEAR || ((operations >> 2) & kLoadOpMask) == VK_ATTACHMENT_LOAD_OP_CLEAR)
            m_ClearValueCount = i + 1;
    }
    for (uint32_t i = 0; i < m_ClearValueCount; ++i)
    {
        VkClearValue& value = m_ClearValues[i];
        // The description can have more attachments than the setup; those have no clear value of
        // their own and use the fallbacks below.
        const RenderPassSetup::Attachment* attachment = i < m_Setup.attachments.size() ? &m_Setup.attachments[i] : nullptr;
        if ((m_Description.attachments[i].samples & kVKAttachmentDepth) != 0)
        {
            uint32_t stencil = 0;
            // The stencil value is kept as raw integer bits in the float array, so it is copied
            // bytewise; a float conversion would change it.
            if (attachment != nullptr)
                std::memcpy(&stencil, &attachment->clearValue[1], sizeof(stencil));
            // A folded depth was already reversed when it was stored, while the attachment's own
            // value is reversed here.
            value.depthStencil.depth = m_PendingInUse ? m_ClearDepth : (attachment != nullptr ? 1.0f - attachment->clearValue[0] : 0.0f);
            value.depthStencil.stencil = m_PendingInUse ? m_ClearStencil : stencil;
        }
        else
        {
            const float* color = m_PendingInUse ? m_ClearColor : (attachment != nullptr ? attachment->clearValue : m_ClearColor);
            std::memcpy(value.color.float32, color, sizeof(float) * 4);
        }
    }

    // A framebuffer Vulkan refused (reported where it was made) means there is no pass to render into.
    if (m_Framebuffer.framebuffer == VK_NULL_HANDLE || m_RenderPass == VK_NULL_HANDLE)
    {
        // End will not run for a pass that never began, so the binding taken above is given back
        // here.
        m_Framebuffers.ReleaseBinding(cmd, m_Framebuffer);
        m_InsidePass = false;
        return;
    }
    // Render textures asking for their mips get them from what this pass renders.
    m_MipImages.clear();
    for (size_t i = 0; i < m_Setup.attachments.size(); ++i)
    {
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(m_Setup.attachments[i].surface);
        const uint32_t wanted = kVKSurfaceMipmapped | kVKSurfaceAutoGenerateMips;
        // Both flags must be set. The surface is dereferenced only after AttachmentIsColor has
        // ruled out null.
        if (AttachmentIsColor(m_Setup, i) && (surface->flags & wanted) == wanted)
            ListForMips(GetSurfaceImage(*surface, m_FrameImageIndex));
    }
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = m_RenderPass;
    info.framebuffer = m_Framebuffer.framebuffer;
    // The render area is the whole framebuffer from 0,0, the same area RecordClear clips to.
    info.renderArea.extent = {m_Framebuffer.width, m_Framebuffer.height};
    info.clearValueCount = m_ClearValueCount;
    info.pClearValues = m_ClearValues;
    // With these subpass contents, Vulkan takes draws only from secondary command buffers, so one
    // is opened right after the begin.
    cmd.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    cmd.Begin(kVKModeSecondaryInRenderPass, m_CompatibleRenderPass, m_Framebuffer.framebuffer, 0);
    m_InsidePass = true;
}

// The store operations are settled here by patching a copy of the description and looking up two
// passes from it, one for the first use and one for continuing on the same framebuffer. Without
// applyStoreActions both stay null.
void VKRenderPassState::End(VKCommandBuffer& cmd, bool applyStoreActions, const int32_t* depthStoreAction, int32_t colorStoreAction)
{
    m_InsidePass = false;
    // The open secondary belongs to this pass and has to be closed before the pass ends.
    if (cmd.GetOpenCommandBuffer() != VK_NULL_HANDLE)
        cmd.End();
    VkRenderPass firstUse = VK_NULL_HANDLE;
    VkRenderPass continuedUse = VK_NULL_HANDLE;
    if (applyStoreActions)
    {
        RenderPassDescription patched = m_Description;
        // For attachments that resolve, mode 1 leaves the entry alone, 2 adds only the
        // store-don't-care bit, 3 only the resolve-target bit, and 4 both. Mode 0 skips the step.
        if (colorStoreAction != 0)
        {
            for (uint32_t i = 0; i < patched.attachmentCount; ++i)
            {
                RenderPassAttachmentEntry& entry = patched.attachments[i];
                if ((entry.samples & kVKAttachmentResolves) == 0)
                    continue;
                if (colorStoreAction != 1 && colorStoreAction != 3)
                    entry.operations |= kVKAttachmentStoreDontCare;
                if (colorStoreAction != 1 && colorStoreAction != 2)
                    entry.operations |= kVKAttachmentIsResolveTarget;
            }
        }
        const RenderPassSubpassEntry& first = patched.subpasses[0];
        // Bit 0x80 says that the subpass has a depth attachment; without it the depth index must
        // not be used.
        if (depthStoreAction != nullptr && patched.subpassCount > 0 && (first.preserveAndDepth & 0x80) != 0 && first.depth < patched.attachmentCount)
        {
            RenderPassAttachmentEntry& depth = patched.attachments[first.depth];
            // The bit is replaced, not just added: an action of 3 discards depth, while 2 stores
            // it even if the description said to discard.
            depth.operations = uint8_t((depth.operations & ~kVKAttachmentStoreDontCare) | ((*depthStoreAction & 1) != 0 ? kVKAttachmentStoreDontCare : 0));
        }
        // Looked up before the loop below rewrites the load operations, since the first use needs
        // the original ones.
        firstUse = m_Passes.GetRenderPass(patched);
        // Continuing on the same framebuffer keeps what the first use stored, except what this
        // pass clears itself.
        for (uint32_t i = 0; i < patched.attachmentCount; ++i)
        {
            RenderPassAttachmentEntry& entry = patched.attachments[i];
            const bool depth = (entry.samples & kVKAttachmentDepth) != 0;
            uint8_t load = entry.operations & kLoadOpMask;
            uint8_t stencilLoad = (entry.operations >> 2) & kLoadOpMask;
            // Only folded clears are kept, as m_ClearFlags holds nothing else. A low nibble of 5
            // (depth and stencil clear) with only kVKClearDepth set becomes 1: depth still clears
            // and stencil loads.
            const bool keepClear = depth ? (m_ClearFlags & kVKClearDepth) != 0 : (m_ClearFlags & kVKClearColor) != 0;
            if (load != VK_ATTACHMENT_LOAD_OP_CLEAR || !keepClear)
                load = VK_ATTACHMENT_LOAD_OP_LOAD;
            if (stencilLoad != VK_ATTACHMENT_LOAD_OP_CLEAR || (m_ClearFlags & kVKClearStencil) == 0)
                stencilLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
            entry.operations = uint8_t((entry.operations & ~0x0F) | load | stencilLoad << 2);
        }
        continuedUse = m_Passes.GetRenderPass(patched);
    }
    cmd.EndRenderPass(firstUse, continuedUse);
    m_Framebuffers.ReleaseBinding(cmd, m_Framebuffer);
    // Mips come last because they are made from what the pass has just rendered.
    GenerateListedMips(cmd);
}

// The list holds plain pointers, so an image must stay alive until the pass has ended.
void VKRenderPassState::ListForMips(VKImage* image)
{
    if (image == nullptr || image->GetMipCount() < 2)
        return;
    for (VKImage* listed : m_MipImages)
        if (listed == image)
            return;
    m_MipImages.push_back(image);
}

void VKRenderPassState::AddImageNeedingMips(VKCommandBuffer& cmd, VKImage* image)
{
    // Repeated from ListForMips because the path outside a pass does not go through it.
    if (image == nullptr || image->GetMipCount() < 2)
        return;
    if (m_InsidePass)
    {
        ListForMips(image);
        return;
    }
    cmd.GenerateMipmaps(*image, -1);
    image->Stamp(cmd.GetFenceValue());
}

// Emptying the list afterwards makes a second call do nothing.
void VKRenderPassState::GenerateListedMips(VKCommandBuffer& cmd)
{
    for (VKImage* image : m_MipImages)
    {
        cmd.GenerateMipmaps(*image, -1);
        image->Stamp(cmd.GetFenceValue());
    }
    m_MipImages.clear();
}

void VKRenderPassState::FlushAndEnd(VKCommandBuffer& cmd, bool doNotBeginForClears, bool applyStoreActions, int32_t depthStoreAction,
    int32_t colorStoreAction)
{
    // Clears must reach their targets even when no draw followed, so the waiting pass is begun
    // just to be ended. BeginNow ends a pass already running without store actions; those given
    // here then go to the newly begun one.
    if (m_BeginPending && HasPendingClearWork() && !doNotBeginForClears)
        BeginNow(cmd);
    if (m_InsidePass)
        End(cmd, applyStoreActions, &depthStoreAction, colorStoreAction);
    // From here RecordClear refuses clears until SetBeginPending binds targets again.
    m_TargetsBound = false;
}

void VKRenderPassState::EndDiscarding(VKCommandBuffer& cmd) { FlushAndEnd(cmd, true, false, kVKDiscardDepth, 4); }

void VKRenderPassState::EndForResolve(VKCommandBuffer& cmd, bool applyStoreActions, int32_t colorStoreAction, int32_t kind)
{
    // While a begin is pending, m_Description still belongs to the old pass and says nothing about
    // the next one, so this shortcut is left out and FlushAndEnd deals with the pending clears.
    if (m_InsidePass && !m_BeginPending && m_Framebuffer.framebuffer != VK_NULL_HANDLE)
    {
        bool resolvesInSubpass = false;
        bool depthResolvedLater = false;
        for (uint32_t s = 0; s < m_Description.subpassCount; ++s)
        {
            const RenderPassSubpassEntry& subpass = m_Description.subpasses[s];
            for (uint32_t c = 0; c < subpass.colorCount; ++c)
                resolvesInSubpass = resolvesInSubpass || subpass.resolves[c] != kVKNoResolve;
            if ((subpass.preserveAndDepth & 0x80) != 0 && subpass.depth < m_Framebuffer.attachmentCount)
                depthResolvedLater = depthResolvedLater || m_Framebuffer.attachments[subpass.depth].flag != 0;
        }
        if (((kind == 1 || kind == 3) && resolvesInSubpass) || (colorStoreAction == 0 && depthResolvedLater))
        {
            EndDiscarding(cmd);
            return;
        }
    }
    FlushAndEnd(cmd, false, applyStoreActions, colorStoreAction, kind);
}

// A secondary is tied to one subpass when it is opened, so each subpass needs its own.
void VKRenderPassState::NextSecondaryCommandBuffer(VKCommandBuffer& cmd, uint32_t subpass)
{
    if (!m_InsidePass)
        return;
    if (cmd.GetOpenCommandBuffer() != VK_NULL_HANDLE)
        cmd.End();
    cmd.Begin(kVKModeSecondaryInRenderPass, m_CompatibleRenderPass, m_Framebuffer.framebuffer, subpass);
}

// The given setup must not be this object's own m_Setup, which is emptied before it is read.
void VKRenderPassState::StartFrameTarget(const RenderPassSetup& backBuffer, int32_t imageIndex, int32_t loadMode, VKCommandBuffer& cmd)
{
    m_FrameImageIndex = imageIndex;
    // A new frame's image is another framebuffer even when the setup reads the same.
    CopySetup(m_Setup, RenderPassSetup());
    SetRenderPassSetup(cmd, backBuffer);
    // Has to follow SetRenderPassSetup, which resets the bit set here. The slice of -1 leaves each
    // attachment its own.
    SetAllLoadActions(-1, loadMode);
}

// A pending begin and a folded clear are not copied, so work that the jobs must see has to be
// begun before this call.
void VKRenderPassState::Snapshot(VKRenderPassSnapshot& destination) const
{
    destination.insidePass = m_InsidePass;
    destination.targetsBound = m_TargetsBound;
    destination.framebuffer = m_Framebuffer;
    destination.renderPass = m_RenderPass;
    destination.compatibleRenderPass = m_CompatibleRenderPass;
    destination.description = m_Description;
    destination.clearFlags = m_ClearFlags;
    CopySetup(destination.setup, m_Setup);
    destination.slice = m_Slice;
    destination.frameImageIndex = m_FrameImageIndex;
}

// The taker never has a begin pending, so TryFoldClear refuses its clears and they have to go
// through RecordClear.
void VKRenderPassState::TakeSnapshot(const VKRenderPassSnapshot& snapshot)
{
    m_InsidePass = snapshot.insidePass;
    m_TargetsBound = snapshot.targetsBound;
    m_BeginPending = false;
    m_Framebuffer = snapshot.framebuffer;
    m_RenderPass = snapshot.renderPass;
    m_CompatibleRenderPass = snapshot.compatibleRenderPass;
    m_Description = snapshot.description;
    m_ClearFlags = snapshot.clearFlags;
    CopySetup(m_Setup, snapshot.setup);
    m_Slice = snapshot.slice;
    m_FrameImageIndex = snapshot.frameImageIndex;
    ResetPendingClear();
}

// A command buffer that is already open is left as it is, whatever subpass it was opened for.
void VKRenderPassState::OpenInsidePass(VKCommandBuffer& cmd, uint32_t subpass)
{
    if (cmd.GetOpenCommandBuffer() != VK_NULL_HANDLE)
        return;
    if (m_InsidePass)
        cmd.Begin(kVKModeSecondaryInRenderPass, m_CompatibleRenderPass, m_Framebuffer.framebuffer, subpass);
    else
        cmd.Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

void VKRenderPassState::InitForJob(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass)
{
    // First, because OpenInsidePass reads the pass, the framebuffer and the inside flag that this
    // call fills in.
    TakeSnapshot(snapshot);
    OpenInsidePass(cmd, subpass);
}

void VKRenderPassState::RestoreWithLoads(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass)
{
    InitForJob(snapshot, cmd, subpass);
    for (RenderPassSetup::Attachment& attachment : m_Setup.attachments)
        attachment.loadAction = kRenderTargetLoad;
    // With no flags left, End turns every CLEAR load operation of the continued pass into LOAD.
    m_ClearFlags = 0;
}

// Only the inside flag is read from the snapshot. The framebuffer and compatible pass are this
// object's own, so it must be the state the snapshot was taken from.
void VKRenderPassState::ContinueAfterJobs(const VKRenderPassSnapshot& snapshot, VKCommandBuffer& cmd, uint32_t subpass)
{
    // The state itself did not change while the jobs ran; only the command buffer is new.
    m_InsidePass = snapshot.insidePass;
    OpenInsidePass(cmd, subpass);
}
