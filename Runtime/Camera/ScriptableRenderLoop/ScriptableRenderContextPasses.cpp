// Render passes at replay: the recorded pass becomes the device's pass setup, with every
// attachment resolved to a surface (transient attachments from the temporary texture pool), sizes
// checked against the pass, and the subpasses collected in advance from the following commands.
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// These are compared with the type field of RenderPassTargetIdentifier, so they must keep the
// numbers stored there. A type without a constant, such as 1, ends in the default branch of
// ResolveRenderTargetIdentifier.
const int32_t kTargetNone = 0;
const int32_t kTargetBackBufferColor = 2;
const int32_t kTargetBackBufferDepth = 3;
const int32_t kTargetSurfacePointer = -2;
const int32_t kTargetTemporaryByName = -3;
const int32_t kPassTextureFormatDepth = 1;
const int32_t kRenderTextureFormatShadowMap = 3;
const int32_t kPassDepthBuffer24 = 2;
// Store actions that keep the contents.
const int32_t kStoreActionStore = 0;
const int32_t kStoreActionStoreAndResolve = 2;
// A back-buffer attachment with this store action is not picked for substitution when a subpass
// reads it.
const int32_t kStoreActionDontCare = 3;

// Decides which surface of a texture is used: for these two formats the depth surface, for others
// the color surface.
bool IsDepthFormat(int32_t format)
{
    return format == kPassTextureFormatDepth || format == kRenderTextureFormatShadowMap;
}

// Accepts 1, 2, 4 and 8; a count such as 3 or 16 makes TakePassTexture refuse the texture.
bool IsSupportedSampleCount(int32_t samples)
{
    return samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

// The list position of the attachment (compared by identity), or -1.
int32_t FindAttachment(RenderPassAttachment* const* list, int32_t count, const RenderPassAttachment* wanted)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == wanted)
            return i;
    return -1;
}

// Only indices of attachments in the pass are kept: the device reads the attachment at each one.
void AddSubPassAttachments(RenderPassAttachment* const* pass, int32_t passCount, RenderPassAttachment* const* wanted, int32_t wantedCount,
                           const char* missingMessage, dynamic_array<int32_t>& out)
{
    // Translates attachments into positions in the pass list. With a pass of depth D and colors A
    // and B, the list is D, A, B, so a subpass asking for B gets 2. An attachment that is not
    // found is logged and left out, and the others are still added.
    for (int32_t i = 0; i < wantedCount; ++i)
    {
        const int32_t index = FindAttachment(pass, passCount, wanted[i]);
        if (index < 0)
            ErrorString(missingMessage);
        else
            out.push_back(index);
    }
}
}

// Answers null for an unknown type or name after logging it; ExecuteBeginRenderPass then reports
// its own error and gives up the pass.
RenderSurfaceBase* ScriptableRenderContext::ResolveRenderTargetIdentifier(const RenderPassTargetIdentifier& identifier)
{
    switch (identifier.type)
    {
        case kTargetBackBufferColor:
            return GetGfxDevice().GetBackBufferColorSurface();
        case kTargetBackBufferDepth:
            return GetGfxDevice().GetBackBufferDepthSurface();
        case kTargetSurfacePointer:
            return static_cast<RenderSurfaceBase*>(identifier.surface);
        case kTargetTemporaryByName:
            // An entry counts only while it has a texture, and the first match wins. Its color
            // format decides whether the depth or the color surface is meant.
            for (const TempRTEntry& entry : m_TempRTs)
                if (entry.nameID == identifier.nameID && entry.texture != nullptr)
                    return IsDepthFormat(entry.texture->GetColorFormat()) ? entry.texture->GetDepthSurface() : entry.texture->GetColorSurface();
            LogMessageOnce(FormatString("Could not find temp RT for name %d", identifier.nameID).c_str(), kLogError, 0);
            return nullptr;
        default:
            LogMessageOnce(FormatString("Attempting to render to an unsupported RenderTargetIdentifier type %d", identifier.type).c_str(), kLogError, 0);
            return nullptr;
    }
}

