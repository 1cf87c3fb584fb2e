/*
 * Validates render-target and render-pass requests, then emulates passes on devices that do not
 * override the Impl slots. BeginRenderPass checks the setup, copies it into m_RenderPass and
 * enters BeginRenderPassImpl, which resolves load and store actions for every subpass up front.
 * NextSubPassImpl then turns the subpass at m_CurrentSubPass into a plain SetRenderTargets call,
 * an optional Clear and global texture bindings for its inputs. That index is -1 outside a pass,
 * so begin must come before next or end.
 */
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"

namespace
{
bool IsColorAttachmentIndexValid(const RenderPassSetup& pass, int32_t index)
{
    // Checks the range only, so depth and input indices use it too. The sign test comes first
    // because a negative index cast to size_t would become huge.
    return index >= 0 && size_t(index) < pass.attachments.size();
}

// Every attachment index the pass uses must name an attachment: the emulation reads and writes
// through them.
bool CheckAttachmentIndices(const RenderPassSetup& pass)
{
    // -1 means the pass has no depth attachment. Colour and input lists have no such marker, so a
    // -1 there is rejected.
    if (pass.depthAttachment != -1 && !IsColorAttachmentIndexValid(pass, pass.depthAttachment))
    {
        ErrorStringFormat("BeginRenderPass: Depth attachment index %d is out of range", pass.depthAttachment);
        return false;
    }
    for (const SubPassDesc& sub : pass.subPasses)
    {
        for (int32_t index : sub.colorAttachments)
            if (!IsColorAttachmentIndexValid(pass, index))
            {
                ErrorStringFormat("BeginRenderPass: Attachment index %d is out of range", index);
                return false;
            }
        for (int32_t index : sub.inputs)
            if (!IsColorAttachmentIndexValid(pass, index))
            {
                ErrorStringFormat("BeginRenderPass: Attachment index %d is out of range", index);
                return false;
            }
    }
    return true;
}
}

uint32_t MakeAttachmentTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace)
{
    // Packs the slice into bits 0-19, the mip into bits 20-27 and the face into bits 28-31.
    // Masking keeps a negative value from spilling into its neighbours: slice 2, mip 1, face -1
    // gives 0xF0100002.
    return (uint32_t(depthSlice) & 0xFFFFFu) | ((uint32_t(mipLevel) & 0xFFu) << 20) | ((uint32_t(cubeFace) & 0xFu) << 28);
}

// The decoders shift a field to the top of the word and then back down as signed, so its top bit
// extends and -1 survives the round trip. Slices therefore range from -524288 to 524287, mips from
// -128 to 127 and faces from -8 to 7.
int32_t AttachmentDepthSlice(uint32_t target) { return int32_t(target << 12) >> 12; }
int32_t AttachmentMipLevel(uint32_t target) { return int32_t(target << 4) >> 24; }
int32_t AttachmentCubeFace(uint32_t target) { return int32_t(target) >> 28; }

