#pragma once
// A render pass: attachments, the sub-passes that read and write them, and the device's copy of
// the current pass with the actions the emulation resolved for each sub-pass.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

struct SubPassDesc
{
    dynamic_array<int32_t> inputs;
    dynamic_array<int32_t> colorAttachments;
    bool readOnlyDepth = false;
};

// Packs and unpacks the target word of an attachment.
uint32_t MakeAttachmentTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace);
int32_t AttachmentDepthSlice(uint32_t target);
int32_t AttachmentMipLevel(uint32_t target);
int32_t AttachmentCubeFace(uint32_t target);

struct RenderPassSetup
{
    // Nested: the engine's scriptable attachment object has the plain name.
    struct Attachment
    {
        RenderSurfaceBase* surface = nullptr;
        int32_t loadAction = kRenderTargetLoad;
        int32_t storeAction = 0;
        float clearValue[4] = {};   // colour; for depth: depth, then the stencil word
        uint32_t target = 0;        // bits 0-19 depth slice, 20-27 mip level, 28-31 cube face (signed)
    };

    dynamic_array<SubPassDesc> subPasses;
    dynamic_array<Attachment> attachments;
    int32_t depthAttachment = -1;
};

// A one-sub-pass render pass that writes exactly the setup's surfaces with its load and store
// actions, for devices and replays that render only inside passes. The pass is replaced.
void MakeRenderPassFromRenderTargets(RenderPassSetup& pass, const RenderSurfaceSetup& setup);

struct SubPassActions
{
    dynamic_array<int32_t> colorLoad;
    dynamic_array<int32_t> colorStore;
    int32_t depthLoad = 0;
    int32_t depthStore = 0;
};

struct GfxRenderPassState
{
    RenderPassSetup pass;
    dynamic_array<SubPassActions> actions;
};