// Null means refused or no pool, and callers must expect it. A width of 0 or a sample count of 3
// is turned away before the pool is asked.
RenderTexture* ScriptableRenderContext::TakePassTexture(int32_t width, int32_t height, int32_t samples, int32_t colorFormat, int32_t depthBuffer)
{
    // The sizes come from the script: a texture the device cannot make is refused here.
    if (width < 1 || height < 1 || width > GetGraphicsCaps().maxRenderTextureSize || height > GetGraphicsCaps().maxRenderTextureSize
        || !IsSupportedSampleCount(samples))
        return nullptr;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    return pool != nullptr ? pool->GetTempBuffer(width, height, depthBuffer, colorFormat, 0u, 0, samples, 0) : nullptr;
}

RenderTexture* ScriptableRenderContext::GetTransientSurface(int32_t width, int32_t height, int32_t samples, int32_t format)
{
    RenderTexture* texture = TakePassTexture(width, height, samples, format, format == kPassTextureFormatDepth ? kPassDepthBuffer24 : 0);
    // The context keeps a list of the textures taken for a pass, because they must outlive this
    // call. A failed request is not added, so the list holds no nulls.
    if (texture != nullptr)
        m_TransientSurfaces.push_back(texture);
    return texture;
}

// Turns the command at this position into one device setup, reading ahead for its subpasses
// because the device wants them all at the start. An early return leaves the device call and the
// pass flags untouched, so the pass does not begin.
void ScriptableRenderContext::ExecuteBeginRenderPass(size_t position)
{
    ReleasePassSurfaces();
    const BeginRenderPassPayload& payload = *static_cast<const BeginRenderPassPayload*>(m_Commands[position].payload);
    // One slot more than the color limit, for the depth attachment.
    RenderPassAttachment* list[kMaxRenderPassAttachments + 1];
    int32_t count = 0;
    if (payload.depth != nullptr)
        list[count++] = payload.depth;
    // The attachment count includes a depth slot even when there is no depth, so a count of 3
    // means two colors. Writing the test as i + 1 also keeps a count of 0 from wrapping around in
    // a subtraction.
    for (int32_t i = 0; i + 1 < int32_t(payload.attachmentCount) && i < kMaxRenderPassAttachments; ++i)
        list[count++] = payload.colors[i];

    RenderPassSetup setup;
    // Depth was placed first in the list, so its index is 0 when present; -1 says there is none.
    setup.depthAttachment = payload.depth != nullptr ? 0 : -1;
    setup.attachments.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // Null elements of a script's array are kept as null up to here, and one of them ends the
        // pass.
        if (list[i] == nullptr)
        {
            ErrorString("RenderPass: Unable to find attachment surface");
            return;
        }
        const RenderPassAttachment& source = *list[i];
        RenderPassSetup::Attachment& out = setup.attachments[size_t(i)];
        out.loadAction = source.m_LoadAction;
        out.storeAction = source.m_StoreAction;
        const RenderPassTargetIdentifier& target = source.m_LoadStoreTarget;
        out.target = MakeAttachmentTarget(target.depthSlice, target.mipLevel, target.cubeFace);
        RenderSurfaceBase* surface = nullptr;
        // An attachment without a target gets a pooled texture with the size and sample count of
        // the pass. Asking to store it is reported, but the pass goes on.
        if (target.type == kTargetNone)
        {
            RenderTexture* transient = GetTransientSurface(payload.width, payload.height, payload.sampleCount, source.m_Format);
            if (transient == nullptr)
            {
                ErrorString("RenderPass: Unable to allocate transient surface");
                return;
            }
            surface = IsDepthFormat(source.m_Format) ? transient->GetDepthSurface() : transient->GetColorSurface();
            if (source.m_StoreAction == kStoreActionStore || source.m_StoreAction == kStoreActionStoreAndResolve)
                ErrorString("RenderPass: Cannot store an attachment into a transient resource");
        }
        else
            surface = ResolveRenderTargetIdentifier(target);
        if (surface == nullptr)
        {
            ErrorString("RenderPass: Unable to find attachment surface");
            return;
        }
        out.surface = surface;
        if (surface->colorSurface)
            for (int32_t c = 0; c < 4; ++c)
                out.clearValue[c] = source.m_ClearColor[c];
        else
        {
            // Depth and stencil share the four clear floats with color. The stencil is copied as
            // raw bits, not converted: a stencil of 1 becomes the bit pattern 0x00000001 and not
            // 1.0f, so it must be read back the same way.
            out.clearValue[0] = source.m_ClearDepth;
            std::memcpy(&out.clearValue[1], &source.m_ClearStencil, sizeof(uint32_t));
        }
        // A width of 0 skips the whole comparison, sample count included. Otherwise all three must
        // agree: a 1280 x 720 surface with 1 sample is refused in a 1280 x 720 pass with 4.
        if (surface->width != 0 && (surface->width != payload.width || surface->height != payload.height || surface->samples != payload.sampleCount))
        {
            ErrorStringFormat("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (%d x %d %dAA) vs (%d x %d %dAA).",
                              surface->width, surface->height, surface->samples, payload.width, payload.height, int32_t(payload.sampleCount));
            return;
        }
    }

    setup.subPasses.reserve(4);
    bool seenSubPass = false;
    int32_t colorCandidate = -1, depthCandidate = -1;
    // Collects subpasses up to the end of the pass or of the commands. Other commands found before
    // the first subpass are each reported, as is a nested pass, but the scan carries on.
    for (size_t next = position + 1; next < m_Commands.size(); ++next)
    {
        const RenderLoopCommand& command = m_Commands[next];
        if (command.kind == kRenderLoopEndRenderPass)
            break;
        if (command.kind == kRenderLoopBeginSubPass)
        {
            const BeginSubPassPayload& sub = *static_cast<const BeginSubPassPayload*>(command.payload);
            SubPassDesc desc;
            AddSubPassAttachments(list, count, sub.colors, sub.colorCount, "Attempting to start a subpass with color attachment not bound to the RenderPass!",
                                  desc.colorAttachments);
            // One byte holds two values: the low seven bits count the inputs and the top bit marks
            // read-only depth. 0x82 means 2 inputs with read-only depth.
            AddSubPassAttachments(list, count, sub.inputs, sub.inputsAndReadOnlyDepth & 0x7F,
                                  "Attempting to start a subpass with input attachment not bound to the RenderPass!", desc.inputs);
            // A back-buffer surface cannot be read as an input: it gets a substitute when the
            // device emulates passes.
            for (int32_t index : desc.inputs)
            {
                const RenderSurfaceBase* surface = setup.attachments[size_t(index)].surface;
                // The indices fit both the setup and the list, since they share one order. At most
                // one color and one depth candidate are kept; a later match replaces an earlier
                // one, and -1 means none.
                if (list[index]->m_StoreAction != kStoreActionDontCare && surface->backBuffer)
                    (surface->colorSurface ? colorCandidate : depthCandidate) = index;
            }
            desc.readOnlyDepth = (sub.inputsAndReadOnlyDepth & 0x80) != 0;
            setup.subPasses.push_back(desc);
            seenSubPass = true;
        }
        else if (command.kind == kRenderLoopBeginRenderPass)
            ErrorString("Attempting to start a new RenderPass without disposing the previously active one first!");
        else if (!seenSubPass)
            ErrorString("RenderPass: No subpass started.");
    }

    // The substitution is tried only when the device has no native render passes. If it fails, the
    // pass is dropped before the device sees it.
    if (!GetGraphicsCaps().hasNativeRenderPass && !SubstituteBackBuffers(setup, colorCandidate, depthCandidate, payload))
        return;

    // The device checks the setup itself and logs what it refuses.
    GetGfxDevice().BeginRenderPass(setup);
    m_InsideRenderPass = true;
    m_FirstSubPassPending = true;
}