void GfxDevice::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    // Entries beyond kMaxColorRenderTargets are not checked here. Null colour entries are
    // accepted.
    const int count = setup.colorCount < kMaxColorRenderTargets ? setup.colorCount : kMaxColorRenderTargets;
    for (int i = 0; i < count; ++i)
        if (setup.color[i] != nullptr && !setup.color[i]->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    if (setup.depth != nullptr && setup.depth->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    // State changes only after both surface checks pass, so a rejected setup leaves the previous
    // targets and bookkeeping intact.
    m_Context.stateDirty = true;
    m_Context.activeCubeFace = setup.cubemapFace;
    m_Context.activeMipLevel = setup.mipLevel;
    m_Context.activeDepthSlice = setup.depthSlice;
    SetRenderTargetsImpl(setup);
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    int referenceWidth = 0, referenceHeight = 0, referenceSamples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // The reference size comes from the first attachment whose width and height are both
        // non-zero. With sizes 0x0, 640x480 and 640x480, the second replaces the first as
        // reference and the third is compared with it. Later zero-sized surfaces skip both the
        // size and the sample comparison.
        if (i == 0 || referenceWidth == 0 || referenceHeight == 0)
        {
            referenceWidth = surface->width;
            referenceHeight = surface->height;
            referenceSamples = surface->samples;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != referenceWidth || surface->height != referenceHeight)
        {
            ErrorStringFormat("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                              referenceWidth, referenceHeight, surface->width, surface->height, int(i));
            return;
        }
        if (surface->samples != referenceSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    // This must precede the surface-kind checks below, which index the attachments without testing
    // the range again.
    if (!CheckAttachmentIndices(setup))
        return;
    if (setup.depthAttachment != -1 && setup.attachments[setup.depthAttachment].surface->colorSurface)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const SubPassDesc& sub : setup.subPasses)
        for (int32_t index : sub.colorAttachments)
            if (!setup.attachments[index].surface->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }

    // The pass is copied because later subpasses read it after this call returns. Only the surface
    // pointers are copied, so the surfaces must outlive the pass. A caller may also hand in the
    // stored pass itself, which needs no copy.
    if (&setup != &m_RenderPass->pass)
    {
        m_RenderPass->pass.subPasses = setup.subPasses;
        m_RenderPass->pass.attachments = setup.attachments;
        m_RenderPass->pass.depthAttachment = setup.depthAttachment;
    }
    // Set before the Impl call, because the base body ends in NextSubPassImpl, which binds the
    // subpass this index names.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(m_RenderPass->pass);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    // With two subpasses, index 0 may advance to 1; at index 1 the sum reaches 2 and the call is
    // refused, leaving the index unchanged.
    if (size_t(m_CurrentSubPass) + 1 >= m_RenderPass->pass.subPasses.size())
    {
        ErrorString("NextSubPass: Already at the last subpass");
        return;
    }
    ++m_CurrentSubPass;
    NextSubPassImpl();
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    // The index is reset only afterwards, so an override can still ask which subpass is ending.
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    const size_t attachmentCount = pass.attachments.size();
    // Tracks, across the subpasses in order, which attachments have already had their clear
    // assigned.
    dynamic_array<uint8_t> cleared(attachmentCount, uint8_t(0), kMemTempAlloc);
    dynamic_array<uint8_t> readAsInput(attachmentCount, uint8_t(0), kMemTempAlloc);
    // Inputs are gathered from the whole pass first, since a later subpass may read what an
    // earlier one writes, and that affects the earlier one's store action.
    for (const SubPassDesc& sub : pass.subPasses)
        for (int32_t index : sub.inputs)
            readAsInput[index] = 1;

    dynamic_array<SubPassActions>& actions = m_RenderPass->actions;
    actions.resize(pass.subPasses.size());
    for (size_t s = 0; s < pass.subPasses.size(); ++s)
    {
        const SubPassDesc& sub = pass.subPasses[s];
        SubPassActions& resolved = actions[s];
        resolved.colorLoad.resize(sub.colorAttachments.size());
        resolved.colorStore.resize(sub.colorAttachments.size());
        for (size_t c = 0; c < sub.colorAttachments.size(); ++c)
        {
            const int32_t index = sub.colorAttachments[c];
            const RenderPassSetup::Attachment& attachment = pass.attachments[index];
            int32_t load = attachment.loadAction;
            if (load == kRenderTargetClear)
            {
                // Only the first use of an attachment clears it; later uses load, or they would
                // wipe what earlier subpasses drew. An attachment used in subpasses 0 and 2 gets
                // clear, then load.
                load = cleared[index] ? kRenderTargetLoad : kRenderTargetClear;
                cleared[index] = 1;
            }
            resolved.colorLoad[c] = load;
            // An attachment that any subpass reads as input gets store action 0 throughout,
            // whatever action it asked for.
            resolved.colorStore[c] = readAsInput[index] ? 0 : attachment.storeAction;
        }
        resolved.depthLoad = kRenderTargetLoad;
        resolved.depthStore = 0;
        if (pass.depthAttachment != -1)
        {
            // Depth is bound in every subpass, so a requested clear lands in subpass 0 and the
            // rest load.
            const int32_t index = pass.depthAttachment;
            const RenderPassSetup::Attachment& attachment = pass.attachments[index];
            int32_t load = attachment.loadAction;
            if (load == kRenderTargetClear)
            {
                load = cleared[index] ? kRenderTargetLoad : kRenderTargetClear;
                cleared[index] = 1;
            }
            resolved.depthLoad = load;
            resolved.depthStore = readAsInput[index] ? 0 : attachment.storeAction;
        }
    }
    // Binds subpass 0; the actions must be resolved by now because this call reads them.
    NextSubPassImpl();
}

void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_RenderPass->pass;
    // Without a current subpass, or without resolved actions for it, nothing is bound.
    if (m_CurrentSubPass < 0 || size_t(m_CurrentSubPass) >= pass.subPasses.size() || size_t(m_CurrentSubPass) >= m_RenderPass->actions.size())
        return;
    const SubPassDesc& sub = pass.subPasses[m_CurrentSubPass];
    const SubPassActions& resolved = m_RenderPass->actions[m_CurrentSubPass];

    RenderSurfaceSetup setup;
    const float* clearColor = nullptr;
    const int count = sub.colorAttachments.size() < size_t(kMaxColorRenderTargets) ? int(sub.colorAttachments.size()) : kMaxColorRenderTargets;
    for (int c = 0; c < count; ++c)
    {
        const RenderPassSetup::Attachment& attachment = pass.attachments[sub.colorAttachments[c]];
        setup.color[c] = attachment.surface;
        setup.colorLoadAction[c] = uint8_t(resolved.colorLoad[c]);
        setup.colorStoreAction[c] = uint8_t(resolved.colorStore[c]);
        if (resolved.colorLoad[c] == kRenderTargetClear)
            clearColor = attachment.clearValue;
    }
    setup.colorCount = count;
    if (count > 0)
    {
        // One mip, face and slice apply to the whole setup, and they come from the first colour
        // attachment. A depth-only subpass keeps the setup's defaults.
        const uint32_t target = pass.attachments[sub.colorAttachments[0]].target;
        setup.mipLevel = AttachmentMipLevel(target);
        setup.cubemapFace = AttachmentCubeFace(target);
        setup.depthSlice = AttachmentDepthSlice(target);
    }
    bool clearDepth = false;
    float depthValue = 1.0f;
    uint32_t stencilValue = 0;
    if (pass.depthAttachment != -1)
    {
        const RenderPassSetup::Attachment& depth = pass.attachments[pass.depthAttachment];
        setup.depth = depth.surface;
        setup.depthLoadAction = uint8_t(resolved.depthLoad);
        setup.depthStoreAction = uint8_t(resolved.depthStore);
        if (resolved.depthLoad == kRenderTargetClear)
        {
            clearDepth = true;
            depthValue = depth.clearValue[0];
            // The stencil value travels as raw bits in the second float, so it is copied rather
            // than converted: stencil 5 is stored as bits 0x00000005, a tiny float that a numeric
            // cast would turn into 0.
            memcpy(&stencilValue, &depth.clearValue[1], sizeof(stencilValue));
        }
    }
    if (sub.readOnlyDepth)
        setup.flags = kRenderTargetReadOnlyDepth;
    // Targets must be bound before clearing, since Clear acts on the current ones.
    SetRenderTargets(setup);

    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Colour and depth clears are merged into one call when both are due. Clearing depth also
    // clears stencil.
    if (clearColor != nullptr)
        Clear(kClearColor | (clearDepth ? kClearDepth | kClearStencil : 0u), clearColor, depthValue, stencilValue);
    else if (clearDepth)
        Clear(kClearDepth | kClearStencil, kBlack, depthValue, stencilValue);

    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // The property name follows the position in the input list, not the attachment index: inputs
    // {3, 1} put attachment 3 under name 0 and attachment 1 under name 1. The limit of 8 matches
    // the size of the name array.
    for (size_t i = 0; i < sub.inputs.size() && i < 8; ++i)
    {
        const RenderSurfaceBase* surface = pass.attachments[sub.inputs[i]].surface;
        if (hooks.setGlobalTexture != nullptr)
            hooks.setGlobalTexture(m_FrameBufferInputNames[i], surface->textureID, 2);
    }
}

// The emulation has nothing to close: each subpass was an ordinary target switch, and the last
// one's targets stay bound.
void GfxDevice::EndRenderPassImpl() {}
