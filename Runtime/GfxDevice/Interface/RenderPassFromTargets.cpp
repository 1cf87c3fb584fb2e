// A render pass built from a plain render-target setup.
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"

namespace
{
const uint32_t kSurfacePlaceholder = 0x40;

// A null surface counts as a placeholder, so callers can pass an unset depth or colour without a
// check of their own.
bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    return surface == nullptr || (surface->flags & kSurfacePlaceholder) != 0;
}

// `surface` must not be null, because its sample count is read; the caller filters out missing
// surfaces first.
RenderPassSetup::Attachment AttachmentOf(RenderSurfaceBase* surface, int32_t load, int32_t store, uint32_t target)
{
    RenderPassSetup::Attachment attachment;
    attachment.surface = surface;
    attachment.loadAction = load;
    // A multisampled surface keeps its samples unless they are discarded.
    attachment.storeAction = surface->samples > 1 && store != kRenderTargetDiscard ? 1 : store;
    attachment.target = target;
    return attachment;
}
}

void MakeRenderPassFromRenderTargets(RenderPassSetup& pass, const RenderSurfaceSetup& setup)
{
    pass.subPasses.clear();
    pass.attachments.clear();
    SubPassDesc& subPass = pass.subPasses.emplace_back();

    int32_t colorCount = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount);
    // A single placeholder colour is a depth-only setup; a missing surface cannot be attached.
    if (colorCount == 1 && IsPlaceholder(setup.color[0]))
        colorCount = 0;
    // The list ends at the first missing surface: colours A, null, C attach A alone, since
    // attachment indices must have no gaps.
    for (int32_t i = 0; i < colorCount; ++i)
    {
        if (setup.color[i] == nullptr)
        {
            colorCount = i;
            break;
        }
    }
    const bool hasDepth = !IsPlaceholder(setup.depth);
    // Depth follows the colours, so two colours put it at index 2. This needs the final
    // colorCount, after the cuts above.
    pass.depthAttachment = hasDepth ? colorCount : -1;
    if (hasDepth)
        subPass.readOnlyDepth = (setup.flags & kRenderTargetReadOnlyDepth) != 0;

    // One slice, mip level and face serves the colours and depth alike.
    const uint32_t target = MakeAttachmentTarget(setup.depthSlice, setup.mipLevel, setup.cubemapFace);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        subPass.colorAttachments.push_back(i);
        pass.attachments.push_back(AttachmentOf(setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i], target));
    }
    // Must be added after the colours, or depthAttachment would point at the wrong entry.
    if (hasDepth)
        pass.attachments.push_back(AttachmentOf(setup.depth, setup.depthLoadAction, setup.depthStoreAction, target));
}
