/*
 * Decides which stencil values the base pass writes and which ones a light compares. The excluded
 * layers found from the culling masks become a channel table; the base pass turns an object's
 * channel into a reference bit, and a light turns the layers it leaves out into read mask bits.
 * Both sides must use the same table, or a light would test bits that stand for other layers.
 */
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/ActiveLights.h"

uint32_t GetLayersExcludedByLights(const ActiveLight* lights, uint32_t count)
{
    // Starts from all ones, so with no lights, or only lights of mask 0, the result is 0 and no
    // layer takes a channel.
    uint32_t lit = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
        if (lights[i].cullingMask != 0)
            lit &= lights[i].cullingMask;
    return ~lit;
}

void BuildLayerStencilChannels(uint32_t excludedLayers, LayerStencilChannels& out)
{
    out.excludedLayers = excludedLayers;
    out.excludedCount = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        out.channel[layer] = kNoStencilChannel;
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        // Excluded layers 2 and 5, for example, get channels 3 and 2, which are the bits 8 and 4.
        if (out.excludedCount < kMaxStencilLayerChannels)
            out.channel[layer] = kMaxStencilLayerChannels - 1 - out.excludedCount;
        ++out.excludedCount;
    }
}

uint32_t GetLightStencilLayerBits(uint32_t cullingMask, const LayerStencilChannels& channels)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && channels.channel[layer] != kNoStencilChannel)
            bits |= 1u << channels.channel[layer];
    return bits;
}

uint32_t GetBasePassStencilReference(bool lightmappedOrProbeLit, bool inShadowDistance, int32_t layer, const LayerStencilChannels& channels)
{
    uint32_t reference = kStencilDrawnBit;
    if (!lightmappedOrProbeLit)
        reference |= kStencilNotLightmappedBit;
    if (!inShadowDistance)
        reference |= kStencilBeyondShadowDistanceBit;
    if (layer >= 0 && layer < 32 && channels.channel[layer] != kNoStencilChannel)
        reference |= 1u << channels.channel[layer];
    return reference;
}

int32_t GetLightStencilPasses(int32_t bakeKind, uint32_t layerBits, bool volumePrePass, LightStencilPass out[2])
{
    const uint32_t mixed = kStencilDrawnBit | kStencilNotLightmappedBit;
    int32_t count = 1;
    if (bakeKind == 1)
        out[0] = {mixed, mixed};
    else if (bakeKind == 2)
    {
        // The first draw lights what is not lightmapped, the second the lightmapped rest.
        out[0] = {mixed, kStencilDrawnBit};
        out[1] = {kStencilDrawnBit, kStencilDrawnBit};
        count = 2;
    }
    else
        out[0] = {kStencilDrawnBit, kStencilDrawnBit};
    for (int32_t i = 0; i < count; ++i)
    {
        // Layer bits enter the read mask but not the reference, so a pixel carrying one of them
        // fails an equality test. A realtime light with layer bits 8 after a volume pre-pass has
        // reference 144 and read mask 152; a marked pixel of an excluded layer reads 152.
        out[i].readMask |= layerBits;
        if (volumePrePass)
        {
            out[i].reference |= kStencilLightVolumeBit;
            out[i].readMask |= kStencilLightVolumeBit;
        }
    }
    return count;
}
