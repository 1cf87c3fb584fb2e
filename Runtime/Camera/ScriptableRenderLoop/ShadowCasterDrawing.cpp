/*
 * Walks a sorted run of shadow caster keys and feeds their nodes to a batch renderer, breaking the
 * batch only where the device state has to change. Each key leads to a part, which gives the
 * render node, and to an item, which gives the shader, material and submesh. The state of the
 * previous key is carried along the loop, so the fewest flushes come from keys sorted with equal
 * pass bits next to each other.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ShadowCasterDrawing.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int32_t kCullModeOff = 0;
const int32_t kCullModeFromShader = -1;
const uint8_t kShadowCastingTwoSided = 2;
const uint32_t kOddNegativeScaleBit = 4u;
}

void DrawShadowCasterKeys(GfxDevice& device, ShaderPassContext& context, const RenderNodeQueue& nodes, const ShadowCasterPart* parts,
                          const ShadowCasterItem* items, const ShadowCasterKey* keys, int32_t count, bool dynamicBatching)
{
    // Takes the nodes by reference, so the queue must stay unchanged until the last flush.
    BatchRenderer batch(device, nodes, dynamicBatching, true, false);
    LODFadeState fade;
    fade.Init(batch);
    bool first = true;
    uint64_t lastPassBits = 0;
    int32_t lastFadeMode = 0;
    bool lastOdd = false;
    const void* lastCustom = nullptr;
    // Remembers the mode last sent to the device, so SetForceCullMode is called only on the first
    // caster and on a change.
    int32_t forcedCull = kCullModeFromShader;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        const ShadowCasterKey& key = keys[k];
        const ShadowCasterPart& part = parts[key.partIndex];
        const ShadowCasterItem& item = items[key.itemIndex];
        const RenderNode& node = nodes.GetNode(uint32_t(part.nodeIndex));
        fade.Set(node.lodFade);
        const int32_t fadeMode = GetLODFadeMode(node.lodFade);
        const bool odd = (node.rendererData.transformType & kOddNegativeScaleBit) != 0;
        const void* custom = node.rendererData.customProperties;
        const uint64_t passBits = ShadowCasterPassBits(key.key);
        bool apply = first;
        if (!first && passBits != lastPassBits)
        {
            // The batch must be flushed before any state below changes, or casters already added
            // would draw with the new state. The shift by 23 leaves the previous key's two-sided
            // flag, which selects the flush reason.
            batch.Flush(IsTwoSidedShadowCasterKey(key.key) != ((lastPassBits >> 23) != 0) ? kBatchFlushTwoSidedChange : kBatchFlushMaterialChange);
            apply = true;
        }
        else if (!first && (fadeMode != lastFadeMode || odd != lastOdd))
        {
            batch.Flush(kBatchFlushStateChange);
            apply = true;
        }
        else if (!first && custom != lastCustom)
        {
            // The batch renderer keeps an instanced run together when the per-object values fit it.
            if (!batch.IsInstanced())
            {
                batch.Flush(kBatchFlushCustomDataChange);
                apply = true;
            }
        }
        if (apply)
        {
            SetLODFadeKeywords(context, fadeMode);
            device.SetOddNegativeScale(odd);
            const int32_t wantedCull = node.GetCastShadows() == kShadowCastingTwoSided ? kCullModeOff : kCullModeFromShader;
            if (first || wantedCull != forcedCull)
            {
                device.SetForceCullMode(wantedCull);
                forcedCull = wantedCull;
            }
            // A fade, scale or property change keeps the pass bits, so the pass found earlier is
            // reused and only applied again.
            if (first || passBits != lastPassBits)
                pass = item.shader != nullptr ? item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndex) : nullptr;
            if (pass != nullptr && item.material != nullptr)
                (void)batch.ApplyPass(context, *item.material, item.shader, pass, passIndex, uint32_t(kBatchPassInstanced), false, nullptr, nullptr);
        }
        // Updated even when nothing was applied, so each caster is compared with its direct
        // predecessor and not with the last one that broke the batch.
        first = false;
        lastPassBits = passBits;
        lastFadeMode = fadeMode;
        lastOdd = odd;
        lastCustom = custom;
        // A caster whose shader gave no pass is left out of the batch.
        if (pass != nullptr)
            batch.Add(BatchEntry{uint32_t(part.nodeIndex), uint32_t(item.subMeshIndex)});
    }
    // The last batch has to draw before the cull mode is handed back to the shader, or its
    // two-sided casters would lose their back faces.
    batch.Flush(kBatchFlushStateChange);
    device.SetForceCullMode(kCullModeFromShader);
    context.keywords.Disable(kKeywordInstancingOn);
}
